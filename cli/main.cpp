// wayfold-cli: the program's core without a display. It reads the same
// settings as the desktop program (and never writes them), so what it prints
// is what the program shows.

#include "cli/clioptions.h"
#include "cli/commands.h"

#include "common/settingsstore.h"
#include "common/uiservices.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    RecordingUiServices services;
    services.echoToStderr = true;
    SetUiServices(&services);

    QStringList args = app.arguments();
    args.removeFirst();
    if (args.isEmpty()) {
        WriteErr(UsageText());
        return kExitUsage;
    }
    const QString command = args.takeFirst();
    ReadSettingsAtStartup();
    if (!ApplyCommonOptions(args))
        return kExitUsage;

    if (command == u"list")
        return RunList(args);
    if (command == u"page")
        return RunPage(args);
    if (command == u"info")
        return RunInfo(args);
    if (command == u"export")
        return RunExport(args);
    WriteErr(QStringLiteral("wayfold-cli: unknown command \"%1\"\n").arg(command));
    WriteErr(UsageText());
    return kExitUsage;
}
