// Building a cache page and exporting the pushpin file of a large file, next
// to opening it.
//
//   wayfold-bench-pages FILE [REPEATS]       a file, for instance from wayfold-gengpx
//   wayfold-bench-pages --generate N [REPEATS] a file of N caches from wayfold-gengpx
//
// The page of the last cache costs one scan of the waypoints for the name
// and nothing per other waypoint, so it should take little more than the
// page of the first cache.

#include "bench/benchsupport.h"
#include "common/settingsstore.h"
#include "common/uiservices.h"
#include "document/wayfolddoc.h"
#include "export/pushpinexport.h"
#include "pages/cachepage.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    CMessageRecorder ui;
    SetUiServices(&ui);
    g_dHomeLat = 52.0;
    g_dHomeLon = 5.0;

    QTemporaryDir dir;
    QString path;
    int repeats = 15;
    if (argc >= 3 && std::strcmp(argv[1], "--generate") == 0) {
        path = dir.filePath("bench.gpx");
        if (!GenerateCaches(path, std::atoi(argv[2])))
            return 1;
        if (argc > 3)
            repeats = std::atoi(argv[3]);
    } else if (argc >= 2) {
        path = QString::fromLocal8Bit(argv[1]);
        if (argc > 2)
            repeats = std::atoi(argv[2]);
    } else {
        std::fprintf(stderr,
                     "usage: wayfold-bench-pages FILE [REPEATS] | --generate N [REPEATS]\n");
        return 2;
    }
    repeats = std::max(repeats, 1);

    CWayfoldDoc doc;
    const double openMs = MedianMs(repeats, [&] { doc.OnOpenDocument(path); });
    const int count = doc.GetWaypointCount();
    if (count == 0) {
        std::fprintf(stderr, "no waypoints in %s\n", qPrintable(path));
        return 1;
    }
    qsizetype size = 0;
    const double firstMs = MedianMs(repeats, [&] { size = BuildCachePage(doc, 0).strPage.size(); });
    const double lastMs =
        MedianMs(repeats, [&] { size = BuildCachePage(doc, count - 1).strPage.size(); });
    const QString out = dir.filePath("bench.psp");
    bool exported = true;
    const double exportMs =
        MedianMs(repeats, [&] { exported = ExportPushpins(doc, out) && exported; });

    std::printf("%d waypoints, %d repeats\n", count, repeats);
    std::printf("open                    median %8.2f ms\n", openMs);
    std::printf("page of the first cache median %8.3f ms\n", firstMs);
    std::printf("page of the last cache  median %8.3f ms  (%lld characters)\n", lastMs,
                static_cast<long long>(size));
    std::printf("export pushpins         median %8.2f ms  (%.2fx the open)\n", exportMs,
                exportMs / openMs);
    // Above 8,192 waypoints the export warns and goes on: that is no failure.
    bool ok = exported;
    for (const QString& message : ui.messages) {
        if (message != u"Attempt to write too many waypoints") {
            std::fprintf(stderr, "message: %s\n", qPrintable(message));
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
