// The statistics of the open caches, against numbers the test works out
// from the fixture's own table.

#include "testsupport.h"

#include "document/wayfolddoc.h"
#include "stats/cachestats.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <set>

namespace {

// Checks the cache statistics by feeding one table of made-up caches down two paths. CacheXml()
// and FileXml() turn its rows into two GPX files, which the document opens and ComputeCacheStats()
// summarises, while Expect() works out the same figures from the table alone. myFinds() compares
// both results, once for all the caches and once for the found ones, then looks for the numbers in
// the HTML page. Since both paths read Caches(), a new row changes input and expectation together.
// Two smaller tests cover the account name in a file's author text and a document with no caches.
struct FixtureLog
{
    const char* type;
    const char* finder;
    const char* date; // null: the log has no date element
};

struct FixtureCache
{
    // FileXml() picks the rows of one file by this number, while Expect() ignores it and goes by
    // the code alone.
    int file; // 0: a query of the account "Me"; 1: a "my finds" query naming no account
    const char* code;
    const char* lat;
    const char* lon;
    // The same ISO form in each row, because Expect() finds the oldest cache by comparing these as
    // text.
    const char* placed;
    const char* sym;
    const char* type;
    const char* kindName; // what the statistics call the type
    const char* container;
    const char* sizeName;   // empty: no size
    // Null leaves the element out of the XML and turns into empty text in Expect(), which is no
    // valid step, so the cache counts as one with unknown rating.
    const char* difficulty; // null: no element
    const char* terrain;
    const char* country;
    const char* state;
    bool archived;
    std::vector<FixtureLog> logs;
    // Stands last and has a default so that rows can leave it out; GC3 is the row that sets it.
    const char* markDate = nullptr; // the user's found mark, "yyyy-MM-dd" at noon UTC
};

// Expect() compares this with the finder exactly, case included, so the log by "me" on GC3 is not
// the user's. FileXml() spells the same name out in the author element, so the two must change
// together.
const char kMe[] = "Me";

// The one source for both the XML and the expected numbers. GC1 stands in it twice, once per file,
// so eight rows make seven caches.
const std::vector<FixtureCache>& Caches()
{
    static const std::vector<FixtureCache> caches = {
        {0,
         "GC1",
         "48.1",
         "11.5",
         "2010-05-01T00:00:00",
         "Geocache",
         "Traditional Cache",
         "Traditional",
         "Small",
         "Small",
         "1.5",
         "2",
         "Germany",
         "Bayern",
         false,
         {{"Found it", kMe, "2025-03-10T19:00:00Z"},
          {"Didn't find it", kMe, "2025-02-01T10:00:00Z"},
          {"Found it", "Other", "2024-01-01T10:00:00Z"}}},
        // A log just after midnight stays in its month, one without a date
        // counts undated.
        {0,
         "GC2",
         "48.2",
         "11.6",
         "2003-02-03T00:00:00",
         "Geocache",
         "Multi-cache",
         "Multi",
         "Micro",
         "Micro",
         "5",
         "5",
         "Germany",
         "Bayern",
         false,
         {{"Attended", kMe, "2025-01-01T00:30:00Z"},
          {"Webcam Photo Taken", kMe, nullptr},
          {"Found it", kMe, "not a date"}}},
        // No difficulty; a find by someone whose name only looks like the
        // user's; the user's mark in the store.
        {0,
         "GC3",
         "48.3",
         "11.7",
         "2012-01-01T00:00:00",
         "Geocache",
         "Unknown Cache",
         "Unknown",
         "Unknown",
         "Not chosen",
         nullptr,
         "3",
         "Czechia",
         "",
         false,
         {{"Found it", "me", "2025-01-05T10:00:00Z"}},
         "2025-03-20"},
        // Difficulty between the steps; archived; not found.
        {0,
         "GC4",
         "48.4",
         "11.8",
         "2015-06-01T00:00:00",
         "Geocache",
         "Traditional Cache",
         "Traditional",
         "Regular",
         "Regular",
         "1.3",
         "2",
         "Germany",
         "Hessen",
         true,
         {}},
        // Out of range; found by the file's sym only; far from home.
        {0,
         "GC5",
         "60.0",
         "25.0",
         "2001-01-01T00:00:00",
         "Geocache Found",
         "Traditional Cache",
         "Traditional",
         "Bogus",
         "",
         "6",
         "1",
         "",
         "",
         false,
         {}},
        // The "my finds" query: its finder is the user, and it holds GC1 again.
        {1,
         "GC6",
         "48.5",
         "11.9",
         "2005-07-07T00:00:00",
         "Geocache Found",
         "Event Cache",
         "Event",
         "Other",
         "Other",
         "1",
         "1",
         "Austria",
         "Tirol",
         false,
         {{"Attended", kMe, "2023-07-04T12:00:00Z"}}},
        {1,
         "GC7",
         "48.6",
         "12.0",
         "2008-08-08T00:00:00",
         "Geocache Found",
         "Traditional Cache",
         "Traditional",
         "Small",
         "Small",
         "2",
         "1.5",
         "Austria",
         "Tirol",
         false,
         {{"Found it", kMe, "2023-07-15T12:00:00Z"}, {"Found it", kMe, "2024-02-10T12:00:00Z"}}},
        {1,
         "GC1",
         "48.1",
         "11.5",
         "2010-05-01T00:00:00",
         "Geocache",
         "Traditional Cache",
         "Traditional",
         "Small",
         "Small",
         "1.5",
         "2",
         "Germany",
         "Bayern",
         false,
         {{"Found it", kMe, "2025-03-10T19:00:00Z"}}},
    };
    return caches;
}

// Builds one wpt element, with the groundspeak part collected first and put in at its end. Values
// go in without XML escaping, so the table's texts must not contain characters such as & or <.
QByteArray CacheXml(const FixtureCache& c)
{
    QByteArray body = QByteArray("<groundspeak:cache id=\"1\" available=\"True\" archived=\"") +
                      (c.archived ? "True" : "False") + "\">\n";
    // The QByteArray around the literal is needed: two plain char pointers cannot be joined with
    // +.
    body += QByteArray("<groundspeak:name>") + c.code + " name</groundspeak:name>\n";
    body += QByteArray("<groundspeak:type>") + c.type + "</groundspeak:type>\n";
    body += QByteArray("<groundspeak:container>") + c.container + "</groundspeak:container>\n";
    if (c.difficulty)
        body +=
            QByteArray("<groundspeak:difficulty>") + c.difficulty + "</groundspeak:difficulty>\n";
    body += QByteArray("<groundspeak:terrain>") + c.terrain + "</groundspeak:terrain>\n";
    body += QByteArray("<groundspeak:country>") + c.country + "</groundspeak:country>\n";
    // An empty state or country still writes its element, only with nothing in it, unlike a null
    // difficulty, which writes none.
    body += QByteArray("<groundspeak:state>") + c.state + "</groundspeak:state>\n";
    body += "<groundspeak:logs>\n";
    for (const FixtureLog& log : c.logs) {
        body += "<groundspeak:log id=\"1\">";
        // A null date drops the element, while text such as "not a date" is written as it stands;
        // Expect() counts both as undated finds.
        if (log.date)
            body += QByteArray("<groundspeak:date>") + log.date + "</groundspeak:date>";
        body += QByteArray("<groundspeak:type>") + log.type + "</groundspeak:type>";
        body += QByteArray("<groundspeak:finder id=\"2\">") + log.finder + "</groundspeak:finder>";
        body += "<groundspeak:text>x</groundspeak:text></groundspeak:log>\n";
    }
    body += "</groundspeak:logs>\n</groundspeak:cache>\n";
    return QByteArray("<wpt lat=\"") + c.lat + "\" lon=\"" + c.lon + "\">\n<time>" + c.placed +
           "</time>\n<name>" + c.code + "</name>\n<urlname>" + c.code + " name</urlname>\n<sym>" +
           c.sym + "</sym>\n<type>Geocache|" + c.type + "</type>\n" + body + "</wpt>\n";
}

// Writes a whole GPX file from the rows with this file number, in table order. File 0 also gets a
// waypoint without cache data; were it counted, there would be eight caches instead of seven.
QByteArray FileXml(int file)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                     "<gpx xmlns=\"http://www.topografix.com/GPX/1/0\" version=\"1.0\" "
                     "xmlns:groundspeak=\"http://www.groundspeak.com/cache/1/0/1\">\n";
    // The first file names the account inside the author text. The second names none, yet Expect()
    // counts its logs by "Me" as the user's too.
    xml += file == 0 ? "<name>Around home</name>\n<author>Account \"Me\" From the site</author>\n"
                     : "<name>My Finds Pocket Query</name>\n<author>The site</author>\n";
    for (const FixtureCache& c : Caches())
        if (c.file == file)
            xml += CacheXml(c);
    // A plain waypoint is no cache.
    if (file == 0)
        xml += "<wpt lat=\"48\" lon=\"11\"><name>PLAIN</name><sym>Flag</sym></wpt>\n";
    return xml + "</gpx>\n";
}

// Gives the mark's day as milliseconds since the epoch. Noon UTC on a day in mid-month, such as
// 2025-03-20, falls in the same month in every time zone.
qint64 MarkTime(const char* day)
{
    return QDateTime(QDate::fromString(QLatin1StringView(day), Qt::ISODate), QTime(12, 0), Qt::UTC)
        .toMSecsSinceEpoch();
}

// What the statistics should say, worked out from the table alone.
struct Expected
{
    // For all caches the table gives 7 caches, 6 found, 1 unavailable, 3 with unknown rating and 9
    // finds, 3 of them undated.
    int caches = 0, found = 0, unavailable = 0, unknown = 0, finds = 0, undated = 0;
    std::map<std::pair<QString, QString>, int> grid; // (D, T) text
    std::map<QString, int> types, sizes, countries, states, years, months;
    QString oldest, farthest;
};

// Walks the table once, taking each code the first time it appears, and adds up what the
// statistics should report. With onlyFound the caches not found drop out before anything is
// counted: GC4 goes, leaving 6 caches, none unavailable and 2 with unknown rating.
Expected Expect(bool onlyFound)
{
    // Compared as text, so a rating must be written exactly like this to count. "1.3", "6" and the
    // empty text of a missing difficulty are not in the set.
    const std::set<QString> steps = {"1", "1.5", "2", "2.5", "3", "3.5", "4", "4.5", "5"};
    Expected e;
    std::set<QString> seen;
    QString oldestPlaced;
    // Below any real distance, so the first cache always replaces it, even one lying right at
    // home.
    double farthestDegrees = -1;
    for (const FixtureCache& c : Caches()) {
        // GC1 is in both files and counts once; its second row, with the same find, is skipped
        // here.
        if (!seen.insert(c.code).second)
            continue;
        std::vector<QString> dates;
        for (const FixtureLog& log : c.logs) {
            const QString type = log.type;
            // Three log types count as a find. "Didn't find it" does not, nor does a log by
            // another finder, so GC1 keeps one find out of its three logs.
            if (QString(log.finder) == kMe &&
                (type == "Found it" || type == "Attended" || type == "Webcam Photo Taken"))
                dates.push_back(log.date ? QString(log.date) : QString());
        }
        // Any one of the three is enough: GC5 is found by its symbol alone, GC3 by the mark alone
        // and GC1 by its log alone.
        const bool found = QString(c.sym) == "Geocache Found" || c.markDate || !dates.empty();
        if (onlyFound && !found)
            continue;
        ++e.caches;
        e.unavailable += c.archived;
        if (found) {
            ++e.found;
            // A found cache without a find log still makes one find. GC3 takes the date of its
            // mark; GC5 has only the symbol, so its empty date ends up undated.
            if (dates.empty())
                dates.push_back(c.markDate ? QString(c.markDate) : QString());
            // Each log is a find of its own, so GC7 with two logs adds two finds but one found
            // cache.
            for (const QString& date : dates) {
                ++e.finds;
                // Enough to tell dates from the rest here, as all real dates in the table are in
                // the 2000s; empty text and "not a date" fail it.
                if (!date.startsWith("20")) {
                    ++e.undated;
                    continue;
                }
                ++e.years[date.left(4)];
                // Cuts the month out of the text with no time zone involved:
                // "2025-01-01T00:30:00Z" gives "2025-01". Shifting that time to a zone west of UTC
                // would put it in December 2024.
                ++e.months[date.left(7)];
            }
        }
        const QString d = c.difficulty ? c.difficulty : "", t = c.terrain;
        // Both ratings must be valid steps. A cache with only one good value, like GC3 with
        // terrain 3, goes to unknown and not into the grid.
        if (steps.count(d) && steps.count(t))
            ++e.grid[{d, t}];
        else
            ++e.unknown;
        ++e.types[c.kindName];
        ++e.sizes[c.sizeName];
        ++e.countries[c.country];
        // Empty names are counted under an empty key as well, so GC3 and GC5 together make an
        // entry of 2 with no state name.
        ++e.states[c.state];
        if (oldestPlaced.isEmpty() || QString(c.placed) < oldestPlaced) {
            oldestPlaced = c.placed;
            e.oldest = c.code;
        }
        // Home is at 48, 11; the table's caches lie far enough apart for
        // degrees to order them.
        const double degrees =
            std::hypot(QString(c.lat).toDouble() - 48, QString(c.lon).toDouble() - 11);
        if (degrees > farthestDegrees) {
            farthestDegrees = degrees;
            e.farthest = c.code;
        }
    }
    return e;
}

// Turns a list of counts into a map for comparing without regard to order. A name listed twice
// would vanish in a map, so it leaves an extra "(twice)" key that makes the comparison fail.
std::map<QString, int> AsMap(const std::vector<CStatsCount>& counts)
{
    std::map<QString, int> out;
    for (const CStatsCount& count : counts) {
        if (out.count(count.strName))
            out[count.strName + "(twice)"] = count.nCount;
        out[count.strName] = count.nCount;
    }
    return out;
}

// Grid index to rating text, in half steps from 1: index 0 gives "1", 3 gives "2.5" and 8 gives
// "5". The form must match the texts in the table, as they are the keys of the expected grid.
QString StepText(int step)
{
    return step % 2 ? QString::number(1 + step / 2) + ".5" : QString::number(1 + step / 2);
}

} // namespace

class StatsTest : public QObject
{
    Q_OBJECT

private slots:
    void myFinds_data();
    void myFinds();
    void accountFromAuthor_data();
    void accountFromAuthor();
    void emptyDocument();
};

void StatsTest::myFinds_data()
{
    QTest::addColumn<bool>("onlyFound");
    QTest::newRow("all") << false;
    QTest::newRow("found") << true;
}

// Runs once per data row. Distances and the found mark have to be in the document before the
// statistics are computed, since Expect() reckons with both.
void StatsTest::myFinds()
{
    QFETCH(bool, onlyFound);
    TestEnv env;
    QTemporaryDir dir;
    const QString first = dir.filePath("around.gpx"), second = dir.filePath("myfinds.gpx");
    QVERIFY(WriteBytes(first, FileXml(0)));
    QVERIFY(WriteBytes(second, FileXml(1)));
    CWayfoldDoc doc;
    QVERIFY(doc.OpenFiles({first, second}, false));
    // The same home as in Expect(); change one and the other must follow, or the farthest cache
    // may differ.
    doc.ComputeDistances(48, 11);
    for (const FixtureCache& c : Caches()) {
        if (!c.markDate)
            continue;
        // The mark is not part of the GPX files, so it is set on the opened waypoint, looked up by
        // its code.
        for (int i = 0; i < doc.GetWaypointCount(); ++i)
            if (doc.GetWaypoint(i)->m_strName == c.code) {
                CUserValues mark;
                mark.nMark = kMarkFound;
                mark.nMarkTime = MarkTime(c.markDate);
                doc.GetWaypoint(i)->ApplyUserValues(&mark, kPartMark);
            }
    }

    const CCacheStats stats = ComputeCacheStats(doc, onlyFound);
    const Expected e = Expect(onlyFound);
    QCOMPARE(stats.bOnlyFound, onlyFound);
    QCOMPARE(stats.nCaches, e.caches);
    QCOMPARE(stats.nFound, e.found);
    QCOMPARE(stats.nUnavailable, e.unavailable);
    QCOMPARE(stats.nUnknownRating, e.unknown);
    // Only cells with a count are copied, because the expected grid has no entries for empty ones;
    // a zero here would make the maps differ.
    std::map<std::pair<QString, QString>, int> grid;
    int filled = 0;
    for (int d = 0; d < kRatingSteps; ++d)
        for (int t = 0; t < kRatingSteps; ++t)
            if (stats.grid[d][t]) {
                grid[{StepText(d), StepText(t)}] = stats.grid[d][t];
                ++filled;
            }
    QCOMPARE(grid, e.grid);
    QCOMPARE(stats.nFilledCells, int(e.grid.size()));
    QCOMPARE(stats.nFilledCells, filled);
    QCOMPARE(AsMap(stats.byType), e.types);
    QCOMPARE(AsMap(stats.bySize), e.sizes);
    QCOMPARE(AsMap(stats.byCountry), e.countries);
    QCOMPARE(AsMap(stats.byState), e.states);
    QCOMPARE(stats.nFinds, e.finds);
    QCOMPARE(stats.nUndatedFinds, e.undated);
    std::map<QString, int> years, months;
    for (const auto& [year, n] : stats.findsByYear)
        years[QString::number(year)] = n;
    // The month key is year times 100 plus month: 202503 becomes "2025-03", the form Expect() cuts
    // from the dates.
    for (const auto& [month, n] : stats.findsByMonth)
        months[QString::asprintf("%04d-%02d", month / 100, month % 100)] = n;
    QCOMPARE(years, e.years);
    QCOMPARE(months, e.months);
    QCOMPARE(stats.oldest.strCode, e.oldest);
    QCOMPARE(stats.farthest.strCode, e.farthest);
    // Counts run from the most to the fewest.
    for (const auto* counts : {&stats.byType, &stats.bySize, &stats.byCountry, &stats.byState})
        for (size_t i = 1; i < counts->size(); ++i)
            QVERIFY((*counts)[i - 1].nCount >= (*counts)[i].nCount);

    // The page shows the same numbers, an empty cell marked.
    const QString html = CacheStatsHtml(stats);
    // For all caches this looks for "4 of 81 combinations filled; 3 with", 81 being nine
    // difficulty steps times nine terrain steps.
    QVERIFY(html.contains(QString::asprintf("<p>%d of 81 combinations filled; %d with",
                                            stats.nFilledCells, stats.nUnknownRating)));
    QVERIFY(html.contains("&middot;"));
    QVERIFY(html.contains(QString::asprintf("Caches: %d<br>", e.caches)));
}

void StatsTest::accountFromAuthor_data()
{
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("account");
    QTest::newRow("account") << "Account \"Team A\" From Geocaching.com"
                             << "Team A";
    // The name itself holds quotes, so it must run to the last quote before "From" and not stop at
    // the first one after the opening.
    QTest::newRow("quote inside") << "Account \"say \"hi\"\" From x"
                                  << "say \"hi\"";
    QTest::newRow("site") << "Groundspeak"
                          << "";
    // The only quote opens the name and nothing closes it, so the result has to be empty.
    QTest::newRow("unclosed") << "Account \""
                              << "";
    QTest::newRow("empty") << ""
                           << "";
}

void StatsTest::accountFromAuthor()
{
    QFETCH(QString, author);
    QFETCH(QString, account);
    QCOMPARE(AccountFromAuthor(author), account);
}

// With no caches the counts are zero, and the oldest and farthest entries carry record -1, which
// the page shows as "none" for the oldest.
void StatsTest::emptyDocument()
{
    const CWayfoldDoc doc;
    const CCacheStats stats = ComputeCacheStats(doc, false);
    QCOMPARE(stats.nCaches, 0);
    QCOMPARE(stats.nFilledCells, 0);
    QCOMPARE(stats.oldest.nRecord, -1);
    QCOMPARE(stats.farthest.nRecord, -1);
    QVERIFY(CacheStatsHtml(stats).contains("Oldest:</b> none"));
}

// Runs the tests without a GUI application. The moc file is included below because the class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(StatsTest)
#include "tst_stats.moc"
