#pragma once
// The shown rows on paper: first a table of the rows with the shown columns,
// then each cache's page from a new sheet, laid out by Qt's text document on
// any paged device (a PDF writer or a printer). Page numbers and the cache
// code go into each sheet's footer; a page longer than a sheet flows onto
// the next, and a page wider than a sheet (a wide table, a large picture) is
// scaled down instead of cut at the right edge.

#include "export/gpxexport.h"

#include <QImage>
#include <QLocale>
#include <QPageSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <vector>

class QPagedPaintDevice;

struct CPrintOptions
{
    // The hints on each cache's page (as the file holds them) instead of
    // behind a link that paper cannot follow.
    bool bHints = false;
    // The table's columns, left to right; empty means the designed six.
    std::vector<int> columns;
    // A picture the page names by an http or https address: the picture
    // to draw, or a null image to leave its place empty. Unset draws none,
    // and nothing is ever fetched from here.
    std::function<QImage(const QUrl&)> webPicture;
    // Asked between sheets; false stops the job (a cancelled progress).
    std::function<bool(int nDone, int nTotal)> progress;
};

struct CPrintResult
{
    int nSheets = 0;       // sheets drawn
    bool bStopped = false; // progress said stop
    bool bFailed = false;  // the device could not be painted on
    // The smallest scale a page was drawn at: below 1 when something in it
    // (a word longer than a line) was still wider than the sheet.
    double dSmallestScale = 1.0;
};

// Draws the table and the pages of `rows` (the caches and waypoints the list
// shows, in its order) on `device`, which keeps its page size and margins.
// No rows still gives the table's sheet, with its head only.
CPrintResult PrintRows(const std::vector<CExportRow>& rows, QPagedPaintDevice& device,
                       const CPrintOptions& options);

// Letter for the locales that use it (the United States, Canada, Mexico and
// a few others), A4 everywhere else.
QPageSize::PageSizeId PaperForLocale(const QLocale& locale);
// The paper of `locale` in portrait with margins of 15 mm all round, on
// `device` (a PDF writer; a printer keeps what its dialog chose).
void SetDefaultPageLayout(QPagedPaintDevice& device, const QLocale& locale);

// How many sheets are drawn for a page laid out `height` high on sheets of
// `sheetHeight` (both in the same units, after any scaling): at least one.
int SheetsFor(double height, double sheetHeight);
