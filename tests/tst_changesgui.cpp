// The program's side of the store's memory: last week's and this week's copy
// of a query opened in the real main window, the Changes column, its sort and
// pictures, "Only changes", the status bar, the Information page, and a store
// that cannot be written.

#include "guisupport.h"
#include "weeklyquery.h"

#include "app/mainframe.h"
#include "app/wayfoldapp.h"
#include "list/filterbar.h"
#include "list/waypointmodel.h"
#include "userdata/changeswatch.h"
#include "userdata/userstore.h"

#include <QCheckBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

QStringList ChangeTexts(const CWayfoldView& view)
{
    QStringList texts;
    for (int row = 0; row < view.GetItemCount(); ++row)
        texts << view.GetItemText(row, kColumnWaypoint) + u'=' +
                     view.GetItemText(row, kColumnChanges);
    texts.sort();
    return texts;
}

QStringList Expected(bool onlyChanged)
{
    QStringList texts;
    for (const WeeklyCache& cache : WeeklyCaches())
        if (cache.now && (!onlyChanged || QByteArray(cache.expected) != "Unchanged"))
            texts << QString::fromLatin1(cache.code) + u'=' + QLatin1StringView(cache.expected);
    texts.sort();
    return texts;
}

} // namespace

class TestChangesGui : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { CUserStore::SetNowForTest(0); }
    void twoWeeksInTheList();
    void storeThatCannotBeWritten();
};

void TestChangesGui::twoWeeksInTheList()
{
    TestEnv env;
    QTemporaryDir dir;
    const QString last = WriteWeeklyQuery(dir.filePath("last"), false);
    const QString now = WriteWeeklyQuery(dir.filePath("now"), true);
    CUserStore::SetNowForTest(kLastWeekMs);
    CWayfoldApp app;
    app.InitInstance({last}, dir.path());
    CMainFrame* frame = app.MainFrame();
    QVERIFY(frame);
    QVERIFY(frame->Changes()->WaitUntilDone(30000));
    QCOMPARE(frame->ChangesText(), QStringLiteral("12 new (nothing remembered from before)"));

    CUserStore::SetNowForTest(kThisWeekMs);
    app.OpenDocumentFiles({now});
    QVERIFY(frame->Changes()->WaitUntilDone(30000));
    CWayfoldView& view = *frame->View();
    QCOMPARE(ChangeTexts(view), Expected(false));
    QCOMPARE(frame->ChangesText(),
             QStringLiteral("Since 26 Dec 2026: 1 new, 1 disabled, 2 archived, 3 with new logs"));

    // Sorted by the column: the most important first, unchanged last.
    view.ShowColumn(kColumnChanges, true);
    view.m_nSortKey = SortKeyOfColumn(kColumnChanges);
    view.SortRows();
    QCOMPARE(view.GetItemText(0, kColumnWaypoint), QStringLiteral("GC9J"));
    QCOMPARE(view.GetItemText(1, kColumnChanges), QStringLiteral("Archived"));
    QCOMPARE(view.GetItemText(view.GetItemCount() - 1, kColumnChanges),
             QStringLiteral("Unchanged"));
    // A picture for each change, none for unchanged; a warning differs
    // from plain new logs.
    const QModelIndex first = view.model()->index(0, kColumnChanges);
    const QModelIndex lastRow = view.model()->index(view.GetItemCount() - 1, kColumnChanges);
    const QImage newIcon = view.model()->data(first, Qt::DecorationRole).value<QPixmap>().toImage();
    QVERIFY(!newIcon.isNull());
    QCOMPARE(newIcon.pixelColor(8, 3).alpha(), 255);
    QCOMPARE(view.model()
                 ->data(lastRow, Qt::DecorationRole)
                 .value<QPixmap>()
                 .toImage()
                 .pixelColor(8, 8)
                 .alpha(),
             0);
    QVERIFY(ChangeIcon(kRankWarningLogs).toImage() != ChangeIcon(kRankNewLogs).toImage());

    // Only changes: the two unchanged caches go.
    auto* only = frame->FilterBar()->findChild<QCheckBox*>(QStringLiteral("onlyChanges"));
    QVERIFY(only);
    QTest::mouseClick(only, Qt::LeftButton);
    QTRY_COMPARE(view.GetItemCount(), 10);
    QCOMPARE(ChangeTexts(view), Expected(true));
    QTest::mouseClick(only, Qt::LeftButton);
    QTRY_COMPARE(view.GetItemCount(), 12);

    // Information names the code the query lost, with its last title and date.
    CModalDriver driver;
    frame->OnInformation();
    QCOMPARE(driver.pages.size(), 1);
    const QString& page = driver.pages.first();
    QVERIFY2(page.contains("No longer in this query") && page.contains("GC8H") &&
                 page.contains("Gone &lt;soon&gt;") && page.contains("last seen 26 Dec 2026") &&
                 page.contains("pocket query 1234567"),
             qPrintable(page));
    QCOMPARE(env.TakeMessages(), QStringList());
}

void TestChangesGui::storeThatCannotBeWritten()
{
    TestEnv env;
    QTemporaryDir dir;
    const QString now = WriteWeeklyQuery(dir.filePath("now"), true);
    // A file where the store's folder would be made.
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + "/Quilmar";
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    {
        CWayfoldApp app;
        app.InitInstance({now}, dir.path());
        CMainFrame* frame = app.MainFrame();
        QVERIFY(frame->Changes()->WaitUntilDone(30000));
        // The list shows; the one message is the store's own.
        QCOMPARE(frame->View()->GetItemCount(), 12);
        const QStringList messages = env.TakeMessages();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith("Your own data cannot be used:"), qPrintable(messages[0]));
        QCOMPARE(frame->ChangesText(), QStringLiteral("Changes are not remembered"));
        QCOMPARE(frame->View()->GetItemText(0, kColumnChanges), QString());
        // Opening again says nothing more.
        app.OpenDocumentFiles({now});
        QVERIFY(frame->Changes()->WaitUntilDone(30000));
        QCOMPARE(env.TakeMessages(), QStringList());
    }
    QFile::remove(folder);
}

QTEST_MAIN(TestChangesGui)
#include "tst_changesgui.moc"
