/*
 * Asks for a path and file type, then passes the document to that type's writer.
 */
#include "export/exportcommand.h"

#include "common/uiservices.h"
#include "document/wayfolddoc.h"
#include "export/pushpinexport.h"

#include <QStandardPaths>
#include <QStringList>

void RunExportCommand(const CWayfoldDoc& doc)
{
    // The switch below tests the position in this list, so 0 is .psp and 1 is .txt; reordering the
    // types means changing the cases too.
    const QStringList filters = {QStringLiteral("Pocket Street (*.psp)"),
                                 QStringLiteral("Text (*.txt)")};
    int nFilter = 0;
    const QString strPath = UiServices().GetSaveFileName(
        QStringLiteral("Export"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), filters,
        QStringLiteral("psp"), &nFilter);
    if (strPath.isEmpty())
        return;
    switch (nFilter) {
    case 0:
        // The result can be dropped: ExportPushpins shows a message itself before each return of
        // false.
        ExportPushpins(doc, strPath);
        break;
    case 1:
        UiServices().ShowMessage(QStringLiteral(".txt not supported (yet)"));
        break;
    default:
        break;
    }
}
