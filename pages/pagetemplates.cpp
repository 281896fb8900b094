#include "pages/pagetemplates.h"

namespace {

// The cache page is 65008 followed directly by 65009: the first half leaves
// the font element and the table open for the second half to close.
const char16_t kCacheHead[] =
    u"<html>\n"
    u"<head>\n"
    u"<title>$$$title</title>\n"
    u"</head>\n"
    u"<body>\n"
    u"<font face=\"Tahoma,Verdana\">\n"
    u"<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"1\">\n"
    u"\t<tr>\n"
    u"\t\t<td width=\"40\" align=\"center\" valign=\"middle\">"
    u"<img src=\"$$$cacheicon\" alt=\"Icon\" border=\"0\" align=\"top\"></td>\n"
    u"\t\t<td colspan=\"2\"><font size=\"+2\" color=\"#0000FF\"><strong>$$$name</strong>"
    u"</font></td>\n"
    u"\t</tr>\n"
    u"\t<tr>\n"
    u"\t\t<td align=\"center\" valign=\"middle\">"
    u"<img src=\"$$$wpticon\" alt=\"Icon\" width=\"16\" height=\"16\" border=\"0\" "
    u"align=\"top\"></td>\n"
    u"\t\t<td><strong>By $$$placed_by</strong></td>\n"
    u"\t\t<td width=\"60\" align=\"right\"><font size=\"-1\">Container:<br>"
    u"<strong>$$$container</strong></font> </td>\n"
    u"\t</tr>\n";

const char16_t kCacheBody[] =
    u"\t<tr>\n"
    u"\t\t<td colspan=\"3\" bgcolor=\"#DCE9E9\"><strong>$$$wptname<br>$$$position</strong>"
    u"</td>\n"
    u"\t</tr>\n"
    u"\t<tr>\n"
    u"\t\t<td colspan=\"2\"><font size=\"-1\">Placed $$$wpttime<br>In $$$state$$$country"
    u"</font></td>\n"
    u"\t\t<td align=\"right\"><font color=\"#FF0000\">$$$available<br>$$$archived</font>"
    u"</td>\n"
    u"\t</tr>\n"
    u"\t<tr>\n"
    u"\t\t<td colspan=\"3\"><font size=\"-1\">"
    u"Difficulty $$$difficulty&nbsp;&nbsp;Terrain $$$terrain</font></td>\n"
    u"\t</tr>\n"
    u"$$$attributes"
    u"$$$sources"
    u"\t<tr>\n"
    u"\t\t<td colspan=\"3\">$$$short</td>\n"
    u"\t</tr>\n"
    u"\t<tr>\n"
    u"\t\t<td colspan=\"3\">$$$long</td>\n"
    u"\t</tr>\n"
    u"$$$waypoints"
    u"$$$hints"
    u"\t<tr>\n"
    u"\t\t<td colspan=\"3\">$$$logs</td>\n"
    u"\t</tr>\n"
    u"\t<tr>\n"
    u"\t\t<td colspan=\"3\">$$$travelbugs</td>\n"
    u"\t</tr>\n"
    u"</table>\n"
    u"</font>\n"
    u"</body>\n"
    u"</html>\n";

const char16_t kLogsHeading[] =
    u"<p><table width=\"100%\" bgcolor=\"#DCE9E9\"><tr><td>"
    u"<font size=\"+1\"><strong>Logs</strong></font></td></tr></table></p>\n";

// The closing font tag at the end has no partner inside the entry; it has
// always been part of the entry and stays so.
const char16_t kLogEntry[] =
    u"<p><img src=\"$$$type\" alt=\"\" width=\"15\" height=\"15\" hspace=\"5\" border=\"0\">"
    u" $$$logtype <strong>by $$$finder</strong><br>\n"
    u"<font size=\"-1\">$$$date</font><br>\n"
    u"<strong>$$$logwpt</strong>\n"
    u"$$$text</p></font>\n";

const char16_t kWaypointsHeading[] =
    u"<p><table width=\"100%\" bgcolor=\"#DCE9E9\"><tr><td>"
    u"<font size=\"+1\"><strong>Waypoints</strong></font></td></tr></table></p>\n";

const char16_t kChildWaypoint[] =
    u"<p><img src=\"$$$wpticon\" alt=\"\" width=\"16\" height=\"16\" hspace=\"5\" border=\"0\">"
    u"<strong>$$$wptname</strong> $$$wpttype<br>\n"
    u"<font size=\"-1\">$$$position</font><br>\n"
    u"$$$desc<br>\n"
    u"$$$cmt</p>\n";

const char16_t kChildWaypointLine[] = u"$$$wptname $$$position $$$desc";

const char16_t kTravelBugsHeading[] =
    u"<p><table width=\"100%\" bgcolor=\"#DCE9E9\"><tr><td>"
    u"<font size=\"+1\"><strong>Travelbugs</strong></font></td></tr></table></p>\n";

const char16_t kTravelBug[] = u"<p>\n"
                              u"$$$travelbug\n"
                              u"</p>\n";

const char16_t kInfoPage[] =
    u"<html>\n"
    u"<head>\n"
    u"<title>Information</title>\n"
    u"</head>\n"
    u"<body>\n"
    u"<font face=\"Tahoma,Verdana\">\n"
    u"<p><table width=\"100%\" bgcolor=\"#DCE9E9\"><tr><td>"
    u"<font size=\"+1\"><strong>Information</strong></font></td></tr></table></p>\n"
    u"<p><table border=\"0\">\n"
    u"\t<tr><td valign=\"top\">Filename:</td><td>$$$filename</td></tr>\n"
    u"\t<tr><td valign=\"top\">Description:</td><td>$$$desc</td></tr>\n"
    u"\t<tr><td valign=\"top\">Date/Time:</td><td>$$$time</td></tr>\n"
    u"\t<tr><td valign=\"top\">Author:</td><td>$$$author</td></tr>\n"
    u"\t<tr><td valign=\"top\">Caches:</td><td>$$$cachecount</td></tr>\n"
    u"$$$waypointcount"
    u"</table></p>\n"
    u"</font>\n"
    u"</body>\n"
    u"</html>\n";

const char16_t kHintsPage[] =
    u"<html>\n"
    u"<head>\n"
    u"<title>Hints</title>\n"
    u"</head>\n"
    u"<body>\n"
    u"<font face=\"Tahoma,Verdana\">\n"
    u"<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"1\">\n"
    u"   <tr><td bgcolor=\"#DCE9E9\"><strong>Hints</strong></td></tr>\n"
    u"   <tr><td><a href=\"#back\">Back</a></td></tr>\n"
    u"   <tr><td>$$$hints</td></tr>\n"
    u"   <tr><td><a href=\"#back\">Back</a></td></tr>\n"
    u"</table>\n"
    u"</font>\n"
    u"</body>\n"
    u"</html>\n";

// Each row has one cell; rows that only some waypoints have stand between
// these as whole rows (WaypointPageRow), so the page of one without them
// stays as it is.
const char16_t kWaypointPage[] =
    u"<html>\n"
    u"<head>\n"
    u"<title></title>\n"
    u"</head>\n"
    u"<body>\n"
    u"<font face=\"Tahoma,Verdana\">\n"
    u"<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"1\">\n"
    u"\t<tr>\n"
    u"\t\t<td><img src=\"$$$wpticon\" alt=\"Icon\" width=\"16\" height=\"16\" border=\"0\" "
    u"align=\"top\"> <font size=\"+2\" color=\"#0000FF\"><strong>$$$name</strong></font></td>\n"
    u"\t</tr>\n"
    u"\t<tr>\n"
    u"\t\t<td bgcolor=\"#DCE9E9\"><strong>$$$wptname<br>$$$position</strong></td>\n"
    u"\t</tr>\n"
    u"\t<tr>\n"
    u"\t\t<td><font size=\"-1\">$$$wpttype</font></td>\n"
    u"\t</tr>\n"
    u"$$$parent"
    u"\t<tr>\n"
    u"\t\t<td>$$$cmt</td>\n"
    u"\t</tr>\n"
    u"</table>\n"
    u"</font>\n"
    u"</body>\n"
    u"</html>\n";

template <qsizetype N> QString FromLiteral(const char16_t (&text)[N])
{
    // Wraps the static text without copying it; N counts the terminator.
    return QString::fromRawData(reinterpret_cast<const QChar*>(text), N - 1);
}

} // namespace

QString LoadPageTemplate(int number)
{
    switch (number) {
    case kTemplateCacheHead:
        return FromLiteral(kCacheHead);
    case kTemplateCacheBody:
        return FromLiteral(kCacheBody);
    case kTemplateLogsHeading:
        return FromLiteral(kLogsHeading);
    case kTemplateLogEntry:
        return FromLiteral(kLogEntry);
    case kTemplateTravelBugsHeading:
        return FromLiteral(kTravelBugsHeading);
    case kTemplateTravelBug:
        return FromLiteral(kTravelBug);
    case kTemplateInfoPage:
        return FromLiteral(kInfoPage);
    case kTemplateHintsPage:
        return FromLiteral(kHintsPage);
    case kTemplateWaypointPage:
        return FromLiteral(kWaypointPage);
    case kTemplateWaypointsHeading:
        return FromLiteral(kWaypointsHeading);
    case kTemplateChildWaypoint:
        return FromLiteral(kChildWaypoint);
    case kTemplateChildWaypointLine:
        return FromLiteral(kChildWaypointLine);
    default:
        return QString();
    }
}
