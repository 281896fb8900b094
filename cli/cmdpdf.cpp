// wayfold-cli pdf: the shown rows of one or more files as a PDF: the table,
// then each cache's page from a new sheet.

#include "cli/clioptions.h"
#include "cli/commands.h"
#include "cli/shownrows.h"

#include "common/settingsstore.h"
#include "document/wayfolddoc.h"
#include "list/rowfilter.h"
#include "list/waypointrows.h"
#include "paper/printjob.h"
#include "pictures/picturestore.h"

#include <QFileInfo>
#include <QLocale>
#include <QPdfWriter>
#include <QSaveFile>

// Turns the arguments into print options, a row filter and an output path, opens the input files
// and draws the rows that pass the filter through a QPdfWriter into a QSaveFile. Options are taken
// out of the list first, so that the output path and the input files are what remains. An existing
// file at the output path is replaced only by the commit at the end, after the drawing has
// succeeded.
int RunPdf(const QStringList& argsIn)
{
    QStringList args = argsIn;
    const bool companion = TakeCompanionFlag(args);
    CPrintOptions options;
    options.bHints = TakeFlag(args, QStringLiteral("--hints"));
    std::vector<int> columns = DesignedColumns();
    if (!TakeColumnsOption(args, columns))
        return kExitUsage;
    options.columns = columns;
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
    // This has to follow the open: the check compares against every file that was read, companions
    // included, and that list is filled by OpenShownRows.
    const QString refusal = ExportTargetRefusal(out, shown.openFiles);
    if (!refusal.isEmpty()) {
        WriteErr(
            QStringLiteral("Export failed: \"%1\" could not be written (%2).\n").arg(out, refusal));
        return kExitWriteFailed;
    }
    // Only pictures already kept for offline use: the command line fetches
    // nothing.
    CPictureStore store(CPictureStore::DefaultFolder());
    options.webPicture = [&store](const QUrl& url) { return store.Image(url); };

    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly)) {
        WriteErr(QStringLiteral("Export failed: \"%1\" could not be written (%2).\n")
                     .arg(out, file.errorString()));
        return kExitWriteFailed;
    }
    CPrintResult result;
    {
        // The writer paints into `file` through a pointer, so the inner scope ends it before
        // commit() closes the file.
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Wayfold"));
        writer.setTitle(QFileInfo(out).completeBaseName());
        SetDefaultPageLayout(writer, QLocale());
        result = PrintRows(shown.rows, writer, options);
    }
    // When the drawing failed, commit() is not reached, and the QSaveFile goes away uncommitted:
    // whatever stood at the path before stays as it was.
    if (result.bFailed || !file.commit()) {
        WriteErr(QStringLiteral("Export failed: \"%1\" could not be written (%2).\n")
                     .arg(out, result.bFailed ? QStringLiteral("the PDF could not be drawn")
                                              : file.errorString()));
        return kExitWriteFailed;
    }
    return kExitOk;
}
