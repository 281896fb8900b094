// Opening a file: the program's whole open (parse, records, texts as QString,
// distances) against a bare pugixml load_file of the same file, in one run.
//
//   wayfold-bench-load FILE [REPEATS]     median times of both
//   wayfold-bench-load --peak open FILE   peak memory of one open (own process)
//   wayfold-bench-load --peak bare FILE   peak memory of one bare parse

#include "bench/benchsupport.h"
#include "common/settingsstore.h"
#include "document/wayfolddoc.h"
#include "list/waypointrows.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <pugixml.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool OpenOnce(const char* path, int& count)
{
    CWayfoldDoc doc;
    doc.OnOpenDocument(QString::fromLocal8Bit(path));
    count = doc.GetWaypointCount();
    return count > 0;
}

bool BareOnce(const char* path)
{
    pugi::xml_document doc;
    return bool(doc.load_file(path));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    g_dHomeLat = 52.0;
    g_dHomeLon = 5.0;
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) {
        const long before = PeakKiB();
        int count = 0;
        const bool ok =
            std::strcmp(argv[2], "open") == 0 ? OpenOnce(argv[3], count) : BareOnce(argv[3]);
        std::printf("%s peak %ld KiB (before %ld KiB)%s\n", argv[2], PeakKiB(), before,
                    ok ? "" : " FAILED");
        return ok ? 0 : 1;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: wayfold-bench-load FILE [REPEATS]\n");
        return 2;
    }
    const char* path = argv[1];
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 9;
    std::vector<double> bare, open;
    int count = 0;
    for (int i = 0; i < repeats; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        if (!BareOnce(path))
            return 1;
        auto t1 = std::chrono::steady_clock::now();
        if (!OpenOnce(path, count))
            return 1;
        auto t2 = std::chrono::steady_clock::now();
        bare.push_back(Seconds(t1 - t0));
        open.push_back(Seconds(t2 - t1));
    }
    const double size = double(QFileInfo(QString::fromLocal8Bit(path)).size());
    std::printf("file %.1f MB, %d waypoints, %d repeats\n", size / 1e6, count, repeats);
    std::printf("bare pugixml load_file  median %.1f ms\n", Median(bare) * 1e3);
    std::printf("wayfold open            median %.1f ms  (%.2fx)\n", Median(open) * 1e3,
                Median(open) / Median(bare));
    return 0;
}
