// What the store's memory of each open costs, against a bare pugixml parse of
// the same file in the same run:
//
//   wayfold-bench-changes [FILE] [REPEATS]
//
// - the open alone (the document's open, as the program makes it);
// - what the change states add to it on the GUI thread: handing the job its
//   paths, and putting the states on the records when they come;
// - the job off the GUI thread, by part: its own read of the files with
//   every cache's facts and logs, the comparison with the store (each code's
//   newest sighting read once), and remembering every cache in one
//   transaction, into a store that already holds the previous week; and the
//   weekly pass that drops sightings beyond the ten kept per code.
//
// Without FILE it has wayfold-gengpx write 50,000 caches (fixed seed).

#include "bench/benchsupport.h"
#include "document/wayfolddoc.h"
#include "userdata/changes.h"
#include "userdata/userstore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTemporaryDir dir;
    const QString path = InputFile(args.size() > 1 ? args[1] : QString(), dir.path(), 50000);
    if (path.isEmpty())
        return 1;
    const int repeats = args.size() > 2 ? args[2].toInt() : 5;
    // Next week's copy: another file of the same caches.
    const QString next = dir.filePath("next.gpx");
    if (!QFile::copy(path, next))
        return 1;

    std::vector<double> bare, open, gui, read, compare, remember, rememberFirst, prune;
    int caches = 0;
    for (int run = 0; run < repeats; ++run) {
        const QString store = dir.filePath(QStringLiteral("store-%1.sqlite").arg(run));
        bare.push_back(MedianMs(1, [&] { BareParse(path); }));
        CWayfoldDoc doc;
        open.push_back(MedianMs(1, [&] { doc.OnOpenDocument(next); }));

        std::vector<CSeenFile> last;
        {
            CWayfoldDoc lastWeek;
            lastWeek.OpenFiles({path}, false);
            last = SeenFiles(lastWeek);
        }
        CUserStore writer;
        if (!writer.Open(store))
            return 1;
        rememberFirst.push_back(
            MedianMs(1, [&] { writer.Remember(last, CUserStore::Now() - 7 * 86400000LL); }));

        // The job, as the program's thread runs it.
        std::vector<CSeenFile> files;
        read.push_back(MedianMs(1, [&] {
            CWayfoldDoc own;
            own.OpenFiles({next}, false);
            files = SeenFiles(own);
        }));
        CChangesResult result;
        compare.push_back(MedianMs(1, [&] {
            CUserStore reader;
            reader.Open(store);
            result = CompareWithStore(reader, files);
        }));
        remember.push_back(MedianMs(1, [&] { writer.Remember(files, CUserStore::Now()); }));
        // The week's housekeeping, once the store holds more copies than a
        // code keeps sightings.
        for (int week = 2; week <= CUserStore::kSightingsPerCode; ++week) {
            CSeenFile other;
            other.strFile = QStringLiteral("other.gpx");
            other.strIdentity = QStringLiteral("other %1").arg(week);
            writer.Remember({other}, CUserStore::Now() + week);
        }
        prune.push_back(MedianMs(1, [&] { writer.PruneSightings(CUserStore::Now()); }));
        caches = result.nCaches;

        // What the GUI thread does for it: the paths out, the states in
        // (made ready on the job's thread).
        CPreparedChanges prepared = PrepareChanges(files, result);
        gui.push_back(MedianMs(1, [&] {
            QStringList paths;
            for (int i = 0; i < doc.SourceCount(); ++i)
                paths << doc.Source(i).strPath;
            if (!AdoptChanges(doc, prepared))
                std::fprintf(stderr, "the states were not adopted\n");
        }));
    }
    const double b = Median(bare);
    const auto line = [&](const char* what, const std::vector<double>& v) {
        std::printf("%-52s %6.0f ms = %.2f x bare parse\n", what, Median(v), Median(v) / b);
    };
    std::printf("%d caches; bare parse %.0f ms\n", caches, b);
    line("open", open);
    std::printf("%-52s %6.1f ms = %.1f %% of the open\n", "change states on the GUI thread",
                Median(gui), 100 * Median(gui) / Median(open));
    line("off the GUI thread: read the files, facts and logs", read);
    line("off the GUI thread: compare with the store", compare);
    line("off the GUI thread: remember (previous week stored)", remember);
    line("remember into an empty store", rememberFirst);
    line("weekly housekeeping (sightings beyond ten dropped)", prune);
    return 0;
}
