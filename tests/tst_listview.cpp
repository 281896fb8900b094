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

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>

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
    void textsOnDemand_data();
    void textsOnDemand();
    void fitMeasuresRowsNotShown();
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
    QCOMPARE(view.ShownColumns(), DesignedColumns());
    for (int c = 0; c < kDesignedColumnCount; ++c) {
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
    // Fitted to the new file's short texts, and stretched over the rest of
    // the list.
    int others = 0;
    for (int c = 0; c < kColumnCount; ++c)
        others += c == kColumnDescription ? 0 : view.header()->sectionSize(c);
    QCOMPARE(view.header()->sectionSize(kColumnDescription),
             qMax(ColumnWidth(kColumnDescription), view.viewport()->width() - others));
    // The header keeps the mark of the last click.
    bool up = true;
    QCOMPARE(MarkedColumn(view, &up), 0);
    QCOMPARE(up, false);

    // A file that cannot be read leaves the rows of the one that was open.
    OpenGpx(list.doc, "not a gpx file");
    view.OnInitialUpdate();
    QCOMPARE(ColumnTexts(view, kColumnWaypoint), (QStringList{"N2", "N1"}));
    QCOMPARE(list.env.TakeMessages(), QStringList{"Load failed: test.gpx is not an XML file"});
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

namespace {

// Records whose texts are easy to get wrong: no dates, the first and last
// TimeValue, the day before 1970, distances beside every unit switch and
// rounding carry, NaN and infinite values, and 250 random rows of names of
// one length (ties in the longest texts).
void AddTrickyRecords(CWayfoldDoc& doc)
{
    const TimeValue kMax = std::numeric_limits<TimeValue>::max();
    const TimeValue kMin = std::numeric_limits<TimeValue>::min();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char* name;
        const char* title;
        double distance;
        double bearing;
        TimeValue placed;
        TimeValue logged;
    } rows[] = {
        {"GC1", "M\u00fchle", 0.0, 0.0, 0, 0},
        {"GC2", "\U00010437 outside the BMP", 999.6, 359.99, kMax, kMin},
        {"gc3", "", 99999.96, nan, -1, 1},
        {"GC4", "x", nan, inf, 946684800, 1262347200},
        {"GC5", "y", 2e7, -22.5, 1230811200, 0},
        {"GC6", "far", 1e300, 1e300, 0, 1293883200},
        {"GC7", "minus zero", -0.0, 337.5, 86399, 86400},
        {"GC8", "ten nautical miles", 18518.51851851852, 22.5, 0, 0},
        {"GC9", "a thousand feet", 304.8, 45.0, 0, 0},
        {"GC10", "a hundred miles", 160934.4, 90.0, 0, 0},
    };
    for (const auto& r : rows) {
        CWaypoint* w = doc.AddWaypoint(QString::fromUtf8(r.name), QString::fromUtf8(r.title), 0, 52,
                                       5, r.placed, r.logged);
        w->m_dDistance = r.distance;
        w->m_dBearing = r.bearing;
    }
    quint32 state = 12345;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int i = 0; i < 250; ++i) {
        CWaypoint* w = doc.AddWaypoint(QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0')),
                                       QStringLiteral("t").repeated(int(next() % 12)), 0, 52, 5,
                                       TimeValue(next() % 1700000000u), TimeValue(next() % 3));
        w->m_dDistance = double(next() % 200000000u) / 10.0;
        w->m_dBearing = double(next() % 36000u) / 100.0;
    }
}

// What the list showed when it made every text at the open: the `n` longest
// texts of `column` under the same partial sort.
QStringList EagerLongestTexts(const CWayfoldDoc& doc, int column, int n)
{
    QStringList texts;
    for (int i = 0; i < doc.GetWaypointCount(); ++i)
        texts << RowText(*doc.GetWaypoint(i), column);
    std::vector<int> records(size_t(texts.size()));
    std::iota(records.begin(), records.end(), 0);
    const size_t keep = std::min(records.size(), size_t(n));
    std::partial_sort(records.begin(), records.begin() + qsizetype(keep), records.end(),
                      [&](int a, int b) { return texts[a].size() > texts[b].size(); });
    QStringList out;
    for (size_t i = 0; i < keep; ++i)
        out << texts[records[i]];
    return out;
}

} // namespace

void TestListView::textsOnDemand_data()
{
    QTest::addColumn<int>("metrics");
    QTest::addColumn<int>("coord");
    QTest::newRow("metric, degrees") << 0 << 0;
    QTest::newRow("statute, minutes") << 1 << 1;
    QTest::newRow("nautical, seconds") << 2 << 2;
    QTest::newRow("unknown unit system") << 7 << 0;
}

void TestListView::textsOnDemand()
{
    QFETCH(int, metrics);
    QFETCH(int, coord);
    TestEnv env;
    g_nMetrics = metrics;
    g_nCoord = coord;
    CWayfoldDoc doc;
    AddTrickyRecords(doc);
    CWaypointModel model;
    model.Fill(doc);
    model.Sort(kSortByDistance);
    CRowTexts lengths;
    for (int r = 0; r < model.rowCount(); ++r) {
        const CWaypoint& w = *doc.GetWaypoint(model.RecordIndex(r));
        for (int c = 0; c < kColumnCount; ++c) {
            const QString eager = RowText(w, c);
            QCOMPARE(model.ItemText(r, c), eager);
            QCOMPARE(model.index(r, c).data().toString(), eager);
            QCOMPARE(lengths.Length(w, c), int(eager.size()));
        }
    }
    // The column fit's texts: the same records as when every text was made,
    // hidden ones included.
    CRowFilter filter;
    filter.strText = QStringLiteral("GC");
    model.SetFilter(filter);
    QVERIFY(model.rowCount() < model.TotalCount());
    for (int n : {1, 7, 200, 1000}) {
        const std::vector<QStringList> every = model.LongestTextsOfEveryColumn(n);
        for (int c = 0; c < kColumnCount; ++c) {
            QCOMPARE(model.LongestTexts(c, n), EagerLongestTexts(doc, c, n));
            QCOMPARE(every[size_t(c)], EagerLongestTexts(doc, c, n));
        }
    }

    // New units or a new home show in the Distance texts and their fit.
    g_nMetrics = (metrics + 1) % 3;
    doc.GetWaypoint(model.RecordIndex(0))->m_dDistance = 1234.5;
    model.RefreshDistanceTexts();
    QCOMPARE(model.ItemText(0, kColumnDistance),
             RowText(*doc.GetWaypoint(model.RecordIndex(0)), kColumnDistance));
    QCOMPARE(model.LongestTexts(kColumnDistance, 3), EagerLongestTexts(doc, kColumnDistance, 3));
}

void TestListView::fitMeasuresRowsNotShown()
{
    // 300 rows; the one with the longest name, title, distance and dates
    // sorts last by name, far below what the view shows.
    QByteArray rows;
    for (int i = 0; i < 300; ++i)
        rows += Wpt("52.1", "5.1", QByteArray("GC").append(QByteArray::number(100 + i)).constData(),
                    "Geocache", "", "2010-01-05T12:00:00Z", "short");
    rows += Wpt("-40.5", "170.5", "ZZ-A-RATHER-LONG-WAYPOINT-CODE", "Geocache", "",
                "2010-12-25T12:00:00Z", "A description much longer than the designed width shows");
    std::vector<int> widths[2];
    for (int descending = 0; descending < 2; ++descending) {
        TestEnv env;
        WriteSortKey(descending ? -kSortByName : kSortByName);
        g_dHomeLat = 52.0;
        g_dHomeLon = 5.0;
        CWayfoldDoc doc;
        OpenGpx(doc, GpxFile(rows));
        ShownView list(doc);
        CWayfoldView& view = *list.view;
        const int longRow = descending ? 0 : view.GetItemCount() - 1;
        QCOMPARE(view.GetItemText(longRow, kColumnWaypoint),
                 QStringLiteral("ZZ-A-RATHER-LONG-WAYPOINT-CODE"));
        const bool shown =
            view.viewport()->rect().intersects(view.visualRect(view.model()->index(longRow, 0)));
        QCOMPARE(shown, bool(descending));
        const QFontMetrics metrics(view.font());
        for (int c = 0; c < kDesignedColumnCount; ++c) {
            const int needed = metrics.horizontalAdvance(view.GetItemText(longRow, c)) +
                               (c == kColumnWaypoint ? view.iconSize().width() : 0);
            QVERIFY2(view.header()->sectionSize(c) > needed, qPrintable(ColumnTitle(c)));
            widths[descending].push_back(view.header()->sectionSize(c));
        }
    }
    // Where the row is shown first, the same widths.
    QCOMPARE(widths[0], widths[1]);
}

QTEST_MAIN(TestListView)
#include "tst_listview.moc"
