// Several files as one list in the program: opened, added, dropped, closed,
// remembered, ticked in the start window, read off the GUI thread.

#include "guisupport.h"
#include "testsupport.h"

#include "app/documentloader.h"
#include "app/mainframe.h"
#include "app/startwindow.h"
#include "app/wayfoldapp.h"
#include "common/windowprofile.h"
#include "list/wayfoldview.h"
#include "pages/infopage.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

// Position and type are fixed, so caches differ just by code and title. Where two files share a
// code, the title in the list tells whose copy is the row.
QByteArray Cache(const char* name, const char* title)
{
    return Wpt("52.1", "5.1", name, "Geocache", "", nullptr, title);
}

// A GPX file with its own time.
QByteArray Timed(const QByteArray& waypoints, const char* time)
{
    // The time is spliced in by a plain text replace, so it depends on GpxFile writing exactly
    // <name>Test</name>; with other text nothing is replaced and the file gets no time of its own.
    return GpxFile(waypoints).replace("<name>Test</name>",
                                      QByteArray("<name>Test</name><time>") + time + "</time>");
}

// Three files on disk for each test. a and b share GC1, and b has the later time, so with both
// open the row reads "new one". c has no time set here and shares no code. The folder goes with
// the struct, so it has to outlive the app that reads from it.
struct Files
{
    Files()
    {
        a = Write("a.gpx",
                  Timed(Cache("GC1", "old one") + Cache("GC2", "two"), "2026-12-19T00:00:00Z"));
        b = Write("b.gpx",
                  Timed(Cache("GC1", "new one") + Cache("GC3", "three"), "2027-01-02T00:00:00Z"));
        c = Write("c.gpx", GpxFile(Cache("GC4", "four")));
    }
    // Writing a name again replaces its content; failedFileOfASet repairs its broken file that
    // way.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        WriteBytes(path, bytes);
        return path;
    }
    // Declared before the paths, so the folder exists when the constructor body writes into it.
    QTemporaryDir dir;
    QString a, b, c;
};

// The texts are compared as an ordered list, so a test that uses them checks the row order as well
// as the rows.
QStringList Titles(const CWayfoldView& view)
{
    return ColumnTexts(view, kColumnDescription);
}

// The texts keep their "&" mnemonics, which is why expected recent entries start with "&1".
QStringList MenuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << action->text();
    return texts;
}

} // namespace

// Qt Test runs the private slots in this order, and a slot with a _data partner once for each row.
// Each test builds its own environment, files and app, in that order, so the app is destroyed
// first and no test depends on another.
class TestAppSets : public QObject
{
    Q_OBJECT
private slots:
    void openAddCloseRemember();
    void drops_data();
    void drops();
    void failedFileOfASet();
    void progressOfASet_data();
    void progressOfASet();
    void startWindowTicks();
};

void TestAppSets::openAddCloseRemember()
{
    TestEnv env;
    Files f;
    CWayfoldApp app;
    // wayfold FILE...: one list, the newest file's copy of GC1.
    app.InitInstance({f.a, f.b, f.a}, f.dir.path());
    CMainFrame* frame = app.MainFrame();
    QVERIFY(frame);
    // a was named twice on the command line and counts once.
    QCOMPARE(frame->windowTitle(), QStringLiteral("2 files - Wayfold"));
    QCOMPARE(Titles(*frame->View()), (QStringList{"new one", "two", "three"}));
    QCOMPARE(frame->StatusText(), QStringLiteral("3 waypoints"));
    // The set is one recent entry, not one for each file.
    QCOMPARE(ReadRecentFiles().size(), 1);
    frame->UpdateRecentMenu();
    QCOMPARE(MenuTexts(frame->RecentMenu()).first(), QStringLiteral("&1 2 files: a.gpx, b.gpx"));

    // Add Files: the open ones are not read again.
    app.OpenDocumentFiles({f.c, f.b}, true);
    // b was named along with c but is open already, so the count goes from 2 to 3.
    QCOMPARE(frame->windowTitle(), QStringLiteral("3 files - Wayfold"));
    QCOMPARE(app.Document().SourceCount(), 3);
    QCOMPARE(Titles(*frame->View()), (QStringList{"new one", "two", "three", "four"}));
    frame->UpdateCloseMenu();
    QCOMPARE(MenuTexts(frame->CloseMenu()), (QStringList{"a.gpx", "b.gpx", "c.gpx"}));

    // Close File: b goes, and a's GC1 is the row again.
    frame->CloseMenu()->actions().at(1)->trigger();
    QCOMPARE(frame->windowTitle(), QStringLiteral("2 files - Wayfold"));
    QCOMPARE(Titles(*frame->View()), (QStringList{"old one", "two", "four"}));
    // With b closed the menu holds a and c, so the same index now closes c. With one file left,
    // the title is its name instead of a count.
    frame->CloseMenu()->actions().at(1)->trigger();
    QCOMPARE(frame->windowTitle(), QStringLiteral("a.gpx - Wayfold"));
    frame->CloseMenu()->actions().at(0)->trigger();
    QCOMPARE(frame->windowTitle(), QStringLiteral("Wayfold"));
    QCOMPARE(frame->View()->GetItemCount(), 0);
    QVERIFY(!frame->CloseMenu()->isEnabled());

    // Open Recent brings the set back as it was opened.
    frame->UpdateRecentMenu();
    QCOMPARE(MenuTexts(frame->RecentMenu()).first(),
             QStringLiteral("&1 3 files: a.gpx, b.gpx, c.gpx"));
    // Adding c made a new entry in front and left the older one for a and b, so index 1 is the set
    // of two. Opening it moves it to the front.
    frame->RecentMenu()->actions().at(1)->trigger();
    QCOMPARE(frame->windowTitle(), QStringLiteral("2 files - Wayfold"));
    QCOMPARE(Titles(*frame->View()), (QStringList{"new one", "two", "three"}));
    // A set with a file gone opens the rest; with none left, it goes.
    QVERIFY(QFile::remove(f.a));
    frame->UpdateRecentMenu();
    // Index 1 is now the set of three, pushed back by the set just opened. With a gone, b and c
    // open, and b's copy of GC1 is the row.
    frame->RecentMenu()->actions().at(1)->trigger();
    QCOMPARE(frame->windowTitle(), QStringLiteral("2 files - Wayfold"));
    QCOMPARE(Titles(*frame->View()), (QStringList{"new one", "three", "four"}));
    QVERIFY(QFile::remove(f.b) && QFile::remove(f.c));
    frame->UpdateRecentMenu();
    const int before = int(ReadRecentFiles().size());
    // The newest entry is the set of b and c, as the previous step opened it. Both files are gone
    // now, so choosing it gives the message and shortens the list by one.
    frame->RecentMenu()->actions().at(0)->trigger();
    QCOMPARE(env.TakeMessages(), QStringList{"None of the files of \"2 files: b.gpx, c.gpx\" "
                                             "exists any more; the set was taken off the recent "
                                             "files."});
    QCOMPARE(int(ReadRecentFiles().size()), before - 1);
}

// a is open before the drop of b and c. A plain drop replaces it, so "two" is missing from the
// titles; with Ctrl it stays.
void TestAppSets::drops_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("plain drop opens the files")
        << int(Qt::NoModifier) << "2 files - Wayfold" << QStringList{"new one", "three", "four"};
    QTest::newRow("Ctrl adds them") << int(Qt::ControlModifier) << "3 files - Wayfold"
                                    << QStringList{"new one", "two", "three", "four"};
}

void TestAppSets::drops()
{
    QFETCH(int, modifiers);
    QFETCH(QString, title);
    QFETCH(QStringList, titles);
    TestEnv env;
    Files f;
    CWayfoldApp app;
    app.InitInstance({f.a}, f.dir.path());
    CMainFrame* frame = app.MainFrame();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(f.b), QUrl::fromLocalFile(f.c)});
    const QPoint at = frame->View()->viewport()->rect().center();
    // A drop follows a drag enter, so both events are sent, with the same data and modifiers.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton,
                          Qt::KeyboardModifiers(modifiers));
    QApplication::sendEvent(frame, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton,
                    Qt::KeyboardModifiers(modifiers));
    QApplication::sendEvent(frame, &drop);
    QVERIFY(drop.isAccepted());
    // QTRY_COMPARE keeps running the event loop until the title fits or its time is up, so the
    // files may be opened after sendEvent has returned.
    QTRY_COMPARE(frame->windowTitle(), title);
    QCOMPARE(Titles(*frame->View()), titles);
}

void TestAppSets::failedFileOfASet()
{
    TestEnv env;
    Files f;
    // Neither element is closed, so the parser fails at the end of the text: 5 + 5 characters, the
    // column 10 of the message.
    const QString broken = f.Write("broken.gpx", "<gpx><wpt>");
    CWayfoldApp app;
    // The broken file stands between two good ones, so c's rows show that loading goes on after a
    // failure.
    app.InitInstance({f.a, broken, f.c}, f.dir.path());
    QCOMPARE(env.TakeMessages(), QStringList{"Load failed: " + broken +
                                             ": Start-end tags mismatch at line 1, column 10"});
    CMainFrame* frame = app.MainFrame();
    // The others are open; the failed one is no file of the set's title or
    // of Close File, and not remembered.
    QCOMPARE(frame->windowTitle(), QStringLiteral("2 files - Wayfold"));
    QCOMPARE(Titles(*frame->View()), (QStringList{"old one", "two", "four"}));
    QCOMPARE(MenuTexts(frame->CloseMenu()), (QStringList{"a.gpx", "c.gpx"}));
    QCOMPARE(RecentEntryPaths(ReadRecentFiles().first()), (QStringList{f.a, f.c}));
    // Named again once it is repaired, it is read.
    f.Write("broken.gpx", GpxFile(Cache("GC7", "seven")));
    app.OpenDocumentFiles({broken}, true);
    QCOMPARE(frame->windowTitle(), QStringLiteral("3 files - Wayfold"));
    QCOMPARE(app.Document().SourceCount(), 3);
    QCOMPARE(Titles(*frame->View()), (QStringList{"old one", "two", "four", "seven"}));
}

void TestAppSets::progressOfASet_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("finished") << false;
    QTest::newRow("cancelled") << true;
}

// OpenDocumentFiles returns only when the set is finished or cancelled. The progress window is
// therefore watched by a timer, which fires while the files are being read.
void TestAppSets::progressOfASet()
{
    QFETCH(bool, cancel);
    TestEnv env;
    Files f;
    CWayfoldApp app;
    app.InitInstance({f.c}, f.dir.path());
    CMainFrame* frame = app.MainFrame();
    // The second file waits until the test has seen the progress window.
    QSemaphore go;
    // Atomic, as the load function counts on a loading thread and the test reads the count on its
    // own.
    std::atomic<int> loads{0};
    app.SetDocumentLoad([&](CWayfoldDoc& doc, const QString& path) {
        // The count before the increment is 1 for the second file alone. The wait ends after 20
        // seconds at the latest, so a progress window that never shows fails the test instead of
        // hanging it.
        if (loads++ == 1)
            go.tryAcquire(1, 20000);
        return doc.OnOpenDocument(path);
    });
    QString label;
    int value = -1, maximum = -1;
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(top);
            // The window may still show the first file when the timer fires; the poll goes on
            // until the label says "2 of 3".
            if (!progress || top->objectName() != "loadProgress" || !top->isVisible() ||
                !progress->labelText().contains("2 of 3"))
                continue;
            // Stopped before the click, which may process events and run this again. The label and
            // values are read first too, as the click may close the window.
            poll.stop();
            label = progress->labelText();
            value = progress->value();
            maximum = progress->maximum();
            if (cancel)
                QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
            // Needed after a cancel as well, or the loading thread would sit out its whole wait.
            go.release();
        }
    });
    poll.start();
    const QString d = f.Write("d.gpx", GpxFile(Cache("GC5", "five")));
    // c is open already: three to read.
    app.OpenDocumentFiles({f.a, f.b, f.c, d}, true);
    QCOMPARE(label,
             "Opening b.gpx (" + QString::number(QFileInfo(f.b).size()) + " bytes), 2 of 3...");
    // One file is done while the second is being read, so the value is one behind the number in
    // the label.
    QCOMPARE(value, 1);
    QCOMPARE(maximum, 3);
    if (cancel) {
        // Cancelling drops the whole addition: a had been read by then, yet only c is open, as
        // before.
        QCOMPARE(frame->windowTitle(), QStringLiteral("c.gpx - Wayfold"));
        QCOMPARE(app.Document().SourceCount(), 1);
        // The load function holds references to this test's locals, so the pending load of b must
        // end before they go. The count is final only then, too: a and b make 2, and d was not
        // begun.
        QVERIFY(WaitForPendingDocumentLoads(10000));
        // The files after the cancel were never begun.
        QCOMPARE(loads.load(), 2);
    } else {
        QCOMPARE(frame->windowTitle(), QStringLiteral("4 files - Wayfold"));
        QCOMPARE(Titles(*frame->View()), (QStringList{"new one", "two", "three", "four", "five"}));
    }
}

// Without a file to open the app shows the start window, which lists the folder it was given.
void TestAppSets::startWindowTicks()
{
    TestEnv env;
    Files f;
    CWayfoldApp app;
    app.InitInstance({}, f.dir.path());
    CStartWindow* start = app.StartWindow();
    QVERIFY(start);
    QListWidget* list = start->FileList();
    QCOMPARE(list->count(), 3);
    QVERIFY(!start->OpenTickedButton()->isEnabled());
    // Ticked with a click on the box and with Space.
    list->setCurrentRow(0);
    // Space toggles the box of the current row, so the row has to be set first.
    QTest::keyClick(list, Qt::Key_Space);
    list->item(2)->setCheckState(Qt::Checked);
    QVERIFY(start->OpenTickedButton()->isEnabled());
    QCOMPARE(start->TickedFiles(), (QStringList{f.a, f.c}));
    QTest::mouseClick(start->OpenTickedButton(), Qt::LeftButton);
    QVERIFY(app.MainFrame());
    QCOMPARE(app.MainFrame()->windowTitle(), QStringLiteral("2 files - Wayfold"));
    // b was not ticked, so a's own copy of GC1 is the row.
    QCOMPARE(Titles(*app.MainFrame()->View()), (QStringList{"old one", "two", "four"}));
}

QTEST_MAIN(TestAppSets)
#include "tst_appsets.moc"
