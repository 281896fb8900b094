// Building a cache page and exporting the pushpin file of a large file, next
// to opening it.
//
//   wayfold-bench-pages FILE [REPEATS]       a file, for instance from wayfold-gengpx
//   wayfold-bench-pages --generate N [REPEATS] a file of N caches made here
//
// The page of the last cache costs one scan of the waypoints for the name
// and nothing per other waypoint, so it should take little more than the
// page of the first cache.

#include "common/settingsstore.h"
#include "common/uiservices.h"
#include "document/wayfolddoc.h"
#include "export/pushpinexport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double MedianMs(int repeats, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        const auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return Median(times);
}

// Caches shaped like a pocket query's: descriptions, hints, a few logs.
bool Generate(const QString& path, int count)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<gpx version=\"1.0\" "
            "xmlns=\"http://www.topografix.com/GPX/1/0\">\n<desc>Bench</desc>\n"
            "<time>2006-05-01T10:00:00Z</time>\n");
    std::srand(7);
    for (int i = 0; i < count; ++i) {
        QByteArray w;
        const double lat = 45 + (std::rand() % 100000) / 10000.0;
        const double lon = 5 + (std::rand() % 100000) / 10000.0;
        w += "<wpt lat=\"" + QByteArray::number(lat, 'f', 6) + "\" lon=\"" +
             QByteArray::number(lon, 'f', 6) + "\">\n<time>2004-08-25T07:00:00Z</time>\n<name>GC" +
             QByteArray::number(0x10000 + i, 16).toUpper() + "</name>\n<url>http://example.org/" +
             QByteArray::number(i) + "</url>\n<urlname>Cache " + QByteArray::number(i) +
             "</urlname>\n<sym>Geocache</sym>\n"
             "<groundspeak:cache id=\"1\" available=\"True\" archived=\"False\">\n"
             "<groundspeak:name>Cache number " +
             QByteArray::number(i) +
             "</groundspeak:name>\n"
             "<groundspeak:placed_by>Owner</groundspeak:placed_by>\n"
             "<groundspeak:type>Multi-Cache</groundspeak:type>\n"
             "<groundspeak:container>Regular</groundspeak:container>\n"
             "<groundspeak:difficulty>2</groundspeak:difficulty>\n"
             "<groundspeak:terrain>1.5</groundspeak:terrain>\n"
             "<groundspeak:country>Germany</groundspeak:country>\n"
             "<groundspeak:state>Bayern</groundspeak:state>\n"
             "<groundspeak:short_description html=\"True\">A short "
             "walk.</groundspeak:short_description>\n"
             "<groundspeak:long_description html=\"True\">" +
             QByteArray(600, 'x') +
             "</groundspeak:long_description>\n"
             "<groundspeak:encoded_hints>Under the stone</groundspeak:encoded_hints>\n"
             "<groundspeak:logs>\n";
        for (int j = 0; j < 4; ++j)
            w += "<groundspeak:log "
                 "id=\"1\"><groundspeak:date>2006-04-30T19:00:00Z</groundspeak:date>"
                 "<groundspeak:type>Found it</groundspeak:type><groundspeak:finder id=\"7\">Bert"
                 "</groundspeak:finder><groundspeak:text encoded=\"False\">Nice [:)] [b]thanks[/b]"
                 "</groundspeak:text></groundspeak:log>\n";
        w += "</groundspeak:logs>\n<groundspeak:travelbugs />\n</groundspeak:cache>\n</wpt>\n";
        f.write(w);
    }
    f.write("</gpx>\n");
    return f.error() == QFileDevice::NoError;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    RecordingUiServices ui;
    SetUiServices(&ui);
    g_dHomeLat = 52.0;
    g_dHomeLon = 5.0;

    QTemporaryDir dir;
    QString path;
    int repeats = 15;
    if (argc >= 3 && std::strcmp(argv[1], "--generate") == 0) {
        path = dir.filePath("bench.gpx");
        if (!Generate(path, std::atoi(argv[2])))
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
    const QString first = doc.GetWaypoint(0)->m_strName;
    const QString last = doc.GetWaypoint(count - 1)->m_strName;
    qsizetype size = 0;
    const double firstMs = MedianMs(repeats, [&] { size = doc.BuildCachePage(first).size(); });
    const double lastMs = MedianMs(repeats, [&] { size = doc.BuildCachePage(last).size(); });
    const QString out = dir.filePath("bench.psp");
    const double exportMs = MedianMs(repeats, [&] { ExportPushpins(doc, out); });

    std::printf("%d waypoints, %d repeats\n", count, repeats);
    std::printf("open                    median %8.2f ms\n", openMs);
    std::printf("page of the first cache median %8.3f ms\n", firstMs);
    std::printf("page of the last cache  median %8.3f ms  (%lld characters)\n", lastMs,
                static_cast<long long>(size));
    std::printf("export pushpins         median %8.2f ms  (%.2fx the open)\n", exportMs,
                exportMs / openMs);
    return ui.messages.isEmpty() ? 0 : 1;
}
