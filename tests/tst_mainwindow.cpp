// The main window as a desktop user meets it: the filter bar over the list
// and the status bar's count.

#include "guisupport.h"
#include "testsupport.h"

#include "app/mainframe.h"
#include "app/wayfoldapp.h"
#include "list/filterbar.h"
#include "list/wayfoldview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QByteArray CacheWpt(const char* lat, const char* name, const char* title, const char* sym,
                    const char* type, const char* flags)
{
    return QByteArray("<wpt lat=\"") + lat + "\" lon=\"5\"><name>" + name + "</name><urlname>" +
           title + "</urlname><sym>" + sym + "</sym><groundspeak:cache " + flags +
           "><groundspeak:type>" + type + "</groundspeak:type></groundspeak:cache></wpt>";
}

// Five caches north of home (52, 5), nearest last in the file.
QByteArray FiveCaches()
{
    return GpxFile(
        CacheWpt("52.5", "GC5", "Lake", "Geocache", "Traditional Cache", "available=\"False\"") +
        CacheWpt("52.4", "GC4", "Muhle am Bach", "Geocache Found", "Traditional Cache", "") +
        CacheWpt("52.3", "GC3", "Tower", "Geocache", "Multi-Cache", "archived=\"True\"") +
        CacheWpt("52.2", "GC2", "Sklenářská Mühle", "Geocache", "Multi-Cache", "") +
        CacheWpt("52.1", "GC1", "Old mill", "Geocache", "Traditional Cache", ""));
}

struct OpenWindow
{
    explicit OpenWindow(const QByteArray& gpx)
    {
        path = dir.filePath("five.gpx");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(gpx);
        file.close();
        app.InitInstance({path}, dir.path());
        frame = app.MainFrame();
        bar = frame->FilterBar();
        view = frame->View();
    }
    QTemporaryDir dir;
    QString path;
    CWayfoldApp app;
    CMainFrame* frame = nullptr;
    CFilterBar* bar = nullptr;
    CWayfoldView* view = nullptr;
};

void ClickCheckBox(QCheckBox* box)
{
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void filterRows_data();
    void filterRows();
    void kindsOffered();
    void filterKeepsSortAndSelection();
    void filterNeverTouchesDocument();
};

void TestMainWindow::filterRows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("hideFound");
    QTest::addColumn<bool>("hideUnavailable");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("status");
    QTest::newRow("nothing chosen")
        << ""
        << "All" << false << false << QStringList{"GC1", "GC2", "GC3", "GC4", "GC5"}
        << "5 waypoints";
    QTest::newRow("text without accents")
        << "sklenarska"
        << "All" << false << false << QStringList{"GC2"} << "Showing 1 of 5 waypoints";
    QTest::newRow("name or description")
        << "muhle"
        << "All" << false << false << QStringList{"GC2", "GC4"} << "Showing 2 of 5 waypoints";
    QTest::newRow("kind") << ""
                          << "Multi" << false << false << QStringList{"GC2", "GC3"}
                          << "Showing 2 of 5 waypoints";
    QTest::newRow("hide found") << ""
                                << "All" << true << false << QStringList{"GC1", "GC2", "GC3", "GC5"}
                                << "Showing 4 of 5 waypoints";
    QTest::newRow("hide unavailable")
        << ""
        << "All" << false << true << QStringList{"GC1", "GC2", "GC4"} << "Showing 3 of 5 waypoints";
    QTest::newRow("everything at once")
        << "m"
        << "Traditional" << true << true << QStringList{"GC1"} << "Showing 1 of 5 waypoints";
    QTest::newRow("nothing left") << "xyz"
                                  << "All" << false << false << QStringList{}
                                  << "Showing 0 of 5 waypoints";
}

void TestMainWindow::filterRows()
{
    QFETCH(QString, text);
    QFETCH(QString, kind);
    QFETCH(bool, hideFound);
    QFETCH(bool, hideUnavailable);
    QFETCH(QStringList, shown);
    QFETCH(QString, status);
    TestEnv env;
    OpenWindow w(FiveCaches());
    QVERIFY(QTest::qWaitForWindowActive(w.frame));
    QCOMPARE(w.frame->StatusText(), QStringLiteral("5 waypoints"));

    // As a user: Ctrl+F from the list, type, pick, tick.
    w.view->setFocus();
    QTest::keyClick(w.view, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(w.bar->TextField()->hasFocus());
    QTest::keyClicks(w.bar->TextField(), text);
    const int at = w.bar->KindBox()->findText(kind);
    QVERIFY(at >= 0);
    w.bar->KindBox()->setCurrentIndex(at);
    if (hideFound)
        ClickCheckBox(w.bar->HideFoundBox());
    if (hideUnavailable)
        ClickCheckBox(w.bar->HideUnavailableBox());
    QStringList names = ColumnTexts(*w.view, kColumnWaypoint);
    QCOMPARE(names, shown);
    QCOMPARE(w.frame->StatusText(), status);

    // Esc in the text field takes the text away again.
    if (!text.isEmpty()) {
        QTest::keyClick(w.bar->TextField(), Qt::Key_Escape);
        QCOMPARE(w.bar->TextField()->text(), QString());
        QVERIFY(w.view->GetItemCount() >= shown.size());
    }
}

void TestMainWindow::kindsOffered()
{
    TestEnv env;
    OpenWindow w(FiveCaches());
    QComboBox* box = w.bar->KindBox();
    QStringList offered;
    for (int i = 0; i < box->count(); ++i)
        offered << box->itemText(i);
    QCOMPARE(offered, (QStringList{"All", "Traditional", "Found", "Multi"}));
    QVERIFY(!box->itemIcon(1).isNull());

    // A chosen kind the next file does not have falls back to All, and the
    // list shows every row of that file.
    box->setCurrentIndex(box->findText("Multi"));
    QCOMPARE(w.view->GetItemCount(), 2);
    const QString other = w.dir.filePath("other.gpx");
    QFile file(other);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(GpxFile(Wpt("1", "1", "X1", "Geocache") + Wpt("1", "2", "X2", "Geocache")));
    file.close();
    w.app.OpenDocumentFile(other);
    QCOMPARE(box->currentText(), QStringLiteral("All"));
    QCOMPARE(ColumnTexts(*w.view, kColumnWaypoint), (QStringList{"X1", "X2"}));
    QCOMPARE(w.frame->StatusText(), QStringLiteral("2 waypoints"));
}

void TestMainWindow::filterKeepsSortAndSelection()
{
    TestEnv env;
    OpenWindow w(FiveCaches());
    QVERIFY(QTest::qWaitForWindowExposed(w.frame));
    // Distance descending: GC5 first.
    ClickHeader(*w.view, 2);
    ClickHeader(*w.view, 2);
    QCOMPARE(ColumnTexts(*w.view, kColumnWaypoint),
             (QStringList{"GC5", "GC4", "GC3", "GC2", "GC1"}));
    w.view->setCurrentIndex(w.view->model()->index(RowOf(*w.view, "GC2"), 0));

    QTest::keyClicks(w.bar->TextField(), "mu");
    QCOMPARE(ColumnTexts(*w.view, kColumnWaypoint), (QStringList{"GC4", "GC2"}));
    QCOMPARE(w.view->currentIndex().row(), 1);
    QVERIFY(w.view->selectionModel()->isRowSelected(1, QModelIndex()));

    // A header click while filtering sorts the shown rows.
    ClickHeader(*w.view, 2);
    QCOMPARE(ColumnTexts(*w.view, kColumnWaypoint), (QStringList{"GC2", "GC4"}));
    QCOMPARE(w.view->currentIndex().row(), 0);

    // The selected row hidden: no selection; shown again: nothing comes back
    // from nowhere, and the order is the sort's.
    QTest::keyClicks(w.bar->TextField(), "hle am");
    QCOMPARE(ColumnTexts(*w.view, kColumnWaypoint), QStringList{"GC4"});
    QVERIFY(!w.view->selectionModel()->hasSelection());
    w.bar->TextField()->clear();
    QCOMPARE(ColumnTexts(*w.view, kColumnWaypoint),
             (QStringList{"GC1", "GC2", "GC3", "GC4", "GC5"}));
    QCOMPARE(w.frame->StatusText(), QStringLiteral("5 waypoints"));
}

void TestMainWindow::filterNeverTouchesDocument()
{
    TestEnv env;
    OpenWindow w(FiveCaches());
    const QString all = w.dir.filePath("all.psp");
    const QString filtered = w.dir.filePath("filtered.psp");
    env.ui.saveFileAnswers = {{all, 0}};
    w.frame->OnExport();
    QTest::keyClicks(w.bar->TextField(), "tower");
    QCOMPARE(w.view->GetItemCount(), 1);
    env.ui.saveFileAnswers = {{filtered, 0}};
    w.frame->OnExport();
    QFile a(all), b(filtered);
    QVERIFY(a.open(QIODevice::ReadOnly));
    QVERIFY(b.open(QIODevice::ReadOnly));
    // The same records (the pushpin ids go on counting from one export to
    // the next): the count field and every byte of the five records' texts.
    const QByteArray exported = a.readAll();
    const QByteArray whileFiltered = b.readAll();
    QCOMPARE(whileFiltered.size(), exported.size());
    QCOMPARE(int(quint8(whileFiltered.at(12))), 5);
    for (const QString name : {"GC1", "GC2", "GC3", "GC4", "GC5"}) {
        // The name field: its length, then UTF-16LE.
        const QByteArray field =
            char(name.size()) +
            QByteArray(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
        QVERIFY(whileFiltered.contains(field));
    }
    QCOMPARE(w.app.Document().GetWaypointCount(), 5);

    // "Distance from Home" while filtering rewrites the hidden rows too.
    w.view->OnSetHomeAgain();
    w.bar->TextField()->clear();
    QCOMPARE(w.view->GetItemCount(), 5);
    for (int r = 0; r < 5; ++r)
        QVERIFY(!w.view->GetItemText(r, 2).isEmpty());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
