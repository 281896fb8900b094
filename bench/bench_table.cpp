// Every figure of the performance table in one run: each work is measured
// next to a bare pugixml parse of the same file, the two interleaved, and
// given as the ratio of their medians, so that a loaded machine slows both
// alike. Files come from wayfold-gengpx (fixed seed) unless given.
//
//   wayfold-bench-table [--counts 1000,10000,50000] [--repeats N] [--file PATH]...
//                       [--cli PATH] [--no-desktop] [--no-process]
//                       [--sample PATH] [--no-start]
//
// Rows, per file:
//   page first / last   the cache page (its hints page included) of the first
//                       and the last cache, in ms (and per bare parse)
//   cli list --json     the whole wayfold-cli process against a process that
//                       only parses, both started from here; also their peaks
//   open                the in-process open (records, texts, distances)
//   desktop open        from the open to a painted list sorted by name, and
//                       the list's share of it (rows, sort, fit, paint)
//   click <column>      one header click (sort and repaint), both directions
//   peak memory         of a process that opens the file, per file byte
//   export              the pushpin file of every waypoint, per open
//
// And once, for the start-up of the command line: `wayfold-cli list` and
// `list --json` of the bundled sample (--sample PATH for another file),
// without a store of the user's own data and with one, against a process
// that links pugixml alone and parses the file (--no-start leaves it out).
//
// Internal: --child bare|open FILE parses or opens once and exits, so that
// its peak memory can be read from outside.

#include "bench/benchsupport.h"
#include "common/settingsstore.h"
#include "common/uiservices.h"
#include "document/wayfolddoc.h"
#include "export/pushpinexport.h"
#include "list/waypointrows.h"
#include "pages/cachepage.h"

#ifdef WAYFOLD_BENCH_DESKTOP
#include "list/wayfoldview.h"

#include <QApplication>
#include <QPixmap>
#else
#include <QCoreApplication>
#endif

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

template <typename F> double TimeMs(F&& work)
{
    const auto t0 = Clock::now();
    work();
    return Ms(Clock::now() - t0);
}

struct ChildRun
{
    bool ok = false;
    double ms = 0;
    long peakKiB = 0;
};

// Runs argv through wayfold-bench-spawn, which reads its wall time and its own
// peak resident memory.
ChildRun RunChild(const QStringList& argv)
{
    ChildRun run;
    QProcess process;
    process.start(QStringLiteral(WAYFOLD_SPAWN), argv);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return run;
    const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 3)
        return run;
    run.ms = fields[0].toDouble();
    run.peakKiB = fields[1].toLong();
    run.ok = fields[2] == "0";
    return run;
}

struct Series
{
    std::vector<double> values;
    double Median() const { return ::Median(values); }
};

void Row(const char* work, double value, const char* unit, double bare)
{
    std::printf("  %-28s %10.3f %-4s %8.4fx bare\n", work, value, unit, value / bare);
}

struct Options
{
    std::vector<int> counts{1000, 10000, 50000};
    std::vector<QString> files;
    int repeats = 5;
    QString cli = QStringLiteral(WAYFOLD_CLI);
    QString sample = QStringLiteral(WAYFOLD_SAMPLE);
    bool desktop = true;
    bool process = true;
    bool start = true;
};

// A process is a few milliseconds here, so many runs give the medians.
constexpr int kStartRuns = 41;

bool MeasureStart(const Options& options, const QString& dataHome)
{
    const QString bareParse = QStringLiteral(WAYFOLD_BAREPARSE);
    const QStringList list{options.cli, QStringLiteral("list"), options.sample};
    const QStringList json = list + QStringList{QStringLiteral("--json")};
    Series bare, plain, withJson, bareAgain, stored;
    for (int run = 0; run < kStartRuns; ++run) {
        const ChildRun rb = RunChild({bareParse, options.sample});
        const ChildRun rl = RunChild(list);
        const ChildRun rj = RunChild(json);
        if (!rb.ok || !rl.ok || !rj.ok) {
            std::fprintf(stderr, "a child process failed on %s\n", qPrintable(options.sample));
            return false;
        }
        bare.values.push_back(rb.ms);
        plain.values.push_back(rl.ms);
        withJson.values.push_back(rj.ms);
    }
    // The same once the user has marked a cache: the store is read.
    const QString store = dataHome + QStringLiteral("/Quilmar/Wayfold/userdata.sqlite");
    if (QProcess::execute(options.cli, {QStringLiteral("mark"), QStringLiteral("GCBENCH1"),
                                        QStringLiteral("found")}) != 0 ||
        !QFileInfo::exists(store)) {
        std::fprintf(stderr, "the store of the user's own data could not be written\n");
        return false;
    }
    for (int run = 0; run < kStartRuns; ++run) {
        const ChildRun rb = RunChild({bareParse, options.sample});
        const ChildRun rl = RunChild(list);
        if (!rb.ok || !rl.ok)
            return false;
        bareAgain.values.push_back(rb.ms);
        stored.values.push_back(rl.ms);
    }
    QFile::remove(store);
    std::printf("%s: %.1f KB, start-up, %d interleaved runs\n", qPrintable(options.sample),
                QFileInfo(options.sample).size() / 1e3, kStartRuns);
    const double b = bare.Median();
    std::printf("  %-28s %10.3f ms\n", "process: pugixml alone", b);
    Row("process: cli list", plain.Median(), "ms", b);
    Row("process: cli list --json", withJson.Median(), "ms", b);
    std::printf("  %-28s %10.3f ms\n", "process: pugixml alone", bareAgain.Median());
    Row("process: cli list, a store", stored.Median(), "ms", bareAgain.Median());
    std::fflush(stdout);
    return true;
}

int ChildMain(const char* mode, const char* path)
{
    if (std::strcmp(mode, "bare") == 0)
        return BareParse(QString::fromLocal8Bit(path)) ? 0 : 1;
    CWayfoldDoc doc;
    doc.OnOpenDocument(QString::fromLocal8Bit(path));
    return doc.GetWaypointCount() > 0 ? 0 : 1;
}

bool MeasureFile(const QString& path, const Options& options, const QString& self,
                 const QString& scratch)
{
    const double fileBytes = double(QFileInfo(path).size());
    const int repeats = options.repeats;
    Series bare, open, pageFirst, pageLast, exportMs;
    CWayfoldDoc doc;
    int count = 0;
    qsizetype pageSize = 0;
    const QString psp = scratch + QStringLiteral("/bench.psp");
    bool exported = true;
    for (int run = 0; run < repeats; ++run) {
        bare.values.push_back(TimeMs([&] { BareParse(path); }));
        open.values.push_back(TimeMs([&] { doc.OnOpenDocument(path); }));
        count = doc.GetWaypointCount();
        if (count == 0)
            return false;
        // A page is short: the median of a few gives a steadier figure.
        pageFirst.values.push_back(
            MedianMs(5, [&] { pageSize = BuildCachePage(doc, 0).strPage.size(); }));
        pageLast.values.push_back(
            MedianMs(5, [&] { pageSize = BuildCachePage(doc, count - 1).strPage.size(); }));
        exportMs.values.push_back(TimeMs([&] { exported = ExportPushpins(doc, psp) && exported; }));
    }
    const double b = bare.Median();
    std::printf("%s: %.1f MB, %d waypoints, %d interleaved runs\n", qPrintable(path),
                fileBytes / 1e6, count, repeats);
    std::printf("  %-28s %10.3f ms\n", "bare pugixml load_file", b);
    Row("page of the first cache", pageFirst.Median(), "ms", b);
    Row("page of the last cache", pageLast.Median(), "ms", b);
    Row("in-process open", open.Median(), "ms", b);
    std::printf("  %-28s %10.3f ms %7.3fx the open%s\n", "export pushpins", exportMs.Median(),
                exportMs.Median() / open.Median(), exported ? "" : " (FAILED)");

    if (options.process) {
        Series childBare, childCli, childOpen;
        long bareKiB = 0, cliKiB = 0, openKiB = 0;
        for (int run = 0; run < repeats; ++run) {
            const ChildRun rb =
                RunChild({self, QStringLiteral("--child"), QStringLiteral("bare"), path});
            const ChildRun rc =
                RunChild({options.cli, QStringLiteral("list"), path, QStringLiteral("--json")});
            const ChildRun ro =
                RunChild({self, QStringLiteral("--child"), QStringLiteral("open"), path});
            if (!rb.ok || !rc.ok || !ro.ok) {
                std::fprintf(stderr, "a child process failed on %s\n", qPrintable(path));
                return false;
            }
            childBare.values.push_back(rb.ms);
            childCli.values.push_back(rc.ms);
            childOpen.values.push_back(ro.ms);
            bareKiB = std::max(bareKiB, rb.peakKiB);
            cliKiB = std::max(cliKiB, rc.peakKiB);
            openKiB = std::max(openKiB, ro.peakKiB);
        }
        const double pb = childBare.Median();
        std::printf("  %-28s %10.3f ms\n", "process: bare parse", pb);
        Row("process: cli list --json", childCli.Median(), "ms", pb);
        Row("process: open", childOpen.Median(), "ms", pb);
        std::printf("  %-28s %10.1f MiB %6.3fx the file\n", "peak: bare parse", bareKiB / 1024.0,
                    bareKiB * 1024.0 / fileBytes);
        std::printf("  %-28s %10.1f MiB %6.3fx the file\n", "peak: open", openKiB / 1024.0,
                    openKiB * 1024.0 / fileBytes);
        std::printf("  %-28s %10.1f MiB %6.3fx the file\n", "peak: cli list --json",
                    cliKiB / 1024.0, cliKiB * 1024.0 / fileBytes);
    }

#ifdef WAYFOLD_BENCH_DESKTOP
    if (options.desktop) {
        Series desktopBare, desktopOpen, desktopList, clicks[kColumnCount][2];
        for (int run = 0; run < repeats; ++run) {
            desktopBare.values.push_back(TimeMs([&] { BareParse(path); }));
            CWayfoldDoc viewDoc;
            CWayfoldView view(&viewDoc);
            view.m_nSortKey = 1;
            view.resize(640, 480);
            view.show();
            QApplication::processEvents();
            bool painted = false;
            // The list's own share (rows, sort, column fit, paint) is timed
            // inside the same run, as it is too small to tell from the
            // parse's noise otherwise.
            double listMs = 0;
            desktopOpen.values.push_back(TimeMs([&] {
                viewDoc.OnOpenDocument(path);
                listMs = TimeMs([&] {
                    view.OnInitialUpdate();
                    painted = !view.grab().isNull();
                });
            }));
            desktopList.values.push_back(listMs);
            if (!painted || view.GetItemCount() != count)
                return false;
            for (int column = 0; column < kColumnCount; ++column) {
                for (int twice = 0; twice < 2; ++twice) {
                    const double ms = TimeMs([&] {
                        view.OnColumnClick(column);
                        view.grab();
                    });
                    clicks[column][view.m_nSortKey > 0 ? 0 : 1].values.push_back(ms);
                }
            }
        }
        const double db = desktopBare.Median();
        std::printf("  %-28s %10.3f ms\n", "desktop: bare parse", db);
        Row("desktop: open to sorted list", desktopOpen.Median(), "ms", db);
        Row("desktop: the list's share", desktopList.Median(), "ms", db);
        for (int column = 0; column < kColumnCount; ++column) {
            for (int dir = 0; dir < 2; ++dir) {
                // Every column the list has, by its header's title.
                const std::string work = "click " + ColumnTitle(column).toStdString() +
                                         (dir == 0 ? " ascending" : " descending");
                Row(work.c_str(), clicks[column][dir].Median(), "ms", db);
            }
        }
    }
#endif
    std::fflush(stdout);
    (void)pageSize;
    return exported;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        g_dHomeLat = 52.0;
        g_dHomeLon = 5.0;
        return ChildMain(argv[2], argv[3]);
    }
#ifdef WAYFOLD_BENCH_DESKTOP
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // The list stores its sort key when it goes; keep that, and anything the
    // command-line tool would read, out of the real profile.
    QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.filePath("config")));
    // Nor the user's own data: a store there would be read by every run.
    const QString dataHome = scratch.filePath(QStringLiteral("data"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
#ifdef WAYFOLD_BENCH_DESKTOP
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    CMessageRecorder ui;
    SetUiServices(&ui);
    g_dHomeLat = 52.0;
    g_dHomeLon = 5.0;

    Options options;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == u"--counts" && hasValue) {
            options.counts.clear();
            for (const QString& n : args.at(++i).split(u',', Qt::SkipEmptyParts))
                options.counts.push_back(n.toInt());
        } else if (a == u"--repeats" && hasValue) {
            options.repeats = std::max(1, args.at(++i).toInt());
        } else if (a == u"--file" && hasValue) {
            options.files.push_back(args.at(++i));
        } else if (a == u"--cli" && hasValue) {
            options.cli = args.at(++i);
        } else if (a == u"--no-desktop") {
            options.desktop = false;
        } else if (a == u"--no-process") {
            options.process = false;
        } else if (a == u"--sample" && hasValue) {
            options.sample = args.at(++i);
        } else if (a == u"--no-start") {
            options.start = false;
        } else {
            std::fprintf(stderr, "usage: wayfold-bench-table [--counts N,N,...] [--repeats N] "
                                 "[--file PATH]... [--cli PATH] [--no-desktop] [--no-process] "
                                 "[--sample PATH] [--no-start]\n");
            return 2;
        }
    }
    std::vector<QString> files = options.files;
    if (files.empty()) {
        for (int n : options.counts) {
            const QString path = scratch.filePath(QStringLiteral("caches-%1.gpx").arg(n));
            if (n <= 0 || !GenerateCaches(path, n)) {
                std::fprintf(stderr, "cannot write a file of %d caches\n", n);
                return 1;
            }
            files.push_back(path);
        }
    }
    const QString self = QCoreApplication::applicationFilePath();
    bool ok = !options.start || MeasureStart(options, dataHome);
    for (const QString& path : files)
        ok = MeasureFile(path, options, self, scratch.path()) && ok;
    // The export warns above 8,192 waypoints and goes on; any other message
    // means something went wrong.
    for (const QString& message : ui.messages) {
        if (message != u"Attempt to write too many waypoints") {
            std::fprintf(stderr, "message: %s\n", qPrintable(message));
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
