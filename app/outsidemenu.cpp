#include "app/outsidemenu.h"

#include "app/mainframe.h"

#include "common/commandids.h"
#include "document/wayfolddoc.h"
#include "export/exportcommand.h"
#include "export/gpxexport.h"
#include "list/wayfoldview.h"

#include <QAction>
#include <QMenu>

namespace {

QAction* NewCommand(CMainFrame& frame, const char* objectName, const QString& text)
{
    auto* action = new QAction(text, &frame);
    action->setObjectName(QString::fromLatin1(objectName));
    return action;
}

} // namespace

void AddOutsideCommands(CMainFrame& frame, CWayfoldDoc& doc)
{
    QMenu* file = frame.FileMenu();
    QAction* before = frame.CommandAction(kIdInformation);

    QAction* gpx = NewCommand(frame, "exportGpx", QStringLiteral("Export &GPX..."));
    QObject::connect(gpx, &QAction::triggered, &frame, [&frame, &doc] {
        RunGpxExportCommand(doc, frame.View()->ShownRecords(), CGpxExportOptions());
    });
    file->insertAction(before, gpx);
}
