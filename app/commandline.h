#pragma once
// The desktop program's command line before any window exists: --help and
// --version answer on standard output without a display, an unknown option
// is a usage error. Qt's own options (-platform, -style, ...) pass through.

#include <QStringList>

constexpr int kExitUsage = 2;

// -1 when the program should go on and start; otherwise the exit code after
// the help text, the version or a usage error has been printed. `arguments`
// is the whole command line, the program's name first.
int HandleCommandLine(const QStringList& arguments);

// What --help prints.
QString HelpText();
// What --version prints: "wayfold 1.3.4.721".
QString VersionLine();
