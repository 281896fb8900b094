// The list with a large file: from the open to a painted, sorted list, and one
// header click (a re-sort and a repaint) per column and direction.
//
//   wayfold-bench-listview [FILE] [REPEATS]
//
// Without FILE it has wayfold-gengpx write a file of 50,000 caches (fixed
// seed) to a temporary folder first. Runs on the offscreen platform unless another one
// is asked for.

#include "bench/benchsupport.h"
#include "bench/guibench.h"
#include "common/settingsstore.h"
#include "document/wayfolddoc.h"
#include "geo/distance.h"
#include "list/wayfoldview.h"
#include "list/waypointrows.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kGeneratedCaches = 50000;

double Milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char* argv[])
{
    const CGuiBench bench(argc, argv, kGeneratedCaches, 5);
    if (!bench.Ready())
        return 1;
    const QString& path = bench.m_strPath;
    const int repeats = bench.m_nRepeats;

    std::vector<double> opens, refreshes, clicks[6][2];
    int count = 0;
    for (int run = 0; run < repeats; ++run) {
        CWayfoldDoc doc;
        CWayfoldView view(&doc);
        view.m_nSortKey = kSortByName;
        view.resize(640, 480);
        view.show();
        QApplication::processEvents();

        const auto start = std::chrono::steady_clock::now();
        doc.OnOpenDocument(path);
        view.OnInitialUpdate();
        const QPixmap painted = view.grab();
        opens.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
        count = view.GetItemCount();
        if (count == 0 || painted.isNull()) {
            std::fprintf(stderr, "no rows from %s\n", qPrintable(path));
            return 1;
        }
        // Every column twice, so each is sorted both ways; each a click and a
        // repaint.
        for (int column = 0; column < 6; ++column) {
            for (int twice = 0; twice < 2; ++twice) {
                const auto clickStart = std::chrono::steady_clock::now();
                view.OnColumnClick(column);
                view.grab();
                clicks[column][view.m_nSortKey > 0 ? 0 : 1].push_back(
                    Milliseconds(std::chrono::steady_clock::now() - clickStart));
            }
        }
        // What the home commands do to every row: new distance and bearing
        // texts from the stored records.
        const auto refreshStart = std::chrono::steady_clock::now();
        view.RefreshDistanceTexts();
        view.grab();
        refreshes.push_back(Milliseconds(std::chrono::steady_clock::now() - refreshStart));
    }
    std::printf("%d waypoints, %d runs, median times\n", count, repeats);
    std::printf("open to painted sorted list: %.1f ms\n", Median(opens));
    static const char* const kTitles[] = {"Waypoint", "Description", "Distance",
                                          "Bearing",  "Placed",      "Logged"};
    for (int column = 0; column < 6; ++column)
        std::printf("click %-11s ascending %6.1f ms, descending %6.1f ms\n", kTitles[column],
                    Median(clicks[column][0]), Median(clicks[column][1]));
    std::printf("new distance and bearing texts in every row: %.1f ms\n", Median(refreshes));
    return 0;
}
