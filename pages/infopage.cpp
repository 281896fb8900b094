#include "pages/infopage.h"

#include "common/textformat.h"
#include "common/timevalue.h"
#include "common/uiservices.h"
#include "document/wayfolddoc.h"
#include "document/xmldom.h"
#include "pages/pagebuilder.h"
#include "pages/pagetemplates.h"

namespace {

// The path as opened; for an archive also the member read as the main file;
// then the companion, and whether it could be read.
QString FileNameText(const CWayfoldDoc& doc)
{
    QString text = PrintableName(doc.m_strFilePath);
    if (!doc.MainMemberName().isEmpty())
        text += QStringLiteral(": ") + PrintableName(doc.MainMemberName());
    if (!doc.CompanionName().isEmpty()) {
        text += QStringLiteral(" + ") + PrintableName(doc.CompanionName());
        if (doc.CompanionFailed())
            text += QStringLiteral(" (waypoints file could not be read)");
    }
    return text;
}

// The text of the file's own value, or of its GPX 1.1 metadata counterpart
// when the file has no such element at all.
QString FileValue(const CXmlNode& root, const char* pattern, const char* metadataPattern)
{
    const CXmlNode node = root.SelectSingleNode(pattern);
    return (node ? node : root.SelectSingleNode(metadataPattern)).Text();
}

} // namespace

QString BuildInformationPage(const CWayfoldDoc& doc)
{
    CWaitCursor wait;
    const CXmlDocument* xml = doc.XmlDocument();
    const CXmlNode root = xml ? xml->Root() : CXmlNode();

    InfoPageFields fields;
    fields.filename = HtmlEscape(FileNameText(doc));
    fields.desc = HtmlEscape(FileValue(root, "gpx/desc", "gpx/metadata/desc"));
    // A missing or unreadable time would otherwise show the clock time of
    // the epoch, which the file never said.
    const TimeValue time = ParseGpxTime(FileValue(root, "gpx/time", "gpx/metadata/time"));
    if (time != 0)
        fields.time = FormatDate(time) + QStringLiteral(" ") + FormatTime(time);
    fields.author = HtmlEscape(FileValue(root, "gpx/author", "gpx/metadata/author/name"));
    // Caches are the records with a cache element, the companion's too; the
    // others get a row of their own when there are any.
    int caches = 0;
    for (int i = 0; i < doc.GetWaypointCount(); ++i)
        caches += doc.HasCacheElement(i) ? 1 : 0;
    const int others = doc.GetWaypointCount() - caches;
    fields.cachecount = CFormat("%d", caches);
    if (others > 0)
        fields.waypointcount =
            CFormat("\t<tr><td valign=\"top\">Waypoints:</td><td>%d</td></tr>\n", others);

    CPageBuilder builder;
    return builder.FillInfoPage(LoadPageTemplate(kTemplateInfoPage), fields);
}
