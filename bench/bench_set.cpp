// Opening several pocket queries as one set: FILES generated files of CACHES
// caches (each its own seed and date, each sharing a quarter of its caches
// with the one before), against bare pugixml parses of the same files and
// against opening each file alone, in the same run; and the peak memory of
// the set against the sum of the files' opens alone, each measured in a
// process of its own.
//
//   wayfold-bench-set [FILES [CACHES [REPEATS]]]   (20 1000 5)

#include "bench/benchsupport.h"
#include "common/settingsstore.h"
#include "document/wayfolddoc.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The process's peak resident memory so far, in kilobytes (VmHWM).
long PeakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

long RssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The wpt elements of a generated file, as byte ranges.
std::vector<std::pair<qsizetype, qsizetype>> Waypoints(const QByteArray& gpx)
{
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    for (qsizetype at = gpx.indexOf("  <wpt "); at >= 0; at = gpx.indexOf("  <wpt ", at)) {
        const qsizetype end = gpx.indexOf("</wpt>\n", at);
        if (end < 0)
            break;
        ranges.push_back({at, end + 7 - at});
        at = end;
    }
    return ranges;
}

// FILES files of CACHES caches in `folder`: seeds 1.., dates a day apart;
// the first quarter of each file's caches is the last quarter of the one
// before it.
QStringList WriteSet(const QString& folder, int files, int caches)
{
    QStringList paths;
    QByteArray previousTail;
    for (int i = 0; i < files; ++i) {
        const QString path =
            folder + QStringLiteral("/pq%1.gpx").arg(i + 1, 2, 10, QLatin1Char('0'));
        if (QProcess::execute(QStringLiteral(WAYFOLD_GENGPX),
                              {QString::number(caches), path, QString::number(i + 1)}) != 0)
            return {};
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QByteArray gpx = file.readAll();
        file.close();
        gpx.replace("<time>2012-09-21T04:37:18.6131372Z</time>",
                    QStringLiteral("<time>2012-%1-%2T04:37:18Z</time>")
                        .arg(1 + i / 28, 2, 10, QLatin1Char('0'))
                        .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                        .toLatin1());
        const auto ranges = Waypoints(gpx);
        const size_t quarter = ranges.size() / 4;
        QByteArray tail;
        for (size_t w = ranges.size() - quarter; w < ranges.size(); ++w)
            tail += gpx.mid(ranges[w].first, ranges[w].second);
        if (!previousTail.isEmpty() && quarter > 0) {
            // The first quarter of this file's waypoints gives way to the
            // previous file's last quarter.
            const qsizetype from = ranges.front().first;
            const qsizetype to = ranges[quarter - 1].first + ranges[quarter - 1].second;
            gpx.replace(from, to - from, previousTail);
        }
        previousTail = tail;
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(gpx) != gpx.size())
            return {};
        paths << path;
    }
    return paths;
}

// Runs this program to open `paths` (one set) in a fresh process; the peak
// memory the open added, in kilobytes, or -1.
long PeakOfOpen(const QStringList& paths)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), QStringList{"--peak-of-open"} + paths);
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return -1;
    return p.readAllStandardOutput().trimmed().toLong();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == u"--peak-of-open") {
        const long before = RssKb();
        CWayfoldDoc doc;
        doc.OpenFiles(args.mid(1), false);
        std::printf("%ld\n", PeakKb() - before);
        return doc.GetWaypointCount() > 0 ? 0 : 1;
    }
    const int files = args.size() > 0 ? args[0].toInt() : 20;
    const int caches = args.size() > 1 ? args[1].toInt() : 1000;
    const int repeats = args.size() > 2 ? args[2].toInt() : 5;
    if (files < 1 || caches < 4 || repeats < 1) {
        std::fprintf(stderr, "usage: wayfold-bench-set [FILES [CACHES [REPEATS]]]\n");
        return 2;
    }
    QTemporaryDir dir;
    const QStringList paths = WriteSet(dir.path(), files, caches);
    if (paths.isEmpty()) {
        std::fprintf(stderr, "cannot write the files\n");
        return 1;
    }

    const double bare = MedianMs(repeats, [&] {
        for (const QString& path : paths)
            BareParse(path);
    });
    const double alone = MedianMs(repeats, [&] {
        for (const QString& path : paths) {
            CWayfoldDoc doc;
            doc.OnOpenDocument(path, false);
        }
    });
    // The parts kept side by side, as a set keeps them: the memory they take
    // costs the same.
    const double kept = MedianMs(repeats, [&] {
        std::vector<CWayfoldDoc> docs(size_t(paths.size()));
        for (qsizetype i = 0; i < paths.size(); ++i)
            docs[size_t(i)].OnOpenDocument(paths[i], false);
    });
    int rows = 0, records = 0;
    const double set = MedianMs(repeats, [&] {
        CWayfoldDoc doc;
        doc.OpenFiles(paths, false);
        rows = doc.ShownCount();
        records = doc.GetWaypointCount();
    });

    long peakAlone = 0;
    for (const QString& path : paths) {
        const long peak = PeakOfOpen({path});
        peakAlone = peak < 0 || peakAlone < 0 ? -1 : peakAlone + peak;
    }
    const long peakSet = PeakOfOpen(paths);

    std::printf("%d files of %d caches, a quarter shared with the file before: %d records, "
                "%d rows\n",
                files, caches, records, rows);
    std::printf("bare parses of the files         %9.1f ms\n", bare);
    std::printf("the files opened one by one      %9.1f ms  %5.2fx the bare parses\n", alone,
                alone / bare);
    std::printf("the files opened alone, all kept %9.1f ms  %5.2fx the bare parses\n", kept,
                kept / bare);
    std::printf("the files opened as one set      %9.1f ms  %5.2fx the bare parses, %5.2fx "
                "the opens alone, %5.2fx those kept\n",
                set, set / bare, set / alone, set / kept);
    std::printf("peak memory, the opens alone     %9ld KB (summed)\n", peakAlone);
    std::printf("peak memory, the set             %9ld KB  %5.2fx the sum\n", peakSet,
                peakAlone > 0 ? double(peakSet) / double(peakAlone) : 0.0);
    return 0;
}
