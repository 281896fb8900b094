#pragma once
// The cache page of a waypoint, with its hints page, and the helpers it is
// made of.

#include <QString>

class CWayfoldDoc;
class CWaypoint;
class CXmlNode;

// A cache page and the hints page made with it, which its "Hints" link shows.
struct CachePage
{
    QString strPage;
    QString strHintsPage;
};

// The pages of record `nRecord` of `doc`: its cache page or, for a waypoint
// without a cache element, its waypoint page (see waypointpage.h), under the
// record's name. A record out of range (or one the loader did not make)
// gives the cache page of empty values.
CachePage BuildCachePage(const CWayfoldDoc& doc, int nRecord);
// The pages the name lookup finds for `strName` (the first record of that
// name child in record order, FindWaypointByName, or the copy shown in its
// place when a newer file of the set hides it), under the name as given;
// a name that no waypoint has gives the cache page of empty values with that
// name.
CachePage BuildCachePageOfName(const CWayfoldDoc& doc, const QString& strName);

// The "Your notes" block of a page: the user's mark with its local date and
// draft, the personal note, corrected coordinates beside the listing's and
// the flag, every text escaped; empty when the record has none of them.
QString YourNotesBlock(const CWaypoint& waypoint);

// The text of the first child of `node` whose local name is exactly `name`;
// empty when there is none (or `node` is null).
QString ChildText(const CXmlNode& node, const char* name);

// For the last "log_wpt" child of `node`: its latitude and longitude texts in
// the current notation, three non-breaking spaces apart, then "<br>". Empty
// when there is no such child, or when the last one's "lat" or "lon" is not a
// number.
QString LogWaypointText(const CXmlNode& node);

// The attributes row of a cache element: empty when its first
// "groundspeak:attributes" child has no "groundspeak:attribute" children (or
// there is none); else one row listing their texts, trimmed and escaped, in
// file order, ", " apart, each with inc="0" struck through.
QString AttributesRow(const CXmlNode& cache);

// The picture of a cache type text, a "Geocache|" prefix ignored
// ("normalbig" for any type not listed, the empty text included).
QString CacheTypeImage(const QString& strType);
// The picture of a log type text; a type not listed is its own picture name.
QString LogTypeImage(const QString& strType);
