// wayfold-cli-paint: the commands of wayfold-cli that paint, the map and the
// PDF. wayfold-cli hands their whole command line over to this program, which
// takes its place, so what they print, write and exit with is wayfold-cli's.
// It alone loads Qt Gui (on the offscreen platform: fonts and pictures, never
// a display).

#include "cli/clioptions.h"
#include "cli/commands.h"

#include "common/settingsstore.h"
#include "common/uiservices.h"

#include <QGuiApplication>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    CMessageRecorder services;
    services.echoToStderr = true;
    SetUiServices(&services);

    QStringList args = app.arguments();
    args.removeFirst();
    const QString command = args.isEmpty() ? QString() : args.takeFirst();
    if (command != u"map" && command != u"pdf") {
        WriteErr(UsageText());
        return kExitUsage;
    }
    ReadSettingsAtStartup();
    if (!ApplyCommonOptions(args))
        return kExitUsage;
    return WithOutputChecked(command == u"map" ? RunMap(args) : RunPdf(args));
}
