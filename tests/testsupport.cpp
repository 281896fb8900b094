/*
 * Gives each test a clean, private environment and builds its input data. The redirect to the test
 * folders runs once per process, and both TestEnv and TestProfile call it before they touch the
 * profile. Each profile helper opens a profile object of its own, so values pass between helpers
 * through the stored settings and not through a shared object. The GPX and archive builders return
 * bytes in memory, for a test to open directly or write to disk. TestEnv lends its recorder to the
 * program as the UI services and takes it back when it goes.
 */
#include "testsupport.h"

#include "common/profileformat.h"
#include "common/settingsstore.h"
#include "document/wayfolddoc.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

namespace {

// Once per process, before a test reads or writes any of them: Qt's test
// folders (under ~/.qttest) in place of the user's own, for QStandardPaths
// and QSettings in this process and, through the XDG variables, for every
// program a test starts. So a test run by hand, outside CTest's own home,
// still never touches the user's settings, store or caches.
void UseTestFolders()
{
    // The initialiser of a local static runs once, so later calls cost nothing and cannot move the
    // folders while a test runs.
    static const bool done = [] {
        QStandardPaths::setTestModeEnabled(true);
        // Asked for only after test mode is on; earlier it would name the user's real folder.
        const QString config =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
#if !defined(Q_OS_LINUX)
        // Where the native store is no file (the registry), the profile is
        // an INI file in the test folder all the same.
        QSettings::setDefaultFormat(QSettings::IniFormat);
#endif
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        // ClearUserData builds its path from this variable, so it has to be set before that runs.
        qputenv("XDG_DATA_HOME", QFile::encodeName(QStandardPaths::writableLocation(
                                     QStandardPaths::GenericDataLocation)));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(QStandardPaths::writableLocation(
                                      QStandardPaths::GenericCacheLocation)));
        return true;
    }();
    (void)done;
}

} // namespace

std::unique_ptr<QSettings> TestProfile()
{
    // A test may ask for the profile without a TestEnv, so the redirect is made here as well.
    UseTestFolders();
    return OpenCheckedProfile(QStringLiteral("Quilmar"), QStringLiteral("Wayfold"));
}

TestEnv::TestEnv()
{
    // The redirect comes first, as the two clearing steps below delete whatever the current
    // folders hold.
    UseTestFolders();
    ResetSettingsVariables();
    ClearProfile();
    ClearUserData();
    SetUiServices(&ui);
}

TestEnv::~TestEnv()
{
    // The program holds a plain pointer to `ui`, which is destroyed right after this body.
    SetUiServices(nullptr);
    if (!ui.messages.isEmpty() && !QTest::currentTestFailed()) {
        const QString text = QStringLiteral("a message the test did not expect was shown: \"") +
                             ui.messages.join(QStringLiteral("\", \"")) + u'"';
        QTest::qFail(qPrintable(text), __FILE__, __LINE__);
    }
}

void ClearUserData()
{
    // The test's own data folder (the test CMake sets XDG_DATA_HOME).
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + "/Quilmar/Wayfold";
    QDir dir(folder);
    // A missing folder gives an empty list, so a first run removes nothing.
    for (const QString& name : dir.entryList({"userdata.sqlite*"}, QDir::Files))
        dir.remove(name);
}

QStringList TestEnv::TakeMessages()
{
    // The swap empties the recorder, so the destructor sees only what is shown after this call.
    QStringList taken;
    taken.swap(ui.messages);
    return taken;
}

void ClearProfile()
{
    const std::unique_ptr<QSettings> profile = TestProfile();
    profile->clear();
    profile->sync();
}

QString Stored(const QString& key)
{
    return TestProfile()->value(key).toString();
}

QStringList StoredKeys()
{
    return TestProfile()->allKeys();
}

void StorePoint(const QString& name, const QString& lat, const QString& lon)
{
    // The values are written out at the latest when `p` is destroyed at the end.
    const std::unique_ptr<QSettings> p = TestProfile();
    p->setValue(QStringLiteral("RefPoints/") + name + QStringLiteral("/Lat"), lat);
    p->setValue(QStringLiteral("RefPoints/") + name + QStringLiteral("/Lon"), lon);
}

void StoreHomeName(const QString& name)
{
    TestProfile()->setValue(QStringLiteral("RefPoints/."), name);
}

QByteArray GpxFile(const QByteArray& waypoints)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<gpx xmlns=\"http://www.topografix.com/GPX/1/0\" version=\"1.0\" "
                      "xmlns:groundspeak=\"http://www.groundspeak.com/cache/1/0/1\">\n"
                      "<name>Test</name>\n") +
           waypoints + "\n</gpx>\n";
}

// A null pointer leaves its attribute or element out, while "" writes an empty one. The texts go
// in unescaped.
QByteArray Wpt(const char* lat, const char* lon, const char* name, const char* sym,
               const QByteArray& cacheBody, const char* time, const char* urlname)
{
    QByteArray w = "<wpt";
    if (lat)
        w += QByteArray(" lat=\"") + lat + "\"";
    if (lon)
        w += QByteArray(" lon=\"") + lon + "\"";
    w += ">";
    if (time)
        w += QByteArray("<time>") + time + "</time>";
    if (name)
        w += QByteArray("<name>") + name + "</name>";
    if (urlname)
        w += QByteArray("<urlname>") + urlname + "</urlname>";
    if (sym)
        w += QByteArray("<sym>") + sym + "</sym>";
    // Tests for null, not for empty: passing "" still makes a cache element, with nothing in it.
    if (!cacheBody.isNull())
        w += "<groundspeak:cache id=\"1\" available=\"True\" archived=\"False\">" + cacheBody +
             "</groundspeak:cache>";
    w += "</wpt>\n";
    return w;
}

void OpenGpx(CWayfoldDoc& doc, const QByteArray& gpx)
{
    doc.OnOpenDocumentBytes(QStringLiteral("test.gpx"), gpx);
}

QString FixturePath(const QString& name)
{
    return QStringLiteral(WAYFOLD_TEST_FIXTURES "/") + name;
}

QByteArray ZipFile(const QList<ZipEntry>& entries)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    {
        QuaZip zip(&buffer);
        // Otherwise closing the archive would close the buffer too.
        zip.setAutoClose(false);
        if (!zip.open(QuaZip::mdCreate)) {
            QTest::qFail("the test archive could not be made", __FILE__, __LINE__);
            return QByteArray();
        }
        for (const ZipEntry& entry : entries) {
            QuaZipFile member(&zip);
            // Stored members get level 0, bzip2 ones 9 and the others 6.
            const int level = entry.method == 0 ? 0 : (entry.method == 12 ? 9 : 6);
            if (!member.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.name), entry.password, 0,
                             entry.method, level) ||
                member.write(entry.bytes) != entry.bytes.size()) {
                QTest::qFail("a test archive member could not be written", __FILE__, __LINE__);
                return QByteArray();
            }
            member.close();
        }
        // Closing writes the archive's directory, so the buffer is complete only after this.
        zip.close();
    }
    return buffer.data();
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A full disk may show only when the buffered bytes are flushed, so the flush counts towards
    // the result.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}
