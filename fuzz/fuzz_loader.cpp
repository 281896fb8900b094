// Opens arbitrary bytes as a GPX file, or as a .zip pocket query when they
// start like one, and reads back everything the list shows of it, under every
// unit system, then builds the cache pages of the first and the last
// waypoint, the parent links and the information page.

#include "fuzzsupport.h"

#include "common/settingsstore.h"
#include "document/wayfolddoc.h"
#include "list/waypointrows.h"
#include "pages/cachepage.h"
#include "pages/infopage.h"
#include "tests/recordinguiservices.h"
#include "tests/referencesort.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace {

// "Load failed: NAME: REASON" or "Load failed: NAME is ...", with a reason.
bool IsLoaderMessage(const QString& text, const QString& name)
{
    const QString prefix = QStringLiteral("Load failed: ") + name;
    return text.size() > prefix.size() + 4 && text.startsWith(prefix) &&
           (text.mid(prefix.size(), 2) == u": " || text.mid(prefix.size(), 4) == u" is ");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static RecordingUiServices ui;
    SetUiServices(&ui);
    ui.Clear();
    ResetSettingsVariables();
    // The input's length picks the units and notation, so every form of the
    // distance text meets odd coordinates.
    g_nMetrics = int(size % 3);
    g_nCoord = int(size / 3 % 2);
    g_dHomeLat = 52.0;
    g_dHomeLon = 5.0;

    // The DOM loader, the reference the lean scan is held to (fuzz_leanscan):
    // its name index is checked below against XPath over its own document.
    CWayfoldDoc doc;
    doc.SetLeanOpen(false);
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString name =
        bytes.startsWith("PK") ? QStringLiteral("fuzz.zip") : QStringLiteral("fuzz.gpx");
    const bool opened = doc.OnOpenDocumentBytes(name, bytes);

    // A failed load says why, once, and leaves the document as it was: empty.
    FUZZ_CHECK(ui.messages.size() == (opened ? 0 : 1));
    if (!opened) {
        FUZZ_CHECK(IsLoaderMessage(ui.messages.first(), name));
        FUZZ_CHECK(doc.GetWaypointCount() == 0 && doc.m_strFilePath.isEmpty());
        return 0;
    }
    FUZZ_CHECK(doc.m_strFilePath == name);

    const int count = doc.GetWaypointCount();
    FUZZ_CHECK(doc.MainRecordCount() >= 0 && doc.MainRecordCount() <= count);
    for (int i = 0; i < count; ++i) {
        // A child belongs to a cache that has no parent itself, and is among
        // that cache's children.
        const int parent = doc.ParentOf(i);
        if (parent >= 0) {
            FUZZ_CHECK(parent < count && parent != i && doc.ParentOf(parent) < 0);
            const std::span<const int> siblings = doc.ChildrenOf(parent);
            FUZZ_CHECK(std::find(siblings.begin(), siblings.end(), i) != siblings.end());
        }
        const CWaypoint& w = *doc.GetWaypoint(i);
        FUZZ_CHECK(w.m_nKind >= 0 && w.m_nKind < kKindCount && w.m_nKind != kKindUnused6 &&
                   w.m_nKind != kKindUnused19);
        for (int c = 0; c < kColumnCount; ++c)
            (void)RowText(w, c);
    }

    // Every sort key, the unusable ones too, must leave a permutation of the
    // rows; the designed columns' keys and those beyond the last column in the
    // order of a stable sort under the list's comparison.
    for (int key = -kColumnCount - 1; key <= kColumnCount + 1; ++key) {
        std::vector<int> rows(static_cast<size_t>(count));
        std::iota(rows.begin(), rows.end(), 0);
        SortRecordIndices(rows, doc, key);
        if (std::abs(key) <= kDesignedColumnCount || std::abs(key) > kColumnCount) {
            std::vector<int> expected(rows.size());
            std::iota(expected.begin(), expected.end(), 0);
            expected = ReferenceSorted(doc, std::move(expected), key);
            FUZZ_CHECK(rows == expected);
        }
        std::vector<int> sorted = rows;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < count; ++i)
            FUZZ_CHECK(sorted[size_t(i)] == i);
    }

    // The name index finds the record that "//wpt[name=$n]" selects, main
    // file first, for the names of the first and last records and the texts
    // of their children.
    if (count > 0) {
        QStringList names;
        for (const int i : {0, count - 1}) {
            names << doc.GetWaypoint(i)->m_strName.toString();
            for (CXmlNode child = doc.WaypointNode(i).FirstChild(); child;
                 child = child.NextSibling())
                names << child.Text();
        }
        for (const QString& n : names) {
            int expected = -1;
            const CXmlDocument* parts[] = {doc.XmlDocument(), doc.CompanionXmlDocument()};
            const int begins[] = {0, doc.MainRecordCount()};
            const int ends[] = {doc.MainRecordCount(), count};
            for (int part = 0; part < 2 && expected < 0; ++part) {
                if (!parts[part])
                    continue;
                const pugi::xml_node wpt =
                    parts[part]->Root().SelectSingleNode("//wpt[name=$n]", "n", n).RawNode();
                for (int i = begins[part]; wpt && i < ends[part] && expected < 0; ++i) {
                    if (doc.WaypointNode(i).RawNode() == wpt)
                        expected = i;
                }
            }
            FUZZ_CHECK(doc.FindWaypointByName(n) == expected);
        }
    }

    // The input's length also picks the page options.
    g_bShowHints = size / 6 % 2;
    g_bExternalLinks = size / 12 % 2;
    if (count > 0) {
        for (const int i : {0, count - 1}) {
            const CachePage pages = BuildCachePage(doc, i);
            FUZZ_CHECK(!pages.strPage.isEmpty());
            // The page is the cache's own texts in fixed templates: never
            // more than a bounded multiple of the file (smileys and escapes
            // grow, nothing multiplies).
            FUZZ_CHECK(pages.strPage.size() + pages.strHintsPage.size() <=
                       64 * qsizetype(size) + 65536);
        }
    }
    (void)BuildInformationPage(doc);
    FUZZ_CHECK(ui.messages.size() <= 1);

    FUZZ_CHECK(ui.waitCursorDepth == 0);
    SetUiServices(nullptr);
    return 0;
}
