/*
 * Turns a wpt without a cache element into HTML by reading its texts, filling a field record and
 * merging that into the waypoint template. The icon is chosen by the waypoint's kind, with the
 * cache page's rule for kinds that have no drawing here. A result also carries a filled hints
 * page.
 */
#include "pages/waypointpage.h"

#include "common/textformat.h"
#include "document/waypoint.h"
#include "document/waypointkind.h"
#include "document/xmldom.h"
#include "pages/pagebuilder.h"
#include "pages/pagetemplates.h"
#include "pages/waypointfields.h"

QString WaypointKindIcon(int nKind, const CXmlNode& wpt)
{
    switch (nKind) {
    case kKindParking:
        return QStringLiteral("wptparking");
    case kKindVirtualStage:
        return QStringLiteral("wptvirtual");
    case kKindPhysicalStage:
        return QStringLiteral("wptphysical");
    case kKindFinal:
        return QStringLiteral("wptfinal");
    case kKindReference:
        return QStringLiteral("wptreference");
    case kKindTrailhead:
        return QStringLiteral("wpttrailhead");
    case kKindPlain:
        return QStringLiteral("wptplain");
    default:
        return WaypointIcon(wpt);
    }
}

CachePage BuildWaypointPage(const CXmlNode& wpt, const QString& strName, const CWaypoint* pParent,
                            const CWaypoint* pSelf)
{
    CPageBuilder builder;
    WaypointPageFields fields;
    fields.wpticon = WaypointKindIcon(WaypointKind(wpt), wpt);
    const QString strDesc = ChildElementText(wpt, "desc");
    // The description makes the heading; without one the name takes its place, so the heading is
    // empty only when both are.
    fields.name = HtmlEscape(strDesc.isEmpty() ? strName : strDesc);
    fields.wptname = HtmlEscape(strName);
    fields.url = HtmlEscape(WaypointUrl(wpt));
    // Not escaped here, unlike the texts around it; a missing number in either attribute leaves it
    // empty.
    fields.position = PositionText(wpt.AttributeValue("lat"), wpt.AttributeValue("lon"));
    fields.wpttype = HtmlEscape(ChildElementText(wpt, "sym"));
    // This field is markup, so the two names are escaped one by one before the tags are joined on.
    if (pParent)
        fields.parent = WaypointPageRow(
            QStringLiteral("<font size=\"-1\">Cache: ") +
            HtmlEscape(pParent->m_strName.toString()) + QStringLiteral(" ") +
            HtmlEscape(pParent->m_strUrlName.toString()) + QStringLiteral("</font>"));
    // Appended, so the notes follow the cache's row, or stand alone without a parent.
    if (pSelf)
        fields.parent += WaypointPageRow(YourNotesBlock(*pSelf));
    fields.cmt = HtmlEscape(ChildElementText(wpt, "cmt"));

    CachePage result;
    result.strPage = builder.FillWaypointPage(LoadPageTemplate(kTemplateWaypointPage), fields);
    result.strHintsPage = builder.FillHintsPage(LoadPageTemplate(kTemplateHintsPage), QString());
    return result;
}
