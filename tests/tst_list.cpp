#include "testsupport.h"

#include "common/settingsstore.h"
#include "common/timevalue.h"
#include "document/wayfolddoc.h"
#include "list/waypointrows.h"

#include <QTest>

#include <numeric>

class TestList : public QObject
{
    Q_OBJECT
private slots:
    void columns();
    void rowTexts();
    void sortOrders_data();
    void sortOrders();
    void sortKeyAfterClick_data();
    void sortKeyAfterClick();
};

void TestList::columns()
{
    const QStringList titles = {"Waypoint", "Description", "Distance",
                                "Bearing",  "Placed",      "Logged"};
    const int widths[] = {75, 175, 65, 50, 80, 80};
    for (int c = 0; c < kColumnCount; ++c) {
        QCOMPARE(ColumnTitle(c), titles[c]);
        QCOMPARE(ColumnWidth(c), widths[c]);
    }
    QCOMPARE(ColumnTitle(6), QString());
}

void TestList::rowTexts()
{
    TestEnv env;
    g_dHomeLat = 52.0;
    g_dHomeLon = 5.0;
    CWayfoldDoc doc;
    OpenGpx(doc,
            GpxFile(Wpt("52.5", "5.5", "GC1", "Geocache", "", "2004-08-25T07:00:00Z", "Mill")));
    const CWaypoint& w = *doc.GetWaypoint(0);
    QCOMPARE(RowText(w, kColumnWaypoint), QStringLiteral("GC1"));
    QCOMPARE(RowText(w, kColumnDescription), QStringLiteral("Mill"));
    QCOMPARE(RowText(w, kColumnDistance), QStringLiteral("65.1 km"));
    QCOMPARE(RowText(w, kColumnBearing), QStringLiteral("NE"));
    QCOMPARE(RowText(w, kColumnPlaced),
             FormatDate(ParseGpxTime(QStringLiteral("2004-08-25T07:00:00"))));
    QCOMPARE(RowText(w, kColumnLogged), QString());
    g_nMetrics = 1;
    QCOMPARE(RowText(w, kColumnDistance), QStringLiteral("40 mi"));
}

void TestList::sortOrders_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("order");
    // Records: name, title, distance (via latitude north of home), placed.
    QTest::newRow("name ascending, case-insensitive, stable")
        << 1 << QStringList{"a1", "GC12", "gc12", "Zed"};
    QTest::newRow("name descending") << -1 << QStringList{"Zed", "GC12", "gc12", "a1"};
    QTest::newRow("title") << 2 << QStringList{"gc12", "GC12", "a1", "Zed"};
    QTest::newRow("distance") << 3 << QStringList{"gc12", "Zed", "GC12", "a1"};
    QTest::newRow("distance descending") << -3 << QStringList{"a1", "GC12", "Zed", "gc12"};
    QTest::newRow("placed: no date first, pre-1970 last")
        << 5 << QStringList{"Zed", "GC12", "gc12", "a1"};
    QTest::newRow("placed descending") << -5 << QStringList{"a1", "gc12", "GC12", "Zed"};
    QTest::newRow("out of range keeps file order") << 7 << QStringList{"GC12", "a1", "Zed", "gc12"};
    QTest::newRow("zero keeps file order") << 0 << QStringList{"GC12", "a1", "Zed", "gc12"};
}

void TestList::sortOrders()
{
    QFETCH(int, key);
    QFETCH(QStringList, order);
    TestEnv env;
    CWayfoldDoc doc;
    OpenGpx(doc, GpxFile(Wpt("3", "0", "GC12", "Geocache", "", "2001-01-01T00:00:00Z", "b") +
                         Wpt("4", "0", "a1", "Geocache", "", "1965-01-01T00:00:00Z", "c") +
                         Wpt("2", "0", "Zed", "Geocache", "", nullptr, "d") +
                         Wpt("1", "0", "gc12", "Geocache", "", "2002-01-01T00:00:00Z", "a")));
    std::vector<int> rows(4);
    std::iota(rows.begin(), rows.end(), 0);
    SortRecordIndices(rows, doc, key);
    QStringList names;
    for (int r : rows)
        names << doc.GetWaypoint(r)->m_strName;
    QCOMPARE(names, order);
}

void TestList::sortKeyAfterClick_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("next");
    QTest::newRow("new column ascending") << 1 << 2 << 3;
    QTest::newRow("same column flips") << 3 << 2 << -3;
    QTest::newRow("flips back") << -3 << 2 << 3;
    QTest::newRow("new column keeps descending") << -3 << 3 << -4;
    QTest::newRow("from nothing") << 0 << 0 << 1;
    QTest::newRow("from out of range") << 4464 << 5 << 6;
}

void TestList::sortKeyAfterClick()
{
    QFETCH(int, current);
    QFETCH(int, column);
    QFETCH(int, next);
    QCOMPARE(int(SortKeyAfterColumnClick(qint16(current), column)), next);
}

QTEST_GUILESS_MAIN(TestList)
#include "tst_list.moc"
