// Opens the same bytes twice, with the lean scan first (the program's open)
// and with the DOM loader alone (the reference), and requires the same
// outcome: the same messages, the same records with every field, the same
// parent links and name lookups, the same page for every record and the
// same information page.

#include "fuzzsupport.h"

#include "common/settingsstore.h"
#include "document/cachefacts.h"
#include "document/wayfolddoc.h"
#include "pages/cachepage.h"
#include "pages/infopage.h"
#include "tests/recordinguiservices.h"
#include "tests/samerecord.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Pages are built for this many records at most, so that a long input
// stays quick.
constexpr int kMaxPages = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static RecordingUiServices ui;
    SetUiServices(&ui);
    ResetSettingsVariables();
    g_dHomeLat = 52.0;
    g_dHomeLon = 5.0;
    g_bShowHints = size % 2;
    g_bExternalLinks = size / 2 % 2;

    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString name =
        bytes.startsWith("PK") ? QStringLiteral("fuzz.zip") : QStringLiteral("fuzz.gpx");

    ui.Clear();
    CWayfoldDoc lean;
    lean.OnOpenDocumentBytes(name, bytes);
    const QStringList leanMessages = ui.messages;
    ui.Clear();
    CWayfoldDoc dom;
    dom.SetLeanOpen(false);
    dom.OnOpenDocumentBytes(name, bytes);
    FUZZ_CHECK(ui.messages == leanMessages);

    // The facts of the extra columns, read as a column first needs them.
    ReadCacheFacts(lean);
    ReadCacheFacts(dom);
    const int count = dom.GetWaypointCount();
    FUZZ_CHECK(lean.GetWaypointCount() == count);
    FUZZ_CHECK(lean.MainRecordCount() == dom.MainRecordCount());
    FUZZ_CHECK(lean.CompanionName() == dom.CompanionName());
    FUZZ_CHECK(lean.CompanionFailed() == dom.CompanionFailed());
    FUZZ_CHECK(lean.MainMemberName() == dom.MainMemberName());
    for (int i = 0; i < count; ++i) {
        FUZZ_CHECK(SameRecord(*lean.GetWaypoint(i), *dom.GetWaypoint(i)));
        FUZZ_CHECK(lean.ParentOf(i) == dom.ParentOf(i));
        const std::span<const int> a = lean.ChildrenOf(i);
        const std::span<const int> b = dom.ChildrenOf(i);
        FUZZ_CHECK(std::equal(a.begin(), a.end(), b.begin(), b.end()));
    }

    // Names: each record's, and the texts of its children, which is where
    // names that differ from the record's come from.
    for (int i = 0; i < count && i < kMaxPages; ++i) {
        QStringList names{dom.GetWaypoint(i)->m_strName.toString()};
        for (CXmlNode child = dom.WaypointNode(i).FirstChild(); child; child = child.NextSibling())
            names << child.Text();
        for (const QString& n : names)
            FUZZ_CHECK(lean.FindWaypointByName(n) == dom.FindWaypointByName(n));
    }

    for (int i = 0; i < count && i < kMaxPages; ++i) {
        const CachePage a = BuildCachePage(lean, i);
        const CachePage b = BuildCachePage(dom, i);
        FUZZ_CHECK(a.strPage == b.strPage);
        FUZZ_CHECK(a.strHintsPage == b.strHintsPage);
    }
    FUZZ_CHECK(BuildInformationPage(lean) == BuildInformationPage(dom));
    FUZZ_CHECK(!lean.SourceChanged());
    FUZZ_CHECK(ui.messages == leanMessages);

    SetUiServices(nullptr);
    return 0;
}
