// The "Settings..." command run from the list: OK stores the sheet's values
// and measures every waypoint from the chosen home, Cancel changes nothing;
// and the page viewer's menu reaches the same commands.

#include "guisupport.h"
#include "testsupport.h"

#include "app/mainframe.h"
#include "common/settingsstore.h"
#include "list/wayfoldview.h"
#include "settings/settingspropsheet.h"
#include "viewer/pageviewdlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

namespace {

// Filters StoredKeys() down to the "Settings/" group without "Settings/SortDir" and sorts it, so a
// comparison does not depend on the order StoredKeys() returns. The home name lies under
// "RefPoints/" and so never appears here.
QStringList SettingsKeys()
{
    QStringList keys;
    for (const QString& key : StoredKeys())
        if (key.startsWith("Settings/") && key != "Settings/SortDir")
            keys << key;
    keys.sort();
    return keys;
}

} // namespace

class TestViewerCommands : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs these by name: settingsOk_data() fills the table first, then settingsOk() runs
    // once per row. Rename the two together, or the test loses its rows.
    void settingsOk_data();
    void settingsOk();
    void settingsCancelChangesNothing();
    void typedHome_data();
    void typedHome();
    void distanceSourceInStatusBar();
    void commandsFromPageViewer();
};

void TestViewerCommands::settingsOk_data()
{
    QTest::addColumn<QString>("storedHome"); // the home point's name before
    QTest::addColumn<int>("metrics");        // the button to click on "Units", -1 none
    QTest::addColumn<QString>("point");      // the point to pick on "Home pos", empty none
    // The "Settings/" keys that may exist after OK, in the form SettingsKeys() returns them. The
    // home name is checked apart from them.
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("homeAfter");
    QTest::addColumn<double>("homeLat");
    QTest::addColumn<double>("homeLon");
    // OK writes only what was changed in the sheet: "Metrics" when it differs
    // from the units in use, the home point's name when another was picked.
    const QStringList none;
    const QStringList metricsOnly = {"Settings/Metrics"};
    QTest::newRow("unchanged") << "Home" << -1 << "" << none << "Home" << 52.37 << 4.89;
    // Clicking the unit already in use is no change: index 0 clicks "unitsMetric" while the units
    // are metric, so no key is expected.
    QTest::newRow("metric again") << "Home" << 0 << "" << none << "Home" << 52.37 << 4.89;
    QTest::newRow("nautical") << "Home" << 2 << "" << metricsOnly << "Home" << 52.37 << 4.89;
    QTest::newRow("other point") << "Home" << -1 << "Far" << none << "Far" << -33.9 << 18.4;
    // The stored name names no point, so none is shown chosen; OK keeps it.
    QTest::newRow("no point chosen") << "Gone" << -1 << "" << none << "Gone" << 0.0 << 0.0;
}

void TestViewerCommands::settingsOk()
{
    QFETCH(QString, storedHome);
    QFETCH(int, metrics);
    QFETCH(QString, point);
    QFETCH(QStringList, keys);
    QFETCH(QString, homeAfter);
    QFETCH(double, homeLat);
    QFETCH(double, homeLon);
    TestEnv env;
    ListFixture list;
    // Measured from elsewhere for the moment: OK makes the chosen point home.
    g_dHomeLat = 10;
    g_dHomeLon = 10;
    list.doc.ComputeDistances(g_dHomeLat, g_dHomeLon);
    list.View().RefreshDistanceTexts();
    const QStringList order = ColumnTexts(list.View(), kColumnWaypoint);
    // Taken with home at 10, 10, which no row of the table ends with. The last check can therefore
    // demand changed texts even from the row that clicks nothing but OK.
    const QStringList before = ColumnTexts(list.View(), kColumnDistance);
    QCOMPARE(before, list.ExpectedDistances(10, 10));
    // The sheet has to find just the two points and the home name stored here. Clearing first also
    // means that a "Settings/" key found afterwards was written by OK.
    ClearProfile();
    StorePoint("Home", "52.370000", "4.890000");
    StorePoint("Far", "-33.900000", "18.400000");
    StoreHomeName(storedHome);

    // The lambda works on the sheet while it is open. A failing QCOMPARE inside it returns from
    // the lambda only, skipping the click on OK, so the outcome of the run is checked again in the
    // test itself.
    const ModalRun run = list.RunSettings([&](CSettingsPropSheet& sheet) {
        if (!point.isEmpty()) {
            QComboBox* combo = Child<QComboBox>(sheet, "refPoints");
            // A single Key_Up moves one entry, so this reaches only the point directly above the
            // stored home. A row that picks some other point needs more key presses.
            combo->setFocus();
            QTest::keyClick(combo, Qt::Key_Up); // "Far" sorts before "Home"
            QCOMPARE(combo->currentText(), point);
        }
        if (metrics >= 0) {
            ClickTab(sheet, CSettingsPropSheet::kPageUnits);
            // The index is also the value expected in g_nMetrics: the "nautical" row clicks
            // units[2] and later expects 2. Keep the order in step with that numbering.
            const char* const units[] = {"unitsMetric", "unitsStatute", "unitsNautical"};
            QTest::mouseClick(Child<QRadioButton>(sheet, units[metrics]), Qt::LeftButton);
        }
        QTest::mouseClick(DialogButton(sheet, QDialogButtonBox::Ok), Qt::LeftButton);
    });
    QVERIFY(run.seen);
    QVERIFY(!run.leftOpen);

    QCOMPARE(SettingsKeys(), keys);
    QCOMPARE(Stored("RefPoints/."), homeAfter);
    // A row with -1 clicks no button, so the units must still be 0.
    QCOMPARE(g_nMetrics, metrics < 0 ? 0 : metrics);
    QCOMPARE(g_dHomeLat, homeLat);
    QCOMPARE(g_dHomeLon, homeLon);
    // Every distance follows the new home and units; the rows stay in place.
    QCOMPARE(ColumnTexts(list.View(), kColumnWaypoint), order);
    QCOMPARE(ColumnTexts(list.View(), kColumnDistance), list.ExpectedDistances(homeLat, homeLon));
    QVERIFY(ColumnTexts(list.View(), kColumnDistance) != before);
}

// Changes one control on each of two pages, one by mouse and one by key, before cancelling. The
// profile's keys, both globals and the shown distances must then be what they were before.
void TestViewerCommands::settingsCancelChangesNothing()
{
    TestEnv env;
    ListFixture list;
    const QStringList distances = ColumnTexts(list.View(), kColumnDistance);
    const QStringList keys = StoredKeys();
    const ModalRun run = list.RunSettings([&](CSettingsPropSheet& sheet) {
        ClickTab(sheet, CSettingsPropSheet::kPageUnits);
        QTest::mouseClick(Child<QRadioButton>(sheet, "unitsStatute"), Qt::LeftButton);
        ClickTab(sheet, CSettingsPropSheet::kPageBrowser);
        // Space toggles a focused check box as a user would; the global read below must stay false
        // all the same.
        QTest::keyClick(Child<QCheckBox>(sheet, "showHints"), Qt::Key_Space);
        QTest::mouseClick(DialogButton(sheet, QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    QVERIFY(run.seen);
    QVERIFY(!run.leftOpen);
    QCOMPARE(StoredKeys(), keys);
    QCOMPARE(g_nMetrics, 0);
    QVERIFY(!g_bShowHints);
    QCOMPARE(ColumnTexts(list.View(), kColumnDistance), distances);
}

void TestViewerCommands::typedHome_data()
{
    QTest::addColumn<bool>("homeStored"); // a point "Home" exists before
    QTest::addColumn<QString>("lat");
    QTest::addColumn<QString>("lon");
    // The complete text of the expected message. Whether it is empty also decides if the sheet has
    // to stay open after OK.
    QTest::addColumn<QString>("message"); // empty: taken
    QTest::addColumn<double>("homeLat");
    QTest::addColumn<double>("homeLon");
    // The four accepted rows spell this one position in different ways: 16.854 / 60 = 0.2809 and
    // 7.8 / 60 = 0.13, so S 35° 16.854 is -35.2809 and E 149° 07.8 is 149.13.
    const double lat = -35.2809, lon = 149.13;
    QTest::newRow("decimal, Home updated") << true << "S 35.2809"
                                           << "E 149.13"
                                           << "" << lat << lon;
    QTest::newRow("signed, Home created") << false << "-35.2809"
                                          << "149.1300"
                                          << "" << lat << lon;
    QTest::newRow("degrees and minutes") << true << "S 35\u00B0 16.854"
                                         << "E 149\u00B0 07.8"
                                         << "" << lat << lon;
    QTest::newRow("minutes without space or mark") << false << "s35 16.854"
                                                   << "E149 7.800"
                                                   << "" << lat << lon;
    // These endings are compared word for word with what the sheet reports, so a new wording there
    // has to be repeated here.
    const QString latHelp = "Type one such as S 35.2809 or S 35\u00B0 16.854.";
    const QString lonHelp = "Type one such as E 149.1300 or E 149\u00B0 07.800.";
    // Refused rows return before homeLat and homeLon are compared, so their zeros are never
    // checked.
    QTest::newRow("not a position")
        << true << "Canberra"
        << "E 149.13"
        << "Latitude: \"Canberra\" is not a latitude. " + latHelp << 0.0 << 0.0;
    QTest::newRow("beyond the pole")
        << true << "S 95"
        << "E 149.13"
        << "Latitude: \"S 95\" is not a latitude. " + latHelp << 0.0 << 0.0;
    // The latitude is valid here, so the message has to come from the second field: N belongs to
    // latitudes only.
    QTest::newRow("latitude letter on the longitude")
        << false << "S 35.2809"
        << "N 149.13"
        << "Longitude: \"N 149.13\" is not a longitude. " + lonHelp << 0.0 << 0.0;
    // Minutes run up to but not including 60; the text must be refused rather than carried over to
    // 36 degrees.
    QTest::newRow("sixty minutes")
        << true << "S 35 60.0"
        << "E 149.13"
        << "Latitude: \"S 35 60.0\" is not a latitude. " + latHelp << 0.0 << 0.0;
    QTest::newRow("emptied") << true << "S 35.2809"
                             << ""
                             << "Longitude: \"\" is not a longitude. " + lonHelp << 0.0 << 0.0;
}

// The home name starts as "Far", so a typed position has to switch it to "Home" as well as create
// or overwrite that point. "Far" itself must keep its coordinates.
void TestViewerCommands::typedHome()
{
    QFETCH(bool, homeStored);
    QFETCH(QString, lat);
    QFETCH(QString, lon);
    QFETCH(QString, message);
    QFETCH(double, homeLat);
    QFETCH(double, homeLon);
    TestEnv env;
    ListFixture list;
    ClearProfile();
    if (homeStored)
        StorePoint("Home", "52.370000", "4.890000");
    StorePoint("Far", "-33.900000", "18.400000");
    StoreHomeName("Far");
    // The profile was rewritten underneath the running program, so it is read again as at a start
    // before the sheet opens.
    ReadSettingsAtStartup();
    // Both snapshots are taken after the setup and before the sheet opens; a refused row is
    // compared with them.
    const QStringList keysBefore = StoredKeys();
    const QStringList before = ColumnTexts(list.View(), kColumnDistance);

    bool stayedOpen = false;
    const ModalRun run = list.RunSettings([&](CSettingsPropSheet& sheet) {
        // Ready for the keyboard: Tab goes on to the latitude.
        QCOMPARE(sheet.focusWidget(), Child<QComboBox>(sheet, "refPoints"));
        // Both fields are filled in every row, the latitude first, so a row with one bad field
        // still has a good text in the other.
        for (auto [edit, text] : {std::pair{Child<QLineEdit>(sheet, "homeLat"), lat},
                                  std::pair{Child<QLineEdit>(sheet, "homeLon"), lon}}) {
            edit->setFocus();
            TypeText(edit, text);
        }
        QTest::mouseClick(DialogButton(sheet, QDialogButtonBox::Ok), Qt::LeftButton);
        // Looked at inside the lambda, straight after the click, because the sheet can no longer
        // be examined once RunSettings() has returned.
        stayedOpen = sheet.isVisible();
        if (stayedOpen)
            QCOMPARE(sheet.GetActiveIndex(), int(CSettingsPropSheet::kPageHomePos));
    });
    QVERIFY(run.seen);
    QCOMPARE(stayedOpen, !message.isEmpty());
    if (!message.isEmpty()) {
        // Refused: the message names the field, and nothing is stored.
        QCOMPARE(env.TakeMessages(), QStringList{message});
        QCOMPARE(StoredKeys(), keysBefore);
        QCOMPARE(ColumnTexts(list.View(), kColumnDistance), before);
        return;
    }
    QCOMPARE(Stored("RefPoints/."), "Home");
    // Stored with six decimals whatever way it was typed: "E 149.13", "149.1300" and "E149 7.800"
    // all end as "149.130000".
    QCOMPARE(Stored("RefPoints/Home/Lat"), "-35.280900");
    QCOMPARE(Stored("RefPoints/Home/Lon"), "149.130000");
    QCOMPARE(Stored("RefPoints/Far/Lat"), "-33.900000");
    // QCOMPARE compares doubles with a relative tolerance, so 35 + 16.854 / 60 need not equal
    // 35.2809 to the last bit.
    QCOMPARE(g_dHomeLat, homeLat);
    QCOMPARE(g_dHomeLon, homeLon);
    QCOMPARE(ColumnTexts(list.View(), kColumnDistance), list.ExpectedDistances(homeLat, homeLon));
    QCOMPARE(list.frame->DistanceSourceText(), "Distances from Home");
}

void TestViewerCommands::distanceSourceInStatusBar()
{
    TestEnv env;
    ListFixture list;
    // The fixture's stored home.
    QCOMPARE(list.frame->DistanceSourceText(), "Distances from Home");

    // A first start: no home point, or one that names no stored point.
    for (const QString& name : {QString(), QStringLiteral("Gone")}) {
        ClearProfile();
        StoreHomeName(name);
        ReadSettingsAtStartup();
        // Runs the view's first filling again, so that the status text is made from the profile
        // just read.
        list.View().OnInitialUpdate();
        QCOMPARE(list.frame->DistanceSourceText(), "Home is not set: Tools > Settings > Home pos");
    }

    // The loop above ends with the home name "Gone", so the menu commands start without a usable
    // home. That is what the first "Distance from Home" below relies on.
    CWayfoldView& view = list.View();
    list.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(list.frame.get()));
    CModalDriver driver;
    // The menu item is named before the right click, because the click is what brings the menu up.
    auto choose = [&](const QString& item, const QString& onName) {
        driver.choice = item;
        RightClick(view, RowPoint(view, RowOf(view, onName)));
    };
    // "Distance from This" changes only what is measured from, not the home. Going back to home
    // therefore reports that none is set.
    choose("Distance from This", "GC2");
    QCOMPARE(list.frame->DistanceSourceText(), "Distances from GC2");
    choose("Distance from Home", "GC2");
    QCOMPARE(list.frame->DistanceSourceText(), "Home is not set: Tools > Settings > Home pos");
    choose("Set new Home", "GC3");
    QCOMPARE(list.frame->DistanceSourceText(), "Distances from GC3");
    choose("Distance from This", "GC1");
    QCOMPARE(list.frame->DistanceSourceText(), "Distances from GC1");
    // Home is GC3 since "Set new Home", so measuring from GC1 in between must not have replaced
    // it.
    choose("Distance from Home", "GC1");
    QCOMPARE(list.frame->DistanceSourceText(), "Distances from GC3");
}

// Nests two modal runs: the outer one opens the cache page, and its callback exports and then
// opens the sheet in an inner run. The viewer is rejected last, so that the sheet is finished
// before the window it belongs to closes.
void TestViewerCommands::commandsFromPageViewer()
{
    TestEnv env;
    ListFixture list;
    QTemporaryDir dir;
    // The answer to the save dialog has to be waiting before "export" is triggered.
    env.ui.saveFileAnswers = {{dir.filePath("from-viewer.psp"), 0}};
    ModalRun sheetRun;
    const ModalRun viewerRun = RunModal(
        [&] { list.frame->Controller()->OpenCachePage(0); },
        [&](QDialog* d) {
            auto* viewer = qobject_cast<CPageViewDlg*>(d);
            QVERIFY(viewer);
            NamedAction(*viewer->ToolsMenu(), "export")->trigger();
            sheetRun = RunModal(
                [&] { NamedAction(*viewer->ToolsMenu(), "settings")->trigger(); },
                [&](QDialog* s) {
                    auto* sheet = qobject_cast<CSettingsPropSheet*>(s);
                    QVERIFY(sheet);
                    // A sheet opened from the viewer must be the viewer's child, not the main
                    // frame's.
                    QCOMPARE(sheet->parentWidget(), viewer);
                    ClickTab(*sheet, CSettingsPropSheet::kPageUnits);
                    QTest::mouseClick(Child<QRadioButton>(*sheet, "unitsNautical"), Qt::LeftButton);
                    QTest::mouseClick(DialogButton(*sheet, QDialogButtonBox::Ok), Qt::LeftButton);
                });
            viewer->reject();
        });
    QVERIFY(viewerRun.seen);
    QVERIFY(sheetRun.seen);
    QVERIFY(!sheetRun.leftOpen);
    QVERIFY(QFile::exists(dir.filePath("from-viewer.psp")));
    QCOMPARE(g_nMetrics, 2);
    // The list behind the viewer has to follow the new units too, not just the global.
    QVERIFY(ColumnTexts(list.View(), kColumnDistance).front().endsWith(" nm"));
}

// QTEST_MAIN supplies main() with the application object the widgets need. The .moc include after
// it is required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestViewerCommands)
#include "tst_viewercommands.moc"
