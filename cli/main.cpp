// wayfold-cli: the program's core without a display. It reads the same
// settings as the desktop program (and never writes them), so what it prints
// is what the program shows.

#include "cli/clioptions.h"
#include "cli/commands.h"

#include "common/settingsstore.h"
#include "common/uiservices.h"

#include <QCoreApplication>
#ifdef WAYFOLD_CLI_MAP
#include <QGuiApplication>
#endif

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

int RunCommand(const QCoreApplication& app)
{
    QStringList args = app.arguments();
    args.removeFirst();
    // Anywhere on the line, as the desktop program takes them.
    if (args.contains(u"--help") || args.contains(u"-h")) {
        WriteOut(UsageText());
        return kExitOk;
    }
    if (args.contains(u"--version")) {
        WriteOut(QStringLiteral("wayfold-cli " WAYFOLD_VERSION_TEXT "\n"));
        return kExitOk;
    }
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
    if (command == u"stats")
        return RunStats(args);
    if (command == u"export")
        return RunExport(args);
    if (command == u"mark")
        return RunMark(args);
    if (command == u"note")
        return RunNote(args);
    if (command == u"correct")
        return RunCorrect(args);
    if (command == u"flag")
        return RunFlag(args);
    if (command == u"fieldnotes")
        return RunFieldNotes(args);
    if (command == u"userdata")
        return RunUserData(args);
    if (command == u"gpx")
        return RunGpx(args);
#ifdef WAYFOLD_CLI_MAP
    if (command == u"map")
        return RunMap(args);
    if (command == u"pdf")
        return RunPdf(args);
#endif
    WriteErr(QStringLiteral("wayfold-cli: unknown command \"%1\"\n").arg(command));
    WriteErr(UsageText());
    return kExitUsage;
}

} // namespace

int main(int argc, char* argv[])
{
    std::unique_ptr<QCoreApplication> pApp;
#ifdef WAYFOLD_CLI_MAP
    // Only drawing the map and the PDF need fonts and pictures, and never a
    // display.
    if (argc > 1 && (std::strcmp(argv[1], "map") == 0 || std::strcmp(argv[1], "pdf") == 0)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        pApp = std::make_unique<QGuiApplication>(argc, argv);
    }
#endif
    if (!pApp)
        pApp = std::make_unique<QCoreApplication>(argc, argv);
    RecordingUiServices services;
    services.echoToStderr = true;
    SetUiServices(&services);

    int code = RunCommand(*pApp);
    // Output that never arrived (a full disk, a closed pipe) makes the run a
    // failed one, not a silent success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        WriteErr(QStringLiteral("wayfold-cli: standard output could not be written\n"));
        if (code == kExitOk)
            code = kExitWriteFailed;
    }
    return code;
}
