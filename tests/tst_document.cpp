/*
 * Checks how GPX bytes become waypoint records, and how names, facts, pages and track lines are
 * read from them afterwards. Table slots supply small hand-written documents with the exact
 * fields, messages or names expected, while generators further down produce random and large
 * documents from fixed seeds. Those bulk inputs have no expected values written out: a second,
 * slower route through the same bytes (XPath queries, the DOM loader, or one record read alone)
 * gives the reference, and the two results must agree. A test starts by creating a TestEnv, whose
 * TakeMessages hands over the messages a load has raised, and then opens a document from bytes or
 * from a temporary file. Loader choice has to come before the open, so SetLeanOpen(false) precedes
 * it wherever a test needs the whole DOM.
 */
#include "testsupport.h"

#include "common/filecheck.h"
#include "common/settingsstore.h"
#include "common/timevalue.h"
#include "document/cacheelement.h"
#include "document/cachefacts.h"
#include "document/leanscan.h"
#include "document/tracks.h"
#include "document/wayfolddoc.h"
#include "document/waypointkind.h"
#include "pages/cachepage.h"
#include "pages/infopage.h"
#include "tests/samerecord.h"

#include <pugixml.hpp>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <pugixml.hpp>

#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {
// The text as UTF-16 bytes in either byte order, with or without a byte
// order mark.
QByteArray Utf16(const QString& text, bool bigEndian, bool bom)
{
    // For example U+20AC becomes 20 AC with `bigEndian` and AC 20 without it. The loop runs over
    // UTF-16 code units, so a character outside the basic plane is written as its two surrogates
    // in their order.
    QByteArray out;
    if (bom)
        out += bigEndian ? QByteArray("\xfe\xff", 2) : QByteArray("\xff\xfe", 2);
    for (QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xff);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}
} // namespace

// Qt Test runs the private slots as test functions. A slot whose name ends in _data is no test of
// its own: it runs before its namesake and fills the table whose rows that namesake then reads
// with QFETCH, one run per row. The column names and types of the two must agree, or the fetch
// fails at run time.
class TestDocument : public QObject
{
    Q_OBJECT
private slots:
    void trackLines_data();
    void trackLines();
    void trackFileThatCannotBeRead();
    void kinds_data();
    void kinds();
    void recordFields();
    void gpx11Waypoint_data();
    void gpx11Waypoint();
    void freshValuesPerWaypoint();
    void laterChildWinsAndPrefixIgnored();
    void lastLogIsFirstInFile();
    void emptyLogsGiveNoDate();
    void distancesAfterOpen();
    void secondOpenReplacesFirst();
    void badFiles_data();
    void badFiles();
    void refusedPaths_data();
    void refusedPaths();
    void noWaypoints_data();
    void noWaypoints();
    void encodings_data();
    void encodings();
    void domQueries();
    void nameWithQuoteFoundThroughVariable();
    void nameIndexMatchesXPath();
    void depthLimitAndGathering_data();
    void depthLimitAndGathering();
    void recordsMatchXPath();
    void largeDocumentsKeepTheirOwnMemory();
    void leanScanMatchesDomLoader_data();
    void leanScanMatchesDomLoader();
    void factsOfEveryRecordAsReadAlone_data();
    void factsOfEveryRecordAsReadAlone();
    void pagesOfAChangedFile();
};

namespace {
// The children of a wpt: its sym and own type (when not null) and a cache
// element holding `cacheType` (none when null), in the wpt itself or in its
// extensions.
QByteArray KindWpt(const char* sym, const char* ownType, const char* cacheType,
                   bool inExtensions = false)
{
    // The arguments go into the markup as they are, so a caller passes text that is already valid
    // XML. Sym and type come before the cache element here; other orders need a document written
    // by hand.
    QByteArray w = "<wpt lat=\"1\" lon=\"2\"><name>W</name>";
    if (sym)
        w += QByteArray("<sym>") + sym + "</sym>";
    if (ownType)
        w += QByteArray("<type>") + ownType + "</type>";
    // Null and empty differ: null leaves the cache element out altogether, and the presence of
    // that element is itself enough to make a waypoint a cache.
    if (cacheType) {
        const QByteArray cache = QByteArray("<groundspeak:cache><groundspeak:type>") + cacheType +
                                 "</groundspeak:type></groundspeak:cache>";
        w += inExtensions ? "<extensions>" + cache + "</extensions>" : cache;
    }
    return w + "</wpt>";
}
} // namespace

// Kinds are written as plain numbers, so renumbering the kind constants fails here even though
// code that uses the constants still compiles.
void TestDocument::kinds_data()
{
    QTest::addColumn<QByteArray>("wpt");
    QTest::addColumn<int>("kind");
    // The fields are pointers so that a null can stand for an element left out, which is not the
    // same input as an empty element.
    struct Row
    {
        const char* tag;
        const char* sym;
        const char* ownType;
        const char* cacheType;
        int kind;
    };
    // With a cache element, the found symbol gives 1 whatever the type. Otherwise the cache type
    // is trimmed, loses one leading "Geocache|" and is compared without regard to ASCII case: "
    // geocache| Lab Cache " becomes "Lab Cache" and gives 15, but "Geocache|Geocache|Earthcache"
    // keeps a prefix, matches nothing and leaves the kind from the sym, 0. Without a cache element
    // the sym decides first, then the own type if it starts with "Waypoint|", and 26 is what
    // remains.
    const Row rows[] = {
        {"traditional", "Geocache", "Geocache|Traditional Cache", "Traditional Cache", 0},
        {"found ignores type", "Geocache Found", nullptr, "Multi-Cache", 1},
        {"multi", "Geocache", nullptr, "Multi-Cache", 2},
        {"multi as files spell it", "Geocache", nullptr, "Multi-cache", 2},
        {"webcam", "Geocache", nullptr, "Webcam Cache", 3},
        {"unknown", "Geocache", nullptr, "Unknown Cache", 4},
        {"event", "Geocache", nullptr, "Event Cache", 5},
        {"cito", "Geocache", nullptr, "Cache In Trash Out Event", 7},
        {"letterbox", "Geocache", nullptr, "Letterbox Hybrid", 8},
        {"virtual", "Geocache", nullptr, "Virtual Cache", 9},
        {"locationless", "Geocache", nullptr, "Locationless (Reverse) Cache", 10},
        {"earthcache", "Geocache", nullptr, "Earthcache", 11},
        {"wherigo", "Geocache", nullptr, "Wherigo Cache", 12},
        {"mega", "Geocache", nullptr, "Mega-Event Cache", 13},
        {"giga", "Geocache", nullptr, "Giga-Event Cache", 14},
        {"lab", "Geocache", nullptr, "Lab Cache", 15},
        {"labs file", "Geocache", nullptr, " geocache| Lab Cache ", 15},
        {"adventure lab", "Geocache", nullptr, "Adventure Lab", 15},
        {"community celebration", "Geocache", nullptr, "Community Celebration Event", 16},
        {"hq celebration", "Geocache", nullptr, "Geocaching HQ Celebration", 16},
        {"hq block party", "Geocache", nullptr, "Geocaching HQ Block Party", 16},
        {"block party", "Geocache", nullptr, "Groundspeak Block Party", 16},
        {"lost and found", "Geocache", nullptr, "Lost and Found Event Cache", 16},
        {"exhibit", "Geocache", nullptr, "GPS Adventures Exhibit", 17},
        {"hq", "Geocache", nullptr, "Geocaching HQ", 17},
        {"groundspeak hq", "Geocache", nullptr, "Groundspeak HQ", 17},
        {"ape", "Geocache", nullptr, "Project APE Cache", 18},
        {"type trimmed, any case", "Geocache", nullptr, "\n\t EARTHCACHE  ", 11},
        {"only ASCII letters fold", "Geocache", nullptr, "Earthcach\xc3\x89", 0},
        {"prefix once only", "Geocache", nullptr, "Geocache|Geocache|Earthcache", 0},
        {"unmatched type keeps sym kind", "Geocache", nullptr, "Benchmark", 0},
        {"unmatched type after child sym", "Parking Area", nullptr, "Benchmark", 20},
        {"cache type after child sym", "Parking Area", nullptr, "Virtual Cache", 9},
        {"cache in extensions", "Geocache", nullptr, "Multi-cache", 2},
        {"sym trimmed, any case", "  geocache FOUND ", nullptr, "Virtual Cache", 1},
        {"sym never split", "Geocache|Geocache Found", nullptr, "Virtual Cache", 9},
        {"parking by sym", "Parking Area", nullptr, nullptr, 20},
        {"virtual stage by sym", "virtual stage", nullptr, nullptr, 21},
        {"question by sym", "Question to Answer", nullptr, nullptr, 21},
        {"physical stage by sym", "Physical Stage", nullptr, nullptr, 22},
        {"multi stages by sym", "Stages of a Multicache", nullptr, nullptr, 22},
        {"final by sym", "Final Location", nullptr, nullptr, 23},
        {"reference by sym", "Reference Point", nullptr, nullptr, 24},
        {"trailhead by sym", "Trailhead", nullptr, nullptr, 25},
        {"trail head by sym", "Trail Head", nullptr, nullptr, 25},
        {"parking by type", "Flag, Blue", "Waypoint|Parking Area", nullptr, 20},
        {"final by type, loose", nullptr, " waypoint| final location ", nullptr, 23},
        {"sym before type", "Trailhead", "Waypoint|Parking Area", nullptr, 25},
        {"geocache sym before type", "Geocache", "Waypoint|Parking Area", nullptr, 0},
        {"type needs its prefix", "Flag, Blue", "Parking Area", nullptr, 26},
        {"type is not a cache type", "Flag, Blue", "Waypoint|Geocache", nullptr, 26},
        {"plain, other sym", "Flag, Blue", nullptr, nullptr, 26},
        {"plain, no sym", nullptr, nullptr, nullptr, 26},
        {"geocache sym without cache", "Geocache", nullptr, nullptr, 0},
        {"other sym with cache", "Flag, Blue", nullptr, "Traditional Cache", 0},
    };
    for (const Row& row : rows) {
        // The placement hangs on the tag text. If that row is renamed in the table, this line has
        // to change with it, or the cache element goes into the wpt itself.
        const bool extensions = QByteArray(row.tag) == "cache in extensions";
        QTest::newRow(row.tag) << KindWpt(row.sym, row.ownType, row.cacheType, extensions)
                               << row.kind;
    }
    // Only the first own type counts, and only the first cache element.
    QTest::newRow("first own type") << QByteArray("<wpt lat=\"1\" lon=\"2\"><type>Other</type>"
                                                  "<type>Waypoint|Parking Area</type></wpt>")
                                    << 26;
    // The extensions come first in the file and hold an Earthcache, which would give 11. The empty
    // element placed directly in the wpt is used instead, and having no type it leaves the
    // geocache sym's 0.
    QTest::newRow("cache element in wpt wins")
        << QByteArray("<wpt lat=\"1\" lon=\"2\"><sym>Geocache</sym><extensions>"
                      "<groundspeak:cache><groundspeak:type>Earthcache</groundspeak:type>"
                      "</groundspeak:cache></extensions><groundspeak:cache/></wpt>")
        << 0;
    // The first cache element has no type, and the search does not go on to the second one, which
    // would give 11.
    QTest::newRow("second cache element unread")
        << QByteArray("<wpt lat=\"1\" lon=\"2\"><sym>Geocache</sym><groundspeak:cache/>"
                      "<groundspeak:cache><groundspeak:type>Earthcache</groundspeak:type>"
                      "</groundspeak:cache></wpt>")
        << 0;
    // Sym "x" alone would be a plain waypoint, 26. The empty cache element raises it to the
    // traditional kind, 0.
    QTest::newRow("empty cache element is a cache")
        << QByteArray("<wpt lat=\"1\" lon=\"2\"><sym>x</sym><extensions>"
                      "<groundspeak:cache/></extensions></wpt>")
        << 0;
}

void TestDocument::kinds()
{
    QFETCH(QByteArray, wpt);
    QFETCH(int, kind);
    TestEnv env;
    CWayfoldDoc doc;
    OpenGpx(doc, GpxFile(wpt));
    // The count comes first because QCOMPARE leaves the function on failure, so the next line does
    // not ask for a record that is not there.
    QCOMPARE(doc.GetWaypointCount(), 1);
    QCOMPARE(doc.GetWaypoint(0)->m_nKind, kind);
}

// One waypoint with awkward but accepted values in its fields: white space and a stray letter
// around a number, a time with fraction and offset, and escaped characters in a title.
void TestDocument::recordFields()
{
    TestEnv env;
    CWayfoldDoc doc;
    OpenGpx(doc, GpxFile(Wpt(" 52.5x", "-1.25", "GC12AB", "Geocache",
                             "<groundspeak:logs><groundspeak:log><groundspeak:date>"
                             "2005-06-07T00:00:00</groundspeak:date></groundspeak:log>"
                             "</groundspeak:logs>",
                             "2004-08-25T07:00:00.0000000-07:00", "Caf&#233; &amp; Kuchen &lt;3")));
    QCOMPARE(doc.GetWaypointCount(), 1);
    const CWaypoint& w = *doc.GetWaypoint(0);
    QCOMPARE(w.m_strName, QStringLiteral("GC12AB"));
    QCOMPARE(w.m_strUrlName, QStringLiteral("Caf\u00e9 & Kuchen <3"));
    // The attribute is " 52.5x": leading space is skipped and the number ends at the first
    // character that cannot belong to it. Track points are stricter, and there "2x" drops the
    // point.
    QCOMPARE(w.m_dLat, 52.5);
    QCOMPARE(w.m_dLon, -1.25);
    // The file has a fraction of a second and the offset -07:00. Equality with the bare local time
    // shows that neither shifts the stored value.
    QCOMPARE(w.m_timePlaced, ParseGpxTime(QStringLiteral("2004-08-25T07:00:00")));
    // A date without a time equals midnight of that day, so "2005-06-07" and "2005-06-07T00:00:00"
    // are interchangeable as expected values.
    QCOMPARE(w.m_timeLastLog, ParseGpxTime(QStringLiteral("2005-06-07")));
    QCOMPARE(doc.m_strFilePath, QStringLiteral("test.gpx"));
}

// GPX 1.1 keeps a waypoint's title in the text of a link, where GPX 1.0 has urlname. The rows fix
// which one is used when both, several or none are there.
void TestDocument::gpx11Waypoint_data()
{
    QTest::addColumn<QByteArray>("children");
    QTest::addColumn<QString>("urlname");
    QTest::addColumn<bool>("cache"); // whether the children hold the multi below
    const QByteArray cache = "<groundspeak:cache><groundspeak:type>Multi-cache</groundspeak:type>"
                             "<groundspeak:logs><groundspeak:log><groundspeak:date>"
                             "2005-06-07T00:00:00</groundspeak:date></groundspeak:log>"
                             "</groundspeak:logs></groundspeak:cache>";
    QTest::newRow("link text, cache in extensions")
        << "<link href=\"https://example.org/GC1\"><text>Old &amp; Mill</text></link>"
           "<extensions>" +
               cache + "</extensions>"
        << "Old & Mill" << true;
    QTest::newRow("urlname wins over link")
        << QByteArray("<urlname>Title</urlname><link><text>Link</text></link>") << "Title" << false;
    // The urlname element comes after the link and has no text, yet the title is empty. So the
    // link is a fallback for a missing element, not for an empty one, and the order of the two
    // does not matter.
    QTest::newRow("empty urlname still wins")
        << QByteArray("<link><text>Link</text></link><urlname/>") << "" << false;
    // The first link has no text child. The search stops there and does not borrow "Second" from
    // the next link.
    QTest::newRow("first link only")
        << QByteArray("<link href=\"a\"/><link><text>Second</text></link>") << "" << false;
    // A link may hold other children before its text; these are passed over, and the first text
    // wins over the second.
    QTest::newRow("first text of the link")
        << QByteArray("<link><type>x</type><text>One</text><text>Two</text></link>") << "One"
        << false;
    QTest::newRow("no link") << QByteArray("<desc>D</desc>") << "" << false;
}

void TestDocument::gpx11Waypoint()
{
    QFETCH(QByteArray, children);
    QFETCH(QString, urlname);
    QFETCH(bool, cache);
    TestEnv env;
    CWayfoldDoc doc;
    // The row's children follow a geocache sym, so a row without a cache element still gets the
    // geocache kind, while the multi in the extensions overrides it.
    OpenGpx(doc, GpxFile("<wpt lat=\"1\" lon=\"2\"><name>GC1</name><sym>Geocache</sym>" + children +
                         "</wpt>"));
    QCOMPARE(doc.GetWaypointCount(), 1);
    const CWaypoint& w = *doc.GetWaypoint(0);
    QCOMPARE(w.m_strUrlName, urlname);
    // Zero is the value for "no log date", and rows without a cache element must end up with it.
    QCOMPARE(w.m_timeLastLog, cache ? ParseGpxTime(u"2005-06-07") : TimeValue(0));
    QCOMPARE(w.m_nKind, cache ? int(kKindMulti) : int(kKindGeocache));
}

void TestDocument::freshValuesPerWaypoint()
{
    // A waypoint that lacks children or numbers takes nothing from the one before.
    TestEnv env;
    CWayfoldDoc doc;
    OpenGpx(doc, GpxFile(Wpt("10", "20", "GC1", "Geocache Found", QByteArray(),
                             "2004-01-01T00:00:00", "First") +
                         Wpt("abc", nullptr, nullptr, "Flag, Blue")));
    // The first waypoint fills name, title, found kind, coordinates and placed time, so anything
    // that leaks from it would show in the second one.
    QCOMPARE(doc.GetWaypointCount(), 2);
    const CWaypoint& w = *doc.GetWaypoint(1);
    QCOMPARE(w.m_strName, QString());
    QCOMPARE(w.m_strUrlName, QString());
    QCOMPARE(w.m_nKind, int(kKindPlain));
    // "abc" has no number at its start and gives 0.0, the same as a latitude or longitude that is
    // absent.
    QCOMPARE(w.m_dLat, 0.0);
    QCOMPARE(w.m_dLon, 0.0);
    QCOMPARE(w.m_timePlaced, 0);
    QCOMPARE(w.m_timeLastLog, 0);
}

// Children of a wpt are matched by the part of their name after the colon, and a later match
// replaces an earlier one. So x:name overwrites the unprefixed name before it.
void TestDocument::laterChildWinsAndPrefixIgnored()
{
    TestEnv env;
    CWayfoldDoc doc;
    OpenGpx(doc,
            GpxFile("<wpt lat=\"1\" lon=\"2\"><name>A</name><x:name xmlns:x=\"urn:x\">B</x:name>"
                    "<sym>Geocache Found</sym><sym>Other</sym></wpt>"));
    QCOMPARE(doc.GetWaypoint(0)->m_strName, QStringLiteral("B"));
    // "Other" matches neither symbol text, so the found kind stays.
    QCOMPARE(doc.GetWaypoint(0)->m_nKind, 1);
}

// The last log date comes from position, not from comparing dates: the 2003 log stands first and
// wins over the 2009 one after it.
void TestDocument::lastLogIsFirstInFile()
{
    TestEnv env;
    CWayfoldDoc doc;
    OpenGpx(doc, GpxFile(Wpt("1", "2", "GC1", "Geocache",
                             "<groundspeak:logs>"
                             "<groundspeak:log><groundspeak:date>2003-01-01T00:00:00Z</"
                             "groundspeak:date></groundspeak:log>"
                             "<groundspeak:log><groundspeak:date>2009-01-01T00:00:00Z</"
                             "groundspeak:date></groundspeak:log>"
                             "</groundspeak:logs>")));
    QCOMPARE(doc.GetWaypoint(0)->m_timeLastLog, ParseGpxTime(QStringLiteral("2003-01-01")));
}

// Three ways to have no date: logs holding just white space, a self-closing logs element, and a
// log without a date child. Each must give 0 and not stop the load.
void TestDocument::emptyLogsGiveNoDate()
{
    TestEnv env;
    CWayfoldDoc doc;
    OpenGpx(doc,
            GpxFile(Wpt("1", "2", "GC1", "Geocache", "<groundspeak:logs>\n  </groundspeak:logs>") +
                    Wpt("1", "2", "GC2", "Geocache", "<groundspeak:logs/>") +
                    Wpt("1", "2", "GC3", "Geocache",
                        "<groundspeak:logs><groundspeak:log/></groundspeak:logs>")));
    QCOMPARE(doc.GetWaypointCount(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(doc.GetWaypoint(i)->m_timeLastLog, 0);
}

void TestDocument::distancesAfterOpen()
{
    TestEnv env;
    // Home has to be set before the open, because distances and bearings are worked out while the
    // document is being opened.
    g_dHomeLat = 52.0;
    g_dHomeLon = 5.0;
    CWayfoldDoc doc;
    OpenGpx(doc,
            GpxFile(Wpt("52.5", "5.5", "A", "Geocache") + Wpt("52.0", "5.0", "B", "Geocache")));
    // Comparing rounded hundredths keeps floating-point noise out. The expected values are
    // 65139.79 metres and 31.28 degrees for a point half a degree north and half a degree east of
    // home.
    QCOMPARE(qRound64(doc.GetWaypoint(0)->m_dDistance * 100), 6513979LL);
    QCOMPARE(qRound64(doc.GetWaypoint(0)->m_dBearing * 100), 3128LL);
    // A waypoint exactly at home has no direction; its bearing must come out as 0 and not as an
    // undefined number.
    QCOMPARE(doc.GetWaypoint(1)->m_dDistance, 0.0);
    QCOMPARE(doc.GetWaypoint(1)->m_dBearing, 0.0);
    // A new record before any computation.
    CWaypoint* added = doc.AddWaypoint("C", "", 0, 1, 1, 0, 0);
    // Adding a record does not compute anything for it, so it starts from zeros even though home
    // is set and the other records already have their values.
    QCOMPARE(added->m_dDistance, 0.0);
    QCOMPARE(added->m_dBearing, 0.0);
    QCOMPARE(doc.GetWaypointCount(), 3);
}

// An open replaces the records of the one before; it does not append. This also holds when the new
// file is valid and empty: the old record goes away and the count falls to 0.
void TestDocument::secondOpenReplacesFirst()
{
    TestEnv env;
    CWayfoldDoc doc;
    OpenGpx(doc, GpxFile(Wpt("1", "1", "A", "Geocache") + Wpt("1", "1", "B", "Geocache")));
    OpenGpx(doc, GpxFile(Wpt("2", "2", "C", "Geocache")));
    QCOMPARE(doc.GetWaypointCount(), 1);
    QCOMPARE(doc.GetWaypoint(0)->m_strName, QStringLiteral("C"));
    // No wpt at all: no records and no message.
    OpenGpx(doc, GpxFile(""));
    QCOMPARE(doc.GetWaypointCount(), 0);
}

// The reason is appended directly to the file name in the message, so each text starts with its
// own joint: a space before a phrase such as "is empty", or a colon before a parser error.
void TestDocument::badFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QByteArray good = GpxFile(
        Wpt("1", "2", "GC1", "Geocache", "<groundspeak:type>Multi-Cache</groundspeak:type>"));
    QTest::newRow("empty") << QByteArray() << " is empty";
    QTest::newRow("declaration only") << QByteArray("<?xml version=\"1.0\"?>\n") << " is empty";
    QTest::newRow("comment only") << QByteArray("<!-- nothing -->") << " is empty";
    // Lines end at LF, CR LF or a lone CR; columns count characters, not
    // bytes. A mismatch is where the parser stopped: at the closing name.
    QTest::newRow("mismatch on the third line")
        << QByteArray("<gpx>\n<wpt>\n  <name>x</nam>\n</wpt></gpx>")
        << ": Start-end tags mismatch at line 3, column 12";
    QTest::newRow("CR LF and lone CR") << QByteArray("<gpx>\r\n<wpt>\r<name>x</nam>")
                                       << ": Start-end tags mismatch at line 3, column 10";
    // The two letters take four bytes but two columns: they are columns 12 and 13, which puts the
    // closing name at 16. Counting bytes would give 18.
    QTest::newRow("columns in characters") << QByteArray("<gpx><name>\xc3\xa4\xc3\xa4</nam>")
                                           << ": Start-end tags mismatch at line 1, column 16";
    QTest::newRow("UTF-16 counts as its text")
        << (QByteArray("\xff\xfe") +
            QByteArray(reinterpret_cast<const char*>(u"<gpx>\n<a></b>"), 28))
        << ": Start-end tags mismatch at line 2, column 6";
    // Cutting three characters into the tag leaves "<sy" at the end of the data, so the parser
    // runs out inside an element's name.
    QTest::newRow("truncated in tag") << good.left(good.indexOf("<sym>") + 3)
                                      << ": Error parsing start element tag at line 4, column 40";
    QTest::newRow("not xml") << QByteArray("lat,lon,name\n1,2,GC1\n") << " is not an XML file";
    // The length is given because the data holds zero bytes; without it the array would end at the
    // first of them, after eight bytes.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18)
                            << " is not an XML file";
    // Well-formed XML with a foreign root and no waypoint is refused, whereas a gpx root without
    // waypoints opens normally, as noWaypoints checks.
    QTest::newRow("other XML") << QByteArray("<kml><Placemark/></kml>")
                               << " is not a GPX file (no waypoints)";
    // The count ignores prefixes: two trk and one x:trk make three tracks. Singular and plural
    // follow the number, hence "1 route".
    QTest::newRow("other XML with tracks")
        << QByteArray("<x:doc xmlns:x=\"urn:x\"><trk/><x:trk/><trk/><rte/></x:doc>")
        << " is not a GPX file (no waypoints, 3 tracks, 1 route)";
}

void TestDocument::badFiles()
{
    // A file that cannot be read says where and why, and leaves what was
    // open as it was: its records, its DOM and its path.
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    TestEnv env;
    CWayfoldDoc doc;
    // This record is the state that both failed opens below have to leave alone.
    QVERIFY(doc.OnOpenDocumentBytes("old.gpx", GpxFile(Wpt("1", "1", "OLD", "Geocache"))));
    const CXmlDocument* dom = doc.XmlDocument();
    // The lambda captures by reference and looks at the document afresh on both calls. The DOM is
    // compared by address: an equal copy would not do, since nodes handed out earlier point into
    // the old one.
    const auto unchanged = [&] {
        return doc.GetWaypointCount() == 1 && doc.GetWaypoint(0)->m_strName == u"OLD" &&
               doc.XmlDocument() == dom && doc.m_strFilePath == u"old.gpx" &&
               doc.FindWaypointByName("OLD") == 0;
    };
    QCOMPARE(doc.OnOpenDocumentBytes("bad.gpx", bytes), false);
    // TakeMessages also empties the list, which is why the check after the second open can expect
    // exactly one message again.
    QCOMPARE(env.TakeMessages(), QStringList{"Load failed: bad.gpx" + reason});
    QVERIFY(unchanged());

    // The same bytes from a real file take the same path, and give the same
    // words for it.
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.gpx");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // Closing flushes the buffer, so the bytes are on disk before the document opens the path.
    f.close();
    QCOMPARE(doc.OnOpenDocument(path), false);
    QCOMPARE(env.TakeMessages(), QStringList{"Load failed: " + path + reason});
    QVERIFY(unchanged());
}

// The kind tells the test what to put at the path beforehand; "missing" matches no branch there
// and puts nothing. The reasons start with a joint, as in badFiles_data.
void TestDocument::refusedPaths_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing"
                             << ": No such file or directory";
    QTest::newRow("folder") << "folder"
                            << " is not a regular file";
    QTest::newRow("link to a folder") << "link"
                                      << " is not a regular file";
    QTest::newRow("zero bytes") << "zero"
                                << " is empty";
}

void TestDocument::refusedPaths()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    TestEnv env;
    QTemporaryDir dir;
    const QString path = dir.filePath("x.gpx");
    if (kind == "folder") {
        QVERIFY(QDir(dir.path()).mkdir("x.gpx"));
    } else if (kind == "link") {
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        // The link carries the .gpx name and points to a folder, so the refusal has to come from
        // what the link leads to and not from the link itself.
        QVERIFY(QFile::link(dir.filePath("folder"), path));
    } else if (kind == "zero") {
        // Opening for writing creates the file, and the QFile's end of scope closes it with
        // nothing written.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    CWayfoldDoc doc;
    QCOMPARE(doc.OnOpenDocument(path), false);
    QCOMPARE(env.TakeMessages(), QStringList{"Load failed: " + path + reason});
    // LoadRefusalReason gives the bare reason, so the joint is cut off first: ": No such file or
    // directory" loses two characters, " is empty" loses one.
    QCOMPARE(LoadRefusalReason(path), reason.mid(reason.startsWith(QLatin1Char(':')) ? 2 : 1));
}

// A kind that does not occur is left out of the text, so a lone track gives "1 track" with no word
// on routes. With neither there is no colon, and with a waypoint the text is empty.
void TestDocument::noWaypoints_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("status");
    QTest::newRow("nothing") << QByteArray() << "No waypoints in this file";
    QTest::newRow("tracks and a route")
        << QByteArray("<trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk><trk/><trk/>"
                      "<rte><rtept lat=\"1\" lon=\"2\"/></rte>")
        << "No waypoints in this file: 3 tracks, 1 route";
    QTest::newRow("one track") << QByteArray("<trk/>") << "No waypoints in this file: 1 track";
    QTest::newRow("a waypoint") << QByteArray("<wpt lat=\"1\" lon=\"2\"/>") << QString();
}

void TestDocument::noWaypoints()
{
    // A GPX file without waypoints opens (it is no failure), and says what it
    // holds instead.
    QFETCH(QByteArray, body);
    QFETCH(QString, status);
    TestEnv env;
    CWayfoldDoc doc;
    QVERIFY(doc.OnOpenDocumentBytes("t.gpx", GpxFile(body)));
    QCOMPARE(env.TakeMessages(), QStringList());
    QCOMPARE(doc.NoWaypointsText(), status);
}

// Names hold characters whose bytes differ from one encoding to another, so text decoded in the
// wrong way cannot equal the expected name by accident.
void TestDocument::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("urlname");
    // The encoding a file declares, with and without a byte order mark.
    const QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"%1\"?><gpx><wpt lat=\"1\" lon=\"2\"><name>GC\u00c4</name>"
        "<urlname>M\u00fchle</urlname></wpt></gpx>");
    const QString name = QStringLiteral("GC\u00c4");
    const QString urlname = QStringLiteral("M\u00fchle");
    QTest::newRow("utf-8") << xml.arg("UTF-8").toUtf8() << name << urlname;
    QTest::newRow("utf-8 bom") << QByteArray("\xef\xbb\xbf") + xml.arg("UTF-8").toUtf8() << name
                               << urlname;
    // The two flags are byte order and byte order mark: false, true means little-endian with a
    // mark.
    QTest::newRow("utf-16le bom") << Utf16(xml.arg("UTF-16"), false, true) << name << urlname;
    // In Latin-1 both accented letters are single bytes that are not valid UTF-8 here, so the name
    // comes out right only if the declaration is followed.
    QTest::newRow("latin-1") << xml.arg("ISO-8859-1").toLatin1() << name << urlname;

    // Byte orders, byte order marks that contradict the declaration, and
    // bytes that fit no declaration.
    const QString body =
        QStringLiteral("<gpx><wpt lat=\"1\" lon=\"2\"><name>GC\u00c4\u20ac</name></wpt></gpx>");
    // The same body is combined with two declarations; the rows then pair them with bytes in
    // matching and in contradicting encodings. The euro sign does not exist in ISO-8859-1, which
    // makes a misreading visible.
    const QString declared16 = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + body;
    const QString declared8 = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + body;
    const QString both = QStringLiteral("GC\u00c4\u20ac");
    QTest::newRow("UTF-16LE with BOM") << Utf16(declared16, false, true) << both << QString();
    QTest::newRow("UTF-16BE with BOM") << Utf16(declared16, true, true) << both << QString();
    QTest::newRow("UTF-16LE without BOM") << Utf16(declared16, false, false) << both << QString();
    QTest::newRow("UTF-16BE without BOM") << Utf16(declared16, true, false) << both << QString();
    // The byte order mark, or the byte pattern of the opening "<", decides;
    // a declaration that says otherwise cannot turn the text into mojibake.
    QTest::newRow("UTF-16LE BOM, declared UTF-8")
        << Utf16(declared8, false, true) << both << QString();
    // After the mark the bytes are UTF-8. Following the declaration would turn each of the two
    // special characters into two or three wrong ones.
    QTest::newRow("UTF-8 BOM, declared ISO-8859-1")
        << QByteArray("\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") + body.toUtf8()
        << both << QString();
    QTest::newRow("UTF-8 BOM, declared UTF-16")
        << QByteArray("\xef\xbb\xbf") + declared16.toUtf8() << both << QString();
    // Byte 80 must come out as U+0080, which is strict ISO-8859-1; read as Windows-1252 it would
    // be a euro sign.
    QTest::newRow("declared ISO-8859-1")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                      "<gpx><wpt lat=\"1\" lon=\"2\"><name>GC\xc4\xff\x80</name></wpt></gpx>")
        << QStringLiteral("GC\u00c4\u00ff\u0080") << QString();
    // Undeclared bytes that are not UTF-8 come out as replacement characters,
    // never as a failed load or a cut name.
    QTest::newRow("invalid UTF-8") << QByteArray("<gpx><wpt lat=\"1\" lon=\"2\"><name>G\xc4\xff"
                                                 "C</name></wpt></gpx>")
                                   << QStringLiteral("G\ufffd\ufffdC") << QString();
}

// The longitude is compared as well, to show that attributes survive the conversion along with the
// element texts.
void TestDocument::encodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, urlname);
    TestEnv env;
    CWayfoldDoc doc;
    OpenGpx(doc, bytes);
    QCOMPARE(doc.GetWaypointCount(), 1);
    QCOMPARE(doc.GetWaypoint(0)->m_strName, name);
    QCOMPARE(doc.GetWaypoint(0)->m_strUrlName, urlname);
    QCOMPARE(doc.GetWaypoint(0)->m_dLon, 2.0);
}

void TestDocument::domQueries()
{
    TestEnv env;
    CWayfoldDoc doc;
    // The queries below need the whole document as a tree, so the DOM loader is chosen, and this
    // has to happen before the open.
    doc.SetLeanOpen(false);
    OpenGpx(doc, GpxFile("<desc>A <![CDATA[<b>]]> &amp; B</desc>" +
                         Wpt("1", "2", "GC1", "Geocache",
                             "<groundspeak:name>N<i>x</i>y</groundspeak:name>")));
    const CXmlNode root = doc.XmlDocument()->Root();
    // Text, CDATA and a decoded reference join into one string. The <b> is from the CDATA section,
    // so it is text and not an element.
    QCOMPARE(root.SelectSingleNode("gpx/desc").Text(), QStringLiteral("A <b> & B"));
    QCOMPARE(root.SelectNodes("//wpt").Length(), 1);
    QCOMPARE(root.SelectNodes("//nothing").Length(), 0);
    // An index past the end gives a null node, so a caller can test the result in place of
    // checking the length first.
    QVERIFY(root.SelectNodes("//wpt").Item(5).IsNull());
    const CXmlNode cache = root.SelectSingleNode("//wpt/groundspeak:cache");
    // Text() gathers the character data of nested elements in document order: N, then x from
    // inside the i element, then y.
    QCOMPARE(cache.SelectSingleNode("groundspeak:name").Text(), QStringLiteral("Nxy"));
    QCOMPARE(cache.Attribute("available").Text(), QStringLiteral("True"));
    QVERIFY(cache.Attribute("missing").IsNull());
    // BaseName leaves the prefix off and Name keeps it; code that looks for an element has to use
    // the one that fits.
    QCOMPARE(cache.BaseName(), QStringLiteral("cache"));
    QCOMPARE(cache.Name(), QStringLiteral("groundspeak:cache"));
    // Bad patterns and null nodes answer empty, never throw.
    QVERIFY(root.SelectSingleNode("//wpt[").IsNull());
    QCOMPARE(root.SelectNodes("][").Length(), 0);
    QCOMPARE(CXmlNode().SelectSingleNode("x").Text(), QString());
    QVERIFY(!CXmlNode().HasChildNodes());
}

// A name is handed to XPath as the variable $n and is not pasted into the expression, so quotes
// and brackets in it stay plain text.
void TestDocument::nameWithQuoteFoundThroughVariable()
{
    TestEnv env;
    CWayfoldDoc doc;
    doc.SetLeanOpen(false);
    OpenGpx(doc, GpxFile(Wpt("1", "2", "&quot;Wunnibert&quot;", "Geocache") +
                         Wpt("3", "4", "x\"] | //wpt[name=\"GC1", "Geocache") +
                         Wpt("5", "6", "GC1", "Geocache")));
    const CXmlNode root = doc.XmlDocument()->Root();
    const CXmlNode w =
        root.SelectSingleNode("//wpt[name=$n]", "n", QStringLiteral("\"Wunnibert\""));
    QCOMPARE(w.Attribute("lat").Text(), QStringLiteral("1"));
    const CXmlNode injected =
        root.SelectSingleNode("//wpt[name=$n]", "n", QStringLiteral("x\"] | //wpt[name=\"GC1"));
    // Pasted between quotes, this name would close the predicate and add a second path that
    // selects GC1, at latitude 5. Getting latitude 3 shows that it was compared as a whole.
    QCOMPARE(injected.Attribute("lat").Text(), QStringLiteral("3"));
    QVERIFY(root.SelectSingleNode("//wpt[name=$n]", "n", QStringLiteral("none")).IsNull());
}

namespace {

// The reference the name index must match: "//wpt[name=$n]" in the main
// file, then in the companion, mapped to the record of the wpt found.
int RecordByXPath(const CWayfoldDoc& doc, const QString& name)
{
    // Records of both files share one list, the main file's first. With 3 main and 2 companion
    // records, the main file owns indexes 0 to 2 and the companion 3 to 4, and searching in that
    // order makes the main file win a shared name.
    const CXmlDocument* parts[] = {doc.XmlDocument(), doc.CompanionXmlDocument()};
    const int begins[] = {0, doc.MainRecordCount()};
    const int ends[] = {doc.MainRecordCount(), doc.GetWaypointCount()};
    for (int part = 0; part < 2; ++part) {
        // Without a companion file its document is null, and that part is skipped.
        if (!parts[part])
            continue;
        // The predicate holds if any unprefixed name child equals the text, and the first such wpt
        // in document order is taken. This differs from the record's own name, which is the last
        // name child, prefixed or not.
        const pugi::xml_node wpt =
            parts[part]->Root().SelectSingleNode("//wpt[name=$n]", "n", name).RawNode();
        // The node is mapped back to its record by identity. If nothing was found the loop does
        // not start, and the next part is tried.
        for (int i = begins[part]; wpt && i < ends[part]; ++i) {
            if (doc.WaypointNode(i).RawNode() == wpt)
                return i;
        }
    }
    return -1;
}

// A random GPX document whose waypoints nest, hold zero to three name
// children (some prefixed, some with markup, CDATA or a reference inside)
// and take names from so few letters that many repeat.
QByteArray RandomGpx(quint32& seed)
{
    // A small linear congruential generator in place of a library one: it gives the same documents
    // on every machine. The seed is a reference, so successive calls continue the sequence, and
    // changing the number of draws changes all later documents.
    auto random = [&](int below) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped before the remainder is taken.
        return int((seed >> 8) % quint32(below));
    };
    // The reference &#65; decodes to A, so it must be found under that name. It stands last so
    // that random(6) can leave it out for CDATA, where it would stay as five literal characters.
    static const char* const kTexts[] = {"A", "B", "a", "AB", "", "A B", "&#65;"};
    // Three of the five entries are plain "name"; gpx:name and names look similar but must not be
    // found by the XPath query.
    static const char* const kNames[] = {"name", "name", "name", "gpx:name", "names"};
    QByteArray out;
    // A std::function, because a plain lambda cannot call itself by name. Recursion happens both
    // inside a name element and after the names.
    std::function<void(int)> wpt = [&](int depth) {
        out += "<wpt lat=\"1\" lon=\"2\">";
        for (int n = random(4); n > 0; --n) {
            const char* element = kNames[random(5)];
            out += QByteArray("<") + element + ">";
            switch (random(5)) {
            case 0:
                out += QByteArray("<b>") + kTexts[random(7)] + "</b>" + kTexts[random(7)];
                break;
            case 1:
                out += QByteArray("<![CDATA[") + kTexts[random(6)] + "]]>";
                break;
            case 2:
                // The outermost waypoint has depth 0, so nesting stops at four levels. At the
                // deepest one this case leaves the name element empty.
                if (depth < 3)
                    wpt(depth + 1);
                break;
            default:
                out += kTexts[random(7)];
                break;
            }
            out += QByteArray("</") + element + ">";
        }
        if (depth < 3 && random(3) == 0)
            wpt(depth + 1);
        out += "</wpt>";
    };
    // The draw is 0 to 5 and the loop includes 0, so a document has one to six outer waypoints.
    for (int w = random(6); w >= 0; --w) {
        if (random(4) == 0)
            out += "<e>";
        wpt(0);
        // At most one wrapper is open at this point, so comparing the counts tells whether this
        // round opened one that needs closing.
        if (out.count("<e>") > out.count("</e>"))
            out += "</e>";
    }
    return "<gpx>" + out + "</gpx>";
}

} // namespace

void TestDocument::nameIndexMatchesXPath()
{
    // The index the cache page is found by must give exactly the record the
    // XPath lookup gives, for every name the files hold and for names they do
    // not: on the fixtures, the sample file, random documents, and pairs of a
    // main file and its companion that share names.
    TestEnv env;
    QTemporaryDir dir;
    std::vector<std::pair<QByteArray, QByteArray>> files; // main, companion
    for (const QString& name : QDir(QStringLiteral(WAYFOLD_TEST_FIXTURES))
                                   .entryList({QStringLiteral("*.gpx")}, QDir::Files)) {
        QFile file(FixturePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        files.push_back({file.readAll(), QByteArray()});
    }
    QFile sample(QStringLiteral(WAYFOLD_SOURCE_DIR "/examples/sample.gpx"));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    files.push_back({sample.readAll(), QByteArray()});
    // A fixed seed makes a reported file number lead to the same document on the next run.
    quint32 seed = 11;
    for (int i = 0; i < 300; ++i) {
        const QByteArray main = RandomGpx(seed);
        // Every third random document gets a companion, which makes 100 pairs. The empty array
        // stands for "no companion" when the files are written.
        files.push_back({main, i % 3 == 0 ? RandomGpx(seed) : QByteArray()});
    }
    int compared = 0;
    for (size_t f = 0; f < files.size(); ++f) {
        const QString path = dir.filePath(QStringLiteral("f%1.gpx").arg(f));
        QVERIFY(WriteBytes(path, files[f].first));
        // The open finds the companion by name, f0-wpts.gpx beside f0.gpx, so it has to be written
        // before either document opens the main file.
        if (!files[f].second.isEmpty())
            QVERIFY(
                WriteBytes(dir.filePath(QStringLiteral("f%1-wpts.gpx").arg(f)), files[f].second));
        // The program's open (the lean scan where it takes the file) against
        // XPath over the DOM loader's whole document.
        CWayfoldDoc doc;
        doc.OnOpenDocument(path);
        CWayfoldDoc reference;
        // The reference needs the complete tree, since RecordByXPath runs its queries from the
        // document's root.
        reference.SetLeanOpen(false);
        reference.OnOpenDocument(path);
        // Fixed names cover the null string, names that are likely to be absent, and one with a
        // zero character inside, which must not be cut there and mistaken for "A".
        QStringList names = {QString(),
                             QStringLiteral("A"),
                             QStringLiteral("AB"),
                             QStringLiteral("A B"),
                             QStringLiteral("BA"),
                             QStringLiteral("AA"),
                             QStringLiteral("none"),
                             QStringLiteral("A") + QChar(0) + QStringLiteral("B")};
        for (int i = 0; i < reference.GetWaypointCount(); ++i) {
            names << reference.GetWaypoint(i)->m_strName.toString();
            // The record name alone would miss earlier name children and prefixed ones, so the
            // text of every child is asked for too, whether it is a name or not.
            for (CXmlNode child = reference.WaypointNode(i).FirstChild(); child;
                 child = child.NextSibling())
                names << child.Text();
        }
        names.removeDuplicates();
        for (const QString& name : names) {
            const int expected = RecordByXPath(reference, name);
            // Both sides return -1 for "not found", so names that are absent are compared in the
            // same way as those that are present.
            if (doc.FindWaypointByName(name) != expected)
                QFAIL(qPrintable(QStringLiteral("file %1, name \"%2\": %3, XPath %4")
                                     .arg(f)
                                     .arg(name)
                                     .arg(doc.FindWaypointByName(name))
                                     .arg(expected)));
            ++compared;
        }
        // Dropped, so that messages from these two opens do not pile up over the hundreds of
        // files.
        env.TakeMessages();
    }
    // Guards against an empty test: if the fixtures or the generator produced next to nothing, the
    // loops above would pass without comparing much.
    QVERIFY(compared > 3000);
}

void TestDocument::depthLimitAndGathering_data()
{
    // Elements nest at most 256 deep (the root element is the first level);
    // every wpt element counts, wherever it is, in document order, and
    // nothing else named so does.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("names");
    // Wraps `inner` in the given number of elements, so the depth of a case can be read off as
    // gpx, plus the levels, plus what the inner text nests.
    const auto nest = [](int levels, const QByteArray& inner) {
        return QByteArray("<e>").repeated(levels) + inner + QByteArray("</e>").repeated(levels);
    };
    const QByteArray w = "<wpt><name>W</name></wpt>";
    // The gpx element is level 1, the wrappers reach 254, wpt is 255 and its name 256, exactly the
    // limit.
    QTest::newRow("wpt at the deepest level")
        << "<gpx>" + nest(253, w) + "</gpx>" << QString() << QStringList{"W"};
    // One more wrapper puts the name element on level 257. The column is its opening bracket: 5
    // characters for gpx, 254 times 3 for the wrappers and 5 for wpt make 772, so it starts at
    // 773.
    QTest::newRow("one level too deep")
        << "<gpx>" + nest(254, w) + "</gpx>"
        << "Load failed: test.gpx: Elements nested more than 256 deep at line 1, column 773"
        << QStringList();
    // A waypoint already gathered does not survive the failure. The 256th wrapper is level 257 and
    // starts after 5 + 25 + 255 times 3 characters, at column 796.
    QTest::newRow("too deep after the waypoints")
        << "<gpx>" + w + nest(256, "") + "</gpx>"
        << "Load failed: test.gpx: Elements nested more than 256 deep at line 1, column 796"
        << QStringList();
    // The 255 wrappers end on level 256. Text, comments, instructions and CDATA inside the last
    // one are no elements and do not add a level.
    QTest::newRow("text, comment and instruction below the deepest element")
        << "<gpx>" + nest(255, "t<!-- c --><?pi x?><![CDATA[d]]>") + w + "</gpx>" << QString()
        << QStringList{"W"};
    // Depth goes down again when an element closes. A counter that only grew would fail here, with
    // 453 wrappers in all.
    QTest::newRow("deep branch closed, then a waypoint")
        << "<gpx>" + nest(200, "") + nest(253, w) + "<wpt><name>X</name></wpt></gpx>" << QString()
        << QStringList{"W", "X"};
    // Waypoint 2 is nested in waypoint 1 and still gets a record of its own, right after its
    // parent's.
    QTest::newRow("nested and scattered waypoints in document order")
        << QByteArray("<gpx><a><wpt><name>1</name><b><wpt><name>2</name></wpt></b></wpt></a>"
                      "<wpt><name>3</name></wpt><c/><wpt><name>4</name></wpt></gpx>")
        << QString() << QStringList{"1", "2", "3", "4"};
    // An instruction named wpt, a prefixed wpt, a longer name and a capital W are all passed over.
    // Unlike the children of a waypoint, the wpt itself is matched by its full name.
    QTest::newRow("only elements of exactly that name")
        << QByteArray("<gpx><?wpt <name>P</name>?><x:wpt xmlns:x=\"urn:x\"><name>X</name>"
                      "</x:wpt><wpts><name>S</name></wpts><Wpt/><wpt><name>W</name></wpt></gpx>")
        << QString() << QStringList{"W"};
    // The root may itself be a waypoint, and counts before the one nested in it.
    QTest::newRow("the root element a wpt")
        << QByteArray("<wpt><name>R</name><wpt><name>C</name></wpt></wpt>") << QString()
        << QStringList{"R", "C"};
}

void TestDocument::depthLimitAndGathering()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QFETCH(QStringList, names);
    TestEnv env;
    CWayfoldDoc doc;
    doc.OnOpenDocumentBytes("test.gpx", bytes);
    // An empty message in the table means that the load must raise none, not that it raises an
    // empty one.
    QCOMPARE(env.TakeMessages(), message.isEmpty() ? QStringList() : QStringList{message});
    QStringList got;
    for (int i = 0; i < doc.GetWaypointCount(); ++i)
        got << doc.GetWaypoint(i)->m_strName.toString();
    QCOMPARE(got, names);
}

namespace {

// The text of an element as the records take it: all character data below
// it except that of the waypoints nested inside.
QByteArray OwnTextReference(const pugi::xml_node& node)
{
    // For <name>a<b>c</b><wpt><name>N</name></wpt></name> the result is "ac". Comments and
    // instructions have other node types and add nothing, and a null node has no children, so a
    // missing element gives empty text.
    QByteArray out;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            out += child.value();
        else if (child.type() == pugi::node_element && std::strcmp(child.name(), "wpt") != 0)
            out += OwnTextReference(child);
    }
    return out;
}

// A null start gives a null result, so lookups can be chained through a cache or link element that
// may not exist.
pugi::xml_node Select(const pugi::xml_node& from, const char* xpath)
{
    return from ? from.select_node(xpath).node() : pugi::xml_node();
}

// A record as XPath reads it from its wpt: the last child of each local name,
// the first own type and link, the cache in the wpt or in its first
// extensions, the first date of the logs.
struct ReferenceRecord
{
    QString name, urlName;
    int kind = 0;
    TimeValue placed = 0, lastLog = 0;
    bool unavailable = false;
};

// Recomputes a record straight from its wpt with one query per field. It is slow, but each rule
// stands by itself, which makes it the reference for the loader's single pass.
ReferenceRecord ReadByXPath(const pugi::xml_node& wpt)
{
    // Matching on local-name() ignores the prefix, and [last()] applies the rule that a later
    // child wins.
    const auto last = [&](const char* local) {
        return Select(wpt, (QByteArray("*[local-name() = '") + local + "'][last()]").constData());
    };
    ReferenceRecord r;
    r.name = QString::fromUtf8(OwnTextReference(last("name")));
    const pugi::xml_node urlName = last("urlname");
    // The test is for the element and not for its text, so an empty urlname keeps the link's text
    // out.
    if (urlName)
        r.urlName = QString::fromUtf8(OwnTextReference(urlName));
    else
        r.urlName = QString::fromUtf8(OwnTextReference(
            Select(wpt, "*[local-name() = 'link'][1]/*[local-name() = 'text'][1]")));
    r.placed = ParseGpxTime(OwnTextReference(last("time")).constData());
    // The mapping from texts to kinds is the program's own, so this reference checks which
    // elements are fed to it and in what role. The mapping itself is checked by the table in
    // kinds_data.
    CKindFinder kinds;
    // All syms are offered because one that matches nothing leaves an earlier result standing,
    // while of the own types the first alone counts.
    for (const pugi::xpath_node& sym : wpt.select_nodes("*[local-name() = 'sym']"))
        kinds.AddSym(QString::fromUtf8(OwnTextReference(sym.node())));
    if (const pugi::xml_node type = Select(wpt, "*[local-name() = 'type'][1]"))
        kinds.SetOwnType(QString::fromUtf8(OwnTextReference(type)));
    // A cache directly in the wpt comes first. Otherwise the first extensions element alone is
    // searched, even if it holds no cache and a later one does.
    pugi::xml_node cache = Select(wpt, "groundspeak:cache[1]");
    if (!cache)
        cache = Select(wpt, "extensions[1]/groundspeak:cache[1]");
    r.kind = kinds.Kind(CXmlNode(cache), CXmlNode(Select(cache, "groundspeak:type[1]")));
    const pugi::xml_node logs = Select(cache, "groundspeak:logs[1]");
    // The parentheses make [1] count over all dates of all logs, so a first log without a date
    // passes the turn to the next. Without them each log would yield its own first date.
    if (logs.first_child())
        r.lastLog = ParseGpxTime(
            CXmlNode(Select(logs, "(groundspeak:log/groundspeak:date)[1]")).TextUtf8().constData());
    // Attribute values are trimmed and lowercased before the comparison, so " False " counts as
    // false.
    const auto flag = [&](const char* name) {
        return QByteArray(cache.attribute(name).value()).trimmed().toLower();
    };
    // A missing attribute reads as empty text and matches neither word, so a cache without both
    // attributes is available. Without a cache element the flag stays false.
    r.unavailable = cache && (flag("available") == "false" || flag("archived") == "true");
    return r;
}

// A random document of waypoints whose children repeat, come prefixed or in
// other places, with cache elements in the wpt and in its extensions.
QByteArray RandomCacheGpx(quint32& seed)
{
    auto random = [&](int below) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % quint32(below));
    };
    // The texts mix symbols, types, dates and names, and any of them can land in any field, so
    // dates turn up as names and names as dates.
    static const char* const kTexts[] = {"Geocache",
                                         "Geocache Found",
                                         "Parking Area",
                                         "Waypoint|Final Location",
                                         "Multi-cache",
                                         " Earthcache ",
                                         "2004-08-25T07:00:00",
                                         "2011-01-02",
                                         "GC1",
                                         "A &amp; B",
                                         ""};
    // Out of six draws one gives CDATA, where "A &amp; B" stays as written, one repeats the text
    // around markup, so "GC1" reads as "GC1GC1", and four give plain text.
    const auto text = [&] {
        const char* t = kTexts[random(11)];
        switch (random(6)) {
        case 0:
            return QByteArray("<![CDATA[") + t + "]]>";
        case 1:
            return QByteArray("<i>") + t + "</i>" + t;
        default:
            return QByteArray(t);
        }
    };
    static const char* const kFields[] = {"name", "urlname", "sym",   "type",   "time",
                                          "desc", "x:name",  "x:sym", "x:type", "names"};
    static const char* const kCacheFields[] = {"groundspeak:type", "groundspeak:logs", "type",
                                               "x:type", "groundspeak:name"};
    // The attributes are often left out, and otherwise come in mixed case, with spaces or with a
    // value that means nothing special, to exercise the unavailable flag.
    const auto cache = [&] {
        QByteArray c = "<groundspeak:cache";
        if (random(3) == 0)
            c += random(2) ? " available=\" False \"" : " available=\"True\"";
        if (random(4) == 0)
            c += random(2) ? " archived=\"TRUE\"" : " archived=\"no\"";
        c += ">";
        for (int n = random(4); n > 0; --n) {
            const char* field = kCacheFields[random(5)];
            QByteArray body = text();
            // A logs element gets log children in place of plain text: none, one or two, about a
            // third of them without a date.
            if (std::strcmp(field, "groundspeak:logs") == 0) {
                body.clear();
                for (int l = random(3); l > 0; --l) {
                    body += "<groundspeak:log>";
                    if (random(3))
                        body += "<groundspeak:date>" + text() + "</groundspeak:date>";
                    body += "</groundspeak:log>";
                }
            }
            c += QByteArray("<") + field + ">" + body + "</" + field + ">";
        }
        return c + "</groundspeak:cache>";
    };
    QByteArray out;
    std::function<void(int)> wpt = [&](int depth) {
        out += "<wpt lat=\"1\" lon=\"2\">";
        for (int n = random(9); n > 0; --n) {
            switch (random(8)) {
            case 0:
                out += cache();
                break;
            case 1:
                // One time in three the extensions stay empty, so a waypoint can have a first
                // extensions element without a cache and a second one with it.
                out += "<extensions>" + (random(3) ? cache() : QByteArray()) + "</extensions>";
                break;
            case 2:
                // The prefixed text stands first and must supply the title, since the children of
                // a link are matched without their prefix too.
                out += "<link><x:text>" + text() + "</x:text><text>" + text() + "</text></link>";
                break;
            case 3:
                // Nested waypoints check that a record takes no fields or text from the one inside
                // it. The limit gives three levels at most.
                if (depth < 2)
                    wpt(depth + 1);
                break;
            default: {
                const char* field = kFields[random(10)];
                out += QByteArray("<") + field + ">" + text() + "</" + field + ">";
                break;
            }
            }
        }
        out += "</wpt>";
    };
    for (int w = random(5); w >= 0; --w)
        wpt(0);
    return "<gpx xmlns:x=\"urn:x\" xmlns:groundspeak=\"urn:g\">" + out + "</gpx>";
}

} // namespace

// Compares the records of whole documents field by field with ReadByXPath; the failure text names
// the file and the record.
void TestDocument::recordsMatchXPath()
{
    // The loader reads each wpt's children in one pass; XPath, child by
    // child, must give every record the same fields, on the fixtures, the
    // sample file and random documents.
    TestEnv env;
    std::vector<QByteArray> files;
    for (const QString& name : QDir(QStringLiteral(WAYFOLD_TEST_FIXTURES))
                                   .entryList({QStringLiteral("*.gpx")}, QDir::Files)) {
        QFile file(FixturePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        files.push_back(file.readAll());
    }
    QFile sample(QStringLiteral(WAYFOLD_SOURCE_DIR "/examples/sample.gpx"));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    files.push_back(sample.readAll());
    quint32 seed = 5;
    for (int i = 0; i < 400; ++i)
        files.push_back(RandomCacheGpx(seed));
    int compared = 0;
    for (size_t f = 0; f < files.size(); ++f) {
        CWayfoldDoc doc;
        // The loader is left at its default here, so documents that the lean scan takes are
        // checked against XPath too.
        doc.OnOpenDocumentBytes("test.gpx", files[f]);
        env.TakeMessages();
        for (int i = 0; i < doc.GetWaypointCount(); ++i) {
            const CWaypoint& w = *doc.GetWaypoint(i);
            const ReferenceRecord r = ReadByXPath(doc.WaypointNode(i).RawNode());
            const QString where = QStringLiteral("file %1, record %2").arg(f).arg(i);
            QVERIFY2(w.m_strName.toString() == r.name,
                     qPrintable(where + " name " + w.m_strName.toString()));
            QVERIFY2(w.m_strUrlName.toString() == r.urlName,
                     qPrintable(where + " urlname " + w.m_strUrlName.toString()));
            QVERIFY2(w.m_nKind == r.kind, qPrintable(where + " kind"));
            QVERIFY2(w.m_timePlaced == r.placed, qPrintable(where + " placed"));
            QVERIFY2(w.m_timeLastLog == r.lastLog, qPrintable(where + " last log"));
            QVERIFY2(w.m_bUnavailable == r.unavailable, qPrintable(where + " unavailable"));
            ++compared;
        }
    }
    // As in nameIndexMatchesXPath, a lower bound shows that the input really held records.
    QVERIFY(compared > 1000);
}

void TestDocument::trackLines_data()
{
    QTest::addColumn<QByteArray>("body");
    // Each line as "R|T name:points".
    QTest::addColumn<QStringList>("lines");
    // Each segment becomes a line of its own and repeats the track's name, which is trimmed: "
    // Walk " gives "T Walk:2" and "T Walk:1".
    QTest::newRow("a track of two segments, named after the track")
        << QByteArray("<trk><name> Walk </name><trkseg><trkpt lat=\"1\" lon=\"2\"/>"
                      "<trkpt lat=\"1.5\" lon=\"2\"><ele>3</ele></trkpt></trkseg>"
                      "<trkseg><trkpt lat=\"3\" lon=\"4\"/></trkseg></trk>")
        << QStringList{"T Walk:2", "T Walk:1"};
    QTest::newRow("a route") << QByteArray("<rte><name>Drive</name><rtept lat=\"1\" lon=\"2\"/>"
                                           "<rtept lat=\"-1\" lon=\"-2\"/></rte>")
                             << QStringList{"R Drive:2"};
    // Of six points one is left: the others have a latitude that is no number, no latitude, a
    // latitude over 90, a longitude over 180, or a letter after the number. Spaces around " 1 "
    // are accepted. The empty segment, the route without points and the empty track give no line.
    QTest::newRow("bad points skipped, empty lines dropped")
        << QByteArray("<trk><trkseg><trkpt lat=\"x\" lon=\"2\"/><trkpt lon=\"2\"/>"
                      "<trkpt lat=\"91\" lon=\"2\"/><trkpt lat=\"1\" lon=\"181\"/>"
                      "<trkpt lat=\"1\" lon=\"2x\"/><trkpt lat=\" 1 \" lon=\"2\"/></trkseg>"
                      "<trkseg></trkseg></trk><rte><name>none</name></rte><trk></trk>")
        << QStringList{"T :1"};
    // The gsak prefix has no namespace declaration here. A reader that insisted on one would fail
    // the file, so both ways of reading have to tolerate it.
    QTest::newRow("undeclared prefixes, unknown children")
        << QByteArray("<trk><name>P</name><gsak:x>1</gsak:x><trkseg><trkpt lat=\"1\" lon=\"2\">"
                      "<gsak:y/></trkpt></trkseg></trk>")
        << QStringList{"T P:1"};
    QTest::newRow("points of waypoints are no line")
        << QByteArray("<wpt lat=\"1\" lon=\"2\"><name>GC1</name></wpt>") << QStringList{};
}

void TestDocument::trackLines()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, lines);
    TestEnv env;
    const QByteArray gpx = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\">" + body + "</gpx>\n";
    // Turns the lines into short strings such as "T Walk:2", so that a failed comparison prints
    // something readable.
    const auto describe = [](const std::vector<CTrackLine>& read) {
        QStringList out;
        for (const CTrackLine& line : read)
            out << QString::fromUtf16(line.bRoute ? u"R " : u"T ") + line.strName + u':' +
                       QString::number(line.points.size());
        return out;
    };
    // The open file's tree and the route file's stream read alike.
    CWayfoldDoc doc;
    OpenGpx(doc, gpx);
    QCOMPARE(describe(ReadTrackLines(doc)), lines);
    QTemporaryDir dir;
    const QString path = dir.filePath("route.gpx");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(gpx);
    file.close();
    std::vector<CTrackLine> streamed;
    QString error;
    QVERIFY2(ReadTrackFile(path, streamed, error), qPrintable(error));
    QCOMPARE(describe(streamed), lines);
    // The strings hold just the number of points; this compares the coordinates themselves between
    // the two ways of reading.
    for (size_t i = 0; i < streamed.size(); ++i)
        QCOMPARE(streamed[i].points, ReadTrackLines(doc)[i].points);
}

void TestDocument::trackFileThatCannotBeRead()
{
    TestEnv env;
    QTemporaryDir dir;
    const QString broken = dir.filePath("broken.gpx");
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The track closes while its segment is still open, after a complete point. The line gathered
    // up to then must not reach the caller.
    file.write("<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trk></gpx>");
    file.close();
    // One default line stands for what the caller already had, so its size shows whether a failed
    // read cleared or extended it.
    std::vector<CTrackLine> lines(1);
    // A malformed file, a missing file and a folder fail at different stages, and all must return
    // false with an error that names the file.
    for (const QString& path : {broken, dir.filePath("missing.gpx"), dir.path()}) {
        QString error;
        QVERIFY(!ReadTrackFile(path, lines, error));
        QVERIFY2(error.contains(QFileInfo(path).fileName()), qPrintable(error));
        // What was there before stays.
        QCOMPARE(lines.size(), size_t(1));
    }
}

namespace {
// Each waypoint carries 400 bytes of description and a name made of the prefix and its index, so
// 6000 of them exceed two mebibytes and a record can be picked out by name.
QByteArray LargeGpx(const char* prefix, int count)
{
    QByteArray wpts;
    const QByteArray filler(400, 'x');
    for (int i = 0; i < count; ++i)
        wpts += Wpt("1", "2", (QByteArray(prefix) + QByteArray::number(i)).constData(), "Geocache",
                    "<groundspeak:long_description>" + filler + "</groundspeak:long_description>");
    return GpxFile(wpts);
}
} // namespace

void TestDocument::largeDocumentsKeepTheirOwnMemory()
{
    // Files of several megabytes are parsed into memory of their own; two
    // documents alive at once, reopened and released in any order, keep
    // their texts.
    TestEnv env;
    const QByteArray a = LargeGpx("A", 6000);
    const QByteArray b = LargeGpx("B", 9000);
    QVERIFY(a.size() > 2 * 1024 * 1024);
    // Held by pointer so that it can be destroyed while the second document is still in use.
    auto first = std::make_unique<CWayfoldDoc>();
    CWayfoldDoc second;
    first->SetLeanOpen(false);
    second.SetLeanOpen(false);
    OpenGpx(*first, a);
    OpenGpx(second, b);
    // Two reopens in a row make the first document drop its large tree twice while the second
    // keeps its own.
    OpenGpx(*first, b);
    OpenGpx(*first, a);
    QCOMPARE(first->GetWaypointCount(), 6000);
    QCOMPARE(second.GetWaypointCount(), 9000);
    // This node points into the second document's tree. It is used again after the first document
    // is gone and after a failed open, so both must leave that tree in place.
    const CXmlNode root = second.XmlDocument()->Root();
    QCOMPARE(root.SelectNodes("//wpt").Length(), 9000);
    // The last waypoint is checked for its whole description, as the end of the tree is where a
    // buffer that was too small would show.
    QCOMPARE(root.SelectSingleNode("//wpt[name=$n]", "n", QStringLiteral("B8999"))
                 .SelectSingleNode("groundspeak:cache/groundspeak:long_description")
                 .Text()
                 .size(),
             400);
    first.reset();
    QCOMPARE(second.GetWaypoint(8999)->m_strName, QStringLiteral("B8999"));
    QCOMPARE(root.SelectSingleNode("//wpt[name=$n]", "n", QStringLiteral("B0")).IsNull(), false);
    // A broken large file leaves the document as it was.
    OpenGpx(second, b.left(b.size() - 100));
    QCOMPARE(
        env.TakeMessages(),
        QStringList{"Load failed: test.gpx: Start-end tags mismatch at line 9003, column 514"});
    QCOMPARE(second.GetWaypointCount(), 9000);
    QCOMPARE(root.SelectSingleNode("//wpt[name=$n]", "n", QStringLiteral("B0")).IsNull(), false);
}

namespace {

// Many waypoints of every shape the scan reads, so that the file spans
// several of the pieces it is read in and every kind of markup meets a
// piece boundary somewhere.
QByteArray ManyShapes(int count)
{
    QByteArray wpts;
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Four shapes in turn. Waypoints 0 to 3 form one group, 4 to 7 the next, and the fourth of
        // each group refers back to the first.
        switch (i % 4) {
        case 0:
            // The fullest shape: numbers and texts with spaces, and two logs with date and type in
            // opposite order, the second with two dates. The doubled backslashes put the
            // characters \r\n into the title as text, not as a line end.
            wpts +=
                Wpt("52.1", "4.2", ("GC" + n).constData(), "Geocache",
                    "<groundspeak:type>Multi-Cache</groundspeak:type>"
                    "<groundspeak:difficulty> 1.5</groundspeak:difficulty>"
                    "<groundspeak:terrain>6</groundspeak:terrain><groundspeak:container>"
                    "micro</groundspeak:container><groundspeak:placed_by>P</groundspeak:placed_by>"
                    "<groundspeak:country>C</groundspeak:country><groundspeak:state> S "
                    "</groundspeak:state><groundspeak:logs><groundspeak:log>"
                    "<groundspeak:date>2004-08-25T07:00:00Z</groundspeak:date>"
                    "<groundspeak:type> Found it </groundspeak:type></groundspeak:log>"
                    "<groundspeak:log><groundspeak:type>Attended</groundspeak:type>"
                    "<groundspeak:date>2005-01-01</groundspeak:date><groundspeak:date>"
                    "2009-01-01</groundspeak:date></groundspeak:log></groundspeak:logs>",
                    "2003-01-02T03:04:05Z", "A &amp; B\\r\\n");
            break;
        case 1:
            // Single-quoted attributes, a name in CDATA, and a comment and an instruction between
            // the children.
            wpts += "<wpt lat='1.5' lon=\"-2\"><name><![CDATA[PK" + n +
                    "]]></name><!-- c --><?pi x?><sym>Parking Area</sym></wpt>";
            break;
        case 2:
            // A title from a link with a character reference in it, and an unavailable cache
            // inside the extensions.
            wpts += "<wpt lat=\"3\" lon=\"4\"><link href=\"x\"><text>T&#233;xt " + n +
                    "</text></link><name>W" + n +
                    "</name><extensions><groundspeak:cache available=\"False\">"
                    "<groundspeak:type>Earthcache</groundspeak:type></groundspeak:cache>"
                    "</extensions></wpt>";
            break;
        default:
            // The parent is the cache of the same group: waypoint 7 names GC4. The spaces around
            // the code must be trimmed for the two to be linked.
            wpts += "<wpt lat=\"5\" lon=\"6\"><name>X" + n +
                    "</name><extensions><gsak:wptExtension><gsak:Parent> GC" +
                    QByteArray::number(i - 3) +
                    " </gsak:Parent><gsak:UserFlag>true</gsak:UserFlag><gsak:FavPoints>7"
                    "</gsak:FavPoints><gsak:LatBeforeCorrect>5.5</gsak:LatBeforeCorrect>"
                    "<gsak:LonBeforeCorrect>6.5</gsak:LonBeforeCorrect></gsak:wptExtension>"
                    "</extensions></wpt>";
            break;
        }
    }
    return GpxFile(wpts);
}

} // namespace

// The same check runs for records from the lean scan and for records from the DOM loader, since
// each keeps its source in a different way.
void TestDocument::factsOfEveryRecordAsReadAlone_data()
{
    QTest::addColumn<bool>("lean");
    QTest::newRow("scanned records") << true;
    QTest::newRow("loaded records") << false;
}

// The facts of every record are read on several threads at once: each
// record must get its own, as a lookup of that record alone reads them.
void TestDocument::factsOfEveryRecordAsReadAlone()
{
    QFETCH(bool, lean);
    TestEnv env;
    // Enough records for the work to be divided among threads. Owner, difficulty, number of logs
    // and dates vary with the index, so facts handed to the wrong record show up.
    constexpr int kCount = 9000;
    QByteArray wpts;
    for (int i = 0; i < kCount; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Record 10 gets 10 % 4 = 2 logs, dated 2010-01-02 and 2011-01-02, and difficulty 1.5. The
        // day is 1 to 9, so it stays one digit after the written 0.
        QByteArray logs;
        for (int l = 0; l < i % 4; ++l)
            logs += "<groundspeak:log><groundspeak:type>Found it</groundspeak:type>"
                    "<groundspeak:date>20" +
                    QByteArray::number(10 + l) + "-01-0" + QByteArray::number(1 + i % 9) +
                    "</groundspeak:date></groundspeak:log>";
        wpts +=
            Wpt("52", "5", ("GC" + n).constData(), "Geocache",
                "<groundspeak:owner>O" + n + "</groundspeak:owner><groundspeak:difficulty>" +
                    QByteArray::number(1 + i % 9 * 0.5) +
                    "</groundspeak:difficulty><groundspeak:logs>" + logs + "</groundspeak:logs>");
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.gpx"));
    QVERIFY(WriteBytes(path, GpxFile(wpts)));
    CWayfoldDoc doc;
    doc.SetLeanOpen(lean);
    doc.OnOpenDocument(path);
    QCOMPARE(doc.GetWaypointCount(), kCount);
    // Fills the facts of all records at once; the loop below reads the stored results.
    ReadCacheFacts(doc);
    for (int i = 0; i < kCount; ++i) {
        const CacheFacts& facts = doc.GetWaypoint(i)->Facts();
        QVERIFY(facts.bRead);
        QCOMPARE(facts.strOwner, QStringLiteral("O%1").arg(i));
        QCOMPARE(facts.nLogCount, i % 4);
        const CXmlNode wpt = doc.WaypointNode(i);
        // These waypoints hold no gsak extension, so a null node is passed for it.
        const CacheFacts alone = ReadCacheFacts(CacheElement(wpt).RawNode(), pugi::xml_node());
        QVERIFY2(SameFacts(facts, alone), qPrintable(QStringLiteral("record %1").arg(i)));
    }
}

void TestDocument::leanScanMatchesDomLoader_data()
{
    // Bytes, and whether the lean scan takes them: what it takes it must
    // read exactly as the DOM loader does; the rest it leaves to that
    // loader, whose records and messages then stand.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("taken");
    const QByteArray cache = Wpt("52.5", "13.25", "GC1", "Geocache",
                                 "<groundspeak:type>Unknown Cache</groundspeak:type>");
    QTest::newRow("plain") << GpxFile(cache) << true;
    QTest::newRow("byte order mark") << "\xef\xbb\xbf" + GpxFile(cache) << true;
    QTest::newRow("declared utf-8")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + GpxFile(cache) << true;
    // The > inside the quoted system identifier must not end the doctype.
    QTest::newRow("doctype without subset")
        << "<!DOCTYPE gpx SYSTEM \"a>b\">" + GpxFile(cache) << true;
    // The latitude reads as 1.5 once the reference is decoded. The name mixes named and numeric
    // references, one of them beyond the basic plane, with both CR LF and a lone CR, which XML
    // turns into a single LF.
    QTest::newRow("references, line ends, CDATA")
        << GpxFile("<wpt lat=\" 1&#x2E;5\" lon=\"2\r\n\"><name>a&lt;&#65;&#x1F600;\r\nb\rc</name>"
                   "<urlname>x<![CDATA[ & \r\n]]>y</urlname><sym> geocache </sym></wpt>")
        << true;
    QTest::newRow("white space only texts dropped")
        << GpxFile("<wpt><name> <!-- c --> </name><gpx:name>a<b/> <![CDATA[]]></gpx:name></wpt>")
        << true;
    // The nested waypoint and its parent share the name N, and M occurs twice, so the order in
    // which names are registered decides what a lookup finds.
    QTest::newRow("waypoint nested in extensions, names after it")
        << GpxFile("<wpt><extensions><wpt><name>N</name></wpt></extensions><name>N</name>"
                   "<name>M</name></wpt><wpt><name>M</name></wpt>")
        << true;
    // The cache in the wpt comes after the one in the extensions and still replaces it, so the
    // archived flag of the latter must not stick. The first type counts, and the first log has no
    // date, so the second supplies it.
    QTest::newRow("first cache and type, own cache over extensions")
        << GpxFile("<wpt><extensions><groundspeak:cache archived=\" TRUE \"/></extensions>"
                   "<groundspeak:cache available=\"true\"><groundspeak:type>Webcam Cache"
                   "</groundspeak:type><groundspeak:type>Virtual Cache</groundspeak:type>"
                   "<groundspeak:logs>x<groundspeak:log/><groundspeak:log><groundspeak:date>"
                   "2010-01-01</groundspeak:date></groundspeak:log></groundspeak:logs>"
                   "</groundspeak:cache><type>Waypoint|Final Location</type></wpt>")
        << true;
    QTest::newRow("self-closing root") << QByteArray("<gpx/>") << true;
    // Large enough to be read in many pieces, so tags, references and CDATA are split at piece
    // boundaries.
    QTest::newRow("many shapes") << ManyShapes(12000) << true;
    // The find logs the facts keep: every one in a "my finds" query, only
    // the account's where the header names one.
    const QByteArray found = "<groundspeak:type> Found it </groundspeak:type>";
    // Both replacements search for exact text, one in the header and one in the logs of
    // ManyShapes. A search that finds nothing changes nothing, so edits to those texts have to be
    // carried over here.
    QTest::newRow("many shapes of a my finds query")
        << ManyShapes(12000)
               .replace("<name>Test</name>",
                        "<name>My Finds Pocket Query</name><author>Site</author>")
               .replace(found, found + "<groundspeak:finder> me </groundspeak:finder>")
        << true;
    // The author line names the account, and the finder is spelled the same way, so the logs with
    // this finder are the ones to keep.
    QTest::newRow("many shapes of an account")
        << ManyShapes(12000)
               .replace("<name>Test</name>",
                        "<name>Test</name><author>Account \"me\" From Site</author>")
               .replace(found, found + "<groundspeak:finder>me</groundspeak:finder>")
        << true;
    // From here on the rows are left to the DOM loader, either because the encoding or an entity
    // needs it or because the markup is malformed. The test still demands equal results from both
    // documents.
    QTest::newRow("declared latin1")
        << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + GpxFile(Wpt("1", "2", "\xe9", "x"))
        << false;
    QTest::newRow("utf-16") << Utf16(QString::fromLatin1(GpxFile(cache)), false, true) << false;
    // The reference &e; can be resolved only by reading the declarations in the doctype, or else
    // has to be treated just as the DOM loader treats it.
    QTest::newRow("own entities") << "<!DOCTYPE gpx [<!ENTITY e \"GC9\">]>" +
                                         GpxFile(Wpt("1", "2", "&e;", "x"))
                                  << false;
    QTest::newRow("unknown reference") << GpxFile(Wpt("1", "2", "a&b;", "x")) << false;
    QTest::newRow("reference to zero") << GpxFile(Wpt("1", "2", "a&#0;b", "x")) << false;
    // A name with text in a nested element is not taken, whereas the empty b element in the white
    // space row is.
    QTest::newRow("name with markup") << GpxFile("<wpt><name>a<b>c</b></name></wpt>") << false;
    QTest::newRow("waypoint in a name")
        << GpxFile("<wpt><gpx:name>a<wpt/></gpx:name></wpt>") << false;
    QTest::newRow("mismatched end tag") << GpxFile("<wpt><name>a</nam></wpt>") << false;
    QTest::newRow("truncated") << GpxFile(cache).chopped(3) << false;
    QTest::newRow("attribute without quotes") << GpxFile("<wpt lat=1/>") << false;
    QTest::newRow("attributes run together") << GpxFile("<wpt lat=\"1\"lon=\"2\"/>") << false;
    QTest::newRow("comment only") << QByteArray("<!-- nothing -->\n") << false;
    QTest::newRow("zero byte") << GpxFile(cache) + QByteArray(1, '\0') << false;
    // The gpx element and 255 wrappers use up the 256 levels, so the wpt is one too deep.
    QByteArray deep = "<gpx>";
    for (int i = 0; i < 255; ++i)
        deep += "<e>";
    QByteArray closing;
    for (int i = 0; i < 255; ++i)
        closing += "</e>";
    QTest::newRow("257 levels") << deep + "<wpt/>" + closing + "</gpx>" << false;
}

void TestDocument::leanScanMatchesDomLoader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, taken);
    TestEnv env;
    CLeanRecords records;
    // Asks the scan directly whether it takes the bytes. The comparison below would pass even if
    // the scan declined everything, as both documents would then come from the DOM loader.
    QCOMPARE(LeanScanBytes(std::string_view(bytes.constData(), size_t(bytes.size())), records),
             taken);
    // Through a file, which the scan reads in pieces, and through bytes in
    // memory: the program's open against the DOM loader alone.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.gpx"));
    QVERIFY(WriteBytes(path, bytes));
    for (const bool fromFile : {true, false}) {
        CWayfoldDoc lean;
        CWayfoldDoc dom;
        dom.SetLeanOpen(false);
        QStringList messages[2];
        int which = 0;
        // The order of this list fixes the indexes: messages[0] belongs to the lean document and
        // messages[1] to the DOM one.
        for (CWayfoldDoc* doc : {&lean, &dom}) {
            if (fromFile)
                doc->OnOpenDocument(path);
            else
                doc->OnOpenDocumentBytes(path, bytes);
            messages[which++] = env.TakeMessages();
        }
        QCOMPARE(messages[0], messages[1]);
        // The facts have to be read in both documents before SameRecord and the page builders are
        // used on them.
        ReadCacheFacts(lean);
        ReadCacheFacts(dom);
        QCOMPARE(lean.GetWaypointCount(), dom.GetWaypointCount());
        bool findLogs = false;
        // A document may have no source, and Source(0) needs one; a default owner stands in then.
        const CFindLogOwner owner =
            dom.SourceCount() ? FindLogOwnerOf(dom.Source(0)) : CFindLogOwner();
        for (int i = 0; i < dom.GetWaypointCount(); ++i) {
            const CWaypoint& a = *lean.GetWaypoint(i);
            const CWaypoint& b = *dom.GetWaypoint(i);
            // The facts read for all records at once are each record's own.
            const pugi::xml_node wpt = dom.WaypointNode(i).RawNode();
            pugi::xml_node gsak = wpt.child("gsak:wptExtension");
            // The extension may sit in the wpt itself or in its extensions. Calling child() on a
            // null node gives another null node, so a missing extensions element needs no check.
            if (!gsak)
                gsak = wpt.child("extensions").child("gsak:wptExtension");
            QVERIFY2(
                SameFacts(b.Facts(), ReadCacheFacts(CacheElement(dom.WaypointNode(i)).RawNode(),
                                                    gsak, &owner)),
                qPrintable(b.m_strName.toString()));
            findLogs = findLogs || !b.Facts().findLogs.empty();
            // Compared on its own before the whole record, because QCOMPARE prints both names,
            // while SameRecord answers with a plain yes or no.
            QCOMPARE(a.m_strName, b.m_strName);
            QVERIFY2(SameRecord(a, b), qPrintable(b.m_strName.toString()));
            QCOMPARE(lean.ParentOf(i), dom.ParentOf(i));
            QCOMPARE(lean.FindWaypointByName(b.m_strName.toString()),
                     dom.FindWaypointByName(b.m_strName.toString()));
            // Pages of a sample of the records (all of a small file).
            if (i % 97 == 0 || dom.GetWaypointCount() < 20) {
                // Building pages for 12000 records would be slow. The step of 97 leaves remainder
                // 1 when divided by 4, so records 0, 97, 194 and 291 go through all four shapes of
                // ManyShapes.
                const CachePage pa = BuildCachePage(lean, i);
                const CachePage pb = BuildCachePage(dom, i);
                QCOMPARE(pa.strPage, pb.strPage);
                QCOMPARE(pa.strHintsPage, pb.strHintsPage);
            }
        }
        QCOMPARE(BuildInformationPage(lean), BuildInformationPage(dom));
        QVERIFY(!lean.SourceChanged());
        // Find logs must appear exactly in the rows whose bytes name a finder, which keeps the
        // comparison from passing with both sides empty.
        QCOMPARE(findLogs, bytes.contains("groundspeak:finder"));
    }
}

void TestDocument::pagesOfAChangedFile()
{
    // A page is parsed from its record's bytes when it is asked for: from
    // the file as it was opened (kept open, so a file put in its place by
    // a rename changes nothing), and from nothing at all once the file
    // itself has changed, which the document then tells.
    TestEnv env;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.gpx"));
    // Two waypoints with different latitudes, so that a node read later can be told apart by its
    // attribute.
    const QByteArray bytes = GpxFile(Wpt("1", "2", "GC1", "Geocache") + Wpt("3", "4", "GC2", "x"));
    QVERIFY(WriteBytes(path, bytes));
    CWayfoldDoc doc;
    doc.OnOpenDocument(path);
    QCOMPARE(doc.GetWaypointCount(), 2);
    QVERIFY(WriteBytes(dir.filePath(QStringLiteral("new.gpx")), GpxFile(QByteArray())));
    // QFile::rename does not overwrite an existing file, so the old one is removed first. The
    // document's open handle keeps the removed file's contents readable.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(dir.filePath(QStringLiteral("new.gpx")), path));
    // The file now at the path holds no waypoints, so latitude 3 can come only from the file as it
    // was opened.
    QCOMPARE(doc.WaypointNode(1).AttributeValue("lat"), "3");
    QVERIFY(!doc.SourceChanged());

    CWayfoldDoc changed;
    changed.OnOpenDocument(path);
    QVERIFY(WriteBytes(path, bytes));
    CWayfoldDoc again;
    again.OnOpenDocument(path);
    QFile file(path);
    // Appending writes into the very file that `again` holds open. The added line end leaves the
    // bytes of both records as they were, yet the file counts as changed as a whole.
    QVERIFY(file.open(QIODevice::Append));
    file.write("\n");
    file.close();
    QVERIFY(again.WaypointNode(0).IsNull());
    QVERIFY(again.SourceChanged());
    // The first document still holds the removed file, which nobody has written to, so changes at
    // the same path do not concern it.
    QVERIFY(!doc.SourceChanged());
}

// This main creates a core application without a GUI, so the tests need no display. The moc output
// is included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestDocument)
#include "tst_document.moc"
