// wayfold-cli: the program's core without a display. It reads the same
// settings as the desktop program (and never writes them), so what it prints
// is what the program shows.
//
// It links Qt Core and SQL only, so that a command that paints nothing
// starts without loading Gui, Network or DBus. The commands that paint (the
// map, the PDF) are wayfold-cli-paint's (cli/paintmain.cpp): this program
// hands its whole command line over to that one, which takes its place.

#include "cli/clioptions.h"
#include "cli/commands.h"

#include "common/settingsstore.h"
#include "common/uiservices.h"

#include <QCoreApplication>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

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
    if (command == u"changes")
        return RunChanges(args);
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
    WriteErr(QStringLiteral("wayfold-cli: unknown command \"%1\"\n").arg(command));
    WriteErr(UsageText());
    return kExitUsage;
}

#ifdef WAYFOLD_CLI_PAINT
// Where wayfold-cli-paint lies: beside this program in the build tree, in
// the package's folder for helper programs once installed.
std::string PainterPath()
{
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return std::string();
    std::string folder(self, size_t(n));
    folder.erase(folder.rfind('/') + 1);
    for (const char* relative : {"wayfold-cli-paint", "../" WAYFOLD_PAINT_RELATIVE}) {
        const std::string path = folder + relative;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return std::string();
}

bool IsPaintCommand(int argc, char* argv[])
{
    if (argc < 2 || (std::strcmp(argv[1], "map") != 0 && std::strcmp(argv[1], "pdf") != 0))
        return false;
    // Help and the version are this program's own, whatever the command.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ||
            std::strcmp(argv[i], "--version") == 0)
            return false;
    return true;
}
#endif

} // namespace

int main(int argc, char* argv[])
{
#ifdef WAYFOLD_CLI_PAINT
    if (IsPaintCommand(argc, argv)) {
        const std::string painter = PainterPath();
        if (!painter.empty())
            ::execv(painter.c_str(), argv);
        std::fprintf(stderr,
                     "wayfold-cli: the drawing program wayfold-cli-paint could not be "
                     "started: %s\n",
                     painter.empty() ? "it is not installed" : std::strerror(errno));
        return kExitUsage;
    }
#endif
    QCoreApplication app(argc, argv);
    CMessageRecorder services;
    services.echoToStderr = true;
    SetUiServices(&services);

    return WithOutputChecked(RunCommand(app));
}
