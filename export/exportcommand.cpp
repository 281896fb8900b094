/*
 * Asks for a target through the save dialog and hands the answer to an exporter: the pushpin
 * command passes the whole document, the GPX command a list of record numbers. In both, the index
 * of the chosen type, not the extension of the file, decides what is written. An empty path ends
 * either command before an exporter runs.
 */
#include "export/exportcommand.h"

#include "common/textformat.h"
#include "common/uiservices.h"
#include "document/wayfolddoc.h"
#include "export/gpxexport.h"
#include "export/pushpinexport.h"

#include <QDir>
#include <QStandardPaths>
#include <QStringList>

QString RunExportCommand(const CWayfoldDoc& doc)
{
    const QStringList filters = {QStringLiteral("Pocket Street (*.psp)"),
                                 QStringLiteral("Text (*.txt)")};
    // The dialog reports the choice as an index into `filters`, so the case labels below must
    // follow the order of that list.
    int nFilter = 0;
    const QString strPath = UiServices().GetSaveFileName(
        QStringLiteral("Export"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), filters,
        QStringLiteral("psp"), &nFilter);
    if (strPath.isEmpty())
        return QString();
    switch (nFilter) {
    case 0:
        if (!ExportPushpins(doc, strPath))
            return QString();
        return QStringLiteral("Exported ") + GroupedCount(doc.GetWaypointCount()) +
               (doc.GetWaypointCount() == 1 ? QStringLiteral(" waypoint to ")
                                            : QStringLiteral(" waypoints to ")) +
               QDir::toNativeSeparators(strPath);
    case 1:
        UiServices().ShowMessage(QStringLiteral(".txt not supported (yet)"));
        break;
    default:
        break;
    }
    return QString();
}

void RunGpxExportCommand(const CWayfoldDoc& doc, const std::vector<int>& shown,
                         CGpxExportOptions options)
{
    const QStringList filters = {
        QStringLiteral("GPX, waypoints after the caches (*.gpx)"),
        QStringLiteral("GPX, waypoints in a separate -wpts.gpx file (*.gpx)")};
    int nFilter = 0;
    const QString strPath = UiServices().GetSaveFileName(
        QStringLiteral("Export GPX"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), filters,
        QStringLiteral("gpx"), &nFilter);
    if (strPath.isEmpty())
        return;
    // Index 1 is the second entry of `filters`. The options came by value, so the caller's own
    // copy keeps its setting.
    options.bWaypointsFile = nFilter == 1;
    std::vector<CExportRow> rows;
    rows.reserve(shown.size());
    for (int record : shown)
        rows.push_back({&doc, record});
    CWaitCursor wait;
    ExportGpx(rows, strPath, OpenFilesOf(doc), options);
}
