#pragma once
// The cache page's helpers. CWayfoldDoc::BuildCachePage itself is declared
// with the document and defined here, beside the page builder it uses.

#include <QString>

class CXmlNode;

// The text of the first child of `node` whose local name is exactly `name`;
// empty when there is none (or `node` is null).
QString ChildText(const CXmlNode& node, const char* name);

// For the last "log_wpt" child of `node`: its latitude and longitude texts in
// the current notation, three non-breaking spaces apart, then "<br>". Empty
// when there is no such child, or when the last one's "lat" or "lon" is not a
// number.
QString LogWaypointText(const CXmlNode& node);

// The picture of a cache type text ("normalbig" for any type not listed,
// the empty text included).
QString CacheTypeImage(const QString& strType);
// The picture of a log type text; a type not listed is its own picture name.
QString LogTypeImage(const QString& strType);
