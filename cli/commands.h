#pragma once
// The sub-commands of wayfold-cli. Each gets the arguments after its name and
// returns the process's exit code: 0 done, 1 the file could not be loaded,
// 2 a usage error, 3 an output file (or standard output) could not be
// written, 4 the store of the user's own data could not be written.

#include <QStringList>

constexpr int kExitOk = 0;
constexpr int kExitLoadFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitWriteFailed = 3; // an output file could not be written
constexpr int kExitStore = 4;       // the user's own data could not be written

int RunList(const QStringList& args);
int RunPage(const QStringList& args);
int RunInfo(const QStringList& args);
// The statistics of the files' caches (--found: of those the user found).
int RunStats(const QStringList& args);
int RunExport(const QStringList& args);
// What changed since the previous open of the files' caches (remembering
// this open unless --no-remember).
int RunChanges(const QStringList& args);
// The user's own data: the commands that write the store, the field notes
// and the listing of everything stored.
int RunMark(const QStringList& args);
int RunNote(const QStringList& args);
int RunCorrect(const QStringList& args);
int RunFlag(const QStringList& args);
int RunFieldNotes(const QStringList& args);
int RunUserData(const QStringList& args);
int RunGpx(const QStringList& args);
// Needs a QGuiApplication (on the offscreen platform).
int RunMap(const QStringList& args);
int RunPdf(const QStringList& args);
