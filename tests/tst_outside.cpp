// The commands that take the caches outside, from the main window: they work
// on the rows the list shows.

#include "guisupport.h"

#include "pictureserver.h"

#include "app/mainframe.h"
#include "common/settingsstore.h"
#include "list/rowfilter.h"
#include "pictures/picturestore.h"
#include "settings/settingspropsheet.h"
#include "viewer/htmlview.h"
#include "viewer/networkimagefetcher.h"
#include "viewer/pageviewdlg.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Looks an action up by object name, so the tests don't depend on the text the menu shows. Gives
// null when no action of the menu has that name, so callers check the result before they trigger
// it.
QAction* MenuAction(QMenu* menu, const QString& objectName)
{
    for (QAction* action : menu->actions())
        if (action->objectName() == objectName)
            return action;
    return nullptr;
}

} // namespace

// Each test body makes its own TestEnv first and its window after it. Locals go in reverse order,
// so the window is gone before the environment whose queued answers and recorded requests it used.
class TestOutside : public QObject
{
    Q_OBJECT
private slots:
    void exportGpxWritesTheShownRows_data();
    void exportGpxWritesTheShownRows();
    void exportPdfWritesTheShownRows();
    void keepPicturesOffline();
    void pictureStoreSize();
    void printThroughTheDialog();
};

void TestOutside::exportGpxWritesTheShownRows_data()
{
    // The index handed over together with the file name: 0 keeps the waypoints in the chosen file,
    // 1 sends them to a second one.
    QTest::addColumn<int>("filterChoice"); // the dialog's type
    QTest::addColumn<bool>("waypointsFile");
    QTest::newRow("waypoints after the caches") << 0 << false;
    QTest::newRow("waypoints in their own file") << 1 << true;
}

void TestOutside::exportGpxWritesTheShownRows()
{
    QFETCH(int, filterChoice);
    QFETCH(bool, waypointsFile);
    TestEnv env;
    ListFixture list;
    QTemporaryDir dir;
    CRowFilter filter;
    filter.strText = QStringLiteral("GC1");
    // Of the fixture's rows GC1, GC2 and GC3 only the first passes this filter. The checks on the
    // names at the end rest on that.
    list.View().SetFilter(filter);
    QAction* gpx = MenuAction(list.frame->FileMenu(), QStringLiteral("exportGpx"));
    QVERIFY(gpx);
    QCOMPARE(gpx->text(), QStringLiteral("Export &GPX..."));
    // Cancelled: nothing written, nothing said.
    gpx->trigger();
    // No answer was queued for this trigger, which stands for a cancel; the request itself is
    // recorded all the same, with the title and the file types it offered.
    QCOMPARE(env.ui.saveFileRequests.size(), 1);
    QCOMPARE(env.ui.saveFileRequests.first().title, QStringLiteral("Export GPX"));
    QCOMPARE(env.ui.saveFileRequests.first().filters.size(), 2);

    const QString out = dir.filePath(QStringLiteral("tonight.gpx"));
    // The answer must be queued before the trigger, because the command has asked for the name and
    // written the file by the time trigger() returns.
    env.ui.saveFileAnswers.append({out, filterChoice});
    gpx->trigger();
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The three are waypoints of no cache: the shown one goes after the
    // (no) caches, or into the waypoints file.
    QCOMPARE(bytes.count("<wpt "), waypointsFile ? 0 : 1);
    // The second name comes from the chosen one: "tonight.gpx" gives "tonight-wpts.gpx". The
    // comparison works both ways, so with choice 0 a stray second file fails the test too.
    QCOMPARE(QFile::exists(dir.filePath(QStringLiteral("tonight-wpts.gpx"))), waypointsFile);
    QFile wpts(dir.filePath(QStringLiteral("tonight-wpts.gpx")));
    // Joining both files lets the name checks below serve both rows. With choice 0 the second file
    // can't be opened and adds an empty array.
    const QByteArray all = bytes + (wpts.open(QIODevice::ReadOnly) ? wpts.readAll() : QByteArray());
    QVERIFY(all.contains("<name>GC1</name>"));
    QVERIFY(!all.contains("<name>GC2</name>"));
    QVERIFY(!all.contains("<name>GC3</name>"));
}

void TestOutside::exportPdfWritesTheShownRows()
{
    // Looked up before any window is built, so that a machine without the tool skips the test at
    // once.
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QSKIP("poppler-utils is not installed");
    TestEnv env;
    ListFixture list;
    QTemporaryDir dir;
    CRowFilter filter;
    filter.strText = QStringLiteral("GC2");
    list.View().SetFilter(filter);
    QAction* pdf = MenuAction(list.frame->FileMenu(), QStringLiteral("exportPdf"));
    QVERIFY(pdf);
    QVERIFY(MenuAction(list.frame->FileMenu(), QStringLiteral("print")));
    const QString out = dir.filePath(QStringLiteral("tonight.pdf"));
    env.ui.saveFileAnswers.append({out, 0});
    pdf->trigger();
    QCOMPARE(env.ui.saveFileRequests.first().title, QStringLiteral("Export PDF"));
    QProcess p;
    // The "-" makes pdftotext write to its standard output, which is read once the process has
    // ended, at most 30 seconds later.
    p.start(pdftotext, {out, "-"});
    QVERIFY(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(text.contains(QStringLiteral("GC2")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("GC1")));
    QVERIFY(!text.contains(QStringLiteral("GC3")));
}

void TestOutside::keepPicturesOffline()
{
    TestEnv env;
    // The counts below hold only for an empty store: a picture left from an earlier run would be
    // counted as "kept already" and not be asked of the server.
    QVERIFY(QDir(CPictureStore::DefaultFolder()).removeRecursively());
    CPictureServer server;
    QVERIFY(server.IsListening());
    const QString red = server.Url("/red.png"), blue = server.Url("/blue.png"),
                  bad = server.Url("/text.png");
    // The image tags are escaped once for the XML, so after parsing the description holds real
    // HTML with one image for each address.
    auto description = [](const QStringList& urls) {
        QByteArray html = "<groundspeak:long_description html=\"True\">";
        for (const QString& url : urls)
            html += "&lt;img src=\"" + url.toUtf8() + "\"&gt;";
        return html + "</groundspeak:long_description>";
    };
    CWayfoldDoc doc;
    // Four image tags but three addresses, as red is in both caches. The question must therefore
    // say 3 pictures, and 1 host because one server serves them.
    OpenGpx(doc, GpxFile(Wpt("1", "1", "GC1", "Geocache", description({red, bad})) +
                         Wpt("1", "1", "GC2", "Geocache", description({red, blue}))));
    CMainFrame frame(nullptr, &doc);
    frame.View()->OnInitialUpdate();
    QAction* keep = MenuAction(frame.ToolsMenu(), QStringLiteral("keepPictures"));
    QVERIFY(keep);

    // Not confirmed: nothing is asked of any server.
    env.ui.yesNoAnswers = {false};
    keep->trigger();
    QCOMPARE(env.ui.questions.size(), 1);
    QVERIFY2(env.ui.questions.first().startsWith(
                 QStringLiteral("Fetch 3 pictures from 1 host and keep them")),
             qPrintable(env.ui.questions.first()));
    // The command fetches to the end before it returns, as the next step
    // shows: a fetch would have been counted by now.
    QCOMPARE(server.requests.size(), 0);

    env.ui.yesNoAnswers = {true};
    keep->trigger();
    QCOMPARE(env.TakeMessages(),
             QStringList{"2 pictures kept, 0 kept already, 1 could not be fetched."});
    // One request for each address: red is not fetched again for the second cache, and the failed
    // one is not tried twice.
    QCOMPARE(server.requests.size(), 3);
    // A store object made after the command finds the two pictures, so they are in the folder and
    // not just in the command's memory.
    const CPictureStore store(CPictureStore::DefaultFolder());
    QCOMPARE(store.Count(), 2);
    QCOMPARE(store.Folder(),
             QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                 QStringLiteral("/Quilmar/Wayfold/pictures"));

    // The viewer shows a kept picture with external images off, asking no
    // server; one that is not kept shows the small "picture not loaded".
    g_bExternalImages = false;
    CPageViewDlg dlg(QStringLiteral("<img src=\"%1\"><img src=\"%2\">").arg(blue, bad));
    dlg.resize(300, 240);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Asking for the size forces the document to finish its layout; the images are waited for
    // after that.
    dlg.HtmlControl()->document()->documentLayout()->documentSize();
    QTRY_COMPARE(dlg.HtmlControl()->ShownImages().size(), 2);
    // The pixel shows that the kept picture itself is drawn. The order is that of the HTML: blue
    // first, the one that failed last.
    QCOMPARE(dlg.HtmlControl()->ShownImages().first().bitmap.pixelColor(1, 1), QColor(Qt::blue));
    QCOMPARE(dlg.HtmlControl()->ShownImages().last().bitmap,
             PicturePlaceholder(QString(), dlg.HtmlControl()->font()));
    QCOMPARE(dlg.HtmlControl()->ImageFetcher()->RequestCount(), 0);
    // Still the three requests of the command above; the viewer added none.
    QCOMPARE(server.requests.size(), 3);
}

void TestOutside::pictureStoreSize()
{
    TestEnv env;
    ListFixture list;
    // The setting is in megabytes, the cap in bytes: 500 gives 524288000. The LL makes the
    // expected value 64 bits wide.
    QCOMPARE(CPictureStore::CapFromSettings(), 500LL * 1024 * 1024);
    // A QVERIFY that fails in here leaves only the lambda, before OK is clicked; the checks after
    // the call still run.
    list.RunSettings([](CSettingsPropSheet& sheet) {
        ClickTab(sheet, CSettingsPropSheet::kPageBrowser);
        auto* spin = sheet.findChild<QSpinBox*>(QStringLiteral("pictureStoreMB"));
        QVERIFY(spin);
        QCOMPARE(spin->value(), 500);
        spin->setValue(64);
        QTest::mouseClick(DialogButton(sheet, QDialogButtonBox::Ok), Qt::LeftButton);
    });
    QCOMPARE(Stored(QStringLiteral("Settings/PictureStoreMB")), QStringLiteral("64"));
    QCOMPARE(CPictureStore::CapFromSettings(), 64LL * 1024 * 1024);
    // The variable is reset and then read anew, so the 64 can come only from the stored settings
    // and not from what the dialog left in memory.
    ResetSettingsVariables();
    ReadSettingsAtStartup();
    QCOMPARE(g_nPictureStoreMB, 64);
}

void TestOutside::printThroughTheDialog()
{
    TestEnv env;
    ListFixture list;
    QTemporaryDir dir;
    QAction* print = MenuAction(list.frame->FileMenu(), QStringLiteral("print"));
    QVERIFY(print);
    // Cancelled: nothing printed, nothing said.
    ModalRun run = RunModal([&] { print->trigger(); }, [](QDialog*) {});
    QVERIFY(run.seen);
    QVERIFY(run.leftOpen);

    const QString out = dir.filePath(QStringLiteral("printed.pdf"));
    run = RunModal([&] { print->trigger(); },
                   [&](QDialog* dlg) {
                       auto* dialog = qobject_cast<QPrintDialog*>(dlg);
                       QVERIFY(dialog);
                       auto* hints = dialog->findChild<QCheckBox*>(QStringLiteral("printHints"));
                       QVERIFY(hints);
                       // The box has to start from the same setting that decides whether the cache
                       // page shows its hints.
                       QCOMPARE(hints->isChecked(), g_bShowHints);
                       // The dialog's own file printer, chosen as a user would.
                       auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
                       auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
                       QVERIFY(printers && file);
                       const int pdf = printers->findText(QStringLiteral("PDF"), Qt::MatchContains);
                       // findText gives -1 when no entry contains "PDF"; passing that on would
                       // clear the selection.
                       QVERIFY(pdf >= 0);
                       printers->setCurrentIndex(pdf);
                       // Set after the printer is chosen, so that nothing the dialog does to this
                       // field on that choice can replace the name.
                       file->setText(out);
                       dialog->accept();
                   });
    QVERIFY(run.seen);
    const QStringList messages = env.TakeMessages();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
    QFile printed(out);
    QVERIFY(printed.open(QIODevice::ReadOnly));
    // A PDF file begins with these four characters, so this tells a printed file from one that was
    // merely created.
    QVERIFY(printed.readAll().startsWith("%PDF"));
}

// The tests show windows and dialogs, so this main makes a full QApplication.
QTEST_MAIN(TestOutside)
#include "tst_outside.moc"
