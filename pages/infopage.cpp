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
QString FileNameText(const QString& strPath, const QString& strMember, const QString& strCompanion,
                     bool bCompanionFailed)
{
    QString text = PrintableName(strPath);
    if (!strMember.isEmpty())
        text += QStringLiteral(": ") + PrintableName(strMember);
    if (!strCompanion.isEmpty()) {
        text += QStringLiteral(" + ") + PrintableName(strCompanion);
        if (bCompanionFailed)
            text += QStringLiteral(" (waypoints file could not be read)");
    }
    return text;
}

QString FileNameText(const CWayfoldDoc& doc)
{
    return FileNameText(doc.m_strFilePath, doc.MainMemberName(), doc.CompanionName(),
                        doc.CompanionFailed());
}

// The text of the file's own value, or of its GPX 1.1 metadata counterpart
// when the file has no such element at all.
QString FileValue(const CXmlNode& root, const char* pattern, const char* metadataPattern)
{
    const CXmlNode node = root.SelectSingleNode(pattern);
    return (node ? node : root.SelectSingleNode(metadataPattern)).Text();
}

// A file's own date and time, empty without a readable one: a missing time
// would otherwise show the clock time of the epoch, which the file never said.
QString FileTimeText(const CXmlNode& root)
{
    const TimeValue time = ParseGpxTime(FileValue(root, "gpx/time", "gpx/metadata/time"));
    return time != 0 ? FormatDate(time) + QStringLiteral(" ") + FormatTime(time) : QString();
}

QString InfoRow(const char* label, const QString& value)
{
    return QStringLiteral("\t<tr><td valign=\"top\">") + QLatin1String(label) +
           QStringLiteral("</td><td>") + value + QStringLiteral("</td></tr>\n");
}

// "Caches:" for the records with a cache element, "Waypoints:" for the
// others when there are any, of the records [begin, end) that `counts`.
QString CountRows(const CWayfoldDoc& doc, int begin, int end, bool bShownOnly)
{
    int caches = 0, others = 0;
    for (int i = begin; i < end; ++i) {
        if (bShownOnly && !doc.IsShown(i))
            continue;
        (doc.HasCacheElement(i) ? caches : others) += 1;
    }
    QString rows = InfoRow("Caches:", CFormat("%d", caches));
    if (others > 0)
        rows += InfoRow("Waypoints:", CFormat("%d", others));
    return rows;
}

constexpr char16_t kBlockStart[] = u"<p><table border=\"0\">\n";
constexpr char16_t kBlockEnd[] = u"</table></p>\n";

// Several files: a block for each file that was read, then the totals of the
// list (each cache once), and the files that could not be read.
QString SetInformationPage(const CWayfoldDoc& doc)
{
    const QString page = LoadPageTemplate(kTemplateInfoPage);
    const qsizetype start = page.indexOf(QStringView(kBlockStart));
    const qsizetype end = page.indexOf(QStringView(kBlockEnd), start);
    const qsizetype tail = end < 0 ? page.size() : end + QStringView(kBlockEnd).size();
    QString out = page.left(start < 0 ? page.size() : start);
    int read = 0;
    QString failed;
    for (int i = 0; i < doc.SourceCount(); ++i) {
        const CDocSource& source = doc.Source(i);
        if (source.Failed()) {
            failed += InfoRow("Not read:", HtmlEscape(PrintableName(source.strFailure)));
            continue;
        }
        ++read;
        const CXmlNode root = source.pXml ? source.pXml->Root() : CXmlNode();
        out += QStringView(kBlockStart);
        out += InfoRow("Filename:",
                       HtmlEscape(FileNameText(source.strPath, source.strMainMember,
                                               source.strCompanionName, source.bCompanionFailed)));
        out +=
            InfoRow("Description:", HtmlEscape(FileValue(root, "gpx/desc", "gpx/metadata/desc")));
        out += InfoRow("Date/Time:", FileTimeText(root));
        out += InfoRow("Author:",
                       HtmlEscape(FileValue(root, "gpx/author", "gpx/metadata/author/name")));
        out += CountRows(doc, source.nFirstRecord, source.nRecordEnd, false);
        out += QStringView(kBlockEnd);
    }
    out += QStringView(kBlockStart);
    out += InfoRow("Files:", CFormat("%d", read));
    out += CountRows(doc, 0, doc.GetWaypointCount(), true);
    out += failed;
    out += QStringView(kBlockEnd);
    return out + page.mid(tail);
}

} // namespace

QString BuildInformationPage(const CWayfoldDoc& doc)
{
    CWaitCursor wait;
    if (doc.SourceCount() > 1)
        return SetInformationPage(doc);
    const CXmlDocument* xml = doc.XmlDocument();
    const CXmlNode root = xml ? xml->Root() : CXmlNode();

    InfoPageFields fields;
    fields.filename = HtmlEscape(FileNameText(doc));
    fields.desc = HtmlEscape(FileValue(root, "gpx/desc", "gpx/metadata/desc"));
    fields.time = FileTimeText(root);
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
