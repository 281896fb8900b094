// wayfold [FILE]: the desktop program.

#include "app/appicon.h"
#include "app/qtuiservices.h"
#include "app/wayfoldapp.h"
#include "common/uiservices.h"

#include <QApplication>
#include <QStandardPaths>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wayfold"));
    QApplication::setOrganizationName(QStringLiteral("Quilmar"));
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
