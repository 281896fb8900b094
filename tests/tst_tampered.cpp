// A settings profile edited by hand or damaged: values that are no numbers,
// out of range or pointing nowhere, thousands of reference points, a file
// that is not a profile at all. The program starts, uses the defaults where a
// value cannot be used, and leaves every entry it did not change as it was.

#include "guisupport.h"
#include "testsupport.h"

#include "app/mainframe.h"
#include "app/wayfoldapp.h"
#include "common/refpointstore.h"
#include "common/settingsstore.h"
#include "list/wayfoldview.h"
#include "list/waypointrows.h"
#include "map/mapsettings.h"
#include "settings/settingspropsheet.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>

#if WAYFOLD_POSIX_TESTS
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace {

QString ProfilePath()
{
    return TestProfile()->fileName();
}

QByteArray ProfileBytes()
{
    QFile file(ProfilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The profile without its "Window" section, which the program writes on
// every run (window geometry, recent files): the settings proper.
QByteArray SettingsBytes()
{
    QByteArray bytes = ProfileBytes();
    const qsizetype start = bytes.indexOf("[Window]\n");
    if (start < 0)
        return bytes;
    const qsizetype next = bytes.indexOf("\n[", start + 1);
    bytes.remove(start, next < 0 ? bytes.size() - start : next + 1 - start);
    return bytes.endsWith("\n\n") ? bytes.chopped(1) : bytes;
}

// The profile as a careless hand or another program left it.
void WriteTamperedProfile(const QString& homeName, int points)
{
    const std::unique_ptr<QSettings> profile = TestProfile();
    profile->setValue("Settings/Metrics", "abc");
    profile->setValue("Settings/Coord", "1x");
    profile->setValue("Settings/ExternalLinks", "yes");
    profile->setValue("Settings/ShowHints", "");
    profile->setValue("Settings/FitToScreen", "99999999999999999999");
    profile->setValue("Settings/SortDir", "70000");
    profile->setValue("Settings/Unknown", "kept as it is");
    profile->setValue("RefPoints/.", homeName);
    profile->setValue("RefPoints/Broken/Lat", "abc");
    profile->setValue("RefPoints/Broken/Lon", "4.5");
    profile->setValue("RefPoints/Comma/Lat", "12,5");
    profile->setValue("RefPoints/Comma/Lon", " -1e400");
    for (int i = 0; i < points; ++i) {
        const QString group = QStringLiteral("RefPoints/P%1/").arg(i, 5, 10, QLatin1Char('0'));
        profile->setValue(group + "Lat", QString::number(i % 90) + ".25");
        profile->setValue(group + "Lon", QString::number(i % 180) + ".5");
    }
    profile->sync();
}

// Starts the program on the small fixture, checks what it shows, and quits
// it through its Exit command.
void RunProgramOnce(const QStringList& expectedRows)
{
    CWayfoldApp app;
    QVERIFY(app.InitInstance({FixturePath("three.gpx")}, QString()));
    QVERIFY(app.MainFrame());
    QVERIFY(QTest::qWaitForWindowExposed(app.MainFrame()));
    QCOMPARE(ColumnTexts(*app.MainFrame()->View(), kColumnWaypoint), expectedRows);
    NamedAction(*app.MainFrame(), "exit")->trigger();
    QVERIFY(!app.MainFrame()->isVisible());
}

} // namespace

class TestTampered : public QObject
{
    Q_OBJECT
private slots:
    void startsWithDefaults_data();
    void startsWithDefaults();
    void okKeepsWhatItDidNotChange();
    void twoSheetsKeepEachOthersSettings();
    void unknownUnitsStayAsStored();
    void notAProfileAtAll();
    void notARegularFile_data();
    void notARegularFile();
};

void TestTampered::startsWithDefaults_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<int>("points");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::newRow("home no point has") << "Nowhere" << 10 << 0.0 << 0.0;
    // "abc" is no number, so Lat keeps its value from before; Lon reads.
    QTest::newRow("latitude not a number") << "Broken" << 10 << 0.0 << 4.5;
    // "12,5" reads as far as the comma; an infinite number is none.
    QTest::newRow("decimal comma, overflow") << "Comma" << 10 << 12.0 << 0.0;
    QTest::newRow("home name with a separator") << "P00001/Lat" << 10 << 0.0 << 0.0;
    QTest::newRow("home among thousands") << "P04999" << 5000 << 49.25 << 139.5;
}

void TestTampered::startsWithDefaults()
{
    QFETCH(QString, home);
    QFETCH(int, points);
    QFETCH(double, lat);
    QFETCH(double, lon);
    TestEnv env;
    WriteTamperedProfile(home, points);
    const QByteArray before = ProfileBytes();

    ReadSettingsAtStartup();
    QCOMPARE(g_nMetrics, 0);
    QCOMPARE(g_nCoord, 0);
    QCOMPARE(g_bExternalLinks, false);
    QCOMPARE(g_bShowHints, false);
    QCOMPARE(g_bFitToScreen, true);
    QCOMPARE(g_dHomeLat, lat);
    QCOMPARE(g_dHomeLon, lon);
    QCOMPARE(EnumRefPoints().size(), points + 2);
    // 70000 keeps its low 16 bits, 4464, which names no column: the list
    // keeps the file's order.
    QCOMPARE(int(ReadSortKey()), 4464);
    RunProgramOnce({"GC1001", "gc1000", "GC0FFF"});

    // Starting, showing and quitting wrote no setting.
    QCOMPARE(SettingsBytes(), before);
}

void TestTampered::okKeepsWhatItDidNotChange()
{
    // OK on the sheet as it came up writes nothing: every entry stays as
    // stored, the ones it could not read included.
    TestEnv env;
    WriteTamperedProfile(QStringLiteral("Nowhere"), 3000);
    ReadSettingsAtStartup();
    SheetSettings sheet;
    sheet.nMetrics = g_nMetrics;
    sheet.nCoord = g_nCoord;
    sheet.strHomeName = GetProfileString("RefPoints", "", "");
    WriteSettingsAfterOk(sheet, sheet);

    QCOMPARE(GetProfileString("Settings", "Metrics", ""), QStringLiteral("abc"));
    QCOMPARE(GetProfileString("Settings", "SortDir", ""), QStringLiteral("70000"));
    QCOMPARE(GetProfileString("Settings", "Unknown", ""), QStringLiteral("kept as it is"));
    QCOMPARE(GetProfileString("RefPoints", "", ""), QStringLiteral("Nowhere"));
    QCOMPARE(GetProfileString("RefPoints/Broken", "Lat", ""), QStringLiteral("abc"));
    QCOMPARE(EnumRefPoints().size(), 3002);
    QCOMPARE(GetProfileString("Settings", "Coord", ""), QStringLiteral("1x"));
    QCOMPARE(GetProfileString("Settings", "FitToScreen", ""),
             QStringLiteral("99999999999999999999"));
}

void TestTampered::twoSheetsKeepEachOthersSettings()
{
    // Window B's sheet is open while window A's turns external links on and
    // another program stores "ShowHints"; B's OK after changing the units
    // writes the units and nothing it did not change.
    TestEnv env;
    ReadSettingsAtStartup();
    const auto ok = [](CSettingsPropSheet& sheet) {
        QTest::mouseClick(DialogButton(sheet, QDialogButtonBox::Ok), Qt::LeftButton);
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        WriteSettingsAfterOk(sheet.ChosenSettings(), sheet.ShownSettings());
        WriteChangedMapSettings(sheet.ChosenMap(), sheet.ShownMap());
    };
    CSettingsPropSheet sheetB("Settings");
    sheetB.Create();
    {
        CSettingsPropSheet sheetA("Settings");
        sheetA.Create();
        ClickTab(sheetA, CSettingsPropSheet::kPageBrowser);
        QTest::keyClick(Child<QCheckBox>(sheetA, "externalLinks"), Qt::Key_Space);
        QVERIFY(Child<QCheckBox>(sheetA, "externalLinks")->isChecked());
        ok(sheetA);
    }
    QCOMPARE(GetProfileInt("Settings", "ExternalLinks", 0), 1);
    WriteProfileInt("Settings", "ShowHints", 1);

    ClickTab(sheetB, CSettingsPropSheet::kPageUnits);
    QTest::mouseClick(Child<QRadioButton>(sheetB, "unitsNautical"), Qt::LeftButton);
    ok(sheetB);
    QCOMPARE(GetProfileInt("Settings", "Metrics", -1), 2);
    QCOMPARE(GetProfileInt("Settings", "ExternalLinks", 0), 1);
    QCOMPARE(GetProfileInt("Settings", "ShowHints", 0), 1);
    QVERIFY(!StoredKeys().contains("Settings/Coord"));
    QVERIFY(!StoredKeys().contains("Settings/FitToScreen"));
    QVERIFY(!StoredKeys().contains("Map/Background"));
}

void TestTampered::unknownUnitsStayAsStored()
{
    // A unit or notation the sheet does not know checks no button; OK leaves
    // it as stored instead of writing -1.
    TestEnv env;
    WriteProfileInt("Settings", "Metrics", 7);
    WriteProfileInt("Settings", "Coord", 9);
    ReadSettingsAtStartup();
    CSettingsPropSheet sheet("Settings");
    sheet.Create();
    ClickTab(sheet, CSettingsPropSheet::kPageUnits);
    for (const char* name :
         {"coordDegrees", "coordMinutes", "unitsMetric", "unitsStatute", "unitsNautical"})
        QVERIFY(!Child<QRadioButton>(sheet, name)->isChecked());
    QTest::mouseClick(DialogButton(sheet, QDialogButtonBox::Ok), Qt::LeftButton);
    WriteSettingsAfterOk(sheet.ChosenSettings(), sheet.ShownSettings());
    QCOMPARE(GetProfileInt("Settings", "Metrics", -1), 7);
    QCOMPARE(GetProfileInt("Settings", "Coord", -1), 9);
    QCOMPARE(g_nMetrics, 7);
    QCOMPARE(g_nCoord, 9);
}

void TestTampered::notAProfileAtAll()
{
    // Binary bytes where the profile should be: every value reads as its
    // default, and the file stays as it is.
    TestEnv env;
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage += char((i * 131 + 7) & 0xff);
    garbage += "\n[Settings\nMetrics=\x01\x02\n=\n[]\n";
    {
        QFile file(ProfilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    ReadSettingsAtStartup();
    QCOMPARE(g_nMetrics, 0);
    QCOMPARE(g_bFitToScreen, true);
    QCOMPARE(g_dHomeLat, 0.0);
    QCOMPARE(int(ReadSortKey()), 1);
    RunProgramOnce({"GC0FFF", "gc1000", "GC1001"});
    QCOMPARE(ProfileBytes(), garbage);
}

QTEST_MAIN(TestTampered)
#include "tst_tampered.moc"

void TestTampered::notARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("folder") << "folder";
    QTest::newRow("link to a FIFO") << "link to fifo";
    QTest::newRow("link to a device") << "link to device";
}

void TestTampered::notARegularFile()
{
#if WAYFOLD_POSIX_TESTS
    // A FIFO would hang the read, and the first write would put a regular
    // file in place of any of them: the node is neither read nor written.
    QFETCH(QString, kind);
    TestEnv env;
    const QString path = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Quilmar/Wayfold.conf";
    QFile::remove(path);
    const QString fifo = path + ".fifo";
    QFile::remove(fifo);
    ReadSortKey(); // seen as it should be, so the next change is told again
    if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == "fifo") {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "link to fifo") {
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(QFile::link(fifo, path));
    } else {
        // A node of its own, never the system's /dev/null: were the check to
        // fail, a write of the profile would replace it.
        const QString device = path + ".node";
        QFile::remove(device);
        if (mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("making a device node needs the right to");
        QVERIFY(QFile::link(device, path));
    }
    const auto cleanUp = qScopeGuard([&] {
        QDir(path).removeRecursively();
        QFile::remove(path);
        QFile::remove(fifo);
        QFile::remove(path + ".node");
    });
    struct stat before
    {
    };
    QCOMPARE(lstat(QFile::encodeName(path).constData(), &before), 0);

    ReadSettingsAtStartup();
    QCOMPARE(env.TakeMessages(), QStringList{"The settings file " + path +
                                             " is not a regular file; the defaults are used."});
    QCOMPARE(g_bFitToScreen, true);
    QCOMPARE(g_nCoord, 0);
    QCOMPARE(ReadSortKey(), qint16(1));
    WriteSortKey(-3);
    QCOMPARE(ReadSortKey(), qint16(-3)); // kept for the rest of the run
    ReadSettingsAtStartup();
    QCOMPARE(env.TakeMessages(), QStringList()); // told once

    struct stat after
    {
    };
    QCOMPARE(lstat(QFile::encodeName(path).constData(), &after), 0);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_ino, before.st_ino);
#else
    QSKIP("needs FIFOs and device nodes (POSIX)");
#endif
}
