// wayfold-cli gpx: the shown rows of one or more files as a GPX file for
// GPS devices and apps.

#include "cli/clioptions.h"
#include "cli/commands.h"
#include "cli/shownrows.h"

#include "document/wayfolddoc.h"
#include "export/gpxexport.h"
#include "list/rowfilter.h"

int RunGpx(const QStringList& argsIn)
{
    QStringList args = argsIn;
    const bool companion = TakeCompanionFlag(args);
    CGpxExportOptions options;
    options.bWaypointsFile = TakeFlag(args, QStringLiteral("--waypoints-file"));
    options.bNotes = !TakeFlag(args, QStringLiteral("--no-notes"));
    CRowFilter filter;
    if (!TakeFilterOptions(args, filter))
        return kExitUsage;
    QStringList files;
    if (!TakeFiles(args, 1, files))
        return kExitUsage;
    const QString out = args.at(0);
    CShownRows shown;
    if (!OpenShownRows(files, companion, filter, shown))
        return kExitLoadFailed;
    // The exporter tells its own failures through the message echo.
    return ExportGpx(shown.rows, out, shown.openFiles, options) ? kExitOk : kExitWriteFailed;
}
