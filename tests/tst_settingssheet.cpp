// The settings sheet as a user meets it: its pages, the coordinate fields'
// data exchange, the reference point page and the point editor. Real widgets
// on the offscreen platform.

#include "guisupport.h"
#include "testsupport.h"

#include "common/refpointstore.h"
#include "common/settingsstore.h"
#include "settings/dataexchange.h"
#include "settings/refpointdlg.h"
#include "settings/settingspropsheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <functional>

namespace {

// Fills the point editor and confirms it with OK.
std::function<void(QDialog*)> FillPoint(const QString& name, const QString& lat, const QString& lon)
{
    // The texts are captured by copy, because the function runs later, from inside the dialog's
    // event loop, when the caller's temporaries may be gone.
    return [=](QDialog* d) {
        auto* dlg = qobject_cast<CRefPointDlg*>(d);
        // A failed check leaves only this function, not the test that started it, so a wrong
        // dialog is then left without input or a click.
        QVERIFY(dlg);
        TypeText(Child<QLineEdit>(*dlg, "pointName"), name);
        TypeText(Child<QLineEdit>(*dlg, "pointLat"), lat);
        TypeText(Child<QLineEdit>(*dlg, "pointLon"), lon);
        QTest::mouseClick(DialogButton(*dlg, QDialogButtonBox::Ok), Qt::LeftButton);
    };
}

} // namespace

// Tests that touch the settings declare their TestEnv first. Locals are destroyed in reverse
// order, so it outlives the sheets and editors made after it.
class TestSettingsSheet : public QObject
{
    Q_OBJECT
private slots:
    void coordinateSave_data();
    void coordinateSave();
    void coordinateLoadLeavesUnchangedFieldAlone();
    void coordinateWithoutNotation();
    void freshSheet();
    void mergeSortedAsOneByOne_data();
    void mergeSortedAsOneByOne();
    void sheetShowsCurrentSettings();
    void tileAddressShowsWhole();
    void storedHomeIsSelected_data();
    void storedHomeIsSelected();
    void pickingPointShowsItsCoordinates();
    void unitsPageSwitchesNotationAtOnce();
    void invalidStoredPointKeepsPage();
    void unknownNotationDoesNotTrapSheet();
    void helpFollowsPageInFront_data();
    void helpFollowsPageInFront();
    void pointEditorValidation_data();
    void pointEditorValidation();
    void pointEditorNameLimit();
    void addPoints();
    void editAndRename();
    void renameHomeThenOk();
    void deletePoint();
};

void TestSettingsSheet::coordinateSave_data()
{
    QTest::addColumn<int>("notation");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("longitude");
    QTest::addColumn<bool>("ok");
    // The variable starts at 7.0 in the test, so a value of 7.0 in a failing row means that
    // nothing was written to it.
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("message");
    const QString latDD = "Enter the latitude in decimal degrees, such as N 52.12346.";
    const QString lonDM = "Enter the longitude in degrees and minutes, such as E 4 54.000.";
    QTest::newRow("dd letter") << 0 << "n 52.5" << false << true << 52.5 << "";
    QTest::newRow("dd west") << 0 << "W 4.9" << true << true << -4.9 << "";
    // The letter only decides the sign; it is not checked against the field's axis, so an E in a
    // latitude field reads as plain positive.
    QTest::newRow("dd east in latitude") << 0 << "E 4.9" << false << true << 4.9 << "";
    QTest::newRow("dd as formatted") << 0 << "S 33.85833" << false << true << -33.85833 << "";
    // Minutes are sixtieths of a degree, added before the sign is applied: 122 + 59.999 / 60 is
    // about 122.99998, and W makes it negative.
    QTest::newRow("dm as formatted")
        << 1 << "W 122 59.999" << true << true << -(59.999 * 0.016666666666666666 + 122) << "";
    // The minus sign covers the minutes too: 33 degrees and 51.5 minutes are 33.8583, so the
    // result is -33.8583 and not -32.1417.
    QTest::newRow("dm signed") << 1 << "-33 51.5" << false << true << -33.858333333333334 << "";
    QTest::newRow("empty") << 0 << "" << false << false << 7.0 << latDD;
    QTest::newRow("blanks") << 1 << "   " << true << false << 7.0 << lonDM;
    QTest::newRow("letter only") << 0 << "N" << false << false << 7.0 << latDD;
    // Only the first 31 characters are read: 29 blanks and "52" fit, one
    // more blank pushes the "2" out.
    QTest::newRow("31 characters") << 0 << QString(29, u' ') + "52" << false << true << 52.0 << "";
    QTest::newRow("cut at 31") << 0 << QString(30, u' ') + "52" << false << true << 5.0 << "";
    // With 31 blanks in front, the part that is read holds no digit at all, so the field counts as
    // empty and the variable is left alone.
    QTest::newRow("cut to nothing")
        << 0 << QString(31, u' ') + "52" << false << false << 7.0 << latDD;
}

void TestSettingsSheet::coordinateSave()
{
    QFETCH(int, notation);
    QFETCH(QString, text);
    QFETCH(bool, longitude);
    QFETCH(bool, ok);
    QFETCH(double, value);
    QFETCH(QString, message);
    TestEnv env;
    g_nCoord = notation;
    QWidget dialog;
    // A second field takes the focus first, so that finding it in the tested field afterwards can
    // only be the work of the failed exchange.
    auto* other = new QLineEdit(&dialog);
    auto* edit = new QLineEdit(text, &dialog);
    dialog.show();
    // A widget has the focus only while its window is active, so without this wait the last check
    // would depend on the window system's timing.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    other->setFocus();

    double v = 7.0;
    // True makes the exchange go from the field to the variable, false from the variable to the
    // field.
    CDataExchange dx(true);
    DDX_Coordinate(&dx, edit, v, longitude);
    QCOMPARE(!dx.Failed(), ok);
    QCOMPARE(v, value);
    QCOMPARE(env.TakeMessages(), message.isEmpty() ? QStringList() : QStringList{message});
    // The user is taken to the field that failed; after a successful read the focus must not have
    // moved.
    QCOMPARE(edit->hasFocus(), !ok);
}

void TestSettingsSheet::coordinateLoadLeavesUnchangedFieldAlone()
{
    TestEnv env;
    g_nCoord = 1;
    QLineEdit edit;
    double v = 52.5;
    CDataExchange load(false);
    DDX_Coordinate(&load, &edit, v, false);
    // Half a degree is 30 minutes, written with three decimals.
    QCOMPARE(edit.text(), "N 52 30.000");

    // Setting the text again would drop the user's selection.
    edit.setSelection(2, 2);
    CDataExchange again(false);
    DDX_Coordinate(&again, &edit, v, false);
    // Start 2 and length 2 cover the degrees in "N 52 30.000". They can still be selected only if
    // the second load did not set the same text again.
    QCOMPARE(edit.selectedText(), "52");

    v = -4.9;
    CDataExchange changed(false);
    DDX_Coordinate(&changed, &edit, v, true);
    // 0.9 of a degree is 54 minutes, and the negative longitude turns into the letter W.
    QCOMPARE(edit.text(), "W 4 54.000");
    QCOMPARE(edit.selectedText(), QString());
}

void TestSettingsSheet::coordinateWithoutNotation()
{
    TestEnv env;
    // At -1 no notation is chosen, so a coordinate can be neither written nor read.
    g_nCoord = -1;
    QLineEdit edit("N 52.5");
    double v = 3.0;
    CDataExchange load(false);
    DDX_Coordinate(&load, &edit, v, false);
    // Loading clears the field and does not leave the old text, which would look like the current
    // value.
    QCOMPARE(edit.text(), QString());

    // A field the user can type in must say why nothing can be read.
    CDataExchange save(true);
    DDX_Coordinate(&save, &edit, v, false);
    QVERIFY(save.Failed());
    QCOMPARE(env.TakeMessages(),
             QStringList{"Choose a coordinate notation on the \"Units\" page first."});

    // A read-only field keeps its value, since nobody could correct it.
    edit.setReadOnly(true);
    // A new exchange is used because the one before has already failed, which would hide the
    // outcome of this call.
    CDataExchange readOnly(true);
    DDX_Coordinate(&readOnly, &edit, v, false);
    QVERIFY(!readOnly.Failed());
    QCOMPARE(v, 3.0);
}

void TestSettingsSheet::freshSheet()
{
    TestEnv env;
    // Nothing has been stored yet, so what the pages show below are the program's defaults.
    ReadSettingsAtStartup();
    CSettingsPropSheet sheet("Settings");
    sheet.Create();
    QCOMPARE(sheet.windowTitle(), "Settings");
    auto* tabs = sheet.findChild<QTabWidget*>();
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions << tabs->tabText(i);
    // The order matters: a tab's position is the page number that the sheet reports, and
    // "Reference points" in fifth place is page 4.
    QCOMPARE(captions, QStringList({"Home pos", "Units", "Browser", "Map", "Reference points"}));
    // The sheet's own index and the one of the tab widget are checked together, since both must
    // name the page in front.
    QCOMPARE(sheet.GetActiveIndex(), 0);
    QCOMPARE(tabs->currentIndex(), 0);

    QCOMPARE(Child<QComboBox>(sheet, "refPoints")->count(), 0);
    QCOMPARE(Child<QLineEdit>(sheet, "homeLat")->text(), "N 0.00000");
    QCOMPARE(Child<QLineEdit>(sheet, "homeLon")->text(), "E 0.00000");

    ClickTab(sheet, CSettingsPropSheet::kPageUnits);
    QVERIFY(Child<QRadioButton>(sheet, "coordDegrees")->isChecked());
    QVERIFY(Child<QRadioButton>(sheet, "unitsMetric")->isChecked());
    ClickTab(sheet, CSettingsPropSheet::kPageBrowser);
    QVERIFY(!Child<QCheckBox>(sheet, "externalLinks")->isChecked());
    QVERIFY(!Child<QCheckBox>(sheet, "externalImages")->isChecked());
    QVERIFY(!Child<QCheckBox>(sheet, "showHints")->isChecked());
    QVERIFY(Child<QCheckBox>(sheet, "fitToScreen")->isChecked());
    ClickTab(sheet, CSettingsPropSheet::kPageRefPoints);
    QCOMPARE(sheet.GetActiveIndex(), 4);
    QCOMPARE(Child<QListWidget>(sheet, "refPointList")->count(), 0);
    // With no points there is no row to act on, so both buttons start disabled.
    QVERIFY(!Child<QPushButton>(sheet, "editRefPoint")->isEnabled());
    QVERIFY(!Child<QPushButton>(sheet, "deleteRefPoint")->isEnabled());

    // OK with nothing chosen stores the empty home name.
    QTest::mouseClick(DialogButton(sheet, QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    QCOMPARE(sheet.m_pageLatLon.m_strRefPoint, QString());
}

void TestSettingsSheet::tileAddressShowsWhole()
{
    TestEnv env;
    CSettingsPropSheet sheet("Settings");
    sheet.Create();
    // The width has a meaning only after the sheet is laid out on screen; before that the field
    // still has a provisional size.
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    ClickTab(sheet, CSettingsPropSheet::kPageMap);
    QLineEdit* edit = Child<QLineEdit>(sheet, "tileUrl");
    QCOMPARE(edit->text(), "https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    // The whole default address in the field, inside its frame.
    QVERIFY2(edit->width() >= edit->fontMetrics().horizontalAdvance(edit->text()) + 8,
             qPrintable(QString::number(edit->width())));
    // A longer one scrolls, and its tip holds all of it.
    const QString longer = "https://tiles.example.org/a/very/long/path/of/layers/{z}/{x}/{y}.png";
    edit->setText(longer);
    // Setting the text from code emits textChanged but not textEdited, so a tip updated only on
    // typing would fail here.
    QCOMPARE(edit->toolTip(), longer);
}

void TestSettingsSheet::sheetShowsCurrentSettings()
{
    TestEnv env;
    // The globals are set directly, with no stored settings behind them, so the sheet has to take
    // its values from memory.
    g_nCoord = 1;
    g_nMetrics = 2;
    g_bExternalLinks = true;
    g_bShowHints = true;
    g_dHomeLat = -33.858333333333334;
    g_dHomeLon = 151.2;
    CSettingsPropSheet sheet("Settings");
    sheet.Create();
    // 0.858333 of a degree is 51.5 minutes, and 0.2 of a degree is 12 minutes. The sign goes into
    // the letter.
    QCOMPARE(Child<QLineEdit>(sheet, "homeLat")->text(), "S 33 51.500");
    QCOMPARE(Child<QLineEdit>(sheet, "homeLon")->text(), "E 151 12.000");
    ClickTab(sheet, CSettingsPropSheet::kPageUnits);
    QVERIFY(Child<QRadioButton>(sheet, "coordMinutes")->isChecked());
    QVERIFY(Child<QRadioButton>(sheet, "unitsNautical")->isChecked());
    ClickTab(sheet, CSettingsPropSheet::kPageBrowser);
    QVERIFY(Child<QCheckBox>(sheet, "externalLinks")->isChecked());
    QVERIFY(!Child<QCheckBox>(sheet, "externalImages")->isChecked());
    QVERIFY(Child<QCheckBox>(sheet, "showHints")->isChecked());
    // Startup reading is skipped in this test, so this box is clear here although freshSheet finds
    // it checked.
    QVERIFY(!Child<QCheckBox>(sheet, "fitToScreen")->isChecked());

    // The boxes' values reach the members when the page is left.
    QTest::keyClick(Child<QCheckBox>(sheet, "externalImages"), Qt::Key_Space);
    // The space key toggles a box: the images go from off to on and the hints from on to off, so
    // both directions are covered.
    QTest::keyClick(Child<QCheckBox>(sheet, "showHints"), Qt::Key_Space);
    QTest::mouseClick(DialogButton(sheet, QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(sheet.m_pageBrowse.m_bExternalLinks, true);
    QCOMPARE(sheet.m_pageBrowse.m_bExternalImages, true);
    QCOMPARE(sheet.m_pageBrowse.m_bShowHints, false);
    QCOMPARE(sheet.m_pageBrowse.m_bFitToScreen, false);
    // The units page was visited but not changed, and it must hand back the same numbers that it
    // was given.
    QCOMPARE(sheet.m_pageMetrics.m_nCoord, 1);
    QCOMPARE(sheet.m_pageMetrics.m_nMetrics, 2);
}

void TestSettingsSheet::storedHomeIsSelected_data()
{
    QTest::addColumn<QStringList>("points");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("selected");
    // This name has 25 characters, the most the point editor accepts. Its first 24 end in a blank
    // and its first 23 do not, which gives three names that differ only at the very end.
    const QString name25 = "Trailhead north parking A";
    const QString name60 = QString(60, u'p');
    QTest::newRow("sorted ignoring case") << QStringList{"zulu", "Alpha", "bravo"} << "bravo"
                                          << QStringList{"Alpha", "bravo", "zulu"} << "bravo";
    // The shorter names sort ahead and are prefixes of the stored one, so the choice must go to
    // the full match and not to the first that looks alike.
    QTest::newRow("25 characters")
        << QStringList{name25 + "", "Trailhead north parking", name25.left(24)} << name25
        << QStringList{"Trailhead north parking", name25.left(24), name25} << name25;
    // Names longer than the editor allows can still be in the store. They are listed whole, and
    // their last character still decides which one is chosen.
    QTest::newRow("long names listed") << QStringList{name60, "a", name60 + "q"} << name60 + "q"
                                       << QStringList{"a", name60, name60 + "q"} << name60 + "q";
    // "HOME" comes first and matches if case is ignored, but the exact spelling further down has
    // precedence.
    QTest::newRow("exact case first")
        << QStringList{"HOME", "Home"} << "Home" << QStringList{"HOME", "Home"} << "Home";
    // Without an exact match, the first item that begins with the stored name is taken, whatever
    // its case.
    QTest::newRow("prefix ignoring case") << QStringList{"Alpha", "Home base"} << "home"
                                          << QStringList{"Alpha", "Home base"} << "Home base";
    // Each name begins with the empty text, so an empty home name selects the first item of the
    // sorted list.
    QTest::newRow("empty name") << QStringList{"b", "A"} << "" << QStringList{"A", "b"} << "A";
    // A stored name that no item matches selects nothing, rather than falling back to the first
    // item.
    QTest::newRow("vanished name")
        << QStringList{"b", "A"} << "Gone" << QStringList{"A", "b"} << "";
}

void TestSettingsSheet::storedHomeIsSelected()
{
    QFETCH(QStringList, points);
    QFETCH(QString, home);
    QFETCH(QStringList, items);
    QFETCH(QString, selected);
    TestEnv env;
    for (int i = 0; i < points.size(); ++i)
        StorePoint(points[i], QString::number(i), "1");
    StoreHomeName(home);
    // The points are stored with latitudes 0, 1 and 2, so a latitude of 10.5 in the field can come
    // only from memory.
    g_dHomeLat = 10.5;
    CSettingsPropSheet sheet("Settings");
    sheet.Create();
    QComboBox* combo = Child<QComboBox>(sheet, "refPoints");
    QCOMPARE(Items(combo), items);
    QCOMPARE(combo->currentIndex() >= 0 ? combo->currentText() : QString(), selected);
    // The fields show the home position in memory until a point is picked.
    QCOMPARE(Child<QLineEdit>(sheet, "homeLat")->text(), "N 10.50000");
    ClickTab(sheet, CSettingsPropSheet::kPageRefPoints);
    QCOMPARE(Items(Child<QListWidget>(sheet, "refPointList")), items);
    // Leaving "Home pos" has copied the choice into the member, so a stored "home" has become the
    // full name "Home base" by now.
    QCOMPARE(sheet.m_pageLatLon.m_strRefPoint, selected);
}

void TestSettingsSheet::pickingPointShowsItsCoordinates()
{
    TestEnv env;
    StorePoint("Alpha", "52.500000", "4.900000");
    StorePoint("Bravo", "-33.900000", "18.400000");
    StoreHomeName("Alpha");
    // Startup reads the home point's coordinates into memory, which is why the first field shows
    // Alpha's latitude before anything is picked.
    ReadSettingsAtStartup();
    CSettingsPropSheet sheet("Settings");
    sheet.Create();
    QComboBox* combo = Child<QComboBox>(sheet, "refPoints");
    QCOMPARE(combo->currentText(), "Alpha");
    QCOMPARE(Child<QLineEdit>(sheet, "homeLat")->text(), "N 52.50000");

    // The arrow key stands for a user's choice: it moves to the next item without opening the
    // list, while setting the index from code would not count as a pick by the user.
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentText(), "Bravo");
    // The member changes with the pick itself, while the page is still in front and before OK is
    // clicked.
    QCOMPARE(sheet.m_pageLatLon.m_strRefPoint, "Bravo");
    QCOMPARE(Child<QLineEdit>(sheet, "homeLat")->text(), "S 33.90000");
    QCOMPARE(Child<QLineEdit>(sheet, "homeLon")->text(), "E 18.40000");
    QTest::mouseClick(DialogButton(sheet, QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    QCOMPARE(sheet.m_pageLatLon.m_strRefPoint, "Bravo");
}

void TestSettingsSheet::unitsPageSwitchesNotationAtOnce()
{
    TestEnv env;
    g_dHomeLat = 52.5;
    g_dHomeLon = 4.9;
    CSettingsPropSheet sheet("Settings");
    sheet.Create();
    ClickTab(sheet, CSettingsPropSheet::kPageUnits);
    QTest::mouseClick(Child<QRadioButton>(sheet, "coordMinutes"), Qt::LeftButton);
    QCOMPARE(g_nCoord, 0); // not before the page is left
    // Leaving the units page puts the notation into the global, and "Home pos" must then write its
    // fields anew: 52.5 turns from decimal degrees into 52 degrees and 30 minutes.
    ClickTab(sheet, CSettingsPropSheet::kPageHomePos);
    QCOMPARE(g_nCoord, 1);
    QCOMPARE(sheet.GetActiveIndex(), 0);
    QCOMPARE(Child<QLineEdit>(sheet, "homeLat")->text(), "N 52 30.000");
    QCOMPARE(Child<QLineEdit>(sheet, "homeLon")->text(), "E 4 54.000");

    // Cancel keeps the notation for the rest of the run but stores nothing.
    QTest::mouseClick(DialogButton(sheet, QDialogButtonBox::Cancel), Qt::LeftButton);
    QCOMPARE(sheet.result(), int(QDialog::Rejected));
    QCOMPARE(g_nCoord, 1);
    // Leaving the page changed only memory. No key may have reached the store, not even the
    // notation.
    QCOMPARE(StoredKeys(), QStringList());
}

void TestSettingsSheet::invalidStoredPointKeepsPage()
{
    TestEnv env;
    // A latitude of 100 can be in the store because nothing checks it there; the test relies on
    // the sheet meeting it for the first time.
    StorePoint("Bad", "100", "0");
    StorePoint("Good", "1", "2");
    StoreHomeName("Bad");
    ReadSettingsAtStartup();
    CSettingsPropSheet sheet("Settings");
    sheet.Create();
    // The bad value is shown as it is, neither cut to 90 nor hidden, so the user can see what the
    // message is about.
    QCOMPARE(Child<QLineEdit>(sheet, "homeLat")->text(), "N 100.00000");

    ClickTab(sheet, CSettingsPropSheet::kPageBrowser);
    QCOMPARE(env.TakeMessages(), QStringList{"Enter a value between -90 and 90."});
    // The change of page is refused, and the tab that was clicked must not stay in front of the
    // old page's number.
    QCOMPARE(sheet.GetActiveIndex(), 0);
    QCOMPARE(sheet.findChild<QTabWidget*>()->currentIndex(), 0);
    QTest::mouseClick(DialogButton(sheet, QDialogButtonBox::Ok), Qt::LeftButton);
    // OK runs the same check, so the sheet stays open and reports the error again.
    QVERIFY(sheet.isVisible());
    QCOMPARE(env.TakeMessages(), QStringList{"Enter a value between -90 and 90."});

    // Picking a sound point lets the page go.
    QComboBox* combo = Child<QComboBox>(sheet, "refPoints");
    combo->setFocus();
    // The list is sorted, so "Good" comes right after "Bad" and one step down reaches it.
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentText(), "Good");
    // Picking re-reads the fields, and reports the bad point once more.
    QCOMPARE(env.TakeMessages(), QStringList{"Enter a value between -90 and 90."});
    ClickTab(sheet, CSettingsPropSheet::kPageBrowser);
    QCOMPARE(sheet.GetActiveIndex(), 2);
}

void TestSettingsSheet::unknownNotationDoesNotTrapSheet()
{
    TestEnv env;
    // The notation may hold a number that neither button on the units page stands for.
    g_nCoord = 2;
    CSettingsPropSheet sheet("Settings");
    sheet.Create();
    QCOMPARE(Child<QLineEdit>(sheet, "homeLat")->text(), QString());
    ClickTab(sheet, CSettingsPropSheet::kPageUnits);
    // Leaving "Home pos" must succeed even though its fields are empty. If it were refused, the
    // user could never reach the page where a notation is chosen.
    QCOMPARE(sheet.GetActiveIndex(), 1);
    QVERIFY(!Child<QRadioButton>(sheet, "coordDegrees")->isChecked());
    QVERIFY(!Child<QRadioButton>(sheet, "coordMinutes")->isChecked());
    ClickTab(sheet, CSettingsPropSheet::kPageHomePos);
    QCOMPARE(g_nCoord, 2); // no button chosen: the notation stays

    ClickTab(sheet, CSettingsPropSheet::kPageUnits);
    QCOMPARE(sheet.GetActiveIndex(), 1);
    QTest::mouseClick(Child<QRadioButton>(sheet, "coordDegrees"), Qt::LeftButton);
    ClickTab(sheet, CSettingsPropSheet::kPageHomePos);
    QCOMPARE(g_nCoord, 0);
    // With a notation back in place, the field that was blank shows the home position again.
    QCOMPARE(Child<QLineEdit>(sheet, "homeLat")->text(), "N 0.00000");
}

// Each row pairs a page with its own place in the help text, so a page added to the sheet needs a
// row here too.
void TestSettingsSheet::helpFollowsPageInFront_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("command");
    QTest::newRow("home pos") << int(CSettingsPropSheet::kPageHomePos)
                              << "file:wayfold.htm#sethome";
    QTest::newRow("units") << int(CSettingsPropSheet::kPageUnits) << "file:wayfold.htm#setunits";
    QTest::newRow("browser") << int(CSettingsPropSheet::kPageBrowser)
                             << "file:wayfold.htm#setbrowser";
    QTest::newRow("map") << int(CSettingsPropSheet::kPageMap) << "file:wayfold.htm#setmap";
    QTest::newRow("reference points")
        << int(CSettingsPropSheet::kPageRefPoints) << "file:wayfold.htm#refpoints";
}

void TestSettingsSheet::helpFollowsPageInFront()
{
    QFETCH(int, page);
    QFETCH(QString, command);
    TestEnv env;
    CSettingsPropSheet sheet("Settings");
    sheet.Create();
    // The F1 key reaches the sheet through its active window, so the test waits for that first.
    QVERIFY(QTest::qWaitForWindowActive(&sheet));
    ClickTab(sheet, page);
    QTest::mouseClick(DialogButton(sheet, QDialogButtonBox::Help), Qt::LeftButton);
    QTest::keyClick(&sheet, Qt::Key_F1);
    // The button and the F1 key must ask for the same place, so exactly two equal requests are
    // expected.
    QCOMPARE(env.ui.helpRequests, QStringList({command, command}));
}

void TestSettingsSheet::pointEditorValidation_data()
{
    QTest::addColumn<int>("notation");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("lat");
    QTest::addColumn<QString>("lon");
    QTest::addColumn<QString>("message"); // empty: accepted
    // The two values are what the members hold afterwards. They start at 0.0, so for a refused row
    // they show how far the reading had come.
    QTest::addColumn<double>("latValue");
    QTest::addColumn<double>("lonValue");
    // The limits themselves are allowed: 90 and -180 are accepted here, and -90 and 180 in the
    // next row.
    QTest::newRow("limits") << 0 << "Edge"
                            << "90"
                            << "-180"
                            << "" << 90.0 << -180.0;
    QTest::newRow("other limits") << 0 << "Edge"
                                  << "S 90"
                                  << "E 180"
                                  << "" << -90.0 << 180.0;
    // A lower-case letter with no blank after it is read too. "w4 54" is 4 + 54 / 60 = 4.9, made
    // negative.
    QTest::newRow("degrees minutes") << 1 << "Camp"
                                     << "N 52 30.000"
                                     << "w4 54"
                                     << "" << 52.5 << -(54 * 0.016666666666666666 + 4);
    // The excess is a ten-millionth of a degree. The field would show it as 90.00000, so the check
    // has to work on the number that was read and not on the formatted text.
    QTest::newRow("latitude too far") << 0 << "Edge"
                                      << "90.0000001"
                                      << "0"
                                      << "Enter a value between -90 and 90." << 90.0000001 << 0.0;
    QTest::newRow("longitude too far") << 0 << "Edge"
                                       << "0"
                                       << "-180.5"
                                       << "Enter a value between -180 and 180." << 0.0 << -180.5;
    // The latitude fails first, so the longitude is not read and no second message appears.
    QTest::newRow("empty latitude")
        << 0 << "Edge"
        << ""
        << "0"
        << "Enter the latitude in decimal degrees, such as N 52.12346." << 0.0 << 0.0;
    // The latitude before the failure has been taken as 1.0, while the longitude keeps its 0.0.
    QTest::newRow("longitude not a number")
        << 1 << "Edge"
        << "N 1 0"
        << "E"
        << "Enter the longitude in degrees and minutes, such as E 4 54.000." << 1.0 << 0.0;
    // The name is checked ahead of the coordinates, so neither "1" nor "2" reaches the members.
    QTest::newRow("empty name") << 0 << ""
                                << "1"
                                << "2"
                                << "Enter a name for the reference point." << 0.0 << 0.0;
    // Points are stored under keys such as RefPoints/zebra/Lat, where a slash inside the name
    // would read as one more level.
    QTest::newRow("slash") << 0 << "a/b"
                           << "1"
                           << "2"
                           << "A reference point name cannot contain \"/\" or \"\\\"." << 0.0
                           << 0.0;
    QTest::newRow("backslash") << 0 << "a\\b"
                               << "1"
                               << "2"
                               << "A reference point name cannot contain \"/\" or \"\\\"." << 0.0
                               << 0.0;
}

void TestSettingsSheet::pointEditorValidation()
{
    QFETCH(int, notation);
    QFETCH(QString, name);
    QFETCH(QString, lat);
    QFETCH(QString, lon);
    QFETCH(QString, message);
    QFETCH(double, latValue);
    QFETCH(double, lonValue);
    TestEnv env;
    g_nCoord = notation;
    CRefPointDlg dlg;
    // This is neither Accepted nor Rejected, so a DoModal that never returned a result would be
    // noticed.
    int result = -2;
    QWidget* focused = nullptr;
    // RunModal carries out the first function and hands the dialog it opens to the second. It
    // reports whether a dialog was seen and whether the second function left it open.
    const ModalRun run = RunModal([&] { result = dlg.DoModal(); },
                                  [&](QDialog* d) {
                                      FillPoint(name, lat, lon)(d);
                                      // The focus is read here while the dialog is still up, since
                                      // it is about to be closed from outside.
                                      focused = d->focusWidget();
                                  });
    QVERIFY(run.seen);
    QCOMPARE(run.leftOpen, !message.isEmpty());
    // An editor that refused its input ends as rejected, because it was closed without an accepted
    // OK.
    QCOMPARE(result, int(message.isEmpty() ? QDialog::Accepted : QDialog::Rejected));
    QCOMPARE(env.TakeMessages(), message.isEmpty() ? QStringList() : QStringList{message});
    // Values read before the failure are taken (a value out of range too);
    // those after it stay.
    QCOMPARE(dlg.m_dPointLat, latValue);
    QCOMPARE(dlg.m_dPointLon, lonValue);
    if (!message.isEmpty()) {
        // The row does not name the failing field, so it is worked out from the message. A new
        // message needs wording that these tests for "name", "180" and "longitude" still sort
        // correctly.
        QLineEdit* failing = message.contains("name") ? Child<QLineEdit>(dlg, "pointName")
                             : message.contains("180") || message.contains("longitude")
                                 ? Child<QLineEdit>(dlg, "pointLon")
                                 : Child<QLineEdit>(dlg, "pointLat");
        QCOMPARE(focused, failing);
    }
}

void TestSettingsSheet::pointEditorNameLimit()
{
    TestEnv env;
    CRefPointDlg typed;
    RunModal([&] { typed.DoModal(); },
             [&](QDialog*) {
                 TypeText(Child<QLineEdit>(typed, "pointName"), QString(30, u'k'));
                 // The coordinates are left as offered, so only the name can decide whether the
                 // dialog accepts.
                 typed.accept();
             });
    QCOMPARE(typed.m_strPointName, QString(25, u'k'));

    // A longer name made outside the program is shown whole, so that editing
    // its coordinates cannot cut it silently; OK asks for a shorter one.
    CRefPointDlg dlg;
    // The name is set as a member before the dialog opens, the way an existing point is handed
    // over for editing.
    dlg.m_strPointName = QString(30, u'n');
    const ModalRun run =
        RunModal([&] { dlg.DoModal(); },
                 [&](QDialog*) {
                     QCOMPARE(Child<QLineEdit>(dlg, "pointName")->text(), QString(30, u'n'));
                     dlg.accept();
                     // The first OK is refused, and the 30 characters stay for the user to
                     // shorten.
                     QVERIFY(dlg.isVisible());
                     // The cursor goes to the end without a selection, as the first backspace
                     // would otherwise remove all the selected text. Five backspaces then bring 30
                     // characters down to 25.
                     Child<QLineEdit>(dlg, "pointName")->end(false);
                     for (int i = 0; i < 5; ++i)
                         QTest::keyClick(Child<QLineEdit>(dlg, "pointName"), Qt::Key_Backspace);
                     dlg.accept();
                 });
    QVERIFY(!run.leftOpen);
    // One message for two tries shows that the second, with exactly 25 characters, was accepted.
    QCOMPARE(env.TakeMessages(), QStringList{"Enter no more than 25 characters."});
    QCOMPARE(dlg.m_strPointName, QString(25, u'n'));
}

void TestSettingsSheet::addPoints()
{
    TestEnv env;
    StorePoint("Mid", "1", "1");
    CSettingsPropSheet sheet("Settings");
    sheet.Create();
    ClickTab(sheet, CSettingsPropSheet::kPageRefPoints);
    CPropRef& page = sheet.m_pageRef;
    // Clicks the real button and fills the editor it opens. The result's leftOpen tells whether OK
    // was refused.
    auto add = [&](const QString& name, const QString& lat, const QString& lon) {
        return RunModal(
            [&] { QTest::mouseClick(Child<QPushButton>(page, "addRefPoint"), Qt::LeftButton); },
            FillPoint(name, lat, lon));
    };
    QVERIFY(!add("zebra", "N 12.3456789", "W 1").leftOpen);
    QVERIFY(!add("Alpha", "S 1", "E 2").leftOpen);
    // The new points were added in the order zebra, Alpha, so each has been put in its sorted
    // place and not at the end.
    QCOMPARE(Items(Child<QListWidget>(page, "refPointList")),
             QStringList({"Alpha", "Mid", "zebra"}));
    // Coordinates are stored as text with six decimals, so 12.3456789 is rounded to 12.345679.
    QCOMPARE(Stored("RefPoints/zebra/Lat"), "12.345679");
    QCOMPARE(Stored("RefPoints/zebra/Lon"), "-1.000000");
    // The home page has heard of them.
    QCOMPARE(Items(Child<QComboBox>(sheet, "refPoints")), QStringList({"Alpha", "Mid", "zebra"}));

    // The same name again overwrites the point and is listed once.
    QVERIFY(!add("zebra", "5", "6").leftOpen);
    QCOMPARE(Items(Child<QListWidget>(page, "refPointList")),
             QStringList({"Alpha", "Mid", "zebra"}));
    QCOMPARE(Stored("RefPoints/zebra/Lat"), "5.000000");

    // Cancel writes nothing.
    const ModalRun cancelled = RunModal(
        [&] { QTest::mouseClick(Child<QPushButton>(page, "addRefPoint"), Qt::LeftButton); },
        [](QDialog* d) { d->reject(); });
    // Without this check, the test would also pass if the button opened no dialog at all.
    QVERIFY(cancelled.seen);
    QVERIFY(!RefPointExists("New point"));

    // The default name is offered and accepted as it stands.
    const ModalRun defaults = RunModal(
        [&] { QTest::mouseClick(Child<QPushButton>(page, "addRefPoint"), Qt::LeftButton); },
        [](QDialog* d) {
            auto* dlg = qobject_cast<CRefPointDlg*>(d);
            QCOMPARE(Child<QLineEdit>(*dlg, "pointName")->text(), "New point");
            dlg->accept();
        });
    QVERIFY(!defaults.leftOpen);
    QVERIFY(RefPointExists("New point"));

    // On a sheet opened at this page, the home page is set up after the
    // change and lists every point once.
    CSettingsPropSheet onRef("Settings", nullptr, CSettingsPropSheet::kPageRefPoints);
    onRef.Create();
    QVERIFY(
        !RunModal(
             [&] { QTest::mouseClick(Child<QPushButton>(onRef, "addRefPoint"), Qt::LeftButton); },
             FillPoint("Beta", "1", "1"))
             .leftOpen);
    ClickTab(onRef, CSettingsPropSheet::kPageHomePos);
    // The page is set up from the store only now, after Beta was saved. If the notice of the new
    // point were kept and applied as well, Beta would be listed twice.
    QCOMPARE(Items(Child<QComboBox>(onRef, "refPoints")),
             QStringList({"Alpha", "Beta", "Mid", "New point", "zebra"}));
}

void TestSettingsSheet::editAndRename()
{
    TestEnv env;
    // The longitude is text that cannot be read as a number, as a store changed by hand might
    // hold.
    StorePoint("camp", "1.500000", "not a number");
    StorePoint("Other", "2", "2");
    CSettingsPropSheet sheet("Settings");
    sheet.Create();
    ClickTab(sheet, CSettingsPropSheet::kPageRefPoints);
    CPropRef& page = sheet.m_pageRef;
    // Takes the driver as a parameter, so each step below can fill, check or cancel the editor in
    // its own way.
    auto edit = [&](const std::function<void(QDialog*)>& drive) {
        return RunModal(
            [&] { QTest::mouseClick(Child<QPushButton>(page, "editRefPoint"), Qt::LeftButton); },
            drive);
    };

    SelectRow(Child<QListWidget>(page, "refPointList"), "camp");
    // Selecting a row is what enables the two buttons that work on a point.
    QVERIFY(Child<QPushButton>(page, "editRefPoint")->isEnabled());
    QVERIFY(Child<QPushButton>(page, "deleteRefPoint")->isEnabled());
    // The stored values are offered; one that is no number edits as 0.
    QVERIFY(!edit([](QDialog* d) {
                 auto* dlg = qobject_cast<CRefPointDlg*>(d);
                 QCOMPARE(Child<QLineEdit>(*dlg, "pointName")->text(), "camp");
                 QCOMPARE(Child<QLineEdit>(*dlg, "pointLat")->text(), "N 1.50000");
                 QCOMPARE(Child<QLineEdit>(*dlg, "pointLon")->text(), "E 0.00000");
                 TypeText(Child<QLineEdit>(*dlg, "pointLon"), "E 3");
                 dlg->accept();
             }).leftOpen);
    QCOMPARE(Stored("RefPoints/camp/Lon"), "3.000000");
    // "camp" stands ahead of "Other" only when case is ignored; by character code, capitals would
    // come first.
    QCOMPARE(Items(Child<QListWidget>(page, "refPointList")), QStringList({"camp", "Other"}));

    // A change of letter case only is a rename.
    SelectRow(Child<QListWidget>(page, "refPointList"), "camp");
    QVERIFY(!edit(FillPoint("Camp", "N 1.5", "E 3")).leftOpen);
    QCOMPARE(Items(Child<QListWidget>(page, "refPointList")), QStringList({"Camp", "Other"}));
    // The order in which the store lists its points is not relied on, so the names are sorted
    // before the comparison.
    QStringList stored = EnumRefPoints();
    stored.sort();
    QCOMPARE(stored, QStringList({"Camp", "Other"}));
    // The home page's list has to follow a rename too, or it would offer a name that is no longer
    // stored.
    QCOMPARE(Items(Child<QComboBox>(sheet, "refPoints")), QStringList({"Camp", "Other"}));

    // Renaming onto another point's name replaces it and lists it once.
    SelectRow(Child<QListWidget>(page, "refPointList"), "Camp");
    // Camp takes over the name and coordinates: the old Camp is gone, and Other now has latitude 7
    // in place of 2.
    QVERIFY(!edit(FillPoint("Other", "7", "8")).leftOpen);
    QCOMPARE(Items(Child<QListWidget>(page, "refPointList")), QStringList({"Other"}));
    QCOMPARE(EnumRefPoints(), QStringList({"Other"}));
    QCOMPARE(Stored("RefPoints/Other/Lat"), "7.000000");

    // Cancel changes nothing.
    SelectRow(Child<QListWidget>(page, "refPointList"), "Other");
    QVERIFY(!edit([](QDialog* d) {
                 TypeText(Child<QLineEdit>(*d, "pointName"), "Nope");
                 d->reject();
             }).leftOpen);
    QCOMPARE(EnumRefPoints(), QStringList({"Other"}));
}

void TestSettingsSheet::renameHomeThenOk()
{
    TestEnv env;
    StorePoint("Base", "10.000000", "20.000000");
    StorePoint("Far", "-10", "-20");
    StoreHomeName("Base");
    // Memory now holds Base's position of 10 and 20, which the rename below changes to 11 and 21.
    ReadSettingsAtStartup();
    CSettingsPropSheet sheet("Settings");
    sheet.Create();
    ClickTab(sheet,
             CSettingsPropSheet::kPageRefPoints); // leaving "Home pos" takes "Base" as the choice
    QCOMPARE(sheet.m_pageLatLon.m_strRefPoint, "Base");
    SelectRow(Child<QListWidget>(sheet, "refPointList"), "Base");
    QVERIFY(
        !RunModal(
             [&] { QTest::mouseClick(Child<QPushButton>(sheet, "editRefPoint"), Qt::LeftButton); },
             FillPoint("Base camp", "11", "21"))
             .leftOpen);
    // The home name in the store follows the rename straight away, before OK is clicked. A
    // cancelled sheet would otherwise leave it naming a point that no longer exists.
    QCOMPARE(ReadHomePointName(), "Base camp");
    QTest::mouseClick(DialogButton(sheet, QDialogButtonBox::Ok), Qt::LeftButton);
    // The name taken on leaving "Home pos" was "Base". It must have been replaced by now, or OK
    // would hand back the old name.
    QCOMPARE(sheet.m_pageLatLon.m_strRefPoint, "Base camp");
    // The sheet object is still there after OK, so its page can be brought to the front to check
    // what it shows.
    ClickTab(sheet, CSettingsPropSheet::kPageHomePos);
    QCOMPARE(Child<QComboBox>(sheet, "refPoints")->currentText(), "Base camp");
    QCOMPARE(Child<QLineEdit>(sheet, "homeLat")->text(), "N 11.00000");
}

void TestSettingsSheet::deletePoint()
{
    TestEnv env;
    StorePoint("Keep", "1", "1");
    StorePoint("Drop", "2", "2");
    // The point to be deleted is also the home point, which is the case with the most to clean up.
    StoreHomeName("Drop");
    ReadSettingsAtStartup();
    CSettingsPropSheet sheet("Settings");
    sheet.Create();
    ClickTab(sheet, CSettingsPropSheet::kPageRefPoints);
    CPropRef& page = sheet.m_pageRef;
    SelectRow(Child<QListWidget>(page, "refPointList"), "Drop");

    // The scripted answer is no: the question is asked once and the point stays.
    env.ui.yesNoAnswers = {false};
    QTest::mouseClick(Child<QPushButton>(page, "deleteRefPoint"), Qt::LeftButton);
    QCOMPARE(env.ui.questions, QStringList{"Delete this item?"});
    QVERIFY(RefPointExists("Drop"));

    env.ui.yesNoAnswers = {true};
    QTest::mouseClick(Child<QPushButton>(page, "deleteRefPoint"), Qt::LeftButton);
    QVERIFY(!RefPointExists("Drop"));
    QCOMPARE(Items(Child<QListWidget>(page, "refPointList")), QStringList{"Keep"});
    QCOMPARE(Items(Child<QComboBox>(sheet, "refPoints")), QStringList{"Keep"});
    // The home point is gone: "Home pos" shows no choice, and OK would store
    // none, rather than a name nothing answers to.
    QCOMPARE(ReadHomePointName(), "Drop");
    QCOMPARE(sheet.m_pageLatLon.m_strRefPoint, QString());
    QCOMPARE(Child<QComboBox>(sheet, "refPoints")->currentIndex(), -1);
    // The fields no longer show the latitude 2 of the deleted point; they fall back to zero.
    QCOMPARE(Child<QLineEdit>(sheet, "homeLat")->text(), "N 0.00000");

    // No row is selected now; the buttons stay enabled and do nothing.
    QVERIFY(Child<QListWidget>(page, "refPointList")->selectedItems().isEmpty());
    QVERIFY(Child<QPushButton>(page, "deleteRefPoint")->isEnabled());
    QVERIFY(Child<QPushButton>(page, "editRefPoint")->isEnabled());
    // Clearing removes the questions recorded so far, so the empty list checked below means that
    // no new one was asked.
    env.ui.Clear();
    // With yes as the standing answer, a delete that ran without a selected row would go through
    // and be noticed by the loss of "Keep".
    env.ui.defaultYesNo = true;
    QTest::mouseClick(Child<QPushButton>(page, "deleteRefPoint"), Qt::LeftButton);
    const ModalRun edit = RunModal(
        [&] { QTest::mouseClick(Child<QPushButton>(page, "editRefPoint"), Qt::LeftButton); },
        [](QDialog*) {});
    // The driver does nothing; what counts is that no editor appeared for it to work on.
    QVERIFY(!edit.seen);
    QCOMPARE(env.ui.questions, QStringList());
    QVERIFY(RefPointExists("Keep"));
    ClickTab(sheet, CSettingsPropSheet::kPageHomePos);
    // Coming back to the home page must not select "Keep" merely because it is the one point left.
    QCOMPARE(Child<QComboBox>(sheet, "refPoints")->currentIndex(), -1);
}

void TestSettingsSheet::mergeSortedAsOneByOne_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("texts");
    // The index marks an item already in the list, such as the current choice, which must be
    // followed as others are put in before it; -1 means there is none.
    QTest::addColumn<int>("index");
    QTest::newRow("into nothing") << QStringList() << QStringList{"b", "A", "a", "B", "c"} << -1;
    // The texts differ only in case or not at all, so their order among each other depends wholly
    // on how ties are settled, and both ways must settle them alike.
    QTest::newRow("letter case ties")
        << QStringList{"Alpha", "beta"} << QStringList{"alpha", "ALPHA", "Beta", "alpha"} << 1;
    QTest::newRow("equal to items") << QStringList{"x", "y"} << QStringList{"y", "x", "x"} << 0;
    QTest::newRow("nothing added") << QStringList{"a", "b"} << QStringList() << 1;
    // Putting in "b" and then "a", each at the front, moves the marked item "n" from 1 to 2 and
    // then to 3.
    QTest::newRow("all before") << QStringList{"m", "n"} << QStringList{"b", "a"} << 1;
}

void TestSettingsSheet::mergeSortedAsOneByOne()
{
    // Thousands of points are sorted once, into the very order that putting
    // them in one by one gave.
    QFETCH(QStringList, items);
    QFETCH(QStringList, texts);
    QFETCH(int, index);
    // The expected list is built the slow way: each text is put in at the place SortedPosition
    // gives for the list as it stands at that moment.
    QStringList expected = items;
    int expectedIndex = index;
    for (const QString& text : texts) {
        const int at = SortedPosition(expected, text);
        expected.insert(at, text);
        // An insertion at or before the marked item pushes it down by one, and a later one leaves
        // it alone. An index of -1 never moves, since positions start at 0.
        if (expectedIndex >= at)
            ++expectedIndex;
    }
    // MergeSorted changes the index it is given, so it gets a copy and the starting value stays as
    // it was.
    int moved = index;
    QCOMPARE(MergeSorted(items, texts, moved), expected);
    QCOMPARE(moved, expectedIndex);
}

// Widgets need a QApplication, which this main creates because the test is built with the widgets
// library.
QTEST_MAIN(TestSettingsSheet)
#include "tst_settingssheet.moc"
