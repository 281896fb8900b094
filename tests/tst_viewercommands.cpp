// The "Settings..." command run from the list: OK stores the sheet's values
// and measures every waypoint from the chosen home, Cancel changes nothing;
// and the page viewer's menu reaches the same commands.

#include "guisupport.h"
#include "testsupport.h"

#include "app/mainframe.h"
#include "common/commandids.h"
#include "common/settingsstore.h"
#include "settings/settingspropsheet.h"
#include "viewer/pageviewdlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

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
    void settingsOk_data();
    void settingsOk();
    void settingsCancelChangesNothing();
    void commandsFromPageViewer();
};

void TestViewerCommands::settingsOk_data()
{
    QTest::addColumn<QString>("storedHome"); // the home point's name before
    QTest::addColumn<int>("metrics");        // the button to click on "Units", -1 none
    QTest::addColumn<QString>("point");      // the point to pick on "Home pos", empty none
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("homeAfter");
    QTest::addColumn<double>("homeLat");
    QTest::addColumn<double>("homeLon");
    // OK writes only what was changed in the sheet: "Metrics" when it differs
    // from the units in use, the home point's name when another was picked.
    const QStringList none;
    const QStringList metricsOnly = {"Settings/Metrics"};
    QTest::newRow("unchanged") << "Home" << -1 << "" << none << "Home" << 52.37 << 4.89;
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
    const QStringList before = ColumnTexts(list.View(), kColumnDistance);
    QCOMPARE(before, list.ExpectedDistances(10, 10));
    ClearProfile();
    StorePoint("Home", "52.370000", "4.890000");
    StorePoint("Far", "-33.900000", "18.400000");
    StoreHomeName(storedHome);

    const ModalRun run = list.RunSettings([&](CSettingsPropSheet& sheet) {
        if (!point.isEmpty()) {
            QComboBox* combo = sheet.m_pageLatLon.m_cbRefPoints;
            combo->setFocus();
            QTest::keyClick(combo, Qt::Key_Up); // "Far" sorts before "Home"
            QCOMPARE(combo->currentText(), point);
        }
        if (metrics >= 0) {
            ClickTab(sheet, CSettingsPropSheet::kPageUnits);
            QTest::mouseClick(sheet.m_pageMetrics.m_rbMetrics[metrics], Qt::LeftButton);
        }
        QTest::mouseClick(DialogButton(sheet, QDialogButtonBox::Ok), Qt::LeftButton);
    });
    QVERIFY(run.seen);
    QVERIFY(!run.leftOpen);

    QCOMPARE(SettingsKeys(), keys);
    QCOMPARE(Stored("RefPoints/."), homeAfter);
    QCOMPARE(g_nMetrics, metrics < 0 ? 0 : metrics);
    QCOMPARE(g_dHomeLat, homeLat);
    QCOMPARE(g_dHomeLon, homeLon);
    // Every distance follows the new home and units; the rows stay in place.
    QCOMPARE(ColumnTexts(list.View(), kColumnWaypoint), order);
    QCOMPARE(ColumnTexts(list.View(), kColumnDistance), list.ExpectedDistances(homeLat, homeLon));
    QVERIFY(ColumnTexts(list.View(), kColumnDistance) != before);
}

void TestViewerCommands::settingsCancelChangesNothing()
{
    TestEnv env;
    ListFixture list;
    const QStringList distances = ColumnTexts(list.View(), kColumnDistance);
    const QStringList keys = StoredKeys();
    const ModalRun run = list.RunSettings([&](CSettingsPropSheet& sheet) {
        ClickTab(sheet, CSettingsPropSheet::kPageUnits);
        QTest::mouseClick(sheet.m_pageMetrics.m_rbMetrics[1], Qt::LeftButton);
        ClickTab(sheet, CSettingsPropSheet::kPageBrowser);
        QTest::keyClick(sheet.m_pageBrowse.m_chkShowHints, Qt::Key_Space);
        QTest::mouseClick(DialogButton(sheet, QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    QVERIFY(run.seen);
    QVERIFY(!run.leftOpen);
    QCOMPARE(StoredKeys(), keys);
    QCOMPARE(g_nMetrics, 0);
    QVERIFY(!g_bShowHints);
    QCOMPARE(ColumnTexts(list.View(), kColumnDistance), distances);
}

void TestViewerCommands::commandsFromPageViewer()
{
    TestEnv env;
    ListFixture list;
    QTemporaryDir dir;
    env.ui.saveFileAnswers = {{dir.filePath("from-viewer.psp"), 0}};
    ModalRun sheetRun;
    const ModalRun viewerRun = RunModal(
        [&] { list.View().OpenCachePage(0); },
        [&](QDialog* d) {
            auto* viewer = qobject_cast<CPageViewDlg*>(d);
            QVERIFY(viewer);
            viewer->CommandAction(kIdExport)->trigger();
            sheetRun = RunModal(
                [&] { viewer->CommandAction(kIdSettings)->trigger(); },
                [&](QDialog* s) {
                    auto* sheet = qobject_cast<CSettingsPropSheet*>(s);
                    QVERIFY(sheet);
                    QCOMPARE(sheet->parentWidget(), viewer);
                    ClickTab(*sheet, CSettingsPropSheet::kPageUnits);
                    QTest::mouseClick(sheet->m_pageMetrics.m_rbMetrics[2], Qt::LeftButton);
                    QTest::mouseClick(DialogButton(*sheet, QDialogButtonBox::Ok), Qt::LeftButton);
                });
            viewer->reject();
        });
    QVERIFY(viewerRun.seen);
    QVERIFY(sheetRun.seen);
    QVERIFY(!sheetRun.leftOpen);
    QVERIFY(QFile::exists(dir.filePath("from-viewer.psp")));
    QCOMPARE(g_nMetrics, 2);
    QVERIFY(ColumnTexts(list.View(), kColumnDistance).front().endsWith(" nm"));
}

QTEST_MAIN(TestViewerCommands)
#include "tst_viewercommands.moc"
