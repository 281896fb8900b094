/*
 * Checks the waypoint list without any window: what each column shows, how a sort key orders rows,
 * how column lists and type names are parsed, and which rows a filter lets through. Most tests are
 * table-driven: a _data method fills the rows, Qt Test runs the method of the same name once for
 * each, and QFETCH reads the values by column name. Tests that need records create a TestEnv, load
 * GPX text through OpenGpx or add waypoints directly, then query the document. Sorting rearranges
 * a vector of record indices, and CRowSorter is held against ReferenceSorted as a second opinion.
 */
#include "referencesort.h"
#include "testsupport.h"

#include "common/settingsstore.h"
#include "common/timevalue.h"
#include "document/cachefacts.h"
#include "document/wayfolddoc.h"
#include "list/rowfilter.h"
#include "list/waypointrows.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>

// Qt Test runs the private slots in the order declared here and pairs X with X_data purely by
// name, so the two must be renamed together or QFETCH finds no data.
class TestList : public QObject
{
    Q_OBJECT
private slots:
    void rowTexts();
    void addedColumns_data();
    void addedColumns();
    void addedColumnSorts_data();
    void addedColumnSorts();
    void columnLists_data();
    void columnLists();
    void sortOrders_data();
    void sortOrders();
    void sorterMatchesComparison_data();
    void sorterMatchesComparison();
    void caseInsensitiveKey();
    void sortKeyAfterClick_data();
    void sortKeyAfterClick();
    void foldForSearch_data();
    void foldForSearch();
    void kindNames_data();
    void kindNames();
    void rowTest_data();
    void rowTest();
    void shownRowsText_data();
    void shownRowsText();
};

void TestList::rowTexts()
{
    TestEnv env;
    g_dHomeLat = 52.0;
    g_dHomeLon = 5.0;
    CWayfoldDoc doc;
    OpenGpx(doc,
            GpxFile(Wpt("52.5", "5.5", "GC1", "Geocache", "", "2004-08-25T07:00:00Z", "Mill")));
    // From home the point lies about 55.6 km north and 34 km east, so some 65 km away at a bearing
    // near 31 degrees, which is closer to north-east than to north.
    const CWaypoint& w = *doc.GetWaypoint(0);
    QCOMPARE(RowText(w, kColumnWaypoint), QStringLiteral("GC1"));
    QCOMPARE(RowText(w, kColumnDescription), QStringLiteral("Mill"));
    QCOMPARE(RowText(w, kColumnDistance), QStringLiteral("65.1 km"));
    QCOMPARE(RowText(w, kColumnBearing), QStringLiteral("NE"));
    // The expected text goes through the same parser and formatter, so the test does not fix a
    // date format. It is parsed without the trailing Z, which must make no difference to the
    // column.
    QCOMPARE(RowText(w, kColumnPlaced),
             FormatDate(ParseGpxTime(QStringLiteral("2004-08-25T07:00:00"))));
    QCOMPARE(RowText(w, kColumnLogged), QString());
    // The unit is switched after loading and the same waypoint is asked again, so the text must be
    // made from the setting at the time of the call. 65.1 km is about 40.4 miles, shown as 40.
    g_nMetrics = 1;
    QCOMPARE(RowText(w, kColumnDistance), QStringLiteral("40 mi"));
}

void TestList::addedColumns_data()
{
    QTest::addColumn<QByteArray>("wpt");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    const auto cache = [](const char* body) {
        return Wpt("1", "1", "GC1", "Geocache", QByteArray(body));
    };
    // A rating counts only if the whole text, apart from outer blanks, is a number from 1 to 5. It
    // is shown with at least one decimal, so 2 gives "2.0" while 2.25 keeps both digits. "2x", 0
    // and 5.5 give an empty cell instead of a partial or clamped value.
    QTest::newRow("D half") << cache("<groundspeak:difficulty>2.5</groundspeak:difficulty>")
                            << int(kColumnDifficulty) << "2.5";
    QTest::newRow("D whole") << cache("<groundspeak:difficulty> 2 </groundspeak:difficulty>")
                             << int(kColumnDifficulty) << "2.0";
    QTest::newRow("D between halves")
        << cache("<groundspeak:difficulty>2.25</groundspeak:difficulty>") << int(kColumnDifficulty)
        << "2.25";
    QTest::newRow("D not a number")
        << cache("<groundspeak:difficulty>hard</groundspeak:difficulty>") << int(kColumnDifficulty)
        << "";
    QTest::newRow("D trailing text") << cache("<groundspeak:difficulty>2x</groundspeak:difficulty>")
                                     << int(kColumnDifficulty) << "";
    QTest::newRow("D above 5") << cache("<groundspeak:difficulty>5.5</groundspeak:difficulty>")
                               << int(kColumnDifficulty) << "";
    QTest::newRow("D below 1") << cache("<groundspeak:difficulty>0</groundspeak:difficulty>")
                               << int(kColumnDifficulty) << "";
    QTest::newRow("D absent") << cache("") << int(kColumnDifficulty) << "";
    QTest::newRow("T") << cache("<groundspeak:terrain>4.5</groundspeak:terrain>")
                       << int(kColumnTerrain) << "4.5";
    QTest::newRow("size") << cache("<groundspeak:container>micro</groundspeak:container>")
                          << int(kColumnSize) << "Micro";
    // "Unknown" is a size with a meaning of its own and gets its own wording, while a word that is
    // no known size, such as "Huge" below, leaves the cell empty.
    QTest::newRow("size unknown is not chosen")
        << cache("<groundspeak:container>Unknown</groundspeak:container>") << int(kColumnSize)
        << "Not chosen";
    QTest::newRow("size of no name")
        << cache("<groundspeak:container>Huge</groundspeak:container>") << int(kColumnSize) << "";
    // The owner wins although placed_by comes first in the file, so the choice does not hang on
    // element order. In the next row the owner element is present but empty, and that must fall
    // back to placed_by.
    QTest::newRow("owner before placed_by")
        << cache("<groundspeak:placed_by>Bob</groundspeak:placed_by>"
                 "<groundspeak:owner id=\"7\">Ann</groundspeak:owner>")
        << int(kColumnOwner) << "Ann";
    QTest::newRow("placed_by without owner")
        << cache("<groundspeak:placed_by>Bob</groundspeak:placed_by>"
                 "<groundspeak:owner></groundspeak:owner>")
        << int(kColumnOwner) << "Bob";
    // Four logs arranged so that simple shortcuts give a wrong date. The first and newest (2021)
    // is not a find, the 2019 find is not the latest, and the last find has no date. "Attended"
    // counts as a find, so the answer is 2020-02-01. The log count is 4, the undated one included.
    const char* logs = "<groundspeak:logs>"
                       "<groundspeak:log><groundspeak:date>2021-05-01T00:00:00Z</groundspeak:date>"
                       "<groundspeak:type>Didn't find it</groundspeak:type></groundspeak:log>"
                       "<groundspeak:log><groundspeak:date>2019-03-01T00:00:00Z</groundspeak:date>"
                       "<groundspeak:type>Found it</groundspeak:type></groundspeak:log>"
                       "<groundspeak:log><groundspeak:date>2020-02-01T00:00:00Z</groundspeak:date>"
                       "<groundspeak:type>Attended</groundspeak:type></groundspeak:log>"
                       "<groundspeak:log><groundspeak:type>Found it</groundspeak:type>"
                       "</groundspeak:log>"
                       "</groundspeak:logs>";
    QTest::newRow("last found: the newest find, not the first log")
        << cache(logs) << int(kColumnLastFound)
        << FormatDate(ParseGpxTime(QStringLiteral("2020-02-01T00:00:00")));
    QTest::newRow("logs counted") << cache(logs) << int(kColumnLogs) << "4";
    // A cache that has no logs shows 0, whereas a waypoint that is no cache shows nothing, so the
    // two stay distinguishable in the list.
    QTest::newRow("a cache without logs") << cache("") << int(kColumnLogs) << "0";
    QTest::newRow("no cache: no log count")
        << Wpt("1", "1", "P1", "Parking Area") << int(kColumnLogs) << "";
    QTest::newRow("never found") << cache("") << int(kColumnLastFound) << "";
    QTest::newRow("country") << cache("<groundspeak:country>Czechia</groundspeak:country>")
                             << int(kColumnCountry) << "Czechia";
    QTest::newRow("state") << cache("<groundspeak:state>Morava</groundspeak:state>")
                           << int(kColumnState) << "Morava";
    QTest::newRow("type") << cache("<groundspeak:type>Multi-cache</groundspeak:type>")
                          << int(kColumnType) << "Multi";
    // Written out by hand because the lambda above always uses the sym "Geocache". The found
    // symbol must not hide the type: this column still takes it from the cache element.
    QTest::newRow("type of a found cache")
        << QByteArray("<wpt lat=\"1\" lon=\"1\"><name>GC1</name><sym>Geocache Found</sym>"
                      "<groundspeak:cache><groundspeak:type>Multi-cache</groundspeak:type>"
                      "</groundspeak:cache></wpt>")
        << int(kColumnType) << "Multi";
    QTest::newRow("file") << cache("") << int(kColumnFile) << "test.gpx";
    // The same extension block is tried directly inside the wpt and inside an extensions element,
    // as both places have to be searched. A negative count further down gives an empty cell, not
    // 0.
    const QByteArray gsak = "<gsak:wptExtension><gsak:FavPoints>12</gsak:FavPoints>"
                            "</gsak:wptExtension>";
    QTest::newRow("favourites in the wpt")
        << QByteArray("<wpt lat=\"1\" lon=\"1\"><name>GC1</name>" + gsak + "</wpt>")
        << int(kColumnFavourites) << "12";
    QTest::newRow("favourites in the extensions (GPX 1.1)")
        << QByteArray("<wpt lat=\"1\" lon=\"1\"><name>GC1</name><extensions>" + gsak +
                      "</extensions></wpt>")
        << int(kColumnFavourites) << "12";
    QTest::newRow("favourites not a count")
        << QByteArray("<wpt lat=\"1\" lon=\"1\"><name>GC1</name><gsak:wptExtension>"
                      "<gsak:FavPoints>-3</gsak:FavPoints></gsak:wptExtension></wpt>")
        << int(kColumnFavourites) << "";
    QTest::newRow("no favourites") << cache("") << int(kColumnFavourites) << "";
}

void TestList::addedColumns()
{
    QFETCH(QByteArray, wpt);
    QFETCH(int, column);
    QFETCH(QString, text);
    TestEnv env;
    CWayfoldDoc doc;
    OpenGpx(doc, GpxFile(wpt));
    QCOMPARE(doc.GetWaypointCount(), 1);
    // The facts are gathered from the document before the added columns are read. rowTexts reads
    // its columns without this step, and the sort tests below call the sort straight after
    // loading.
    ReadCacheFacts(doc);
    QCOMPARE(RowText(*doc.GetWaypoint(0), column), text);
    // CRowTexts is a second way to the same text and must agree with RowText. Its Length has to
    // equal the size of that text, including 0 for an empty cell.
    CRowTexts texts;
    QCOMPARE(texts.Text(*doc.GetWaypoint(0), column), text);
    QCOMPARE(texts.Length(*doc.GetWaypoint(0), column), text.size());
}

void TestList::addedColumnSorts_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("order");
    // D: b 2, C 2, a none, d 1.5, e 5. Owners: b "zoe", C none, a "Al", d "al", e "Bo".
    QTest::newRow("D ascending: empty last, ties by name")
        << SortKeyOfColumn(kColumnDifficulty) << QStringList{"d", "b", "C", "e", "a"};
    // Descending is not the ascending list turned round, which would be a, e, C, b, d. Only the
    // values are reversed: the missing one stays at the end, and b stays before C in their tie at
    // 2. That tie is also decided without regard to case, since plain character codes would put C
    // first.
    QTest::newRow("D descending: empty still last, ties still by name")
        << -SortKeyOfColumn(kColumnDifficulty) << QStringList{"e", "b", "C", "d", "a"};
    QTest::newRow("owner ascending, case-insensitive")
        << SortKeyOfColumn(kColumnOwner) << QStringList{"a", "d", "e", "b", "C"};
    // "Al" and "al" are equal when case is ignored, so a and d tie and stay in name order in both
    // directions. C has no owner and comes last either way.
    QTest::newRow("owner descending")
        << -SortKeyOfColumn(kColumnOwner) << QStringList{"b", "e", "a", "d", "C"};
}

void TestList::addedColumnSorts()
{
    QFETCH(int, key);
    QFETCH(QStringList, order);
    TestEnv env;
    CWayfoldDoc doc;
    // A null argument leaves the element out altogether, which is how the records without a rating
    // or an owner are made.
    const auto cache = [](const char* name, const char* d, const char* owner) {
        QByteArray body;
        if (d)
            body += QByteArray("<groundspeak:difficulty>") + d + "</groundspeak:difficulty>";
        if (owner)
            body += QByteArray("<groundspeak:owner>") + owner + "</groundspeak:owner>";
        return Wpt("1", "1", name, "Geocache", body);
    };
    OpenGpx(doc,
            GpxFile(cache("e", "5", "Bo") + cache("C", "2", nullptr) + cache("a", nullptr, "Al") +
                    cache("b", "2", "zoe") + cache("d", "1.5", "al")));
    // The same order from any starting order.
    for (bool reversed : {false, true}) {
        // In the file C stands before b and a before d; reversed, each pair is the other way
        // round. A sort that merely kept the order of ties would therefore fail one of the two
        // passes, so the tie-break by name is really tested.
        std::vector<int> rows(size_t(doc.GetWaypointCount()));
        std::iota(rows.begin(), rows.end(), 0);
        if (reversed)
            std::reverse(rows.begin(), rows.end());
        SortRecordIndices(rows, doc, key);
        QStringList names;
        for (int r : rows)
            names << doc.GetWaypoint(r)->m_strName.toString();
        QCOMPARE(names, order);
    }
}

void TestList::columnLists_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::vector<int>>("columns");
    // Each part may be an option name or a column title, in any case and with blanks around it.
    // The order of the text is the order of the columns, and a repeated name keeps its first
    // place.
    QTest::newRow("option names, any case, blanks")
        << "name, D,t ,SIZE" << std::vector<int>{0, kColumnDifficulty, kColumnTerrain, kColumnSize};
    QTest::newRow("titles") << "Last found,Waypoint"
                            << std::vector<int>{kColumnLastFound, kColumnWaypoint};
    QTest::newRow("repeats once") << "d,d,name" << std::vector<int>{kColumnDifficulty, 0};
    // One part that cannot be read rejects the whole list: "name,colour" gives no columns at all,
    // not just the first. An empty part between two commas does the same.
    QTest::newRow("unknown name") << "name,colour" << std::vector<int>{};
    QTest::newRow("empty") << "" << std::vector<int>{};
    QTest::newRow("empty part") << "name,,d" << std::vector<int>{};
}

void TestList::columnLists()
{
    QFETCH(QString, text);
    QFETCH(std::vector<int>, columns);
    QCOMPARE(ParseColumnList(text), columns);
    // What ColumnListText writes must parse back to the same columns in the same order. An empty
    // result is left out, as it also stands for rejected text.
    if (!columns.empty())
        QCOMPARE(ParseColumnList(ColumnListText(columns)), columns);
}

void TestList::sortOrders_data()
{
    // A sort key is the column number plus one, and its sign gives the direction, so 3 sorts by
    // column 2 ascending and -3 descending. That leaves 0 free to mean no sorting, and a key past
    // the last column behaves the same way.
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("order");
    // Records: name, title, distance (via latitude north of home), placed.
    QTest::newRow("name ascending, case-insensitive, stable")
        << 1 << QStringList{"a1", "GC12", "gc12", "Zed"};
    // GC12 and gc12 are equal here and keep their file order even when descending; reversing the
    // ascending result would swap them.
    QTest::newRow("name descending") << -1 << QStringList{"Zed", "GC12", "gc12", "a1"};
    QTest::newRow("title") << 2 << QStringList{"gc12", "GC12", "a1", "Zed"};
    QTest::newRow("distance") << 3 << QStringList{"gc12", "Zed", "GC12", "a1"};
    QTest::newRow("distance descending") << -3 << QStringList{"a1", "GC12", "Zed", "gc12"};
    // Times are compared as unsigned numbers. A missing date is 0 and comes first, while 1965 is
    // negative, turns into a huge value and lands after 2002.
    QTest::newRow("placed: no date first, pre-1970 last")
        << 5 << QStringList{"Zed", "GC12", "gc12", "a1"};
    QTest::newRow("placed descending") << -5 << QStringList{"a1", "gc12", "GC12", "Zed"};
    QTest::newRow("out of range keeps file order")
        << kColumnCount + 1 << QStringList{"GC12", "a1", "Zed", "gc12"};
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
        names << doc.GetWaypoint(r)->m_strName.toString();
    QCOMPARE(names, order);
}

namespace {

// Texts whose case-insensitive order is easy to get wrong: sharp s, final
// sigma, dotted and dotless i, the Kelvin sign, long s, micro sign, letters
// outside the BMP that fold (Deseret), lone surrogates, prefixes and the
// empty text.
const QStringList kTrickyTexts = {
    QString(),
    QStringLiteral("a"),
    QStringLiteral("A"),
    QStringLiteral("ab"),
    QStringLiteral("aB"),
    QStringLiteral("Ab "),
    QStringLiteral("GC12"),
    QStringLiteral("gc12"),
    QStringLiteral("gc1"),
    QStringLiteral("Stra\u00dfe"),
    QStringLiteral("STRASSE"),
    QStringLiteral("stra\u1e9ee"),
    QStringLiteral("\u03a3\u03c3\u03c2"),
    QStringLiteral("\u03c3\u03c3\u03c3"),
    QStringLiteral("\u0130stanbul"),
    QStringLiteral("istanbul"),
    QStringLiteral("\u0131stanbul"),
    QStringLiteral("\u212a"),
    QStringLiteral("k"),
    QStringLiteral("\u017f"),
    QStringLiteral("s"),
    QStringLiteral("\u00b5"),
    QStringLiteral("\u03bc"),
    QStringLiteral("\U00010400x"),
    QStringLiteral("\U00010428x"),
    QStringLiteral("\U00010428"),
    QStringLiteral("\uffff"),
    QStringLiteral("\ue000"),
    QString(QChar(0xd801)),
    QString(QChar(0xdc00)) + QStringLiteral("a"),
    QString(QChar(0xd801)) + QStringLiteral("A"),
    QStringLiteral("\u00c4pfel"),
    QStringLiteral("\u00e4pfel"),
    QStringLiteral("Zed"),
    QStringLiteral("zed "),
};

} // namespace

void TestList::sorterMatchesComparison_data()
{
    // Texts with surrogates take UTF-32 keys, the others UTF-16 ones.
    QTest::addColumn<bool>("surrogates");
    QTest::newRow("with surrogates") << true;
    QTest::newRow("BMP only") << false;
}

void TestList::sorterMatchesComparison()
{
    QFETCH(bool, surrogates);
    QStringList texts;
    for (const QString& text : kTrickyTexts) {
        // One surrogate anywhere in a text, lone or part of a pair, is enough to leave it out, so
        // that the second run holds no such text in any name or title.
        if (surrogates ||
            std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); }))
            texts << text;
    }
    // The sorter's order must be exactly that of a stable sort under
    // the reference comparison, for every key, from any starting order, again and again
    // with the same sorter (its ranks are made once): equal names, equal
    // distances, a NaN bearing and unsigned times included.
    TestEnv env;
    CWayfoldDoc doc;
    const int n = int(texts.size());
    // Three records for each text make equal names certain. Titles step through the same texts
    // with another stride, so that sorting by title does not simply repeat the order by name.
    for (int i = 0; i < 3 * n; ++i) {
        const QString& name = texts[i % n];
        const QString& title = texts[(i * 7 + 3) % n];
        // Negative times are mixed in on purpose: compared as unsigned they belong after the
        // positive ones, which a signed comparison would get wrong.
        CWaypoint* w = doc.AddWaypoint(name, title, i % 12, 0, 0, TimeValue((i % 5) - 2),
                                       TimeValue(i % 3 == 0 ? -5 : i % 4));
        // Distance and bearing are set by hand after the record is added, with few distinct values
        // so that ties are common. A NaN bearing compares false with every number, so a plain
        // less-than cannot place it, yet the result must still match the reference.
        w->m_dDistance = double(i % 6) * 0.5;
        w->m_dBearing = i % 9 == 0 ? std::nan("") : double(i % 4) * 90.0;
    }
    // Created only once the records are complete, because ranks that are made once would miss a
    // later change to a name, distance or bearing.
    CRowSorter sorter(doc);
    std::vector<int> rows(size_t(doc.GetWaypointCount()));
    std::iota(rows.begin(), rows.end(), 0);
    quint32 seed = 1;
    for (int round = 0; round < 3; ++round) {
        // The designed keys, and keys beyond the last column.
        std::vector<int> keys{-kColumnCount - 1, kColumnCount + 1};
        // The loop passes through 0 too, so the key that leaves the order alone is checked along
        // with both directions of each designed column.
        for (int key = -kDesignedColumnCount; key <= kDesignedColumnCount; ++key)
            keys.push_back(key);
        for (int key : keys) {
            // A different starting order each time: ties keep it.
            for (size_t i = rows.size(); i > 1; --i) {
                // A fixed seed makes each run shuffle alike, so a failure can be repeated. The
                // shift drops the lowest bits, which in this kind of generator repeat after very
                // few steps.
                seed = seed * 1103515245u + 12345u;
                std::swap(rows[i - 1], rows[(seed >> 8) % i]);
            }
            // Taken before the sorter runs, because Sort rearranges the rows in place and the
            // starting order that decides ties would be lost.
            const std::vector<int> expected = ReferenceSorted(doc, rows, key);
            sorter.Sort(rows, key);
            QCOMPARE(rows, expected);
        }
    }
}

void TestList::caseInsensitiveKey()
{
    // Keys compare as QString::compare(..., Qt::CaseInsensitive) does: every
    // pair of the tricky texts, and random texts drawn from letters that fold
    // in every way (ASCII, Latin-1, Greek, Cyrillic, specials, surrogates).
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (const QString& a : kTrickyTexts) {
        for (const QString& b : kTrickyTexts) {
            // The keys are compared with plain less-than, so all folding must already be in them:
            // "GC12" and "gc12" need equal keys. QString::compare promises only the sign of its
            // result, hence both sides are reduced to -1, 0 or 1.
            const std::u32string ka = CaseInsensitiveKey(a), kb = CaseInsensitiveKey(b);
            const int keyOrder = ka < kb ? -1 : kb < ka ? 1 : 0;
            if (keyOrder != sign(a.compare(b, Qt::CaseInsensitive)))
                QFAIL(qPrintable(QStringLiteral("\"%1\" and \"%2\"").arg(a, b)));
        }
    }
    // The surrogates are drawn singly, so lone ones are common, but 0xd801 followed by 0xdc00
    // forms U+10400, whose small letter U+10428 needs 0xdc28. 0xe000 and 0xffff lie above
    // surrogates as UTF-16 units but below such a pair as code points, which shows up a comparison
    // by the wrong unit.
    static const char16_t kAlphabet[] = {
        'a',    'A',    'b',    'B',    'z',    'Z',    0x00df, 0x1e9e, 0x00c4, 0x00e4,
        0x00ff, 0x0178, 0x03a3, 0x03c3, 0x03c2, 0x0130, 0x0131, 'i',    'I',    0x212a,
        'k',    0x017f, 's',    0x00b5, 0x03bc, 0x0410, 0x0430, 0x1f88, 0x1f80, 0xfb00,
        0xd801, 0xdc00, 0xdc28, 0xd800, 0xe000, 0xffff, '0',    ' '};
    const int letters = int(std::size(kAlphabet));
    quint32 seed = 7;
    // Gives 0 to below - 1, so below must not be 0. The fixed seed keeps the 20000 pairs the same
    // in every run.
    auto random = [&](int below) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % quint32(below));
    };
    for (int i = 0; i < 20000; ++i) {
        QString a, b;
        const int length = random(5);
        for (int k = 0; k < length; ++k)
            a += QChar(kAlphabet[random(letters)]);
        // Often the same text up to a change of case, so that folding decides.
        b = random(2) ? a.toUpper() : a.toLower();
        if (random(3) == 0)
            b += QChar(kAlphabet[random(letters)]);
        // The index comes from the size of b, not from length, since a change of case can lengthen
        // a text: a sharp s becomes "SS" in capitals. The test for empty keeps random from
        // dividing by 0.
        if (random(4) == 0 && !b.isEmpty())
            b[random(int(b.size()))] = QChar(kAlphabet[random(letters)]);
        const std::u32string ka = CaseInsensitiveKey(a), kb = CaseInsensitiveKey(b);
        const int keyOrder = ka < kb ? -1 : kb < ka ? 1 : 0;
        if (keyOrder != sign(a.compare(b, Qt::CaseInsensitive)))
            QFAIL(qPrintable(QStringLiteral("\"%1\" and \"%2\"").arg(a, b)));
    }
}

void TestList::sortKeyAfterClick_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("next");
    // Key 1 is column 0 ascending, so a click on column 2 gives 3, and a second click on it gives
    // -3. A click on another column keeps the direction: -3 and column 3 give -4.
    QTest::newRow("new column ascending") << 1 << 2 << 3;
    QTest::newRow("same column flips") << 3 << 2 << -3;
    QTest::newRow("flips back") << -3 << 2 << 3;
    QTest::newRow("new column keeps descending") << -3 << 3 << -4;
    QTest::newRow("from nothing") << 0 << 0 << 1;
    // A key past the last column matches no clicked column, so it is never flipped; the click
    // simply starts its own column, here 5 + 1 = 6.
    QTest::newRow("from out of range") << 4464 << 5 << 6;
}

void TestList::sortKeyAfterClick()
{
    QFETCH(int, current);
    QFETCH(int, column);
    QFETCH(int, next);
    QCOMPARE(int(SortKeyAfterColumnClick(qint16(current), column)), next);
}

void TestList::foldForSearch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("caron and acute")
        << QStringLiteral("Sklenářská") << QStringLiteral("sklenarska");
    QTest::newRow("umlaut, capitals") << QStringLiteral("MÜHLE") << QStringLiteral("muhle");
    // "u" followed by a combining diaeresis, as some tools write it.
    QTest::newRow("decomposed") << QString::fromUtf16(u"Mu\u0308hle") << QStringLiteral("muhle");
    // This letter comes apart in two steps, first into u with diaeresis plus an acute, then into u
    // plus both marks. Decomposing only once would leave the diaeresis behind.
    QTest::newRow("two levels of marks") << QStringLiteral("ǘ") << QStringLiteral("u");
    // The stroke in these letters is not a separable mark in Unicode, so removing marks does not
    // reach it and they need a mapping of their own. The accents in the rest of the word do come
    // off that way.
    QTest::newRow("stroke letters")
        << QStringLiteral("Łódź Øresund") << QStringLiteral("lodz oresund");
    QTest::newRow("sharp s as ss")
        << QString::fromUtf16(u"Straße STRA\u1E9EE") << QStringLiteral("strasse strasse");
    // The literal is split because a hex escape takes every hex digit that follows: "\x01c" would
    // be one character, not U+0001 and a c.
    QTest::newRow("controls dropped") << QStringLiteral("a\tb\x01"
                                                        "c")
                                      << QStringLiteral("abc");
    QTest::newRow("outside the BMP kept")
        << QString::fromUtf16(u"a\U0001F600") << QString::fromUtf16(u"a\U0001F600");
    QTest::newRow("greek and cyrillic")
        << QStringLiteral("Ἀθῆναι МОСКВА") << QStringLiteral("αθηναι москва");
}

void TestList::foldForSearch()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);
    QCOMPARE(FoldForSearch(text), folded);
}

void TestList::kindNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::newRow("name") << "Multi" << 2;
    QTest::newRow("any case, spaces") << " traditional " << 0;
    QTest::newRow("number") << "26" << 26;
    QTest::newRow("new kind by name") << "Community Celebration" << 16;
    // 26 is the highest kind number. A number outside the range gives -1, the same answer as an
    // unknown name or an empty text.
    QTest::newRow("number beyond the kinds") << "27" << -1;
    QTest::newRow("negative") << "-1" << -1;
    QTest::newRow("unknown name") << "Benchmark" << -1;
    // "Kind 6" is only the stand-by text KindName makes for a kind without a name, so it is not
    // accepted as input, although the bare number 6 is.
    QTest::newRow("the unused kind has no name") << "Kind 6" << -1;
    QTest::newRow("but its number works") << "6" << 6;
    QTest::newRow("empty") << "" << -1;
}

void TestList::kindNames()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QCOMPARE(KindFromText(text), kind);
    // Numbers are left out of the round trip because kind 6 has no name that could be read back.
    // Testing kind first also keeps at(0) off the empty text, whose kind is -1.
    if (kind >= 0 && !text.trimmed().at(0).isDigit())
        QCOMPARE(KindFromText(KindName(kind)), kind);
    // Every kind the loader makes has a name of its own.
    for (int k : {0,  1,  2,  3,  4,  5,  7,  8,  9,  10, 11, 12, 13,
                  14, 15, 16, 17, 18, 20, 21, 22, 23, 24, 25, 26})
        QVERIFY2(!KindName(k).startsWith(u"Kind "), qPrintable(KindName(k)));
    QCOMPARE(KindName(19), QStringLiteral("Kind 19"));
    QCOMPARE(KindName(-3), QStringLiteral("Kind -3"));
}

void TestList::rowTest_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("hideFound");
    QTest::addColumn<bool>("hideUnavailable");
    QTest::addColumn<QStringList>("shown");
    const QStringList all = {"GC1", "GC2", "GC3", "GC4", "GC5", "GC6", "GC7"};
    // A kind of -1 means any type.
    QTest::newRow("no filter") << "" << -1 << false << false << all;
    QTest::newRow("name, any case") << "gc3" << -1 << false << false << QStringList{"GC3"};
    QTest::newRow("description without accents")
        << "muhle" << -1 << false << false << QStringList{"GC2", "GC4"};
    QTest::newRow("accents in the search too")
        << "MÜHLE" << -1 << false << false << QStringList{"GC2", "GC4"};
    // Name "GC1" and title "Old" would contain "1old" if they were searched as one joined text, so
    // each has to be searched by itself.
    QTest::newRow("never across name and description")
        << "1old" << -1 << false << false << QStringList{};
    // A found multi is a multi, hidden by "Hide found".
    QTest::newRow("kind, found ones too")
        << "" << 2 << false << false << QStringList{"GC2", "GC6", "GC7"};
    QTest::newRow("kind and text") << "muhle" << 2 << false << false << QStringList{"GC2"};
    QTest::newRow("kind without the found ones")
        << "" << 2 << true << false << QStringList{"GC2", "GC6"};
    // Kind 1 selects by state, not by cache type: a traditional and a multi both appear. GC7 thus
    // passes for kind 1 as well as for kind 2.
    QTest::newRow("found, any type") << "" << 1 << false << false << QStringList{"GC4", "GC7"};
    QTest::newRow("traditional, found one too")
        << "" << 0 << false << false << QStringList{"GC1", "GC3", "GC4", "GC5"};
    QTest::newRow("hide found") << "" << -1 << true << false
                                << QStringList{"GC1", "GC2", "GC3", "GC5", "GC6"};
    // GC2, GC5 and GC6 go because available is false in some spelling, and GC3 because archived is
    // true despite the blanks around it. GC4 and GC7 carry neither attribute and count as
    // available.
    QTest::newRow("hide unavailable: available False, archived True, any case")
        << "" << -1 << false << true << QStringList{"GC1", "GC4", "GC7"};
    QTest::newRow("ss finds sharp s and ss")
        << "STRASSE" << -1 << false << false << QStringList{"GC3", "GC5"};
    QTest::newRow("sharp s finds ss and sharp s")
        << "straße" << -1 << false << false << QStringList{"GC3", "GC5"};
    QTest::newRow("no match") << "nothing" << -1 << false << false << QStringList{};
}

void TestList::rowTest()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(bool, hideFound);
    QFETCH(bool, hideUnavailable);
    QFETCH(QStringList, shown);
    TestEnv env;
    CWayfoldDoc doc;
    // Builds the wpt by hand because these rows vary the attributes of the cache element itself,
    // along with the symbol and the type.
    const auto cache = [](const char* name, const char* title, const char* attributes,
                          const char* sym, const char* type) {
        return QByteArray("<wpt lat=\"1\" lon=\"2\"><name>") + name + "</name><urlname>" + title +
               "</urlname><sym>" + sym + "</sym><groundspeak:cache " + attributes +
               "><groundspeak:type>" + type + "</groundspeak:type></groundspeak:cache></wpt>";
    };
    OpenGpx(
        doc,
        GpxFile(
            cache("GC1", "Old", "available=\"True\" archived=\"False\"", "Geocache",
                  "Traditional Cache") +
            cache("GC2", "Sklenářská Mühle", "available=\"False\"", "Geocache", "Multi-Cache") +
            cache("GC3", "Tower Straße", "archived=\" true \"", "Geocache", "Traditional Cache") +
            cache("GC4", "Muhle", "", "Geocache Found", "Traditional Cache") +
            cache("GC5", "Lake Strasse", "available=\"FALSE\"", "Geocache", "Traditional Cache") +
            // GPX 1.1: the cache element inside extensions.
            "<wpt lat=\"1\" lon=\"2\"><name>GC6</name><extensions><groundspeak:cache "
            "available=\"False\"><groundspeak:type>Multi-Cache</groundspeak:type>"
            "</groundspeak:cache></extensions></wpt>" +
            cache("GC7", "Found multi", "", "Geocache Found", "Multi-Cache")));
    CRowFilter filter;
    filter.strText = text;
    filter.nKind = kind;
    filter.bHideFound = hideFound;
    filter.bHideUnavailable = hideUnavailable;
    // The filter is filled in completely before the test object is made from it; that one object
    // then judges each row in turn.
    const CRowTest test(filter);
    QStringList names;
    for (int i = 0; i < doc.GetWaypointCount(); ++i)
        if (test.Accepts(*doc.GetWaypoint(i)))
            names << doc.GetWaypoint(i)->m_strName.toString();
    QCOMPARE(names, shown);
    // Of the table's rows only the one without any filter shows seven names with no search text,
    // so ShowsAll must be false for each of the others.
    QCOMPARE(filter.ShowsAll(), shown.size() == 7 && text.isEmpty());
}

void TestList::shownRowsText_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("text");
    // The "Showing ... of" form appears only when the two numbers differ. Commas group the digits
    // from 1,000 up, and the singular follows the total, so 0 of 1 still ends in "waypoint".
    QTest::newRow("filter hides rows") << 123 << 4567 << "Showing 123 of 4,567 waypoints";
    QTest::newRow("nothing hidden") << 4567 << 4567 << "4,567 waypoints";
    QTest::newRow("none shown") << 0 << 1 << "Showing 0 of 1 waypoint";
    QTest::newRow("one") << 1 << 1 << "1 waypoint";
    QTest::newRow("empty file") << 0 << 0 << "0 waypoints";
    QTest::newRow("millions") << 1234567 << 12345678 << "Showing 1,234,567 of 12,345,678 waypoints";
    QTest::newRow("three digits ungrouped") << 100 << 999 << "Showing 100 of 999 waypoints";
}

void TestList::shownRowsText()
{
    QFETCH(int, shown);
    QFETCH(int, total);
    QFETCH(QString, text);
    QCOMPARE(ShownRowsText(shown, total), text);
}

// Runs with a QCoreApplication instead of a GUI one, so nothing tested here may need a window or a
// display. The moc file is included after it because a class with Q_OBJECT is defined in this
// source file, not in a header.
QTEST_GUILESS_MAIN(TestList)
#include "tst_list.moc"
