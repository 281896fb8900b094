// The user's own data: what a store of as many rows as the file has caches
// adds to an open, what one mark costs until the list and the map show it,
// a field-notes export of 10,000 marks and an import of a million lines, each
// beside a bare parse of the same file in the same run.
//
//   wayfold-bench-userdata [FILE [REPEATS]]   (50,000 generated caches by default)

#include "bench/guibench.h"
#include "document/wayfolddoc.h"
#include "list/wayfoldview.h"
#include "map/mapwidget.h"
#include "userdata/fieldnotes.h"
#include "userdata/userapply.h"
#include "userdata/userstore.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>

#include <cstdio>

namespace {

constexpr int kGeneratedCaches = 50000;

long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char* argv[])
{
    const CGuiBench bench(argc, argv, kGeneratedCaches, 7);
    if (!bench.Ready())
        return 1;
    const QString& path = bench.m_strPath;
    const int repeats = bench.m_nRepeats;

    CWayfoldDoc doc;
    if (!doc.OnOpenDocument(path))
        return 1;
    const int records = doc.GetWaypointCount();

    // A row for every record, made in one import.
    CUserStore store;
    if (!store.Open(bench.TempPath() + QStringLiteral("/userdata.sqlite"))) {
        std::fprintf(stderr, "%s\n", qPrintable(store.OpenMessage()));
        return 1;
    }
    int next = 0;
    CUserStore::ImportCounts counts;
    store.ImportMarks(
        [&](CUserStore::ImportedMark& mark) {
            if (next >= records)
                return false;
            const int i = next++;
            mark = {doc.GetWaypoint(i)->m_strName.toString(), 1 + i % 3,
                    1700000000000 + i * 60000LL, QStringLiteral("draft %1").arg(i)};
            return true;
        },
        counts);

    // The bare parse, the open alone and the open as the program makes it
    // (the rows read on a thread beside the parse, then joined to the
    // records) in turn, each into a document of its own.
    std::vector<double> bares, opens, opensWithStore, joins, reads;
    CWayfoldDoc plain;
    for (int run = 0; run < repeats; ++run) {
        bares.push_back(MedianMs(1, [&] { BareParse(path); }));
        opens.push_back(MedianMs(1, [&] { plain.OnOpenDocument(path); }));
        opensWithStore.push_back(MedianMs(1, [&] {
            CUserRowsPrefetch prefetch(store.Path());
            doc.OnOpenDocument(path);
            ApplyUserRows(doc, prefetch.Take());
        }));
        CUserRowTable table;
        reads.push_back(MedianMs(1, [&] { table = store.ReadTable(); }));
        joins.push_back(MedianMs(1, [&] { ApplyUserRows(doc, std::move(table)); }));
    }
    const double bare = Median(bares);
    const double open = Median(opens);
    const double openWithStore = Median(opensWithStore);
    const double join = Median(joins);
    const double readAll = Median(reads);

    // One mark, from the store's write to the list and map that show it.
    CWayfoldView view(&doc);
    view.resize(900, 600);
    view.OnInitialUpdate();
    CMapWidget map(&doc);
    map.resize(600, 600);
    map.SetShownRecordsSource([&] { return view.ShownRecords(); });
    int n = 0;
    const QString code = doc.GetWaypoint(records / 2)->m_strName.toString();
    const double write = MedianMs(repeats * 3, [&] {
        ++n;
        store.SetMark(code, 1 + n % 3, 1700000000000 + n, QString());
    });
    // After its write: the row read back, put in force, and both views
    // drawn anew (grab() paints them as a shown window would).
    std::vector<double> shows;
    for (int i = 0; i < repeats * 3; ++i) {
        store.SetFlag(code, n++ % 2);
        shows.push_back(MedianMs(1, [&] {
            const std::optional<CUserRow> row = store.Row(code);
            ApplyUserRow(doc, code, row ? &*row : nullptr);
            view.OnUserDataChanged();
            map.OnUserDataChanged(false);
            view.viewport()->grab();
            map.grab();
        }));
    }
    const double showOnly = Median(shows);

    // 10,000 field notes out.
    const QHash<QString, CUserRow> rows = store.ReadAll();
    QHash<QString, CUserRow> tenThousand;
    for (auto it = rows.constBegin(); it != rows.constEnd() && tenThousand.size() < 10000; ++it)
        tenThousand.insert(it.key(), it.value());
    const QString out = bench.TempPath() + QStringLiteral("/geocache_visits.txt");
    const double exportMs = MedianMs(
        repeats, [&] { WriteFieldNotes(out, FieldNotesOf(tenThousand, nullptr, 0), nullptr); });

    // A million lines in, UTF-16 as a device writes them.
    QString lines;
    const std::vector<CFieldNote> notes = FieldNotesOf(rows, nullptr, 0);
    const QString big = bench.TempPath() + QStringLiteral("/big.txt");
    {
        QFile file(big);
        file.open(QIODevice::WriteOnly);
        file.write("\xFF\xFE", 2);
        for (int i = 0; i < 1000000; ++i) {
            const CFieldNote& note = notes[size_t(i) % notes.size()];
            QString line = FieldNoteLine({note.strCode,
                                          note.nTime + (i / qsizetype(notes.size())) * 86400000LL,
                                          note.nMark, note.strText}) +
                           QStringLiteral("\r\n");
            file.write(reinterpret_cast<const char*>(line.utf16()), line.size() * 2);
        }
    }
    const long peakBefore = PeakKiB();
    QFile in(big);
    in.open(QIODevice::ReadOnly);
    CFieldNotesReader reader(in);
    const double importMs = MedianMs(1, [&] {
        store.ImportMarks([&](CUserStore::ImportedMark& mark) { return reader.Next(mark); },
                          counts);
    });
    const long peakAfter = PeakKiB();

    std::printf("records                      %d\n", records);
    std::printf("bare parse                   %9.1f ms\n", bare);
    std::printf("open                         %9.1f ms  %.2f x bare\n", open, open / bare);
    std::printf("open with %d stored rows  %9.1f ms  %.2f x bare, %+.1f %% over the open\n",
                records, openWithStore, openWithStore / bare,
                100.0 * (openWithStore - open) / open);
    std::printf("  one read of the rows       %9.1f ms (beside the parse)\n", readAll);
    std::printf("  the join to the records    %9.1f ms\n", join);
    std::printf("one change, store write      %9.2f ms\n", write);
    std::printf("one mark shown, list and map %9.2f ms (after its write, both drawn)\n", showOnly);
    std::printf("export 10,000 field notes    %9.1f ms  %.3f x bare\n", exportMs, exportMs / bare);
    std::printf("import 1,000,000 lines       %9.0f ms  %.1f x bare, %lld bytes, peak +%ld KiB\n",
                importMs, importMs / bare, qlonglong(QFileInfo(big).size()),
                peakAfter - peakBefore);
    std::printf("  %d added, %d updated, %d kept, %lld refused\n", counts.nAdded, counts.nUpdated,
                counts.nKept, reader.RefusedCount());
    return 0;
}
