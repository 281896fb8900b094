#pragma once
// What every test needs: a clean profile, fresh settings variables, recording
// UI services, and GPX documents made from literals beside the assertions.

#include "recordinguiservices.h"

// The tests that make FIFOs and device nodes, set resource limits, fork
// servers and loaders, or write to /dev/full use POSIX (and Linux's device
// numbers); elsewhere they say that they skip.
#if defined(Q_OS_UNIX)
#define WAYFOLD_POSIX_TESTS 1
#else
#define WAYFOLD_POSIX_TESTS 0
#endif

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class CWayfoldDoc;
class QSettings;

// For the lifetime of the object: settings variables as before the profile is
// read, an empty profile, no user data, and `ui` recording every message box. A message is
// the test's to expect: one that the test did not take with TakeMessages
// fails the test when the object goes (unless the test failed already).
class TestEnv
{
public:
    TestEnv();
    ~TestEnv();
    TestEnv(const TestEnv&) = delete;
    TestEnv& operator=(const TestEnv&) = delete;

    // The message texts shown since the last call, in order, for the test to
    // compare: QCOMPARE(env.TakeMessages(), QStringList{"Load failed"}).
    QStringList TakeMessages();

    RecordingUiServices ui;
};

// The profile the program reads, in the test's own folder (as TestEnv sets
// it up: Qt's test folders, never the user's own or the registry).
std::unique_ptr<QSettings> TestProfile();
// Removes every entry of the profile.
void ClearProfile();
// Removes the store of the user's own data (and its journal files) from the
// test's data folder.
void ClearUserData();

// The profile's entry `key` ("RefPoints/Home/Lat") as text; empty when missing.
QString Stored(const QString& key);
// Every key of the profile.
QStringList StoredKeys();
// Writes a reference point's "Lat" and "Lon" texts as they stand.
void StorePoint(const QString& name, const QString& lat, const QString& lon);
// Writes the home point's name (the unnamed value of "RefPoints").
void StoreHomeName(const QString& name);

// A GPX 1.0 file around `waypoints` (the text of one or more wpt elements),
// with the groundspeak prefix declared on the root.
QByteArray GpxFile(const QByteArray& waypoints);

// A wpt element with the usual children; `cacheBody` goes inside
// groundspeak:cache (type, logs, ...).
QByteArray Wpt(const char* lat, const char* lon, const char* name, const char* sym,
               const QByteArray& cacheBody = QByteArray(), const char* time = nullptr,
               const char* urlname = nullptr);

// Opens GPX bytes through the document's open as "test.gpx".
void OpenGpx(CWayfoldDoc& doc, const QByteArray& gpx);

// The path of a file in tests/fixtures.
QString FixturePath(const QString& name);

// One member of a .zip archive made by ZipFile.
struct ZipEntry
{
    QString name;
    QByteArray bytes;
    int method = 8; // 0 stored, 8 deflated, 12 bzip2
    const char* password = nullptr;
};
// A .zip archive of the entries, in that order, as the archive library writes
// it; empty (and a failed check) when it could not be made.
QByteArray ZipFile(const QList<ZipEntry>& entries);
// Writes `bytes` to `path`, creating its folders; false when that fails.
bool WriteBytes(const QString& path, const QByteArray& bytes);
