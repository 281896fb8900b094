// The waypoint list as a user meets it: real rows in a real view on the
// offscreen platform, header clicks with the mouse, and the sort key kept in
// the profile between two views.

#include "guisupport.h"
#include "testsupport.h"

#include "common/settingsstore.h"
#include "document/wayfolddoc.h"
#include "imaging/pictureids.h"
#include "list/sortheader.h"
#include "list/wayfoldview.h"
#include "list/waypointmodel.h"
#include "list/waypointrows.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
// Four caches around home (52, 5): names that differ only in letter case,
// distances and bearings that order differently from the names, and dates
// with none and one before 1970.
QByteArray FourCaches()
{
    return GpxFile(Wpt("52.5", "5.5", "GC12", "Geocache",
                       "<groundspeak:type>Multi-Cache</groundspeak:type>", "2001-01-01T00:00:00Z",
                       "Beta") +
                   Wpt("51.5", "4.5", "a1", "Geocache Found", "", "1965-06-01T00:00:00Z", "delta") +
                   Wpt("52.1", "4.9", "Zed", "Geocache",
                       "<groundspeak:type>Webcam Cache</groundspeak:type>", nullptr, "alpha") +
                   Wpt("52.0", "5.2", "gc12", "Geocache", "", "2002-01-01T00:00:00Z", "Gamma"));
}

// -1 when no header item carries a mark; otherwise its column, and `up` says
// which mark it shows. Fails the test when more than one item has a mark.
int MarkedColumn(const CWayfoldView& view, bool* up)
{
    const QImage upMark = QImage(kBitmapSortUp).convertToFormat(QImage::Format_ARGB32);
    const QImage downMark = QImage(kBitmapSortDown).convertToFormat(QImage::Format_ARGB32);
    int marked = -1;
    for (int i = 0; i < kColumnCount; ++i) {
        const int format = view.SortHeader()->ItemFormat(i);
        if (!(format & kHeaderBitmap)) {
            if (format != kHeaderString)
                qWarning("header item %d has format %#x", i, format);
            continue;
        }
        if (marked >= 0)
            return -2;
        marked = i;
        if ((format & (kHeaderBitmapOnRight | kHeaderString)) !=
            (kHeaderBitmapOnRight | kHeaderString))
            return -3;
        const QImage bitmap =
            view.SortHeader()->ItemBitmap(i).toImage().convertToFormat(QImage::Format_ARGB32);
        if (bitmap == upMark)
            *up = true;
        else if (bitmap == downMark)
            *up = false;
        else
            return -4;
    }
    return marked;
}

} // namespace

class TestListView : public QObject
{
    Q_OBJECT
private slots:
    void rowsColumnsAndIcons();
    void headerClicks_data();
    void headerClicks();
    void storedKeySortsWithoutMark();
    void sortKeyWrittenAtDestructionAndReadBack();
    void secondOpenReplacesRows();
    void everyKindHasItsIcon();
    void selectionFollowsItsWaypointThroughASort();
    void distanceTextsReplacedPerRow();
};

void TestListView::rowsColumnsAndIcons()
{
    TestEnv env;
    g_dHomeLat = 52.0;
    g_dHomeLon = 5.0;
    CWayfoldDoc doc;
    OpenGpx(doc, FourCaches());
    // Kind 6 is never made by the loader, but its cell exists in the strip.
    doc.AddWaypoint("K6", "six", kKindUnused6, 53.0, 5.0, 0, 0);
    ShownView shown(doc);
    CWayfoldView& view = *shown.view;

    QCOMPARE(view.model()->columnCount(), kColumnCount);
    for (int c = 0; c < kColumnCount; ++c) {
        QCOMPARE(view.model()->headerData(c, Qt::Horizontal).toString(), ColumnTitle(c));
        // Never narrower than designed; wider where the title needs it.
        QVERIFY(view.header()->sectionSize(c) >= ColumnWidth(c));
    }
    // A fresh profile sorts by name, ascending, letter case ignored.
    QCOMPARE(view.m_nSortKey, qint16(kSortByName));
    QCOMPARE(ColumnTexts(view, kColumnWaypoint), (QStringList{"a1", "GC12", "gc12", "K6", "Zed"}));
    for (int r = 0; r < view.GetItemCount(); ++r) {
        const int record = view.RecordIndexOfRow(r);
        QCOMPARE(view.model()->index(r, 0).data(CWaypointModel::kRecordIndexRole).toInt(), record);
        for (int c = 0; c < kColumnCount; ++c)
            QCOMPARE(view.GetItemText(r, c), RowText(*doc.GetWaypoint(record), c));
    }
    QCOMPARE(view.GetItemText(0, kColumnDistance), QStringLiteral("65.3 km"));
    QCOMPARE(view.GetItemText(0, kColumnBearing), QStringLiteral("SW"));

    // Each row's icon is its kind's cell of the strip with white keyed out.
    const QImage strip = QImage(kBitmapKindStrip).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(strip.size(), QSize(kKindCount * 16, 14));
    for (int r = 0; r < view.GetItemCount(); ++r) {
        const int kind = doc.GetWaypoint(view.RecordIndexOfRow(r))->m_nKind;
        const QImage icon = RowIcon(view, r);
        QCOMPARE(icon.size(), QSize(16, 14));
        int transparent = 0;
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 16; ++x) {
                const QRgb source = strip.pixel(kind * 16 + x, y);
                if ((source & 0xffffff) == 0xffffff) {
                    QCOMPARE(qAlpha(icon.pixel(x, y)), 0);
                    ++transparent;
                } else {
                    QCOMPARE(icon.pixel(x, y), source | 0xff000000);
                }
            }
        QVERIFY2(transparent > 0 && transparent < 16 * 14, "a pictogram on a white ground");
        QVERIFY(!view.model()->index(r, 1).data(Qt::DecorationRole).isValid());
    }
    QCOMPARE(doc.GetWaypoint(view.RecordIndexOfRow(3))->m_nKind, int(kKindUnused6));

    // Full-row selection: a click on the last column selects the whole row.
    const QRect cell = view.visualRect(view.model()->index(2, 5));
    ClickRow(view, cell.center());
    QCOMPARE(view.selectionModel()->selectedIndexes().size(), kColumnCount);
    QCOMPARE(view.selectionModel()->selectedRows().value(0).row(), 2);
}

void TestListView::everyKindHasItsIcon()
{
    TestEnv env;
    CWayfoldDoc doc;
    for (int kind = 0; kind < kKindCount; ++kind)
        doc.AddWaypoint(QStringLiteral("K%1").arg(kind, 2, 10, QLatin1Char('0')), "", kind, 1, 1, 0,
                        0);
    ShownView shown(doc);
    CWayfoldView& view = *shown.view;
    QCOMPARE(view.GetItemCount(), kKindCount);
    QList<QImage> icons;
    for (int r = 0; r < view.GetItemCount(); ++r) {
        const int kind = doc.GetWaypoint(view.RecordIndexOfRow(r))->m_nKind;
        QCOMPARE(kind, r);
        const QImage icon = RowIcon(view, r);
        QCOMPARE(icon.size(), QSize(16, 14));
        int drawn = 0;
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 16; ++x)
                drawn += qAlpha(icon.pixel(x, y)) != 0;
        // Cell 19 belongs to no kind the loader makes and stays blank; every
        // other cell is a drawing of its own.
        if (kind == kKindUnused19) {
            QCOMPARE(drawn, 0);
            continue;
        }
        QVERIFY2(drawn > 20, qPrintable(QString::number(kind)));
        for (const QImage& other : icons)
            QVERIFY2(icon != other, qPrintable(QString::number(kind)));
        icons << icon;
    }
}

void TestListView::headerClicks_data()
{
    QTest::addColumn<int>("storedKey");
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<int>("markedColumn");
    QTest::addColumn<bool>("up");

    QTest::newRow("distance after name")
        << 1 << QList<int>{2} << 3 << QStringList{"Zed", "gc12", "GC12", "a1"} << 2 << true;
    QTest::newRow("distance twice flips")
        << 1 << QList<int>{2, 2} << -3 << QStringList{"a1", "GC12", "gc12", "Zed"} << 2 << false;
    QTest::newRow("then bearing stays descending")
        << 1 << QList<int>{2, 2, 3} << -4 << QStringList{"Zed", "a1", "GC12", "gc12"} << 3 << false;
    QTest::newRow("name again flips to descending, equal names keep their order")
        << 1 << QList<int>{0} << -1 << QStringList{"Zed", "GC12", "gc12", "a1"} << 0 << false;
    QTest::newRow("description") << 1 << QList<int>{1} << 2
                                 << QStringList{"Zed", "GC12", "a1", "gc12"} << 1 << true;
    QTest::newRow("placed: no date first, before 1970 last")
        << 1 << QList<int>{4} << 5 << QStringList{"Zed", "GC12", "gc12", "a1"} << 4 << true;
    QTest::newRow("logged: all without a log keep their order")
        << -1 << QList<int>{5} << -6 << QStringList{"Zed", "GC12", "gc12", "a1"} << 5 << false;
    QTest::newRow("placed twice") << 1 << QList<int>{4, 4} << -5
                                  << QStringList{"a1", "gc12", "GC12", "Zed"} << 4 << false;
    QTest::newRow("out-of-range stored key: first click ascends")
        << 99 << QList<int>{1} << 2 << QStringList{"Zed", "GC12", "a1", "gc12"} << 1 << true;
}

void TestListView::headerClicks()
{
    QFETCH(int, storedKey);
    QFETCH(QList<int>, clicks);
    QFETCH(int, key);
    QFETCH(QStringList, order);
    QFETCH(int, markedColumn);
    QFETCH(bool, up);
    TestEnv env;
    WriteProfileInt("Settings", "SortDir", storedKey);
    g_dHomeLat = 52.0;
    g_dHomeLon = 5.0;
    CWayfoldDoc doc;
    OpenGpx(doc, FourCaches());
    ShownView shown(doc);
    CWayfoldView& view = *shown.view;
    for (int column : clicks)
        ClickHeader(view, column);
    QCOMPARE(int(view.m_nSortKey), key);
    QCOMPARE(ColumnTexts(view, kColumnWaypoint), order);
    bool shownUp = !up;
    QCOMPARE(MarkedColumn(view, &shownUp), markedColumn);
    QCOMPARE(shownUp, up);
}

void TestListView::storedKeySortsWithoutMark()
{
    TestEnv env;
    WriteProfileInt("Settings", "SortDir", -5);
    CWayfoldDoc doc;
    OpenGpx(doc, FourCaches());
    ShownView shown(doc);
    QCOMPARE(shown.view->m_nSortKey, qint16(-kSortByPlaced));
    QCOMPARE(ColumnTexts(*shown.view, kColumnWaypoint), (QStringList{"a1", "gc12", "GC12", "Zed"}));
    bool up = false;
    QCOMPARE(MarkedColumn(*shown.view, &up), -1);
}

void TestListView::sortKeyWrittenAtDestructionAndReadBack()
{
    TestEnv env;
    g_dHomeLat = 52.0;
    g_dHomeLon = 5.0;
    CWayfoldDoc doc;
    OpenGpx(doc, FourCaches());
    {
        ShownView shown(doc);
        ClickHeader(*shown.view, kColumnBearing);
        ClickHeader(*shown.view, kColumnBearing);
        QCOMPARE(shown.view->m_nSortKey, qint16(-kSortByBearing));
        QCOMPARE(GetProfileInt("Settings", "SortDir", 1), 1); // not before the view goes
    }
    QCOMPARE(GetProfileInt("Settings", "SortDir", 1), -4);
    ShownView next(doc);
    QCOMPARE(next.view->m_nSortKey, qint16(-kSortByBearing));
    QCOMPARE(ColumnTexts(*next.view, kColumnWaypoint), (QStringList{"Zed", "a1", "GC12", "gc12"}));
}

void TestListView::secondOpenReplacesRows()
{
    ShownList list(FourCaches());
    CWayfoldView& view = *list.view;
    ClickHeader(view, kColumnWaypoint); // descending, mark on "Waypoint"
    OpenGpx(list.doc, GpxFile(Wpt("1", "1", "N2", "Geocache") + Wpt("2", "2", "N1", "Geocache")));
    // Until the rows are rebuilt they are the old file's four: a sort then
    // must not reach past the new file's two records.
    view.SortRows();
    QCOMPARE(view.GetItemCount(), 4);
    view.OnInitialUpdate();
    QCOMPARE(ColumnTexts(view, kColumnWaypoint), (QStringList{"N2", "N1"}));
    QCOMPARE(view.model()->columnCount(), kColumnCount);
    QCOMPARE(view.header()->count(), kColumnCount);
    QCOMPARE(view.header()->sectionSize(kColumnDescription), ColumnWidth(kColumnDescription));
    // The header keeps the mark of the last click.
    bool up = true;
    QCOMPARE(MarkedColumn(view, &up), 0);
    QCOMPARE(up, false);

    OpenGpx(list.doc, "not a gpx file");
    view.OnInitialUpdate();
    QCOMPARE(view.GetItemCount(), 0);
    QCOMPARE(list.env.TakeMessages(), QStringList{"Load failed"});
}

void TestListView::selectionFollowsItsWaypointThroughASort()
{
    ShownList list(FourCaches(), 52.0, 5.0);
    CWayfoldView& view = *list.view;
    ClickRow(view, view.visualRect(view.model()->index(3, 0)).center());
    QCOMPARE(view.GetItemText(3, kColumnWaypoint), QStringLiteral("Zed"));
    ClickHeader(view, kColumnDistance);
    const QModelIndexList selected = view.selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(view.GetItemText(selected[0].row(), kColumnWaypoint), QStringLiteral("Zed"));
    QCOMPARE(view.GetItemText(view.currentIndex().row(), kColumnWaypoint), QStringLiteral("Zed"));
}

void TestListView::distanceTextsReplacedPerRow()
{
    ShownList list(FourCaches());
    CWayfoldView& view = *list.view;
    const int record = view.RecordIndexOfRow(0);
    view.SetDistanceTexts(0, "1.0 km", "E ");
    QCOMPARE(view.GetItemText(0, kColumnDistance), QStringLiteral("1.0 km"));
    QCOMPARE(view.GetItemText(0, kColumnBearing), QStringLiteral("E "));
    // The texts belong to the waypoint, not the position: they move with it.
    ClickHeader(view, kColumnWaypoint);
    const int row = view.GetItemCount() - 1;
    QCOMPARE(view.RecordIndexOfRow(row), record);
    QCOMPARE(view.GetItemText(row, kColumnDistance), QStringLiteral("1.0 km"));
    view.SetItemText(99, kColumnDistance, "x"); // outside the rows: ignored
    view.SetItemText(0, 6, "x");
    QCOMPARE(view.GetItemText(99, kColumnDistance), QString());
}

QTEST_MAIN(TestListView)
#include "tst_listview.moc"
