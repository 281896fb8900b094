// What the user does to the rows of the list: a click or Enter opens the
// cache's page in the viewer, a right click or a press held still opens the
// menu that measures every distance again. Real widgets on the offscreen
// platform; a small driver answers the menu and closes the viewer, which are
// modal.

#include "guisupport.h"
#include "testsupport.h"

#include "app/mainframe.h"
#include "common/settingsstore.h"
#include "document/wayfolddoc.h"
#include "geo/distance.h"
#include "list/sortheader.h"
#include "list/wayfoldview.h"
#include "list/waypointrows.h"
#include "pages/cachepage.h"
#include "pages/infopage.h"
#include "viewer/pageviewdlg.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Three caches around home (52, 5): nearest first is C, A, B.
QByteArray ThreeCaches()
{
    auto body = [](const char* name) {
        return QByteArray("<groundspeak:name>") + name +
               "</groundspeak:name><groundspeak:type>Traditional Cache</groundspeak:type>"
               "<groundspeak:encoded_hints>Under the stone</groundspeak:encoded_hints>";
    };
    return GpxFile(Wpt("52.2", "5.2", "GCA", "Geocache", body("Alpha"), nullptr, "Alpha") +
                   Wpt("53.0", "6.0", "GCB", "Geocache", body("Bravo"), nullptr, "Bravo") +
                   Wpt("52.05", "5.05", "GCC", "Geocache", body("Charlie"), nullptr, "Charlie"));
}

QStringList DistanceTexts(const CWayfoldView& view)
{
    QStringList texts;
    for (int r = 0; r < view.GetItemCount(); ++r)
        texts << view.GetItemText(r, kColumnWaypoint) + QLatin1Char(' ') +
                     view.GetItemText(r, kColumnDistance) + QLatin1Char(' ') +
                     view.GetItemText(r, kColumnBearing);
    return texts;
}

} // namespace

class TestListCommands : public QObject
{
    Q_OBJECT
private slots:
    void clickOpensTheRowsPage();
    void enterOpensTheSelectionMark();
    void contextMenu_data();
    void contextMenu();
    void homeCommands();
    void holdIsNotAClick();
    void commandOffTheRowsDoesNothing();
    void viewerMenuReachesTheMainWindow();
    void everyViewerHandsOnItsCommands_data();
    void everyViewerHandsOnItsCommands();
};

void TestListCommands::clickOpensTheRowsPage()
{
    ShownList list(ThreeCaches(), 52.0, 5.0);
    CWayfoldView& view = *list.view;
    CModalDriver driver;

    const int row = RowOf(view, QStringLiteral("GCB"));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, RowPoint(view, row, 5));
    QCOMPARE(driver.pages.size(), 1);
    QVERIFY(driver.pages[0].contains(QStringLiteral("Bravo")));
    const CachePage pages = BuildCachePageOfName(list.doc, QStringLiteral("GCB"));
    QCOMPARE(driver.pages[0], pages.strPage);
    QVERIFY(driver.hints[0].contains(QStringLiteral("Under the stone")));
    QCOMPARE(driver.hints[0], pages.strHintsPage);

    // Below the last row there is nothing to open.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      QPoint(20, view.viewport()->height() - 5));
    QCoreApplication::processEvents();
    QCOMPARE(driver.pages.size(), 1);
}

void TestListCommands::enterOpensTheSelectionMark()
{
    ShownList list(ThreeCaches());
    CWayfoldView& view = *list.view;
    CModalDriver driver;

    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(driver.pages.size(), 0); // no row was ever selected

    const int row = RowOf(view, QStringLiteral("GCA"));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, RowPoint(view, row));
    QCOMPARE(driver.pages.size(), 1);
    // A sort moves the row; Enter still opens the waypoint that was clicked.
    view.OnColumnClick(0);
    view.OnColumnClick(0);
    QTest::keyClick(&view, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(driver.pages.size(), 2);
    QVERIFY(driver.pages[1].contains(QStringLiteral("Alpha")));
}

void TestListCommands::contextMenu_data()
{
    QTest::addColumn<bool>("hold");
    QTest::newRow("right click") << false;
    QTest::newRow("press held still") << true;
}

void TestListCommands::contextMenu()
{
    QFETCH(bool, hold);
    ShownList list(ThreeCaches());
    CWayfoldView& view = *list.view;
    CModalDriver driver;

    const QPoint at = RowPoint(view, 1, 4); // far enough from the screen edge
    if (hold) {
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at);
        QTRY_COMPARE(driver.menus, 1);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at);
    } else {
        RightClick(view, at);
        QCOMPARE(driver.menus, 1);
    }
    QCOMPARE(driver.menuItems,
             (QStringList{"Distance from This", "Distance from Home", "Set new Home"}));
    // At the pointer, opening to its left.
    QCOMPARE(driver.menuTopRight, view.viewport()->mapToGlobal(at));
    QCOMPARE(view.m_ptContext, view.viewport()->mapToGlobal(at));
    QCOMPARE(view.RowAtContextPoint(), 1);
    QCOMPARE(driver.pages, QStringList()); // neither way is a click
}

void TestListCommands::homeCommands()
{
    ShownList list(ThreeCaches(), 52.0, 5.0);
    CWayfoldView& view = *list.view;
    view.OnColumnClick(1); // a mark on "Description", sorted by title
    const QStringList fromHome = DistanceTexts(view);
    QCOMPARE(ColumnTexts(view, kColumnWaypoint), (QStringList{"GCA", "GCB", "GCC"}));
    CModalDriver driver;

    auto choose = [&](const QString& item, const QString& onName) {
        driver.choice = item;
        RightClick(view, RowPoint(view, RowOf(view, onName)));
    };
    auto checkMarkStaysOnDescription = [&] {
        for (int c = 0; c < kColumnCount; ++c)
            QCOMPARE(bool(view.SortHeader()->ItemFormat(c) & kHeaderBitmap), c == 1);
    };

    choose(QStringLiteral("Distance from This"), QStringLiteral("GCB"));
    QCOMPARE(ColumnTexts(view, kColumnWaypoint), (QStringList{"GCB", "GCA", "GCC"}));
    QCOMPARE(view.m_nSortKey, qint16(kSortByDistance));
    const CWaypoint* pB = list.doc.GetWaypoint(view.RecordIndexOfRow(0));
    QVERIFY(pB->m_dDistance < 1e-6);
    QCOMPARE(view.GetItemText(0, kColumnDistance), FormatDistance(pB->m_dDistance));
    QCOMPARE(view.GetItemText(0, kColumnBearing), FormatBearing(pB->m_dBearing));
    QCOMPARE(g_dHomeLat, 52.0);
    checkMarkStaysOnDescription();

    choose(QStringLiteral("Distance from Home"), QStringLiteral("GCB"));
    QCOMPARE(ColumnTexts(view, kColumnWaypoint), (QStringList{"GCC", "GCA", "GCB"}));
    QCOMPARE(DistanceTexts(view), (QStringList{fromHome[2], fromHome[0], fromHome[1]}));
    checkMarkStaysOnDescription();

    choose(QStringLiteral("Set new Home"), QStringLiteral("GCA"));
    QCOMPARE(g_dHomeLat, 52.2);
    QCOMPARE(g_dHomeLon, 5.2);
    QCOMPARE(ColumnTexts(view, kColumnWaypoint).first(), QStringLiteral("GCA"));
    // Only for this run: nothing reaches the profile.
    QCOMPARE(TestProfile()->allKeys(), QStringList());

    // "Distance from Home" now measures from the new home.
    choose(QStringLiteral("Distance from Home"), QStringLiteral("GCC"));
    QCOMPARE(ColumnTexts(view, kColumnWaypoint).first(), QStringLiteral("GCA"));
    QCOMPARE(driver.pages, QStringList());

    // The key is stored when the view goes.
    list.view.reset();
    QCOMPARE(ReadSortKey(), kSortByDistance);
}

void TestListCommands::holdIsNotAClick()
{
    ShownList list(ThreeCaches());
    CWayfoldView& view = *list.view;
    CModalDriver driver;

    // A press that moves before the hold is recognised is no hold.
    const QPoint at = RowPoint(view, 0);
    const QPoint away = RowPoint(view, 2);
    QVERIFY((away - at).manhattanLength() > QApplication::startDragDistance());
    // A timer as long as the hold, started after the press (with the 5 %
    // a coarse timer may be late): once it has fired, the hold's would have.
    QTimer holdOver;
    holdOver.setSingleShot(true);
    holdOver.setTimerType(Qt::PreciseTimer);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at);
    holdOver.start(CWayfoldView::kHoldMs * 21 / 20 + 1);
    QTest::mouseMove(view.viewport(), away);
    QTRY_VERIFY(!holdOver.isActive());
    QCOMPARE(driver.menus, 0);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, away);
    QCOMPARE(driver.pages, QStringList());

    // A recognised hold, released where it was pressed, opens no page.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at);
    QTRY_COMPARE(driver.menus, 1);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    QCOMPARE(driver.pages, QStringList());
    // The next click is a click again.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(driver.pages.size(), 1);
}

void TestListCommands::commandOffTheRowsDoesNothing()
{
    ShownList list(ThreeCaches(), 52.0, 5.0);
    CWayfoldView& view = *list.view;
    view.OnColumnClick(0);
    const int key = view.m_nSortKey;
    const QStringList before = DistanceTexts(view);
    CModalDriver driver;
    for (const char* item : {"Distance from This", "Set new Home"}) {
        driver.choice = QString::fromLatin1(item);
        RightClick(view, QPoint(20, view.viewport()->height() - 5));
        QCOMPARE(view.RowAtContextPoint(), -1);
        QCOMPARE(DistanceTexts(view), before);
        QCOMPARE(view.m_nSortKey, key);
        QCOMPARE(g_dHomeLat, 52.0);
    }
    QCOMPARE(driver.menus, 2);
}

void TestListCommands::viewerMenuReachesTheMainWindow()
{
    TestEnv env;
    CWayfoldDoc doc;
    OpenGpx(doc, ThreeCaches());
    CMainFrame frame(nullptr, &doc);
    frame.show();
    frame.View()->OnInitialUpdate();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    CModalDriver driver;

    // "Information..." shows the information page, without hints.
    NamedAction(frame, "information")->trigger();
    QCOMPARE(driver.pages, QStringList{BuildInformationPage(doc)});
    QCOMPARE(driver.hints, QStringList{QString()});

    // From a cache page, the viewer's own "Information..." opens the
    // information page over it, and its "Exit" closes the viewer and the
    // main window.
    const QString info = BuildInformationPage(doc);
    driver.onViewer = [&](CPageViewDlg& dlg) {
        if (dlg.m_strPage == info) {
            dlg.reject();
            return;
        }
        NamedAction(*dlg.ToolsMenu(), "information")
            ->trigger(); // returns when the driver closed it
        NamedAction(*dlg.ToolsMenu(), "exit")->trigger();
    };
    CWayfoldView& view = *frame.View();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, RowPoint(view, 0));
    QCOMPARE(driver.pages.size(), 3);
    QVERIFY(driver.pages[1].contains(QStringLiteral("GCA")));
    QCOMPARE(driver.pages[2], info);
    QVERIFY(!frame.isVisible());
}

void TestListCommands::everyViewerHandsOnItsCommands_data()
{
    QTest::addColumn<QString>("opener"); // how the viewer was opened
    QTest::addColumn<QString>("command");
    for (const char* opener : {"cache page", "information", "statistics"})
        for (const char* command : {"export", "information", "about", "exit"})
            QTest::addRow("%s: %s", opener, command) << opener << command;
}

void TestListCommands::everyViewerHandsOnItsCommands()
{
    // Whichever way a viewer was opened, its menu's commands are the main
    // window's very actions.
    QFETCH(QString, opener);
    QFETCH(QString, command);
    TestEnv env;
    ShownMainWindow w(ThreeCaches());
    QVERIFY(QTest::qWaitForWindowExposed(w.frame));
    QSignalSpy reached(NamedAction(*w.frame, qPrintable(command)), &QAction::triggered);
    const int opening = opener == command ? 1 : 0;
    ModalRun inner;
    const ModalRun viewer = RunModal(
        [&] {
            if (opener == "cache page")
                w.frame->Controller()->OpenCachePage(0);
            else
                NamedAction(*w.frame, qPrintable(opener))->trigger();
        },
        [&](QDialog* d) {
            auto* dlg = qobject_cast<CPageViewDlg*>(d);
            QVERIFY(dlg);
            // What the command opens in turn (a viewer, the About box) is
            // closed at once.
            inner =
                RunModal([&] { NamedAction(*dlg->ToolsMenu(), qPrintable(command))->trigger(); },
                         [](QDialog* opened) { opened->reject(); });
        });
    QVERIFY(viewer.seen);
    QCOMPARE(reached.size(), opening + 1);
    QCOMPARE(inner.seen, command == "information" || command == "about");
    QCOMPARE(w.frame->isVisible(), command != "exit");
    // Export asked where to write, and was cancelled.
    QCOMPARE(env.ui.saveFileRequests.size(), command == "export" ? 1 : 0);
}

QTEST_MAIN(TestListCommands)
#include "tst_listcommands.moc"
