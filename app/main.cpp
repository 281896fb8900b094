// wayfold [FILE]: the desktop program.

#include "app/appicon.h"
#include "app/commandline.h"
#include "app/documentloader.h"
#include "app/qtuiservices.h"
#include "app/wayfoldapp.h"
#include "common/uiservices.h"

#include <QApplication>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>

// How long the end of the program waits for a cancelled open still running.
constexpr int kStuckLoadWaitMs = 2000;

int main(int argc, char* argv[])
{
    // Before any window system is needed, so that --help works anywhere.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const int early = HandleCommandLine(arguments);
    if (early >= 0)
        return early;

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wayfold"));
    QApplication::setOrganizationName(QStringLiteral("Quilmar"));
    // The installed desktop entry: the desktop takes the program's icon and
    // name for its windows from there.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.quilmar.Wayfold"));
    QApplication::setWindowIcon(AppIcon());

    CQtUiServices services;
    SetUiServices(&services);
    int result = 0;
    {
        CWayfoldApp app;
        app.InitInstance(QApplication::arguments().mid(1),
                         QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        result = QApplication::exec();
        app.CloseWindows();
        // A cancelled open of a pipe that nobody writes to never ends; with
        // the windows closed and their settings kept, the program ends
        // without it rather than waiting forever.
        if (!WaitForPendingDocumentLoads(kStuckLoadWaitMs)) {
            std::fflush(nullptr);
            std::_Exit(result);
        }
    }
    SetUiServices(nullptr);
    return result;
}
