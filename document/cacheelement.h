#pragma once
// Where a waypoint keeps its cache: GPX 1.0 files put the groundspeak:cache
// element straight into the wpt, GPX 1.1 files into the wpt's extensions.
// Everything that reads a cache's fields starts from this one element, so a
// second cache element in the other place is never looked at.

class CXmlNode;

// The wpt's first child named "groundspeak:cache", or, when it has none, the
// first "groundspeak:cache" child of its first "extensions" child. Null when
// there is neither (or `wpt` is null or not an element).
CXmlNode CacheElement(const CXmlNode& wpt);
// The same rule for a reader that has gone over the wpt's children itself:
// given its first "groundspeak:cache" child and its first "extensions" child
// (either null when it has none).
CXmlNode CacheElement(const CXmlNode& ownCache, const CXmlNode& extensions);
