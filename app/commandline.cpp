/*
 * Settles the command line without a QApplication: the parser is taught the program's own two
 * options and Qt's, and the arguments then end in a usage error, the help text, the version line
 * or -1 to go on. Errors go to stderr and answers to stdout, both through one UTF-8 writer.
 */
#include "app/commandline.h"

#include <QCommandLineParser>

#include <cstdio>

namespace {

void Print(FILE* stream, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stream);
    // Flushed at once, so the text is out before the caller goes on to end the program.
    std::fflush(stream);
}

// The options QApplication takes for itself, which must not count as unknown.
const char* const kQtValueOptions[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
    "style",       "stylesheet",         "qmljsdebugger"};
const char* const kQtFlagOptions[] = {"reverse", "widgetcount", "nograb",
                                      "dograb",  "sync",        "testability"};

} // namespace

QString HelpText()
{
    return QStringLiteral(
        "usage: wayfold [FILE]...\n"
        "Shows the waypoints of GPX files (.gpx, .xml, or .zip pocket queries) in one list,\n"
        "with a page per cache. Without FILE it lists the GPX files under your documents\n"
        "folder to choose from.\n"
        "options: --help  --version, and Qt's own options such as -platform NAME\n");
}

QString VersionLine()
{
    return QStringLiteral("wayfold " WAYFOLD_VERSION_TEXT "\n");
}

int HandleCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Reads -platform as one long option rather than as a cluster of one-letter ones.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption version(QStringList{"version"});
    parser.addOption(help);
    parser.addOption(version);
    for (const char* name : kQtValueOptions) {
        QCommandLineOption option(QString::fromLatin1(name));
        // A value name makes the option take the next argument: in "-style fusion" the word fusion
        // is not counted as a file.
        option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : kQtFlagOptions) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("the GPX file to open"));
    if (!parser.parse(arguments)) {
        Print(stderr, QStringLiteral("wayfold: ") + parser.errorText() + u'\n' + HelpText());
        return kExitUsage;
    }
    // Help is tested before the version, so "--help --version" prints only the help.
    if (parser.isSet(help)) {
        Print(stdout, HelpText());
        return 0;
    }
    if (parser.isSet(version)) {
        Print(stdout, VersionLine());
        return 0;
    }
    // Any number of files: they open together as one list.
    return -1;
}
