#include "pages/cachepage.h"

#include <QDateTime>
#include <QLocale>

#include "common/settingsstore.h"
#include "common/textformat.h"
#include "common/timevalue.h"
#include "common/typetable.h"
#include "common/uiservices.h"
#include "document/cacheelement.h"
#include "document/wayfolddoc.h"
#include "document/xmldom.h"
#include "geo/coordinates.h"
#include "pages/pagebuilder.h"
#include "pages/pagetemplates.h"
#include "pages/waypointfields.h"
#include "pages/waypointpage.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

namespace {

// How many of a cache's waypoints get an entry of their own; the rest are
// lines of a compact list, this many to a paragraph. A cache with tens of
// thousands of waypoints would otherwise take the viewer seconds and a
// gigabyte: an entry's picture, breaks and fonts cost it far more than a
// line of text does.
constexpr size_t kFullChildEntries = 200;
constexpr size_t kChildLinesPerParagraph = 100;

// The cache's waypoints, each with its picture, name, symbol, position,
// description and comment, in record order, then those past the first
// kFullChildEntries with name, position and description on a line each;
// empty for a cache without any.
QString ChildWaypointsText(const CWayfoldDoc& doc, int nRecord, const CPageBuilder& builder)
{
    const std::span<const int> children = doc.ChildrenOf(nRecord);
    if (children.empty())
        return QString();
    QString text = LoadPageTemplate(kTemplateWaypointsHeading);
    const QString entryTemplate = LoadPageTemplate(kTemplateChildWaypoint);
    const QString lineTemplate = LoadPageTemplate(kTemplateChildWaypointLine);
    for (size_t i = 0; i < children.size(); ++i) {
        const int child = children[i];
        const CXmlNode wpt = doc.WaypointNode(child);
        if (i >= kFullChildEntries) {
            const size_t line = i - kFullChildEntries;
            if (line % kChildLinesPerParagraph == 0)
                text += line == 0 ? QStringLiteral("<p>") : QStringLiteral("</p>\n<p>");
            else
                text += QStringLiteral("<br>\n");
            ChildWaypointFields entry;
            entry.wptname = HtmlEscape(doc.GetWaypoint(child)->m_strName.toString());
            entry.position = PositionText(wpt.AttributeValue("lat"), wpt.AttributeValue("lon"));
            entry.desc = HtmlEscape(ChildElementText(wpt, "desc"));
            text += builder.FillChildWaypoint(lineTemplate, entry);
            if (i + 1 == children.size())
                text += QStringLiteral("</p>\n");
            continue;
        }
        ChildWaypointFields entry;
        entry.wpticon = WaypointKindIcon(doc.GetWaypoint(child)->m_nKind, wpt);
        entry.wptname = HtmlEscape(doc.GetWaypoint(child)->m_strName.toString());
        entry.wpttype = HtmlEscape(ChildElementText(wpt, "sym"));
        entry.position = PositionText(wpt.AttributeValue("lat"), wpt.AttributeValue("lon"));
        entry.desc = HtmlEscape(ChildElementText(wpt, "desc"));
        entry.cmt = HtmlEscape(ChildElementText(wpt, "cmt"));
        text += builder.FillChildWaypoint(entryTemplate, entry);
    }
    return text;
}

// "123.zip (2 Jan 2027)": the file's name and its own date, if it has one.
QString SourceText(const CDocSource& source)
{
    // A "$" could call up a placeholder filled after this row.
    QString text =
        HtmlEscape(QFileInfo(source.strPath).fileName()).replace(u'$', QStringLiteral("&#36;"));
    if (source.fileTime != 0) {
        const QDate date = QDateTime::fromSecsSinceEpoch(source.fileTime).date();
        text +=
            QStringLiteral(" (") + QLocale::c().toString(date, QStringLiteral("d MMM yyyy")) + u')';
    }
    return text;
}

// With several files open: the file the cache's copy comes from, then the
// other files that also hold it. Empty with one file.
QString SourcesRow(const CWayfoldDoc& doc, int record)
{
    const int source = doc.SourceOfRecord(record);
    int read = 0;
    for (int i = 0; i < doc.SourceCount(); ++i)
        read += doc.Source(i).Failed() ? 0 : 1;
    if (read < 2 || source < 0)
        return QString();
    QString text = QStringLiteral("From ") + SourceText(doc.Source(source));
    const std::vector<int> others = doc.OtherCopiesOf(record);
    for (size_t i = 0; i < others.size(); ++i)
        text += (i == 0 ? QStringLiteral("; also in ") : QStringLiteral(", ")) +
                SourceText(doc.Source(doc.SourceOfRecord(others[i])));
    return CachePageRow(QStringLiteral("<font size=\"-1\">") + text + QStringLiteral("</font>"));
}

} // namespace

// Compares the name without its prefix, so "date" matches both date and groundspeak:date, and the
// children of a log are found whichever of these a file uses. The first match decides, even when
// its text is empty.
QString ChildText(const CXmlNode& node, const char* name)
{
    for (CXmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
        if (child.BaseNameIs(name))
            return child.Text();
    }
    return QString();
}

// Each match assigns instead of appending, so a later position replaces an earlier one, and a last
// one with unusable coordinates clears what was found before.
QString LogWaypointText(const CXmlNode& node)
{
    QString result;
    for (CXmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
        if (!child.BaseNameIs("log_wpt"))
            continue;
        result = PositionText(child.AttributeValue("lat"), child.AttributeValue("lon"));
        // The line break is part of the value because the log template has none after this
        // placeholder; an entry without a position then gets no blank line.
        if (!result.isEmpty())
            result += QStringLiteral("<br>");
    }
    return result;
}

QString CacheTypeImage(const QString& strType)
{
    static const TypeRow<const char16_t*> kTable[] = {
        {u"Traditional Cache", u"normalbig"},
        {u"Webcam Cache", u"webcambig"},
        {u"Virtual Cache", u"virtual"},
        {u"Locationless (Reverse) Cache", u"locationlessbig"},
        {u"Letterbox Hybrid", u"letterbox"},
        {u"Unknown Cache", u"unknownbig"},
        {u"Multi-Cache", u"multibig"},
        {u"Event Cache", u"eventbig"},
        {u"Cache In Trash Out Event", u"citobig"},
        {u"Earthcache", u"earthbig"},
        {u"Wherigo Cache", u"wherigobig"},
        {u"Mega-Event Cache", u"megabig"},
        {u"Giga-Event Cache", u"gigabig"},
        {u"Lab Cache", u"labbig"},
        {u"Adventure Lab", u"labbig"},
        {u"Community Celebration Event", u"specialeventbig"},
        {u"Geocaching HQ Celebration", u"specialeventbig"},
        {u"Geocaching HQ Block Party", u"specialeventbig"},
        {u"Groundspeak Block Party", u"specialeventbig"},
        {u"Lost and Found Event Cache", u"specialeventbig"},
        {u"GPS Adventures Exhibit", u"hqbig"},
        {u"Geocaching HQ", u"hqbig"},
        {u"Groundspeak HQ", u"hqbig"},
        {u"Project APE Cache", u"apebig"},
    };
    // LookupType returns a pointer to the matching row's picture name, or null when no row
    // matches, hence the double indirection. "Geocache|Earthcache" is looked up as "Earthcache"
    // and gives "earthbig".
    const char16_t* const* image = LookupType(kTable, CacheTypeKey(strType));
    return image ? QString::fromUtf16(*image) : QStringLiteral("normalbig");
}

// "Found it" gives "ismile", while an unlisted "Foo" comes back as "Foo". The result can therefore
// be text straight from the file, and a caller has to escape it before putting it into HTML.
QString LogTypeImage(const QString& strType)
{
    static const TypeRow<const char16_t*> kTable[] = {
        {u"Note", u"inote"},
        {u"Write note", u"inote"},
        {u"Will Attend", u"inote"},
        {u"Attended", u"ihappy"},
        {u"Other", u"inote"},
        {u"Needs Archived", u"iremove"},
        {u"Unknown", u"inote"},
        {u"Archive (show)", u"itrcone"},
        {u"Archive (no show)", u"itrcone"},
        {u"Unarchive", u"itrcone"},
        {u"Webcam Photo Taken", u"icamera"},
        {u"Found it", u"ismile"},
        {u"Didn't find it", u"ismilesad"},
        {u"Publish Listing", u"ipublish"},
        {u"Enable Listing", u"ienable"},
        {u"Temporarily Disable Listing", u"idisable"},
        {u"Needs Maintenance", u"ineedsmaint"},
        {u"Owner Maintenance", u"imaint"},
        {u"Update Coordinates", u"icoords"},
        {u"Post Reviewer Note", u"ireviewer"},
        {u"Archive", u"itrcone"},
        {u"Retract Listing", u"itrcone"},
        {u"Announcement", u"inote"},
        {u"Submit for Review", u"inote"},
    };
    const char16_t* const* image = LookupType(kTable, strType);
    return image ? QString::fromUtf16(*image) : strType;
}

QString AttributesRow(const CXmlNode& cache)
{
    const CXmlNode attributes = cache.SelectSingleNode("groundspeak:attributes");
    QString list;
    // The length of the list cannot stand in for this flag: a first attribute with empty text can
    // leave the list empty, yet the next one still needs its separator and the row must still
    // appear.
    bool any = false;
    for (CXmlNode child = attributes.FirstChild(); child; child = child.NextSibling()) {
        // Unlike ChildText, this compares the full name with its prefix, so an attribute element
        // under another prefix is passed over.
        if (child.Name() != u"groundspeak:attribute")
            continue;
        if (any)
            list += QStringLiteral(", ");
        any = true;
        // Escaped before the strike-through tags go around it, so that those tags work while angle
        // brackets from the file show as text. "Dogs" with inc 1 and "Bikes" with inc 0 give
        // "Dogs, Bikes" with only "Bikes" struck through.
        const QString text = HtmlEscape(child.Text().trimmed());
        // inc="0" marks what the cache is not ("no dogs"), struck through.
        if (child.Attribute("inc").Text() == u"0")
            list += QStringLiteral("<s>") + text + QStringLiteral("</s>");
        else
            list += text;
    }
    if (!any)
        return QString();
    return CachePageRow(QStringLiteral("<font size=\"-1\">Attributes: ") + list +
                        QStringLiteral("</font>"));
}

namespace {

// The local date as the list shows dates, and the time to the minute.
QString LocalTimeText(qint64 ms)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    return QLocale::system().toString(local.date(), QLocale::ShortFormat) + u' ' +
           local.time().toString(QStringLiteral("HH:mm"));
}

QString PositionOf(double lat, double lon)
{
    return FormatCoordinate(lat, g_nCoord, false, true) + QStringLiteral("&nbsp;&nbsp;&nbsp;") +
           FormatCoordinate(lon, g_nCoord, true, true);
}

// A description as the page shows it: as it stands (HTML by intent),
// unless its element says html="False" (in any letter case): then it is
// plain text, shown as written with its line breaks.
QString DescriptionHtml(const CXmlNode& cache, const char* pattern)
{
    const CXmlNode element = cache.SelectSingleNode(pattern);
    const QString text = element.Text();
    if (element.Attribute("html").Text().trimmed().compare(u"false", Qt::CaseInsensitive) == 0)
        return PlainTextHtml(text);
    return text;
}

} // namespace

QString YourNotesBlock(const CWaypoint& waypoint)
{
    const CUserValues* user = waypoint.m_pUser;
    if (!user)
        return QString();
    QString lines;
    if (user->nMark != kMarkNone) {
        lines +=
            QStringLiteral("<strong>") + UserMarkText(user->nMark) + QStringLiteral("</strong>");
        if (user->nMarkTime > 0)
            lines += QStringLiteral(" ") + HtmlEscape(LocalTimeText(user->nMarkTime));
        lines += QStringLiteral("<br>");
        if (!user->strDraft.isEmpty())
            lines +=
                QStringLiteral("Draft: ") + PlainTextHtml(user->strDraft) + QStringLiteral("<br>");
    }
    if (!user->strNote.isEmpty())
        lines += QStringLiteral("Personal note: ") + PlainTextHtml(user->strNote) +
                 QStringLiteral("<br>");
    if (user->bCorrected)
        lines += QStringLiteral("Corrected: ") +
                 PositionOf(user->dCorrectedLat, user->dCorrectedLon) +
                 QStringLiteral("<br><font size=\"-1\">Listing: ") +
                 PositionOf(waypoint.ListingLat(), waypoint.ListingLon()) +
                 QStringLiteral("</font><br>");
    if (user->bFlag)
        lines += QStringLiteral("Flagged<br>");
    if (lines.isEmpty())
        return QString();
    return QStringLiteral("<table width=\"100%\" bgcolor=\"#DCE9E9\"><tr><td>"
                          "<font size=\"+1\"><strong>Your notes</strong></font>"
                          "</td></tr></table>") +
           lines;
}

namespace {

CachePage BuildPage(const CWayfoldDoc& doc, int record, const QString& strName)
{
    CWaitCursor wait;
    CPageBuilder builder;
    CachePageFields fields;

    const CXmlNode wpt = doc.WaypointNode(record);
    const CXmlNode cache = CacheElement(wpt);
    if (wpt && !cache) {
        const int parent = doc.ParentOf(record);
        return BuildWaypointPage(wpt, strName, parent >= 0 ? doc.GetWaypoint(parent) : nullptr,
                                 doc.GetWaypoint(record));
    }

    const char* lat = wpt.AttributeValue("lat");
    const char* lon = wpt.AttributeValue("lon");
    const QString strTime = ChildElementText(wpt, "time");
    fields.url = HtmlEscape(WaypointUrl(wpt));
    fields.wpticon = WaypointIcon(wpt);

    const QString strAvailable = cache.Attribute("available").Text();
    const QString strArchived = cache.Attribute("archived").Text();

    // Plain-text values are escaped so that they show as written; the
    // descriptions, hints and log texts carry HTML by intent and go in as
    // they stand.
    fields.name = HtmlEscape(ChildElementText(cache, "groundspeak:name"));
    fields.placed_by = HtmlEscape(ChildElementText(cache, "groundspeak:placed_by"));
    fields.difficulty = HtmlEscape(ChildElementText(cache, "groundspeak:difficulty"));
    fields.terrain = HtmlEscape(ChildElementText(cache, "groundspeak:terrain"));
    fields.attributes = AttributesRow(cache);
    if (record >= 0)
        fields.attributes += CachePageRow(YourNotesBlock(*doc.GetWaypoint(record)));
    fields.short_ = DescriptionHtml(cache, "groundspeak:short_description");
    fields.long_ = DescriptionHtml(cache, "groundspeak:long_description");
    fields.cacheicon = CacheTypeImage(ChildElementText(cache, "groundspeak:type"));
    fields.country = HtmlEscape(ChildElementText(cache, "groundspeak:country"));
    const QString strState = ChildElementText(cache, "groundspeak:state");
    fields.container = HtmlEscape(ChildElementText(cache, "groundspeak:container"));
    const QString strHints = ChildElementText(cache, "groundspeak:encoded_hints");

    CachePage result;
    result.strHintsPage = builder.FillHintsPage(LoadPageTemplate(kTemplateHintsPage), strHints);

    const CXmlNode logs = cache.SelectSingleNode("groundspeak:logs");
    if (logs.HasChildNodes()) {
        fields.logs = LoadPageTemplate(kTemplateLogsHeading);
        for (CXmlNode log = logs.FirstChild(); log; log = log.NextSibling()) {
            LogEntryFields entry;
            entry.date = FormatDate(ParseGpxTime(ChildText(log, "date")));
            entry.finder = HtmlEscape(ChildText(log, "finder"));
            entry.text = ChildText(log, "text");
            // A log type no table lists is used as the picture name itself; it goes
            // into an attribute, so it is escaped like any other outside text.
            const QString type = ChildText(log, "type");
            entry.type = HtmlEscape(LogTypeImage(type));
            entry.typeText = HtmlEscape(type.trimmed());
            entry.logwpt = LogWaypointText(log);
            fields.logs += builder.FillLogEntry(LoadPageTemplate(kTemplateLogEntry), entry);
        }
        // Grown by doubling: tens of megabytes of logs would hold up to as
        // much again while the page is made from them.
        fields.logs.squeeze();
    }

    const CXmlNode bugs = cache.SelectSingleNode("groundspeak:travelbugs");
    if (bugs.HasChildNodes()) {
        fields.travelbugs = LoadPageTemplate(kTemplateTravelBugsHeading);
        for (CXmlNode bug = bugs.FirstChild(); bug; bug = bug.NextSibling())
            fields.travelbugs += builder.FillTravelBug(LoadPageTemplate(kTemplateTravelBug),
                                                       HtmlEscape(ChildText(bug, "name")));
    }

    // "In " runs straight into state and country, so the state carries the
    // separator; "None" is how listings say there is no state.
    fields.state = strState == u"None" ? QString() : HtmlEscape(strState) + QStringLiteral(", ");
    fields.position = PositionText(lat, lon);
    fields.available = strAvailable == u"False" ? QStringLiteral("Unavailable") : QString();
    fields.archived = strArchived == u"True" ? QStringLiteral("Archived") : QString();
    fields.wptname = HtmlEscape(strName);
    fields.wpttime = FormatDate(ParseGpxTime(strTime));
    fields.waypoints = CachePageRow(ChildWaypointsText(doc, record, builder));
    fields.sources = SourcesRow(doc, record);

    // A hint of nothing but white space is no hint: no link to an empty
    // page, and no row.
    if (strHints.trimmed().isEmpty())
        fields.hints.clear();
    else if (!g_bShowHints)
        fields.hints = CachePageRow(QStringLiteral("<a href=\"#hints\">Hints</a><br>"));
    else
        fields.hints = CachePageRow(
            QStringLiteral("<font size=\"+1\"><strong>Hints:</strong></font><br>") + strHints);

    result.strPage = builder.FillCachePage(
        LoadPageTemplate(kTemplateCacheHead) + LoadPageTemplate(kTemplateCacheBody), fields);
    return result;
}

} // namespace

CachePage BuildCachePage(const CWayfoldDoc& doc, int nRecord)
{
    const bool inRange = nRecord >= 0 && nRecord < doc.GetWaypointCount();
    return BuildPage(doc, inRange ? nRecord : -1,
                     inRange ? doc.GetWaypoint(nRecord)->m_strName.toString() : QString());
}

CachePage BuildCachePageOfName(const CWayfoldDoc& doc, const QString& strName)
{
    // A copy that a newer file of the set hides gives way to the one shown,
    // as in the list.
    const int found = doc.FindWaypointByName(strName);
    return BuildPage(doc, found >= 0 ? doc.ShownCopyOf(found) : -1, strName);
}
