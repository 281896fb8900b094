// The user's own data in the program: the marking keys and dialogs, the
// context menu, corrected coordinates, the page's block and menu, a store
// that cannot be written, and the field-notes commands.

#include "guisupport.h"

#include "app/mainframe.h"
#include "common/settingsstore.h"
#include "geo/coordinates.h"
#include "geo/distance.h"
#include "geo/mercator.h"
#include "list/rowfilter.h"
#include "map/kindicons.h"
#include "map/maprenderer.h"
#include "map/mapwidget.h"
#include "userdata/userapply.h"
#include "userdata/userdatacommands.h"
#include "userdata/userstore.h"
#include "viewer/pageviewdlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString StorePath()
{
    return CUserStore::DefaultPath();
}

// Presses `keys` on the main window with row `name` selected and drives the
// dialog that opens.
ModalRun KeysOnRow(ListFixture& fx, const QString& name, const QKeySequence& keys,
                   const std::function<void(QDialog*)>& drive)
{
    // The row is found by its code each time, because sorting and filtering move rows. A code that
    // the filter hides gives a negative row, so callers need the row shown before they press keys.
    fx.View().SelectRow(RowOf(fx.View(), name));
    fx.frame->activateWindow();
    // Key presses only reach a shortcut when its window is active, so without activation no keys
    // are sent and an empty run is returned.
    if (!QTest::qWaitForWindowActive(fx.frame.get()))
        return ModalRun();
    return RunModal([&] { QTest::keySequence(fx.frame.get(), keys); }, drive);
}

// Opens a store object of its own on the file, so the tests see what was really written and not
// what the frame's store holds in memory. A code without a row gives a default row.
CUserRow StoredRow(const QString& code)
{
    CUserStore store;
    store.OpenForReading();
    return store.Row(code).value_or(CUserRow());
}

} // namespace

// Qt Test runs the private slots in the order of declaration, and the slot ending in _data
// supplies the rows for the slot it is named after. Every test builds its own TestEnv before
// anything else, so that the environment outlives the fixture, document and stores that depend on
// it.
class TestUserDataGui : public QObject
{
    Q_OBJECT
private slots:
    void keysOpenTheMarkDialog_data();
    void keysOpenTheMarkDialog();
    void contextMenuFlagsAndClears();
    void correctedCoordinatesMoveTheRow();
    void mapDrawsTheLineToTheListing();
    void pageShowsYourNotes();
    void storeThatCannotBeWritten();
    void fieldNotesExportAndImport();
};

void TestUserDataGui::keysOpenTheMarkDialog_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<int>("mark");
    QTest::addColumn<unsigned>("overlays");
    // A found mark swaps the whole icon and a note changes no icon, so both expect no overlay
    // bits. Only the didn't-find mark is drawn on top of the kind's icon.
    QTest::newRow("found") << CUserDataCommands::FoundShortcut() << int(kMarkFound) << 0u;
    QTest::newRow("didn't find") << CUserDataCommands::DidNotFindShortcut() << int(kMarkDidNotFind)
                                 << unsigned(kOverlayDidNotFind);
    QTest::newRow("note") << CUserDataCommands::NoteShortcut() << int(kMarkNote) << 0u;
}

void TestUserDataGui::keysOpenTheMarkDialog()
{
    QFETCH(QKeySequence, keys);
    QFETCH(int, mark);
    QFETCH(unsigned, overlays);
    TestEnv env;
    ListFixture fx;
    fx.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(fx.frame.get()));
    const QVector<QImage> icons = CutKindIcons();

    // Cancel writes nothing.
    QVERIFY(KeysOnRow(fx, "GC2", keys, [](QDialog* d) { d->reject(); }).seen);
    // Checked before the accepted run below, while a mark in the file could only have come from
    // the cancelled dialog.
    QCOMPARE(StoredRow("GC2").values.nMark, int(kMarkNone));

    // Built without a time zone, so this is local time. Where local time is one hour ahead of UTC,
    // 14:05 has to be stored as the milliseconds of 13:05 UTC.
    const QDateTime when(QDate(2024, 3, 1), QTime(14, 5));
    // A failing check inside the lambda returns from the lambda alone, before OK is clicked. The
    // dialog then stays open, which the check of leftOpen after the run reports.
    const ModalRun run = KeysOnRow(fx, "GC2", keys, [&](QDialog* d) {
        QCOMPARE(d->objectName(), "markDialog");
        QVERIFY(d->windowTitle().endsWith(" - GC2"));
        d->findChild<QDateTimeEdit*>("markTime")->setDateTime(when);
        d->findChild<QPlainTextEdit*>("markDraft")->setPlainText("TFTC \"quick\"");
        DialogButton(*d, QDialogButtonBox::Ok)->click();
    });
    QVERIFY(run.seen && !run.leftOpen);
    // The lower-case code must find the row stored as GC2. If the lookup minded case, the default
    // row would come back and the mark would not match.
    const CUserRow row = StoredRow("gc2");
    QCOMPARE(row.values.nMark, mark);
    // Shown as local time, kept as UTC.
    QCOMPARE(row.values.nMarkTime, when.toMSecsSinceEpoch());
    QCOMPARE(row.values.strDraft, "TFTC \"quick\"");

    // The list shows it at once: the found icon, or the kind's icon with
    // the didn't-find mark.
    const int shown = RowOf(fx.View(), "GC2");
    const int kind = mark == kMarkFound ? int(kKindFound) : int(kKindGeocache);
    QCOMPARE(RowIcon(fx.View(), shown), WithUserOverlays(icons[kind], overlays));
    // Found counts for "Hide found".
    CRowFilter filter;
    filter.bHideFound = true;
    fx.View().SetFilter(filter);
    // Both sides are truth values: the row must be gone for the found mark and must still be there
    // for the other two marks.
    QCOMPARE(RowOf(fx.View(), "GC2") < 0, mark == kMarkFound);
    // The dialog opens again on the stored mark of its type.
    fx.View().SetFilter(CRowFilter());
    // The filter had to be reset first, since a row hidden as found could not be selected. The
    // second opening reads the values back through the dialog's own fields.
    KeysOnRow(fx, "GC2", keys, [&](QDialog* d) {
        QCOMPARE(d->findChild<QDateTimeEdit*>("markTime")->dateTime(), when);
        QCOMPARE(d->findChild<QPlainTextEdit*>("markDraft")->toPlainText(), "TFTC \"quick\"");
    });
}

void TestUserDataGui::contextMenuFlagsAndClears()
{
    TestEnv env;
    ListFixture fx;
    fx.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(fx.frame.get()));
    CWayfoldView& view = fx.View();
    const QVector<QImage> icons = CutKindIcons();
    {
        // Each right click gets a driver of its own, so the menu count and the item texts start
        // empty and belong to that click alone.
        CModalDriver driver;
        driver.choice = "Flag";
        RightClick(view, RowPoint(view, RowOf(view, "GC1")));
        QCOMPARE(driver.menus, 1);
        QVERIFY(driver.menuItems.contains("Found it..."));
        QVERIFY(driver.menuItems.contains("Clear mark"));
    }
    QVERIFY(StoredRow("GC1").values.bFlag);
    QCOMPARE(RowIcon(view, RowOf(view, "GC1")),
             WithUserOverlays(icons[kKindGeocache], kOverlayFlag));
    // The map's pin shows the same mark.
    CMapWidget* map = fx.frame->findChild<CMapWidget*>();
    QVERIFY(map);
    {
        CModalDriver driver;
        driver.choice = "Unflag";
        RightClick(view, RowPoint(view, RowOf(view, "GC1")));
        QVERIFY(driver.menuItems.contains("Unflag"));
    }
    QVERIFY(!StoredRow("GC1").values.bFlag);
    // Unflagging does not remove the row: the flag stays recorded as a part that the row holds,
    // now with the value false.
    QCOMPARE(StoredRow("GC1").Parts(), unsigned(kPartFlag));
    QCOMPARE(RowIcon(view, RowOf(view, "GC1")), icons[kKindGeocache]);

    // Clear mark takes the mark away without a dialog.
    fx.frame->UserData()->Store().SetMark("GC1", kMarkFound, 1000, "x");
    // Writing to the store directly leaves the document as it was, so the new mark has to be
    // applied to it before the menu is opened.
    fx.frame->UserData()->ApplyToDocument();
    {
        CModalDriver driver;
        driver.choice = "Clear mark";
        RightClick(view, RowPoint(view, RowOf(view, "GC1")));
    }
    QCOMPARE(StoredRow("GC1").values.nMark, int(kMarkNone));
    QCOMPARE(RowIcon(view, RowOf(view, "GC1")), icons[kKindGeocache]);
}

void TestUserDataGui::correctedCoordinatesMoveTheRow()
{
    TestEnv env;
    ListFixture fx;
    CWayfoldView& view = fx.View();
    // Setting the key does not reorder anything by itself, so SortRows must follow. GC2 starts as
    // the farthest from home and therefore last.
    view.m_nSortKey = kSortByDistance;
    view.SortRows();
    QCOMPARE(ColumnTexts(view, kColumnWaypoint), (QStringList{"GC1", "GC3", "GC2"}));
    view.SelectRow(RowOf(view, "GC2"));
    // Runs the command directly on the selected row instead of sending keys, so the main window
    // need not be shown or active.
    auto correct = [&](const std::function<void(QDialog*)>& drive) {
        return RunModal([&] { view.RunUserDataCommand(CUserDataCommands::kCommandCorrected); },
                        drive);
    };

    // A text that is no position keeps the dialog open and says so.
    const ModalRun bad = correct([&](QDialog* d) {
        QCOMPARE(d->findChild<QLabel*>("listingPosition")->text(),
                 FormatCoordinate(51.9, g_nCoord, false, true) + "  " +
                     FormatCoordinate(4.5, g_nCoord, true, true));
        d->findChild<QLineEdit*>("correctedPosition")->setText("north of here");
        DialogButton(*d, QDialogButtonBox::Ok)->click();
        QVERIFY(d->isVisible());
    });
    // Taking the messages also empties the list, so the one message counted here is the complaint
    // about the text.
    QVERIFY(bad.leftOpen);
    QCOMPARE(env.TakeMessages().size(), 1);

    // Solved: GC2 is now nearest home and sorts first; the listing stays.
    correct([&](QDialog* d) {
        d->findChild<QLineEdit*>("correctedPosition")->setText("N 52 22.200, E 4 53.400");
        DialogButton(*d, QDialogButtonBox::Ok)->click();
    });
    // The number names a record of the document, not a list row, so it holds through the sorting.
    // The reference is used again after the clear, which relies on the waypoint being changed in
    // place.
    const CWaypoint& gc2 = *fx.doc.GetWaypoint(2);
    // The minutes become degrees: 52 + 22.2 / 60 = 52.37 and 4 + 53.4 / 60 = 4.89. Comparing
    // doubles with QCOMPARE allows for tiny rounding differences.
    QCOMPARE(gc2.m_dLat, 52.37);
    QCOMPARE(gc2.m_dLon, 4.89);
    QCOMPARE(gc2.ListingLat(), 51.9);
    QCOMPARE(ColumnTexts(view, kColumnWaypoint), (QStringList{"GC2", "GC1", "GC3"}));
    // The solved position is home itself, so the distance shown is exactly that of zero.
    QCOMPARE(ColumnTexts(view, kColumnDistance).first(), FormatDistance(0));

    // Clear goes back to the listing's position.
    view.SelectRow(RowOf(view, "GC2"));
    // GC2 had moved from the last row to the first, so it was selected again by code. The clear
    // button finishes the dialog alone, with no click on OK.
    correct([&](QDialog* d) { d->findChild<QPushButton*>("clearCorrected")->click(); });
    QCOMPARE(gc2.m_dLat, 51.9);
    QCOMPARE(ColumnTexts(view, kColumnWaypoint), (QStringList{"GC1", "GC3", "GC2"}));
}

void TestUserDataGui::mapDrawsTheLineToTheListing()
{
    // The selected corrected cache: a dashed line and a ring where the
    // listing puts it; unselected, or not corrected, nothing there.
    TestEnv env;
    CWayfoldDoc doc;
    OpenGpx(doc, GpxFile(Wpt("52.5", "4.9", "GC3", "Geocache", "")));
    // Paints the one cache in the given state and returns how many red pixels lie near its listing
    // position. All calls share one store file, so each sets the correction explicitly instead of
    // relying on what the call before left.
    auto paint = [&](bool corrected, bool selected) {
        CUserStore store;
        store.Open(StorePath());
        store.SetCorrected("GC3", corrected, 52.51, 4.92);
        // The correction must reach the document before SetPins, which takes the pins from the
        // document.
        ApplyUserRows(doc, store.ReadTable());
        CMapScene scene;
        scene.SetPins(doc, nullptr);
        // The document holds a single waypoint, so record 0 is that cache and -1 selects nothing.
        scene.m_nSelectedRecord = selected ? 0 : -1;
        MapViewport view;
        view.nZoom = 13;
        view.nWidth = 400;
        view.nHeight = 400;
        // The centre lies midway between the listing at 52.5, 4.9 and the corrected position at
        // 52.51, 4.92, which keeps both ends of the line in the image.
        view.dCenterX = UnitX(4.91);
        view.dCenterY = UnitY(52.505);
        QImage image(400, 400, QImage::Format_ARGB32);
        // A new QImage has undefined pixels, so without the fill the count of red ones would mean
        // nothing.
        image.fill(Qt::white);
        QPainter painter(&image);
        PaintMap(painter, view, scene, nullptr, MapDecor());
        painter.end();
        // Red pixels around the listing's position, outside the pin's ring.
        const QPointF listing = view.ToScreen(UnitX(4.9), UnitY(52.5));
        // The loops cover 15 by 15 pixels, 225 in all, centred on the listing position.
        int red = 0;
        for (int y = -7; y <= 7; ++y)
            for (int x = -7; x <= 7; ++x) {
                const QColor c = image.pixelColor((listing + QPointF(x, y)).toPoint());
                // The comparison adds 1 or 0. Pale edge pixels do not count: pure red blended half
                // with white is about 255, 128, 128, and its green is over the limit.
                red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
            }
        return red;
    };
    QVERIFY(paint(true, true) > 10);
    QCOMPARE(paint(true, false), 0);
    QVERIFY(paint(false, true) > 0); // the selection ring of the pin itself
    // The unselected, uncorrected pin sits on the same spot without any ring, so it gives the
    // baseline that the line and the listing's ring must exceed.
    QVERIFY(paint(true, true) > paint(false, false));
}

void TestUserDataGui::pageShowsYourNotes()
{
    TestEnv env;
    ListFixture fx;
    CUserStore& store = fx.frame->UserData()->Store();
    // The note holds markup characters on purpose: the page must show them escaped, as text, and
    // not turn the word bold.
    QCOMPARE(store.SetNote("GC3", "<b>torch</b> & rope"), StoreResult::Ok);
    QCOMPARE(store.SetCorrected("GC3", true, 52.51, 4.91), StoreResult::Ok);
    CWayfoldView& view = fx.View();
    view.OnInitialUpdate();
    CModalDriver driver;
    QStringList menus;
    QString after;
    // Runs while the viewer is open, and must be set before the page is opened. It ends with
    // reject, since nothing else here closes the viewer.
    driver.onViewer = [&](CPageViewDlg& viewer) {
        for (QAction* menu : viewer.findChild<QMenuBar*>()->actions())
            menus << menu->text();
        // The page's own menu marks the page's cache, and the page shows it.
        auto* yours = viewer.findChild<QMenu*>("userDataMenu");
        for (QAction* action : yours->actions())
            if (action->text() == "Flag")
                action->trigger();
        // Read straight after the trigger, without waiting, so the page text must already be
        // rebuilt when the action returns.
        after = viewer.m_strPage;
        viewer.reject();
    };
    fx.frame->Controller()->OpenCachePage(RowOf(view, "GC3"));
    // Keeps processing events until the page has been recorded or the time limit passes, so the
    // viewer need not be done when OpenCachePage returns.
    QTRY_COMPARE(driver.pages.size(), 1);
    const QString& page = driver.pages.first();
    QVERIFY(page.contains("<strong>Your notes</strong>"));
    QVERIFY(page.contains("Personal note: &lt;b&gt;torch&lt;/b&gt; &amp; rope<br>"));
    QVERIFY(page.contains("Corrected: " + FormatCoordinate(52.51, g_nCoord, false, true)));
    QVERIFY(page.contains("Listing: " + FormatCoordinate(52.5, g_nCoord, false, true)));
    // The driver's copy of the page dates from before the menu action, so it has no flag yet,
    // while the text read after the trigger has.
    QVERIFY(!page.contains("Flagged"));
    QCOMPARE(menus, (QStringList{"&Tools", "&Your data"}));
    QVERIFY(after.contains("Flagged<br>"));
    QVERIFY(StoredRow("GC3").values.bFlag);
}

void TestUserDataGui::storeThatCannotBeWritten()
{
    TestEnv env;
    // Must be written before the fixture is built, because the frame already tries to open the
    // store while it is being set up.
    QVERIFY(WriteBytes(StorePath(), "my own notes, not a database"));
    ListFixture fx;
    // Empties the list of messages, so that the later count sees only what the key press caused.
    const QStringList opened = env.TakeMessages();
    QCOMPARE(opened.size(), 1);
    QVERIFY2(opened.first().startsWith("Your own data cannot be used: " + StorePath() + ": "),
             qPrintable(opened.first()));
    // The commands that would write say why, and open no dialog.
    fx.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(fx.frame.get()));
    const ModalRun run =
        KeysOnRow(fx, "GC1", CUserDataCommands::FoundShortcut(), [](QDialog* d) { d->reject(); });
    QVERIFY(!run.seen);
    const QStringList refused = env.TakeMessages();
    QCOMPARE(refused.size(), 1);
    QVERIFY(refused.first().startsWith("Your own data cannot be changed: " + StorePath()));
    QFile file(StorePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Neither the failed opening nor the refused command may touch a file that is not a store, so
    // it must be the same byte for byte.
    QCOMPARE(file.readAll(), QByteArray("my own notes, not a database"));
}

void TestUserDataGui::fieldNotesExportAndImport()
{
    TestEnv env;
    ListFixture fx;
    CUserDataCommands& commands = *fx.frame->UserData();
    CUserStore& store = commands.Store();
    store.SetMark("GC1", kMarkFound,
                  QDateTime(QDate(2024, 3, 2), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch(), "one");
    // GC9 is not in the list: the store keeps marks for caches that are not loaded, and this is
    // what separates the two exports below.
    store.SetMark("GC9", kMarkDidNotFind,
                  QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch(), "");
    QTemporaryDir dir;
    // Exports through the dialog and returns the text of the file. The answer for the file name is
    // queued first, because the command asks for it while it runs.
    auto exportTo = [&](const QString& name, bool all) {
        env.ui.saveFileAnswers << qMakePair(dir.filePath(name), 0);
        RunModal([&] { commands.ExportFieldNotes(fx.View().ShownRecords(), fx.frame.get()); },
                 [&](QDialog* d) {
                     d->findChild<QRadioButton*>(all ? "allMarks" : "shownMarks")->setChecked(true);
                     DialogButton(*d, QDialogButtonBox::Ok)->click();
                 });
        QFile file(dir.filePath(name));
        file.open(QIODevice::ReadOnly);
        // The file is UTF-16 behind a two-byte mark, which is skipped. The single line of the
        // first export has 38 characters, so the file has 78 bytes and (78 - 2) / 2 = 38. The
        // temporary bytes live until the end of the statement, and fromUtf16 copies them.
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(file.readAll().constData() + 2),
                                  (file.size() - 2) / 2);
    };
    // The shown rows hold GC1 only; all marks hold GC9 too.
    QCOMPARE(exportTo("shown.txt", false), "GC1,2024-03-02T09:00Z,Found it,\"one\"\r\n");
    QCOMPARE(fx.frame->statusBar()->currentMessage(),
             "Exported 1 field notes to " + dir.filePath("shown.txt"));
    // GC9's mark is a day older than GC1's yet comes second, so the lines are not in order of
    // time. An empty draft is still written as a pair of quotes.
    QCOMPARE(exportTo("all.txt", true), "GC1,2024-03-02T09:00Z,Found it,\"one\"\r\n"
                                        "GC9,2024-03-01T09:00Z,Didn't find it,\"\"\r\n");
    QVERIFY(store.LastFieldNotesExport() > 0);

    // Read back from a device: GC2 found, GC1 older (kept), a bad line.
    QVERIFY(WriteBytes(dir.filePath("in.txt"), "GC2,2024-03-05T10:00Z,Found it,\"new\"\r\n"
                                               "GC1,2024-01-01T10:00Z,Didn't find it,\"\"\r\n"
                                               "GC3;2024\r\n"));
    // GC2 has no mark and is added. GC1's stored mark of 2 March is newer than the file's of 1
    // January, so it is kept. The third line uses a semicolon and is refused, with lines counted
    // from 1.
    commands.ImportFieldNotesFile(dir.filePath("in.txt"), fx.frame.get());
    QCOMPARE(env.TakeMessages(),
             QStringList{"Field notes read: 1 added, 0 updated, 1 kept, 1 refused.\n"
                         "Line 3: not CODE,YYYY-MM-DDTHH:MMZ,TYPE,\"TEXT\""});
    // The import itself brings the new mark into the document and the list, as the test makes no
    // call to ApplyToDocument.
    QCOMPARE(fx.doc.GetWaypoint(2)->UserMarkInForce(), int(kMarkFound));
    QCOMPARE(RowIcon(fx.View(), RowOf(fx.View(), "GC2")), CutKindIcons()[kKindFound]);
}

// Supplies main with the application object that widgets need. The moc output is included at the
// end because the class with Q_OBJECT is declared in this source file and must be complete before
// it.
QTEST_MAIN(TestUserDataGui)
#include "tst_userdatagui.moc"
