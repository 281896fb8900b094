#include "pages/infopage.h"

#include "common/textformat.h"
#include "common/timevalue.h"
#include "common/uiservices.h"
#include "document/wayfolddoc.h"
#include "document/xmldom.h"
#include "pages/pagebuilder.h"
#include "pages/pagetemplates.h"

QString BuildInformationPage(const CWayfoldDoc& doc)
{
    CWaitCursor wait;
    const CXmlDocument* xml = doc.XmlDocument();
    const CXmlNode root = xml ? xml->Root() : CXmlNode();

    InfoPageFields fields;
    fields.filename = HtmlEscape(doc.m_strFilePath);
    fields.desc = HtmlEscape(root.SelectSingleNode("gpx/desc").Text());
    // A missing or unreadable time would otherwise show the clock time of
    // the epoch, which the file never said.
    const TimeValue time = ParseGpxTime(root.SelectSingleNode("gpx/time").Text());
    if (time != 0)
        fields.time = FormatDate(time) + QStringLiteral(" ") + FormatTime(time);
    fields.author = HtmlEscape(root.SelectSingleNode("gpx/author").Text());
    fields.cachecount = CFormat("%u", unsigned(root.SelectNodes("//wpt").Length()));

    CPageBuilder builder;
    return builder.FillInfoPage(LoadPageTemplate(kTemplateInfoPage), fields);
}
