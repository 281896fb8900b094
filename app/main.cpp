// wayfold [FILE]: the desktop program.

#include "app/appicon.h"
#include "app/commandline.h"
#include "app/qtuiservices.h"
#include "app/wayfoldapp.h"
#include "common/uiservices.h"

#include <QApplication>
#include <QStandardPaths>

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
    }
    SetUiServices(nullptr);
    return result;
}
