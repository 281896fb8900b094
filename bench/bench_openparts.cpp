// The parts of an open, each against a bare pugixml load_file of the same
// file, interleaved in one run, medians:
//   DOM load   the loader's parse: the file read into the parser's own memory,
//              parsed in place, the depth check and the walk that finds each
//              wpt (counted here, not read)
//   open       the whole open (DOM load, records, links, distances)
// The difference between the two is the records' share.
//
//   wayfold-bench-openparts FILE [REPEATS]

#include "bench/benchsupport.h"
#include "common/settingsstore.h"
#include "document/wayfolddoc.h"
#include "document/xmldom.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

template <typename F> double TimeMs(F&& work)
{
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    g_dHomeLat = 52.0;
    g_dHomeLon = 5.0;
    if (argc < 2) {
        std::fprintf(stderr, "usage: wayfold-bench-openparts FILE [REPEATS]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    std::vector<double> bare, dom, open;
    size_t gathered = 0;
    int count = 0;
    for (int i = 0; i < repeats; ++i) {
        bool ok = true;
        bare.push_back(TimeMs([&] { ok = BareParse(path); }));
        dom.push_back(TimeMs([&] {
            CXmlDocument xml;
            size_t seen = 0;
            xml.VisitElements("wpt", [&](const pugi::xml_node&) { ++seen; });
            ok = ok && xml.Load(path) == CXmlDocument::LoadResult::Ok;
            gathered = seen;
        }));
        open.push_back(TimeMs([&] {
            CWayfoldDoc doc;
            doc.OnOpenDocument(path);
            count = doc.GetWaypointCount();
        }));
        if (!ok || count == 0) {
            std::fprintf(stderr, "cannot open %s\n", argv[1]);
            return 1;
        }
    }
    const double b = Median(bare);
    std::printf("%s: %.1f MB, %d waypoints (%zu wpt gathered), %d interleaved runs\n", argv[1],
                double(QFileInfo(path).size()) / 1e6, count, gathered, repeats);
    std::printf("  %-26s %9.1f ms\n", "bare pugixml load_file", b);
    std::printf("  %-26s %9.1f ms %7.3fx bare\n", "DOM load", Median(dom), Median(dom) / b);
    std::printf("  %-26s %9.1f ms %7.3fx bare\n", "open", Median(open), Median(open) / b);
    return 0;
}
