#pragma once
// The GPX file for GPS devices and apps: the caches of the shown rows as one
// GPX 1.0 file in the pocket query form, each cache element copied from its
// source (whatever its prefix, or from a GPX 1.1 extensions element) into the
// groundspeak 1/0/1 namespace, with the user's data in force on the records:
// the corrected position (the listing's kept in the GSAK extension), the
// found mark, the personal note.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

class CWayfoldDoc;

// One shown row: a record of an open document.
struct CExportRow
{
    const CWayfoldDoc* pDoc = nullptr;
    int nRecord = -1;
};

struct CGpxExportOptions
{
    // Child waypoints into "OUT-wpts.gpx" beside the file instead of after
    // the caches.
    bool bWaypointsFile = false;
    // The user's personal note (in force on the record) leads the long
    // description.
    bool bNotes = true;
    // The header's time; an invalid one means now.
    QDateTime now;
};

// What goes into the file, in file order: the caches among `rows` (records
// with a cache element), in the rows' order; then the waypoints: the child
// waypoints of those caches (each cache's in record order) and the shown
// waypoints that belong to no cache. A waypoint whose cache is not among the
// rows stays out. Rows without a document or with an index out of range are
// skipped; no record comes twice.
struct CGpxExportSet
{
    std::vector<CExportRow> caches;
    std::vector<CExportRow> waypoints;
};
CGpxExportSet GpxExportSet(const std::vector<CExportRow>& rows);

// The name of the waypoints file that goes with `strPath`: its ".gpx" (any
// case) replaced by "-wpts.gpx", or "-wpts.gpx" appended.
QString GpxWaypointsFilePath(const QString& strPath);

// Writes the file (and with bWaypointsFile the waypoints file), each replaced
// only once completely written. Refuses a target that is one of `openFiles`
// (compared as canonical paths), a folder, a FIFO or a device. Returns empty
// on success, else the reason; the files that were there are then unchanged.
QString WriteGpxExport(const std::vector<CExportRow>& rows, const QString& strPath,
                       const QStringList& openFiles, const CGpxExportOptions& options);

// The same, showing "Export failed: "PATH" could not be written (REASON)."
// through the UI services on failure; true when written.
bool ExportGpx(const std::vector<CExportRow>& rows, const QString& strPath,
               const QStringList& openFiles, const CGpxExportOptions& options);

// Why an export may not write `strPath`: it is one of `openFiles` (compared
// as canonical paths), or a folder, a FIFO or a device, or the name is
// empty. Empty when it may.
QString ExportTargetRefusal(const QString& strPath, const QStringList& openFiles);

// The files a document was opened from (each source's main file and its
// companion file on disk); empty before an open.
QStringList OpenFilesOf(const CWayfoldDoc& doc);

// Appends `utf8` to `out` as XML character data (or, with `bAttribute`, an
// attribute value in double quotes): markup characters escaped, and every
// character XML 1.0 cannot hold (control characters but tab, line feed and
// carriage return, U+FFFE, U+FFFF, bytes that are not UTF-8) dropped.
void AppendXmlEscaped(QByteArray& out, std::string_view utf8, bool bAttribute);
