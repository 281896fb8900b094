// The commands that take the caches outside, from the main window: they work
// on the rows the list shows.

#include "guisupport.h"

#include "app/mainframe.h"
#include "list/rowfilter.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

namespace {

QAction* MenuAction(QMenu* menu, const QString& objectName)
{
    for (QAction* action : menu->actions())
        if (action->objectName() == objectName)
            return action;
    return nullptr;
}

} // namespace

class TestOutside : public QObject
{
    Q_OBJECT
private slots:
    void exportGpxWritesTheShownRows_data();
    void exportGpxWritesTheShownRows();
};

void TestOutside::exportGpxWritesTheShownRows_data()
{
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
    list.View().SetFilter(filter);
    QAction* gpx = MenuAction(list.frame->FileMenu(), QStringLiteral("exportGpx"));
    QVERIFY(gpx);
    QCOMPARE(gpx->text(), QStringLiteral("Export &GPX..."));
    // Cancelled: nothing written, nothing said.
    gpx->trigger();
    QCOMPARE(env.ui.saveFileRequests.size(), 1);
    QCOMPARE(env.ui.saveFileRequests.first().title, QStringLiteral("Export GPX"));
    QCOMPARE(env.ui.saveFileRequests.first().filters.size(), 2);

    const QString out = dir.filePath(QStringLiteral("tonight.gpx"));
    env.ui.saveFileAnswers.append({out, filterChoice});
    gpx->trigger();
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The three are waypoints of no cache: the shown one goes after the
    // (no) caches, or into the waypoints file.
    QCOMPARE(bytes.count("<wpt "), waypointsFile ? 0 : 1);
    QCOMPARE(QFile::exists(dir.filePath(QStringLiteral("tonight-wpts.gpx"))), waypointsFile);
    QFile wpts(dir.filePath(QStringLiteral("tonight-wpts.gpx")));
    const QByteArray all = bytes + (wpts.open(QIODevice::ReadOnly) ? wpts.readAll() : QByteArray());
    QVERIFY(all.contains("<name>GC1</name>"));
    QVERIFY(!all.contains("<name>GC2</name>"));
    QVERIFY(!all.contains("<name>GC3</name>"));
}

QTEST_MAIN(TestOutside)
#include "tst_outside.moc"
