// Taking the caches outside: the GPX file for devices of 10,000 caches and
// the PDF of 100 cache pages, each beside a bare parse of its input.
//
//   wayfold-bench-outside [GPX_CACHES [PDF_PAGES [REPEATS]]]   (10000 100 5)

#include "bench/benchsupport.h"
#include "common/settingsstore.h"
#include "common/uiservices.h"
#include "document/wayfolddoc.h"
#include "export/gpxexport.h"
#ifdef WAYFOLD_BENCH_PAPER
#include "paper/printjob.h"

#include <QGuiApplication>
#include <QPdfWriter>
#endif

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

std::vector<CExportRow> AllRows(const CWayfoldDoc& doc)
{
    // Each row pairs the address of doc with a record index, so the rows hold good only while that
    // document lives and keeps its present records.
    std::vector<CExportRow> rows;
    for (int i = 0; i < doc.GetWaypointCount(); ++i)
        rows.push_back({&doc, i});
    return rows;
}

} // namespace

int main(int argc, char* argv[])
{
#ifdef WAYFOLD_BENCH_PAPER
    // The platform is picked while QGuiApplication is constructed, so this has to come first. It
    // replaces any platform the caller asked for, and the run needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    CMessageRecorder ui;
    SetUiServices(&ui);
    const int gpxCaches = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int pdfPages = argc > 2 ? std::atoi(argv[2]) : 100;
    // At least one run: atoi yields 0 for text that is no number, and the clamp turns that into 1.
    const int repeats = std::max(argc > 3 ? std::atoi(argv[3]) : 5, 1);

    QTemporaryDir dir;
    const QString input = dir.filePath("caches.gpx");
    if (!GenerateCaches(input, gpxCaches))
        return 1;
    const double parseMs = MedianMs(repeats, [&] { BareParse(input); });
    CWayfoldDoc doc;
    doc.OnOpenDocument(input);
    const std::vector<CExportRow> rows = AllRows(doc);
    const QString out = dir.filePath("out.gpx");
    QString error;
    // Every repeat writes to the same path, so the size printed below is that of the last run's
    // file.
    const double gpxMs = MedianMs(
        repeats, [&] { error = WriteGpxExport(rows, out, OpenFilesOf(doc), CGpxExportOptions()); });
    std::printf("%d caches, %d repeats\n", doc.GetWaypointCount(), repeats);
    std::printf("bare parse              median %8.2f ms\n", parseMs);
    std::printf("GPX export              median %8.2f ms  (%.2fx the parse; %lld bytes)\n", gpxMs,
                gpxMs / parseMs, static_cast<long long>(QFileInfo(out).size()));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(error));
        return 1;
    }
#ifdef WAYFOLD_BENCH_PAPER
    const QString small = dir.filePath("pages.gpx");
    if (!GenerateCaches(small, pdfPages))
        return 1;
    const double smallParseMs = MedianMs(repeats, [&] { BareParse(small); });
    // A document of its own, since the earlier rows still point into doc. The smaller input has
    // its own parse time too, so the PDF is measured against the file it was made from.
    CWayfoldDoc pagesDoc;
    pagesDoc.OnOpenDocument(small);
    const std::vector<CExportRow> pageRows = AllRows(pagesDoc);
    int sheets = 0;
    // Half the repeats, rounded down but at least one: 5 gives 2 runs, 1 gives 1. The writer is
    // made and destroyed inside the timed work, so starting and finishing the PDF count as well.
    const double pdfMs = MedianMs(std::max(repeats / 2, 1), [&] {
        QPdfWriter writer(dir.filePath("out.pdf"));
        CPrintOptions options;
        options.bHints = true;
        sheets = PrintRows(pageRows, writer, options).nSheets;
    });
    std::printf("%d cache pages\n", pagesDoc.GetWaypointCount());
    std::printf("bare parse              median %8.2f ms\n", smallParseMs);
    std::printf("PDF                     median %8.2f ms  (%.0fx the parse; %d sheets)\n", pdfMs,
                pdfMs / smallParseMs, sheets);
#endif
    return 0;
}
