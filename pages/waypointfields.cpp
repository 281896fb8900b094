/*
 * Reads single values out of a wpt node as plain text for two page builders, except PositionText,
 * whose result already holds HTML entities and must not be escaped again.
 */
#include "pages/waypointfields.h"

#include "common/settingsstore.h"
#include "common/textformat.h"
#include "common/typetable.h"
#include "document/xmldom.h"
#include "geo/coordinates.h"

QString PositionText(const char* lat, const char* lon)
{
    static const QString kPositionGap = QStringLiteral("&nbsp;&nbsp;&nbsp;");
    double dLat = 0, dLon = 0;
    if (!ScanDouble(lat, dLat) || !ScanDouble(lon, dLon))
        return QString();
    // The third argument tells longitude from latitude; the fourth asks for the degree sign.
    return FormatCoordinate(dLat, g_nCoord, false, true) + kPositionGap +
           FormatCoordinate(dLon, g_nCoord, true, true);
}

QString ChildElementText(const CXmlNode& node, const char* pattern)
{
    return node.SelectSingleNode(pattern).Text();
}

QString WaypointUrl(const CXmlNode& wpt)
{
    // A "url" child that is present but empty still wins: the result is then empty and "link" is
    // not tried.
    if (const CXmlNode url = wpt.SelectSingleNode("url"))
        return url.Text();
    return wpt.SelectSingleNode("link").Attribute("href").Text();
}

QString WaypointIcon(const CXmlNode& wpt)
{
    return TypeTextMatches(ChildElementText(wpt, "sym"), u"Geocache Found")
               ? QStringLiteral("cacheopen")
               : QStringLiteral("cache");
}
