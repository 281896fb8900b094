// The statistics of a large file against a bare pugixml parse of the same
// file in the same run:
//
//   wayfold-bench-stats [FILE] [REPEATS]
//
// - the first statistics after the open, which also reads the caches' facts
//   that the open leaves for later;
// - the statistics again (what a change of the page's choice costs);
// - only the caches found;
// - its two parts: reading the user's find logs of every cache (one parse of
//   each record), and the counting once they are read (the page's choice
//   between all caches and the ones found).
//
// Without FILE it has wayfold-gengpx write 50,000 caches (fixed seed) and
// names one of the file's finders as its account, so that the user's finds
// by month have logs to count.

#include "bench/benchsupport.h"
#include "document/cachefacts.h"
#include "document/wayfolddoc.h"
#include "stats/cachestats.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kGeneratedCaches = 50000;

bool NameAccount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    file.close();
    const QByteArray from = "<author>Groundspeak</author>";
    const qsizetype at = bytes.indexOf(from);
    if (at < 0)
        return false;
    bytes.replace(at, from.size(), "<author>Account \"Moorgeist\" From Groundspeak</author>");
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTemporaryDir dir;
    const QString given = args.size() > 1 ? args[1] : QString();
    const QString path = InputFile(given, dir.path(), kGeneratedCaches);
    if (path.isEmpty() || (given.isEmpty() && !NameAccount(path)))
        return 1;
    const int repeats = args.size() > 2 ? args[2].toInt() : 5;

    std::vector<double> bare, first, again, found, read, counted;
    CCacheStats stats;
    for (int run = 0; run < repeats; ++run) {
        bare.push_back(MedianMs(1, [&] { BareParse(path); }));
        CWayfoldDoc doc;
        if (!doc.OnOpenDocument(path))
            return 1;
        first.push_back(MedianMs(1, [&] { stats = ComputeCacheStats(doc, false); }));
        again.push_back(MedianMs(1, [&] { stats = ComputeCacheStats(doc, false); }));
        found.push_back(MedianMs(1, [&] { ComputeCacheStats(doc, true); }));
        CUserFinds finds;
        read.push_back(MedianMs(1, [&] { finds = ReadUserFinds(doc); }));
        counted.push_back(MedianMs(1, [&] { ComputeCacheStats(doc, finds, false); }));
    }
    const double b = Median(bare);
    std::printf("%d caches, %d finds (%d by month); bare parse %.0f ms\n", stats.nCaches,
                stats.nFinds, stats.nFinds - stats.nUndatedFinds, b);
    std::printf("statistics, first (facts read too): %.0f ms = %.2f x bare parse\n", Median(first),
                Median(first) / b);
    std::printf("statistics, again:                  %.0f ms = %.2f x bare parse\n", Median(again),
                Median(again) / b);
    std::printf("statistics of the caches found:     %.0f ms = %.2f x bare parse\n", Median(found),
                Median(found) / b);
    std::printf("reading the user's find logs:      %.0f ms = %.2f x bare parse\n", Median(read),
                Median(read) / b);
    std::printf("counting with the find logs read:   %.0f ms = %.2f x bare parse\n",
                Median(counted), Median(counted) / b);
    return 0;
}
