// The added columns and filters on a large file, each against a bare
// pugixml parse of the same file in the same run:
//
//   wayfold-bench-filters [FILE] [REPEATS]
//
// - what reading the added columns' facts costs the open (the loader's
//   own pass over each cache element, done again here alone);
// - every filter change of a series on the list's rows (the program's model),
//   median and worst;
// - a sort by each added column, the first (with its ranks) and again;
// - the route filter: every record against a 20,000-point track;
// - reading a 1,000,000-point track file: time and memory per point.
//
// Without FILE it has wayfold-gengpx write 50,000 caches (fixed seed).

#include "bench/benchsupport.h"
#include "bench/guibench.h"
#include "document/cachefacts.h"
#include "document/tracks.h"
#include "document/wayfolddoc.h"
#include "geo/routeindex.h"
#include "list/rowfilter.h"
#include "list/waypointmodel.h"
#include "list/waypointrows.h"

#include <QFile>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kGeneratedCaches = 50000;

double Ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

template <typename Work> double Time(Work work)
{
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return Ms(std::chrono::steady_clock::now() - t0);
}

long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A zig-zag of `count` points over the box of the records: a long walk that
// passes many caches.
std::vector<GeoPoint> Track(const CWayfoldDoc& doc, int count)
{
    double south = 90, north = -90, west = 180, east = -180;
    for (int i = 0; i < doc.GetWaypointCount(); ++i) {
        const CWaypoint& w = *doc.GetWaypoint(i);
        south = std::min(south, w.m_dLat);
        north = std::max(north, w.m_dLat);
        west = std::min(west, w.m_dLon);
        east = std::max(east, w.m_dLon);
    }
    std::vector<GeoPoint> points;
    const int legs = 20;
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / (count - 1) * legs;
        const int leg = std::min(int(t), legs - 1);
        const double along = t - leg;
        const double lat = south + (north - south) * (leg + 0.5) / legs;
        const double lon = leg % 2 ? east - (east - west) * along : west + (east - west) * along;
        points.push_back({lat + 0.002 * std::sin(i * 0.1), lon});
    }
    return points;
}

bool WriteTrackFile(const QString& path, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"><trk><name>Long</name><trkseg>\n");
    QByteArray chunk;
    for (int i = 0; i < count; ++i) {
        chunk += "<trkpt lat=\"" + QByteArray::number(48 + i * 1e-6, 'f', 7) + "\" lon=\"" +
                 QByteArray::number(13 + i * 1e-6, 'f', 7) + "\"><ele>400</ele></trkpt>\n";
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
    file.write("</trkseg></trk></gpx>\n");
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    const CGuiBench bench(argc, argv, kGeneratedCaches, 5);
    if (!bench.Ready())
        return 1;
    const QString& path = bench.m_strPath;
    const int repeats = bench.m_nRepeats;

    const QString trackPath = bench.TempPath() + QStringLiteral("/long-track.gpx");
    if (!WriteTrackFile(trackPath, 1000000))
        return 1;
    const long before = PeakKiB();
    std::vector<CTrackLine> lines;
    QString error;
    const double read = Time([&] { ReadTrackFile(trackPath, lines, error); });
    const long after = PeakKiB();
    const size_t points = lines.empty() ? 0 : lines.front().points.size();
    if (!error.isEmpty() || points != 1000000)
        return 1;
    lines.clear();
    lines.shrink_to_fit();
    std::printf("1,000,000-point track file: %zu points read in %.0f ms, peak grew %.1f bytes a "
                "point\n",
                points, read, points ? (after - before) * 1024.0 / double(points) : 0.0);

    std::vector<double> bare, open, facts;
    CWayfoldDoc doc;
    for (int run = 0; run < repeats; ++run) {
        bare.push_back(Time([&] { BareParse(path); }));
        open.push_back(Time([&] { doc.OnOpenDocument(path); }));
        // Not part of the open: read once, when an added column or filter
        // first needs them.
        facts.push_back(Time([&] { ReadCacheFacts(doc); }));
    }
    const int count = doc.GetWaypointCount();
    std::printf("%d waypoints, %d repeats\n", count, repeats);
    std::printf("bare parse                    median %7.1f ms\n", Median(bare));
    std::printf("open                          median %7.1f ms  (%.2fx bare)\n", Median(open),
                Median(open) / Median(bare));
    std::printf("added facts, on first need    median %7.1f ms  (%.2fx bare)\n", Median(facts),
                Median(facts) / Median(bare));

    CWaypointModel model;
    model.Fill(doc);
    model.Sort(kSortByName);
    // A series of filter changes as a user makes them, one after the other.
    std::vector<CRowFilter> series;
    CRowFilter f;
    f.dDifficultyMax = 3;
    series.push_back(f);
    f.dTerrainMax = 2.5;
    series.push_back(f);
    f.nSizes = kAllSizes & ~(1u << kSizeMicro);
    series.push_back(f);
    f.kinds = {0, 2};
    series.push_back(f);
    f.strOwner = QStringLiteral("a");
    series.push_back(f);
    f.timePlacedAfter = ParseDay(u"2012-01-01");
    series.push_back(f);
    f.timeLastFoundBefore = ParseDay(u"2024-01-01");
    series.push_back(f);
    f = CRowFilter();
    f.bNear = true;
    f.dNearLat = doc.GetWaypoint(count / 2)->m_dLat;
    f.dNearLon = doc.GetWaypoint(count / 2)->m_dLon;
    f.dNearRadius = 20000;
    series.push_back(f);
    f.strText = QStringLiteral("cache");
    series.push_back(f);
    series.push_back(CRowFilter());
    std::vector<double> changes;
    int shownLast = 0;
    for (int run = 0; run < repeats; ++run)
        for (const CRowFilter& filter : series) {
            changes.push_back(Time([&] { model.SetFilter(filter); }));
            shownLast = model.rowCount();
        }
    std::printf("filter change (%zu kinds x %d) median %7.2f ms, worst %.2f ms  (%.3fx bare)\n",
                series.size(), repeats, Median(changes),
                *std::max_element(changes.begin(), changes.end()), Median(changes) / Median(bare));
    (void)shownLast;

    std::printf("sort by an added column, first and again (ms):\n");
    for (int c = kDesignedColumnCount; c < kColumnCount; ++c) {
        CWaypointModel fresh;
        fresh.Fill(doc);
        // As in the program, where the rows are sorted by name at the open.
        fresh.Sort(kSortByName);
        const double first = Time([&] { fresh.Sort(SortKeyOfColumn(c)); });
        std::vector<double> again;
        for (int run = 0; run < repeats; ++run)
            again.push_back(
                Time([&] { fresh.Sort(run % 2 ? SortKeyOfColumn(c) : -SortKeyOfColumn(c)); }));
        std::printf("  %-11s %7.2f %7.2f\n", qPrintable(ColumnTitle(c)), first, Median(again));
    }

    const std::vector<std::vector<GeoPoint>> track{Track(doc, 20000)};
    std::vector<double> index, route;
    int near = 0;
    for (int run = 0; run < repeats; ++run) {
        std::shared_ptr<CRouteIndex> pIndex;
        index.push_back(Time([&] { pIndex = std::make_shared<CRouteIndex>(track, 300); }));
        CRowFilter along;
        along.pRoute = pIndex;
        route.push_back(Time([&] { model.SetFilter(along); }));
        near = model.rowCount();
        model.SetFilter(CRowFilter());
    }
    std::printf("route, %d caches against 20,000 points within 300 m (%d kept):\n", count, near);
    std::printf("  index %.1f ms, filter %.1f ms, together %.1f ms (median)\n", Median(index),
                Median(route), Median(index) + Median(route));

    return 0;
}
