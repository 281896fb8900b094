// The main window with a large file: the open with its column fit (and the
// fit's share of it), and the cost of one key press in the filter bar (the
// rows picked again and the list painted), typing a word letter by letter and
// taking it back, against a bare parse of the same file in the same run.
//
//   wayfold-bench-mainwindow [FILE] [REPEATS]
//
// WAYFOLD_BENCH_VERBOSE=1 prints every key press of every run as well.
// Without FILE it has wayfold-gengpx write a file of 50,000 caches (fixed
// seed) to a temporary folder first. Runs on the offscreen platform unless
// another one is asked for.

#include "bench/benchsupport.h"
#include "bench/guibench.h"
#include "common/settingsstore.h"
#include "document/wayfolddoc.h"
#include "list/rowfilter.h"
#include "list/wayfoldview.h"
#include "list/waypointrows.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {
constexpr int kGeneratedCaches = 50000;
} // namespace

int main(int argc, char* argv[])
{
    const CGuiBench bench(argc, argv, kGeneratedCaches, 5);
    if (!bench.Ready())
        return 1;
    const QString& path = bench.m_strPath;
    const int repeats = bench.m_nRepeats;

    const double bare = MedianMs(repeats, [&] { BareParse(path); });

    CWayfoldDoc doc;
    CWayfoldView view(&doc);
    view.m_nSortKey = kSortByDistance;
    view.resize(1000, 700);
    view.show();
    // The whole open as the program does it (the load, the rows, the sort,
    // the column fit), and the column fit alone, which it must not slow
    // down by more than a few per cent.
    const double open = MedianMs(repeats, [&] {
        doc.OnOpenDocument(path);
        view.OnInitialUpdate();
    });
    const double fit = MedianMs(repeats, [&] { view.FitColumns(); });
    view.grab();
    // What the event loop does once the opened list is up: the folded search
    // texts are made then, not on the first key press.
    const double prepare = MedianMs(1, [&] { QApplication::processEvents(); });
    const int total = view.GetItemCount();
    if (total == 0) {
        std::fprintf(stderr, "no rows from %s\n", qPrintable(path));
        return 1;
    }

    // What the filter bar sends while a user types "mühle", then erases it,
    // each followed by the repaint the user waits for.
    const QString word = QStringLiteral("mühle");
    std::vector<QString> presses;
    for (qsizetype n = 1; n <= word.size(); ++n)
        presses.push_back(word.left(n));
    for (qsizetype n = word.size() - 1; n >= 0; --n)
        presses.push_back(word.left(n));

    std::vector<double> perPress;
    double worst = 0;
    // The very first press also folds every name and description once.
    double first = 0;
    int shownAtWord = 0;
    for (int run = 0; run < repeats; ++run) {
        for (const QString& text : presses) {
            CRowFilter filter;
            filter.strText = text;
            const double ms = MedianMs(1, [&] {
                view.SetFilter(filter);
                view.grab();
            });
            if (run == 0 && text == presses.front())
                first = ms;
            else
                perPress.push_back(ms);
            worst = std::max(worst, ms);
            if (getenv("WAYFOLD_BENCH_VERBOSE"))
                std::printf("  %-6s %6.2f ms, %d rows\n", qPrintable(text), ms,
                            view.GetItemCount());
            if (text == word)
                shownAtWord = view.GetItemCount();
        }
    }
    // Kind and check boxes on top of a text: the other filter bar changes.
    CRowFilter everything;
    everything.strText = QStringLiteral("muhle");
    everything.nKind = 0;
    everything.bHideFound = true;
    everything.bHideUnavailable = true;
    const double combined = MedianMs(repeats, [&] {
        view.SetFilter(CRowFilter());
        view.SetFilter(everything);
        view.grab();
    });

    std::printf("%d waypoints, %d runs, median times\n", total, repeats);
    std::printf("bare pugixml load_file            %8.1f ms\n", bare);
    std::printf("open (load, rows, sort, fit)      %8.1f ms, %.2f x bare\n", open, open / bare);
    std::printf("column fit alone                  %8.2f ms, %.2f %% of the open\n", fit,
                100.0 * fit / open);
    std::printf("one key press (filter + repaint)  %8.2f ms median, %.2f ms worst, %.4f x bare\n",
                Median(perPress), worst, Median(perPress) / bare);
    std::printf("  the first press of a file %.2f ms; the search texts, made after the open "
                "is shown, %.2f ms\n",
                first, prepare);
    std::printf("  \"%s\" shows %d rows\n", qPrintable(word), shownAtWord);
    std::printf("all rows -> text, kind, both boxes %8.2f ms, %.4f x bare\n", combined,
                combined / bare);
    return 0;
}
