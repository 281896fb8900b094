// The desktop program from its start: the application object with a file, with
// a missing one and with none, the main frame's menu, accelerators and help,
// the About box, and the order kept from one run to the next.

#include "guisupport.h"
#include "testsupport.h"

#include "app/aboutbox.h"
#include "app/filescan.h"
#include "app/helpwindow.h"
#include "app/mainframe.h"
#include "app/qtuiservices.h"
#include "app/startwindow.h"
#include "app/wayfoldapp.h"
#include "common/settingsstore.h"
#include "list/filterbar.h"
#include "list/wayfoldview.h"
#include "list/waypointrows.h"

#include <pugixml.hpp>

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeView>

#include <functional>
#include <memory>

namespace {
// Takes the links handed to the desktop instead of a browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this slot by its name, so the name and the QUrl parameter must match
    // what externalUrls registers.
    void open(const QUrl& url) { urls << url; }
};

// Makes the parent folders too, so a test can write "Trips/a.XML" straight into an empty folder. A
// failed QVERIFY returns from this helper only: the test is marked as failed, but its own code
// runs on.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Home "Base" at 52, 5 in the profile.
void StoreHome()
{
    // The empty key is the unnamed value of RefPoints, which holds the home point's name. It has
    // to match the group below, or the position belongs to no home.
    WriteProfileString("RefPoints", "", "Base");
    WriteProfileString("RefPoints/Base", "Lat", "52.000000");
    WriteProfileString("RefPoints/Base", "Lon", "5.000000");
}
} // namespace

// QtTest runs the private slots in the order declared, and runs a slot once for each row of its
// _data partner. Tests that start the program declare the TestEnv before the CWayfoldApp. The app
// is therefore destroyed first, and a message shown while it shuts down still counts as
// unexpected.
class TestApp : public QObject
{
    Q_OBJECT
private slots:
    void startWithFile();
    void startWithMissingFile();
    void startWithoutFile();
    void openDialogFromStartWindow();
    void secondOpenReplacesFirst();
    void openPocketQueryArchive();
    void toolsMenu();
    void accelerators_data();
    void accelerators();
    void helpRequest();
    void helpWindowTopics_data();
    void helpWindowTopics();
    void helpUsableFromModalDialog();
    void helpWindowPlace_data();
    void helpWindowPlace();
    void openDialogColumnsWhole();
    void aboutBox();
    void windowIconIsDesktopIcon();
    void sortOrderKeptForNextRun();
    void messageBox();
    void saveDialogAsksBeforeReplacing();
    void externalUrls_data();
    void externalUrls();
    void waitCursorNests();
    void fileScanBounds();
};

void TestApp::startWithFile()
{
    TestEnv env;
    // Has to come before InitInstance, as the distances and bearings checked below are measured
    // from this home.
    StoreHome();
    CWayfoldApp app;
    QVERIFY(app.InitInstance({FixturePath("three.gpx")}, QString()));
    CMainFrame* frame = app.MainFrame();
    QVERIFY(frame);
    QVERIFY(frame->isVisible());
    QVERIFY(!app.StartWindow());
    QCOMPARE(frame->windowTitle(), QStringLiteral("three.gpx - Wayfold"));
    CWayfoldView& view = *frame->View();
    // Capitals sort before small letters in a case-sensitive comparison, which would put gc1000
    // last.
    QCOMPARE(ColumnTexts(view, kColumnWaypoint), (QStringList{"GC0FFF", "gc1000", "GC1001"}));
    // Measured from the stored home position.
    QCOMPARE(view.GetItemText(2, kColumnDistance), QStringLiteral("65.1 km"));
    QCOMPARE(view.GetItemText(2, kColumnBearing), QStringLiteral("NE"));
    QCOMPARE(view.GetItemText(1, kColumnBearing), QStringLiteral("SW"));
}

void TestApp::startWithMissingFile()
{
    TestEnv env;
    CWayfoldApp app;
    // The argument with leading dashes is not tried as a file: the single message below is about
    // the missing one.
    QVERIFY(app.InitInstance({"--ignored", "/nonexistent/folder/missing.gpx"}, QString()));
    // Taking the message marks it as expected; left in the recorder, it would fail the test when
    // `env` goes.
    QCOMPARE(
        env.TakeMessages(),
        QStringList{"Load failed: /nonexistent/folder/missing.gpx: No such file or directory"});
    QVERIFY(app.MainFrame());
    QVERIFY(app.MainFrame()->isVisible());
    // Nothing was opened, so the title names no file.
    QCOMPARE(app.MainFrame()->windowTitle(), QStringLiteral("Wayfold"));
    QCOMPARE(app.MainFrame()->View()->GetItemCount(), 0);
    // The program goes on: another file opens into the same window.
    app.OpenDocumentFile(FixturePath("three.gpx"));
    QCOMPARE(app.MainFrame()->View()->GetItemCount(), 3);
}

void TestApp::startWithoutFile()
{
    TestEnv env;
    QTemporaryDir docs;
    WriteFile(docs.filePath("b.gpx"), GpxFile(Wpt("1", "1", "B1", "Geocache")));
    // The subfolder and the upper-case extension show that the scan goes below the top folder and
    // ignores case. The two files after this one must stay out, one for its extension and one for
    // its hidden folder.
    WriteFile(docs.filePath("Trips/a.XML"), GpxFile(Wpt("2", "2", "A1", "Geocache")));
    WriteFile(docs.filePath("notes.txt"), "not listed");
    WriteFile(docs.filePath(".hidden/c.gpx"), "not listed");
    CWayfoldApp app;
    // With no file named, the second argument is the folder whose files the start window offers.
    QVERIFY(app.InitInstance({}, docs.path()));
    QVERIFY(!app.MainFrame());
    CStartWindow* start = app.StartWindow();
    QVERIFY(start);
    QVERIFY(start->isVisible());
    // The order ignores case: by character code the capital T of Trips would come before the small
    // b. Files() gives absolute paths, while the list shows them relative to the scanned folder.
    QCOMPARE(start->Files(), (QStringList{QDir(docs.path()).absoluteFilePath("b.gpx"),
                                          QDir(docs.path()).absoluteFilePath("Trips/a.XML")}));
    QCOMPARE(start->FileList()->item(1)->text(), QDir::toNativeSeparators("Trips/a.XML"));

    // Its menu offers only About and Exit.
    const QList<QAction*> menus = start->menuBar()->actions();
    QCOMPARE(menus.size(), 1);
    QCOMPARE(menus[0]->text(), QStringLiteral("&Tools"));
    QStringList items;
    for (QAction* item : menus[0]->menu()->actions())
        items << item->text() + "=" + item->objectName();
    // Label and object name are compared as one string, so a change to either shows here.
    QCOMPARE(items, (QStringList{"About Wayfold...=about", "Exit=exit"}));
    QCOMPARE(start->OpenButton()->text(), QStringLiteral("Open..."));

    // Choosing a listed file opens it in the main window, which takes the
    // start window's place.
    QListWidget* list = start->FileList();
    // The simulated mouse needs a window that is on the screen and laid out, or the item's
    // rectangle means nothing.
    QVERIFY(QTest::qWaitForWindowExposed(start));
    // The widget form of a double click is the press, then the double-click event.
    const QPoint at = list->visualItemRect(list->item(1)).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(app.MainFrame());
    QVERIFY(app.MainFrame()->isVisible());
    QCOMPARE(ColumnTexts(*app.MainFrame()->View(), kColumnWaypoint), QStringList{"A1"});
    QCOMPARE(app.MainFrame()->windowTitle(), QStringLiteral("a.XML - Wayfold"));
    // The app has let go of the start window, so `start` and `list` must not be used from here on.
    QVERIFY(!app.StartWindow());
}

void TestApp::openDialogFromStartWindow()
{
    TestEnv env;
    QTemporaryDir docs;
    const QString path = docs.filePath("picked.gpx");
    WriteFile(path, GpxFile(Wpt("1", "1", "P1", "Geocache") + Wpt("1", "2", "P2", "Geocache")));
    CWayfoldApp app;
    app.InitInstance({}, docs.path());
    QVERIFY(app.StartWindow());

    // Filled while the dialog is open and compared afterwards, when the dialog itself can no
    // longer be asked.
    QStringList filters;
    // The click does not return until the dialog closes, so the second function does its work from
    // inside that call. A QVERIFY that fails there leaves only the lambda, which is why the
    // results are checked again below.
    const ModalRun modal =
        RunModal([&] { QTest::mouseClick(app.StartWindow()->OpenButton(), Qt::LeftButton); },
                 [&](QDialog* w) {
                     auto* dialog = qobject_cast<QFileDialog*>(w);
                     QVERIFY(dialog);
                     filters = dialog->nameFilters();
                     // The dialog lets the user pick several files at once.
                     QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
                     dialog->selectFile(path);
                     // QFileDialog declares accept() protected, but it is public in QDialog. The
                     // call is virtual, so the file dialog's own version still runs.
                     static_cast<QDialog*>(dialog)->accept();
                 });
    QVERIFY(modal.seen);
    QCOMPARE(filters, QStringList{"Gpx Files (*.gpx *.xml *.zip)"});
    QVERIFY(app.MainFrame());
    QCOMPARE(ColumnTexts(*app.MainFrame()->View(), kColumnWaypoint), (QStringList{"P1", "P2"}));

    // A cancelled dialog leaves the list as it is.
    const ModalRun cancel = RunModal([&] { NamedAction(*app.MainFrame(), "open")->trigger(); },
                                     [](QDialog* dialog) { dialog->reject(); });
    QVERIFY(cancel.seen);
    QCOMPARE(ColumnTexts(*app.MainFrame()->View(), kColumnWaypoint), (QStringList{"P1", "P2"}));
    QCOMPARE(app.MainFrame()->windowTitle(), QStringLiteral("picked.gpx - Wayfold"));
}

void TestApp::openPocketQueryArchive()
{
    TestEnv env;
    QTemporaryDir docs;
    const QString path = docs.filePath("7545915.ZIP");
    // The "" for the first waypoint is empty but not null, so Wpt writes a groundspeak:cache
    // element around nothing. The second waypoint leaves the argument out and gets no such
    // element, as a parking area is not a cache.
    WriteFile(path,
              ZipFile({{"7545915.gpx", GpxFile(Wpt("1", "1", "GC31J2H", "Geocache", ""))},
                       {"7545915-wpts.gpx", GpxFile(Wpt("1", "2", "PK31J2H", "Parking Area"))}}));
    CWayfoldApp app;
    app.InitInstance({path}, docs.path());
    QVERIFY(app.MainFrame());
    // The window is named after the archive; the list holds both members' waypoints.
    QCOMPARE(app.MainFrame()->windowTitle(), QStringLiteral("7545915.ZIP - Wayfold"));
    QCOMPARE(ColumnTexts(*app.MainFrame()->View(), kColumnWaypoint),
             (QStringList{"GC31J2H", "PK31J2H"}));
}

void TestApp::secondOpenReplacesFirst()
{
    TestEnv env;
    QTemporaryDir docs;
    const QString second = docs.filePath("second.gpx");
    WriteFile(second, GpxFile(Wpt("1", "1", "S1", "Geocache")));
    CWayfoldApp app;
    app.InitInstance({FixturePath("three.gpx")}, QString());
    CMainFrame* frame = app.MainFrame();
    app.OpenDocumentFile(second);
    // The same pointer shows that the window was reused and not replaced by a second one.
    QCOMPARE(app.MainFrame(), frame);
    QCOMPARE(ColumnTexts(*frame->View(), kColumnWaypoint), QStringList{"S1"});
    QCOMPARE(frame->windowTitle(), QStringLiteral("second.gpx - Wayfold"));
    // Opening another file must leave the set of shown columns as designed.
    QCOMPARE(frame->View()->ShownColumns(), DesignedColumns());
}

void TestApp::toolsMenu()
{
    TestEnv env;
    CWayfoldApp app;
    app.InitInstance({FixturePath("three.gpx")}, QString());
    CMainFrame* frame = app.MainFrame();
    const QList<QAction*> bar = frame->menuBar()->actions();
    QStringList titles;
    for (QAction* menu : bar)
        titles << menu->text();
    QCOMPARE(titles, (QStringList{"&File", "&View", "Filter&s", "&Tools"}));
    QStringList items;
    // A separator has no text of its own, so a dash stands for it and its place in the menu is
    // checked as well.
    for (QAction* item : frame->ToolsMenu()->actions())
        items << (item->isSeparator() ? QStringLiteral("-")
                                      : item->text() + "=" + item->objectName());
    QCOMPARE(items,
             (QStringList{"Export...=export", "Information...=information",
                          "Statistics...=statistics", "Keep Pictures &Offline...=keepPictures",
                          "Settings...=settings", "-", "About Wayfold...=about", "Exit=exit"}));
    QCOMPARE(frame->SettingsAction()->shortcut().toString(QKeySequence::PortableText),
             QStringLiteral("Ctrl+,"));

    // Every key of the menu bar and of the filter bar's labels is its own,
    // so Alt and a letter reaches one place.
    QStringList keys;
    // For "&File" this gives "Alt+F". A title without a marked letter gives an empty string, which
    // the check below refuses.
    for (const QString& title : titles)
        keys << QKeySequence::mnemonic(title).toString();
    // A label's marked letter works only when the label has a buddy to pass the focus to, so
    // labels without one are left out.
    for (QLabel* label : frame->FilterBar()->findChildren<QLabel*>())
        if (label->buddy())
            keys << QKeySequence::mnemonic(label->text()).toString();
    // Four menu titles and nine filter labels. Adding a menu or a labelled filter changes this
    // number, and its letter must differ from the others. The count also keeps the test from
    // passing when no labels are found.
    QCOMPARE(keys.size(), 13);
    QVERIFY(!keys.contains(QString()));
    // A set drops duplicates, so two places sharing a letter would make it smaller than the list.
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());

    // F10 opens the first menu, from where the arrow keys walk the bar.
    QVERIFY(QTest::qWaitForWindowActive(frame));
    frame->View()->setFocus();
    QTest::keyClick(frame->View(), Qt::Key_F10);
    // The menu may open only after some events have been handled, so the check is repeated until
    // it holds or times out.
    QTRY_COMPARE(QApplication::activePopupWidget(), frame->FileMenu());
    // Closes the popup, so that it is not still open when the frame is destroyed.
    QTest::keyClick(frame->FileMenu(), Qt::Key_Escape);
}

void TestApp::accelerators_data()
{
    // Holds the bare key; the test adds Ctrl both for the lookup and for the key press.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("action"); // empty: bound to nothing
    QTest::addColumn<bool>("closes");
    // The program never writes the file, so new, save, undo and the
    // clipboard keys have nothing to do in the main window.
    QTest::newRow("Ctrl+N new") << int(Qt::Key_N) << "" << false;
    QTest::newRow("Ctrl+S save") << int(Qt::Key_S) << "" << false;
    QTest::newRow("Ctrl+Z undo") << int(Qt::Key_Z) << "" << false;
    QTest::newRow("Ctrl+X cut") << int(Qt::Key_X) << "" << false;
    QTest::newRow("Ctrl+C copy") << int(Qt::Key_C) << "" << false;
    QTest::newRow("Ctrl+V paste") << int(Qt::Key_V) << "" << false;
    // The one row that is bound to an action, and the one that closes the window.
    QTest::newRow("Ctrl+Q exit") << int(Qt::Key_Q) << "exit" << true;
}

void TestApp::accelerators()
{
    QFETCH(int, key);
    QFETCH(QString, action);
    QFETCH(bool, closes);
    TestEnv env;
    CWayfoldApp app;
    app.InitInstance({FixturePath("three.gpx")}, QString());
    CMainFrame* frame = app.MainFrame();
    QVERIFY(QTest::qWaitForWindowActive(frame));
    CWayfoldView* view = frame->View();
    view->setFocus();
    const QKeySequence keys(Qt::CTRL | Qt::Key(key));
    QStringList bound;
    // Collects the name of every action that carries the key, not just the first. Two actions on
    // one key would make it ambiguous in Qt, and here they would give a list of two names.
    for (const QAction* a : frame->findChildren<QAction*>())
        if (a->shortcuts().contains(keys))
            bound << a->objectName();
    // The Ctrl+Q row expects a list with "exit" in it; the Ctrl+N row expects an empty list.
    QCOMPARE(bound, action.isEmpty() ? QStringList() : QStringList{action});
    const QStringList before = ColumnTexts(*view, kColumnWaypoint);
    QTest::keyClick(view, Qt::Key(key), Qt::ControlModifier);
    // Ctrl+Q hides the frame but does not destroy it, so the list and the title can still be read
    // below.
    QCOMPARE(!frame->isVisible(), closes);
    // None of them changes the open file or what the list shows.
    QCOMPARE(ColumnTexts(*view, kColumnWaypoint), before);
    QCOMPARE(frame->windowTitle(), QStringLiteral("three.gpx - Wayfold"));
}

void TestApp::helpRequest()
{
    TestEnv env;
    CWayfoldApp app;
    app.InitInstance({FixturePath("three.gpx")}, QString());
    CMainFrame* frame = app.MainFrame();
    QVERIFY(QTest::qWaitForWindowActive(frame));
    QTest::keyClick(frame->View(), Qt::Key_F1);
    // The request goes to the recorder, so no help window opens. The text names the page and,
    // after the #, the topic.
    QCOMPARE(env.ui.helpRequests, QStringList{"file:wayfold.htm#view"});
    QTest::keyClick(frame->View(), Qt::Key_F1);
    // A repeated key press must be passed on again, even though the topic is the same.
    QCOMPARE(env.ui.helpRequests, (QStringList{"file:wayfold.htm#view", "file:wayfold.htm#view"}));
}

void TestApp::helpWindowTopics_data()
{
    // Each topic is both the row's name and its value, so a failure names the heading at fault.
    QTest::addColumn<QString>("topic");
    for (const char* topic :
         {"view", "cachedetails", "sethome", "setunits", "setbrowser", "setmap", "refpoints"})
        QTest::newRow(topic) << QString::fromLatin1(topic);
}

void TestApp::helpWindowTopics()
{
    QFETCH(QString, topic);
    // The desktop's own services: the command line opens the bundled page at
    // the topic's heading.
    CQtUiServices services;
    // Called on the object directly, without SetUiServices, so the real help window opens and no
    // recorder is involved.
    services.StartHelp("file:wayfold.htm#" + topic);
    CHelpWindow* help = HelpWindow();
    QVERIFY(help);
    QVERIFY(help->isVisible());
    QCOMPARE(help->Topic(), topic);
    QCOMPARE(help->source(), QUrl("qrc:/help/wayfold.htm"));
    const QString html = help->toHtml();
    // Makes sure that the page has an anchor of this name. Scrolling to a missing anchor does
    // nothing and reports nothing.
    QVERIFY2(html.contains("name=\"" + topic + "\""), qPrintable(topic));
    // The topic's heading is at the top of the window, or the page is
    // scrolled as far as it goes.
    const QScrollBar* bar = help->verticalScrollBar();
    // The first topic is left out because its heading may need no scrolling, so the bar can
    // rightly stand at 0.
    if (topic != QLatin1String("view"))
        QVERIFY2(bar->value() > 0, qPrintable(topic));
    // A second request reuses the window.
    services.StartHelp(QStringLiteral("file:wayfold.htm"));
    QCOMPARE(HelpWindow(), help);
    // Without a # part there is no topic, and the page goes back to its top.
    QCOMPARE(help->Topic(), QString());
    QCOMPARE(bar->value(), 0);
    // Escape closes it.
    help->activateWindow();
    // Escape reaches the help window only when it is the active one.
    QVERIFY(QTest::qWaitForWindowActive(help));
    QTest::keyClick(help, Qt::Key_Escape);
    QVERIFY(!help->isVisible());
    // The window is only hidden at this point. Deleting it lets the next row start with a new one.
    delete help;
}

void TestApp::helpUsableFromModalDialog()
{
    CQtUiServices services;
    services.StartHelp("file:wayfold.htm#view");
    // A QPointer turns null when its window is deleted, which is how the check further down sees
    // the replacement.
    QPointer<CHelpWindow> before = HelpWindow();
    QString topicAfterClick;
    // On the heap, so that the test can destroy it halfway and look at what becomes of the help
    // window.
    auto dialog = std::make_unique<QDialog>();
    const ModalRun run =
        RunModal([&] { dialog->exec(); },
                 [&](QDialog*) {
                     // Asked for while the dialog is running, which is when a window opened
                     // earlier takes no input.
                     services.StartHelp("file:wayfold.htm#setunits");
                     CHelpWindow* help = HelpWindow();
                     QVERIFY(help);
                     QVERIFY(QTest::qWaitForWindowExposed(help));
                     // A click on a topic link goes through the window system, which drops
                     // it for a window that a modal dialog blocks.
                     help->ShowTopic(QString());
                     // The link is looked for by its text, so rewording "Reference points" in the
                     // help page breaks this step.
                     QTextCursor link = help->document()->find("Reference points");
                     QVERIFY(!link.isNull());
                     // Two characters into the text, so that the click lands on the link and not
                     // on its edge. Setting the position also drops the selection that find()
                     // made.
                     link.setPosition(link.selectionStart() + 2);
                     // cursorRect() counts from the viewport, while the click below counts from
                     // the window's own corner, so the point is converted.
                     const QPoint at =
                         help->viewport()->mapTo(help, help->cursorRect(link).center());
                     QTest::mouseClick(help->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
                     // Read before the dialog is closed, as the help window may not outlast it.
                     topicAfterClick = help->Topic();
                     dialog->reject();
                 });
    QVERIFY(run.seen);
    QCOMPARE(topicAfterClick, QStringLiteral("refpoints"));
    QVERIFY(!before); // the window the dialog blocked was replaced
    // The dialog's help window goes with it; the next request makes a new one.
    dialog.reset();
    QVERIFY(!HelpWindow());
    services.StartHelp("file:wayfold.htm#view");
    QVERIFY(HelpWindow());
    // With no modal dialog open, the new window stands on its own, so no dialog takes it along.
    QCOMPARE(HelpWindow()->parentWidget(), nullptr);
    delete HelpWindow();
}

void TestApp::helpWindowPlace_data()
{
    // `main` is the main window's rectangle and `place` the expected one for the help window,
    // whose size the test also passes in.
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QRect>("place");
    const QSize help(530, 630);
    // On a screen of 1920 by 1050.
    QTest::newRow("room on the right") << QRect(100, 100, 1000, 700) << QRect({1100, 100}, help);
    // On the right it would reach 1800 + 530 = 2330, past the edge. On the left it starts at 800 -
    // 530 = 270.
    QTest::newRow("room on the left only") << QRect(800, 50, 1000, 700) << QRect({270, 50}, help);
    // Neither side has 530 free. Centred, x is 240 + (1440 - 530) / 2 = 695 and y is 120 + (810 -
    // 630) / 2 = 210.
    QTest::newRow("no room: centred on it")
        << QRect(240, 120, 1440, 810) << QRect({695, 210}, help);
    // There is room on the right at 50 + 800 = 850, but 700 + 630 = 1330 is below the screen's
    // end. The top therefore moves up to 1050 - 630 = 420.
    QTest::newRow("low on the screen: moved up")
        << QRect(50, 700, 800, 340) << QRect({850, 420}, help);
}

void TestApp::helpWindowPlace()
{
    QFETCH(QRect, main);
    QFETCH(QRect, place);
    const QRect screen(0, 0, 1920, 1050);
    const QRect got = HelpWindowPlace(main, place.size(), screen);
    QCOMPARE(got, place);
    QVERIFY(screen.contains(got));
    // Never over the list's top left corner.
    QVERIFY(!got.contains(main.topLeft() + QPoint(20, 60)));
}

void TestApp::openDialogColumnsWhole()
{
    TestEnv env;
    QTemporaryDir docs;
    // The long name competes for width with the other columns, and the 200000 spaces give a size
    // with several digits. Blanks after the root element leave the XML well formed.
    WriteFile(docs.filePath("a pocket query of the whole weekend in the hills.gpx"),
              GpxFile(Wpt("1", "1", "A1", "Geocache")) + QByteArray(200000, ' '));
    // Only listed and never opened, so it need not be a real archive.
    WriteFile(docs.filePath("b.zip"), "PK");
    CWayfoldApp app;
    app.InitInstance({}, docs.path());
    bool checked = false;
    const ModalRun modal = RunModal(
        [&] { app.OnFileOpen(); },
        [&](QDialog* dialog) {
            // The name Qt gives the detail view inside its own file dialog. A dialog of the
            // platform would have no such child, and the test would fail here.
            auto* tree = dialog->findChild<QTreeView*>("treeView");
            QVERIFY(tree);
            // The dialog's file model reads the folder in the background, so the rows arrive some
            // time after the dialog shows.
            QTRY_COMPARE(tree->model()->rowCount(tree->rootIndex()), 2);
            // The wanted width applies only where the screen has room for it. On a screen 1000
            // wide, for example, nine tenths or 900 is enough.
            QVERIFY(dialog->width() >=
                    qMin(kFileDialogWidth, dialog->screen()->availableSize().width() * 9 / 10));
            // Size, type and date as wide as their texts, the name taking the
            // rest of the view.
            QHeaderView* header = tree->header();
            // Starts at 1 because section 0 is the name, which takes whatever width is left and
            // may be cut short.
            for (int c = 1; c < header->count(); ++c) {
                if (header->isSectionHidden(c))
                    continue;
                // The cast is needed because QTreeView makes sizeHintForColumn() protected while
                // its base class has it public.
                QTRY_VERIFY2(header->sectionSize(c) >=
                                 static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(c),
                             qPrintable(QString::number(c)));
            }
            QVERIFY(header->length() >= tree->viewport()->width());
            // Set after the last check, so it stays false when a check above left the lambda
            // early.
            checked = true;
            dialog->reject();
        });
    QVERIFY(modal.seen);
    QVERIFY(checked);
}

void TestApp::windowIconIsDesktopIcon()
{
    // Every size the desktop entry installs, pixel for pixel, on the main
    // window as on the program.
    TestEnv env;
    CWayfoldApp app;
    app.InitInstance({FixturePath("three.gpx")}, QString());
    const QIcon icon = app.MainFrame()->windowIcon();
    QVERIFY(!icon.isNull());
    // A size missing from the window's icon would come back smaller, or scaled down from a larger
    // picture, and so differ from the installed file.
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QImage installed(
            QStringLiteral(WAYFOLD_SOURCE_DIR "/resources/icons/%1/wayfold.png").arg(size));
        // Stops here when the file is missing from the source folder, before a null image is
        // compared.
        QVERIFY(!installed.isNull());
        // Both as a pixmap holds them, premultiplied.
        const QImage shown = icon.pixmap(QSize(size, size))
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(shown, installed.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

void TestApp::aboutBox()
{
    TestEnv env;
    {
        // Built but not run, so its fields and labels can be read without a modal loop.
        CAboutBox box;
        QCOMPARE(box.windowTitle(), QStringLiteral("About Wayfold"));
        QCOMPARE(box.m_strVersion, QStringLiteral("Version 1.3.4 Build 721"));
        QCOMPARE(box.m_strProductName, QStringLiteral("Wayfold"));
        // The macro packs the version into one number: 1140 gives 1140 / 1000 = 1 and 1140 % 1000
        // / 10 = 14, shown as "1.14".
        QCOMPARE(box.findChild<QLabel*>("builtWith")->text(),
                 QStringLiteral("Built with Qt " QT_VERSION_STR " and pugixml ") +
                     QString::number(PUGIXML_VERSION / 1000) + u'.' +
                     QString::number(PUGIXML_VERSION % 1000 / 10));
        QVERIFY(box.m_strLegalCopyright.startsWith("Copyright"));
        QCOMPARE(box.findChild<QLabel*>("version")->text(), box.m_strVersion);
        QCOMPARE(box.findChild<QLabel*>("product")->text(), box.m_strProductName);
        QCOMPARE(box.findChild<QLabel*>("legal")->text(), box.m_strLegalCopyright);
        QVERIFY(!box.findChild<QLabel*>("web")->text().isEmpty());
        QVERIFY(!box.findChild<QLabel*>("icon")->pixmap().isNull());
    }
    // The menu item shows it modally.
    CWayfoldApp app;
    app.InitInstance({FixturePath("three.gpx")}, QString());
    QString version;
    const ModalRun modal = RunModal([&] { NamedAction(*app.MainFrame(), "about")->trigger(); },
                                    [&](QDialog* w) {
                                        auto* box = qobject_cast<CAboutBox*>(w);
                                        QVERIFY(box);
                                        // Copied while the box is open, as it may be gone once the
                                        // menu action returns.
                                        version = box->findChild<QLabel*>("version")->text();
                                        box->accept();
                                    });
    QVERIFY(modal.seen);
    QCOMPARE(version, QStringLiteral("Version 1.3.4 Build 721"));
}

void TestApp::sortOrderKeptForNextRun()
{
    TestEnv env;
    StoreHome();
    {
        // The block ends the first run: its app is destroyed before the profile is read and the
        // second app starts.
        CWayfoldApp app;
        app.InitInstance({FixturePath("three.gpx")}, QString());
        CWayfoldView& view = *app.MainFrame()->View();
        QVERIFY(QTest::qWaitForWindowExposed(app.MainFrame()));
        ClickHeader(view, kColumnBearing);
        // The first click sorts by bearing and the second turns the order round. gc1000 in the
        // south-west then comes before GC1001 in the north-east, from the larger bearing to the
        // smaller.
        ClickHeader(view, kColumnBearing);
        QCOMPARE(ColumnTexts(view, kColumnWaypoint), (QStringList{"GC0FFF", "gc1000", "GC1001"}));
        NamedAction(*app.MainFrame(), "exit")->trigger();
        QVERIFY(!app.MainFrame()->isVisible());
    }
    // 4 is the key for bearing, and the minus sign means descending. The default of 1 cannot be
    // taken for the stored value if the entry is missing.
    QCOMPARE(GetProfileInt("Settings", "SortDir", 1), -4);

    CWayfoldApp next;
    next.InitInstance({FixturePath("three.gpx")}, QString());
    CWayfoldView& view = *next.MainFrame()->View();
    QCOMPARE(view.m_nSortKey, qint16(-kSortByBearing));
    QCOMPARE(ColumnTexts(view, kColumnWaypoint), (QStringList{"GC0FFF", "gc1000", "GC1001"}));
    // Another click on the column already sorted turns the stored order round, which gives the
    // exact reverse of the list above.
    ClickHeader(view, kColumnBearing);
    QCOMPARE(ColumnTexts(view, kColumnWaypoint), (QStringList{"GC1001", "gc1000", "GC0FFF"}));
}

void TestApp::messageBox()
{
    CQtUiServices services;
    QString caption, text;
    QStringList buttons;
    // ShowMessage returns only when the box is closed, so the second function reads the box and
    // then accepts it.
    const ModalRun modal = RunModal([&] { services.ShowMessage("Load failed"); },
                                    [&](QDialog* w) {
                                        auto* box = qobject_cast<QMessageBox*>(w);
                                        QVERIFY(box);
                                        caption = box->windowTitle();
                                        text = box->text();
                                        for (QAbstractButton* b : box->buttons())
                                            buttons << b->text();
                                        box->accept();
                                    });
    QVERIFY(modal.seen);
    QCOMPARE(caption, QStringLiteral("Wayfold"));
    QCOMPARE(text, QStringLiteral("Load failed"));
    QCOMPARE(buttons, QStringList{"OK"});
}

void TestApp::saveDialogAsksBeforeReplacing()
{
    QTemporaryDir dir;
    const QString existing = dir.filePath("old.psp");
    WriteFile(existing, "keep");
    CQtUiServices services;
    QString question;
    QStringList filters;
    // Starts at a value that is no valid index, so the 0 checked at the end must have been written
    // by the call.
    int filter = -1;
    QString path;
    // The dialog: first the existing file, which asks and is declined; then a
    // new name without extension, which gets the default one.
    const ModalRun run = RunModal(
        [&] {
            path = services.GetSaveFileName("Export", dir.path(),
                                            {"Pocket Streets Pushpins (*.psp)"}, "psp", &filter);
        },
        [&](QDialog* shown) {
            auto* dialog = qobject_cast<QFileDialog*>(shown);
            QVERIFY(dialog);
            filters = dialog->nameFilters();
            dialog->selectFile(existing);
            // Accepting an existing name opens a question on top of the dialog, so this second
            // modal run is nested in the first. It ends when the question is answered, and the
            // file dialog is still running then.
            const ModalRun asked = RunModal([&] { shown->accept(); },
                                            [&](QDialog* asking) {
                                                auto* box = qobject_cast<QMessageBox*>(asking);
                                                QVERIFY(box);
                                                question = box->text();
                                                box->button(QMessageBox::No)->click();
                                            });
            QVERIFY(asked.seen);
            // Answering No must lead back to the file dialog, not cancel the whole request.
            QVERIFY(dialog->isVisible());
            // The name has no extension, so the default "psp" is added and the result is new.psp.
            dialog->selectFile(dir.filePath("new"));
            shown->accept();
        });
    QVERIFY(run.seen);
    QVERIFY(!run.leftOpen);
    QCOMPARE(filters, QStringList{"Pocket Streets Pushpins (*.psp)"});
    QVERIFY2(question.contains("old.psp"), qPrintable(question));
    QCOMPARE(path, dir.filePath("new.psp"));
    QCOMPARE(filter, 0);
}

void TestApp::externalUrls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opened");
    QTest::newRow("web") << "http://www.example.org/cache" << true;
    // QUrl turns the scheme into lower case when it parses the text, so this counts as https.
    QTest::newRow("secure web, upper-case scheme") << "HTTPS://www.example.org/" << true;
    QTest::newRow("mail") << "mailto:owner@example.org" << true;
    // The rows from here on must not reach the desktop: only web and mail addresses are handed
    // over.
    QTest::newRow("local file") << "file:///etc/passwd" << false;
    QTest::newRow("relative name") << "cache.htm" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
}

void TestApp::externalUrls()
{
    QFETCH(QString, url);
    QFETCH(bool, opened);
    UrlCatcher catcher;
    // The refused schemes are registered as well. If one were let through, it would be counted
    // here and not opened by a real program.
    for (const char* scheme : {"http", "https", "mailto", "file", "javascript"})
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    CQtUiServices().OpenExternalUrl(QUrl(url));
    // A failing QCOMPARE returns at once, so the handlers are taken off before the check.
    for (const char* scheme : {"http", "https", "mailto", "file", "javascript"})
        QDesktopServices::unsetUrlHandler(scheme);
    QCOMPARE(catcher.urls.size(), opened ? 1 : 0);
}

void TestApp::waitCursorNests()
{
    CQtUiServices services;
    // CWaitCursor is given no services of its own, so the real ones have to be installed before
    // the first is made.
    SetUiServices(&services);
    QVERIFY(!QApplication::overrideCursor());
    {
        CWaitCursor outer;
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            CWaitCursor inner;
        }
        // The end of the inner one takes back only its own cursor. The outer one is still alive,
        // so a cursor must still be set.
        QVERIFY(QApplication::overrideCursor());
    }
    QVERIFY(!QApplication::overrideCursor());
    // `services` is a local object, so the program must not keep a pointer to it after the test.
    SetUiServices(nullptr);
}

void TestApp::fileScanBounds()
{
    QTemporaryDir root;
    // The files are empty because the scan goes by their names and does not need valid content.
    WriteFile(root.filePath("z.gpx"), "");
    WriteFile(root.filePath("A.GPX"), "");
    WriteFile(root.filePath("one/m.xml"), "");
    WriteFile(root.filePath("one/pq.ZIP"), "");
    WriteFile(root.filePath("one/two/deep.gpx"), "");
    // Ends in .bak, so the .gpx in the middle of the name must not count.
    WriteFile(root.filePath("one/two/skip.gpx.bak"), "");
    const QDir dir(root.path());
    // The temporary folder has a different name in each run, so the paths are compared relative to
    // it.
    auto names = [&](const QStringList& paths) {
        QStringList relative;
        for (const QString& p : paths)
            relative << dir.relativeFilePath(p);
        return relative;
    };
    // Sorted by the whole relative path without regard to case, so the files under "one" stand
    // between the two files of the top folder.
    QCOMPARE(names(ScanGpxFiles(root.path())),
             (QStringList{"A.GPX", "one/m.xml", "one/pq.ZIP", "one/two/deep.gpx", "z.gpx"}));
    CFileScanLimits shallow;
    // Depth 1 takes the top folder and the folders right inside it; "one/two" lies at depth 2 and
    // is left out.
    shallow.nMaxDepth = 1;
    QCOMPARE(names(ScanGpxFiles(root.path(), shallow)),
             (QStringList{"A.GPX", "one/m.xml", "one/pq.ZIP", "z.gpx"}));
    CFileScanLimits few;
    few.nMaxFiles = 2;
    // Both places go to the top folder's own files, although one/m.xml sorts before z.gpx. A
    // folder's files are therefore taken before its subfolders, and the limit applies before the
    // sorting.
    QCOMPARE(names(ScanGpxFiles(root.path(), few)), (QStringList{"A.GPX", "z.gpx"}));
    // Cancelled from the progress callback after the first folder.
    QCOMPARE(names(ScanGpxFiles(root.path(), CFileScanLimits(), [](int n) { return n <= 1; })),
             (QStringList{"A.GPX", "z.gpx"}));
    QCOMPARE(ScanGpxFiles(root.filePath("missing")), QStringList());
    // Qt reads an empty path as the current folder, so without this rule the scan would list
    // whatever folder the test was started in.
    QCOMPARE(ScanGpxFiles(QString()), QStringList());
}

// Makes the QApplication that the windows need and then runs the slots. The include after it is
// needed because the classes with Q_OBJECT are declared in a .cpp file, so the code moc generates
// for them has to be compiled in here.
QTEST_MAIN(TestApp)
#include "tst_app.moc"
