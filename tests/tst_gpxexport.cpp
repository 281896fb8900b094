// The GPX file for devices: it opens again as the same rows, other readers
// read it, the cache element arrives in the one namespace, the user's data
// goes in, and a failed write keeps the old file.

#include "testsupport.h"

#include "document/uservalues.h"
#include "document/wayfolddoc.h"
#include "export/gpxexport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>
#include <map>

namespace {

// A file that can't be opened reads as empty, so callers see a missing file and an empty one
// alike. commandLine relies on this for the runs that write nothing.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Name, title, position and kind of every record, sorted: the export puts
// caches first and their waypoints after them.
QStringList RowsOf(const CWayfoldDoc& doc)
{
    // Seventeen significant digits tell any two different doubles apart, so rows compare equal
    // when the positions survived exactly, not merely to some decimals.
    QStringList rows;
    for (int i = 0; i < doc.GetWaypointCount(); ++i) {
        const CWaypoint& w = *doc.GetWaypoint(i);
        rows << QStringLiteral("%1|%2|%3|%4|%5")
                    .arg(w.m_strName, w.m_strUrlName)
                    .arg(w.m_dLat, 0, 'g', 17)
                    .arg(w.m_dLon, 0, 'g', 17)
                    .arg(w.m_nKind);
    }
    rows.sort();
    return rows;
}

// The rows hold a pointer to the document, not a copy, so the document must outlive them and must
// not move.
std::vector<CExportRow> AllRows(const CWayfoldDoc& doc)
{
    std::vector<CExportRow> rows;
    for (int i = 0; i < doc.GetWaypointCount(); ++i)
        rows.push_back({&doc, i});
    return rows;
}

// Every element of the file as "{namespace}local" with its text, read by a
// namespace-aware reader; the error when it is not well-formed.
struct CReadBack
{
    // Empty when the file is well-formed. Otherwise firstText stays empty and elements holds the
    // names met before the error.
    QString strError;
    // In the order of the start tags, repeats included, so that neighbours can be checked by
    // index.
    QStringList elements;
    std::map<QString, QString> firstText; // "{ns}local" -> text of the first such
};

// Reads the bytes twice: the first pass collects the names and proves the file well-formed, the
// second gathers the texts. The second can therefore pop its stack at an end tag without checking
// that something is open.
CReadBack ReadNamespaced(const QByteArray& bytes)
{
    CReadBack r;
    // The URI comes from the declaration in force, not from the prefix, so gs:name and
    // groundspeak:name give the same key when both prefixes stand for one namespace.
    auto key = [](const QXmlStreamReader& reader) {
        return u'{' + reader.namespaceUri().toString() + u'}' + reader.name().toString();
    };
    QXmlStreamReader names(bytes);
    while (!names.atEnd())
        if (names.readNext() == QXmlStreamReader::StartElement)
            r.elements << key(names);
    if (names.hasError()) {
        r.strError = names.errorString();
        return r;
    }
    // The text of each element, its descendants' included, as it closes.
    QXmlStreamReader texts(bytes);
    // The elements not yet closed, outermost first, each with the text gathered so far.
    QList<QPair<QString, QString>> open;
    while (!texts.atEnd()) {
        switch (texts.readNext()) {
        case QXmlStreamReader::StartElement:
            open.append({key(texts), QString()});
            break;
        case QXmlStreamReader::Characters:
            // Text goes to all the open elements, not just the innermost. From
            // <rating>4<why>view</why></rating> come "view" for why and "4view" for rating.
            for (auto& element : open)
                element.second += texts.text();
            break;
        case QXmlStreamReader::EndElement:
            // try_emplace leaves an existing entry alone, so the first element to close under a
            // name wins. Were one nested in another of the same name, that would be the inner one.
            r.firstText.try_emplace(open.last().first, open.last().second);
            open.removeLast();
            break;
        default:
            break;
        }
    }
    return r;
}

// The prefix is not declared here, so the document put around this text has to bind it. The
// description is HTML escaped once for XML: a reader gets Go <b>north</b> as its text.
const QByteArray kCache = "<groundspeak:name>Stage</groundspeak:name>"
                          "<groundspeak:type>Multi-cache</groundspeak:type>"
                          "<groundspeak:long_description html=\"True\">Go &lt;b&gt;north"
                          "&lt;/b&gt;</groundspeak:long_description>"
                          "<groundspeak:encoded_hints>under the stone</groundspeak:encoded_hints>";

// The first half of a key as ReadNamespaced builds it; a local name is appended. The tests expect
// this one namespace in the output whatever version the source used.
const char* const kGs = "{http://www.groundspeak.com/cache/1/0/1}";

} // namespace

// Qt Test runs the private slots as tests, once for each row of the _data() slot of the same name,
// with init() before each run. One object serves them all, so files left in m_dir by one run are
// still there in the next.
class TestGpxExport : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void sameRowsOpenedAgain_data();
    void sameRowsOpenedAgain();
    void cacheElementNormalised_data();
    void cacheElementNormalised();
    void invalidCharactersDropped();
    void userData_data();
    void userData();
    void whatIsExported();
    void waypointsFile();
    void refusedTargetsKeepTheOldFile_data();
    void refusedTargetsKeepTheOldFile();
    void header();
    void commandLine_data();
    void commandLine();

private:
    QString Export(const CWayfoldDoc& doc, const CGpxExportOptions& options = {});
    // Removed with its contents when the test object is destroyed. Tests that change permissions
    // use a folder of their own.
    QTemporaryDir m_dir;
};

void TestGpxExport::init()
{
    // A failed check in init() makes Qt Test leave out the test function that would follow, so the
    // tests can use m_dir without asking again.
    QVERIFY(m_dir.isValid());
}

// Writes all rows of the document to the same out.gpx, replacing the result of the call before, so
// a returned path is good until the next call. A failure gives an empty path and drops the error
// text; tests that need the text call WriteGpxExport themselves.
QString TestGpxExport::Export(const CWayfoldDoc& doc, const CGpxExportOptions& options)
{
    const QString path = m_dir.filePath(QStringLiteral("out.gpx"));
    const QString error = WriteGpxExport(AllRows(doc), path, OpenFilesOf(doc), options);
    return error.isEmpty() ? path : QString();
}

void TestGpxExport::sameRowsOpenedAgain_data()
{
    // An empty path means that the bytes in gpx are opened instead.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("gpx");
    // The folder is listed at run time, so a GPX fixture added there gets a row without a change
    // here.
    const QStringList fixtures =
        QDir(FixturePath(QString())).entryList({QStringLiteral("*.gpx")}, QDir::Files);
    for (const QString& name : fixtures)
        QTest::newRow(qPrintable(name)) << FixturePath(name) << QByteArray();
    // The positions cover both hemispheres and values near zero such as 0.00001, which the usual
    // short number format would turn into 1e-05. The first three names share the ending 77, the
    // last stands alone.
    QTest::newRow("cache, parking, final, plain")
        << QString()
        << GpxFile(Wpt("47.1", "8.2", "GC77", "Geocache", kCache, "2010-01-01T00:00:00Z", "Stage") +
                   Wpt("47.11", "8.21", "PK77", "Parking Area", QByteArray(), nullptr, "Park") +
                   Wpt("-33.000001", "-70.5", "FN77", "Final Location") +
                   Wpt("0.00001", "-0.00002", "LONELY", "Waypoint"));
    // Here the cache sits inside <extensions>, whereas the export writes GPX 1.0, so the element
    // has to be found in one layout and carried over to the other. The symbol also makes it a
    // found cache, which the kind in RowsOf covers.
    QTest::newRow("GPX 1.1, cache in extensions")
        << QString()
        << QByteArray("<?xml version=\"1.0\"?><gpx version=\"1.1\" "
                      "xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"1.5\" "
                      "lon=\"2.5\"><name>GC11</name><urlname>Eleven</urlname><sym>Geocache "
                      "Found</sym><extensions><groundspeak:cache "
                      "xmlns:groundspeak=\"http://www.groundspeak.com/cache/1/0/1\"><groundspeak:"
                      "type>Wherigo Cache</groundspeak:type></groundspeak:cache></extensions></"
                      "wpt></gpx>");
}

void TestGpxExport::sameRowsOpenedAgain()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, gpx);
    TestEnv env;
    CWayfoldDoc doc;
    if (path.isEmpty())
        OpenGpx(doc, gpx);
    else
        doc.OnOpenDocument(path);
    env.TakeMessages(); // the empty fixture says so
    const QString out = Export(doc);
    // An empty path is how Export reports a failed write; without this check the next lines would
    // try to read a file with no name.
    QVERIFY(!out.isEmpty());
    QVERIFY2(ReadNamespaced(ReadAll(out)).strError.isEmpty(), qPrintable(ReadAll(out)));

    CWayfoldDoc again;
    again.OnOpenDocument(out);
    env.TakeMessages();
    QCOMPARE(RowsOf(again), RowsOf(doc));

    // Another program's reader finds every waypoint by its name at its place.
    const QString babel = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
    // Where gpsbabel is not installed the row ends here, passed on the round trip above alone.
    if (babel.isEmpty())
        return;
    QProcess p;
    p.start(babel, {"-i", "gpx", "-f", out, "-o", "unicsv", "-F", "-"});
    // Waits at most 30 seconds. The exit code and the whole output are read after this, once the
    // process has ended.
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QStringList lines =
        QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QStringList seen;
    // For no waypoints only a head of the three position columns.
    if (lines.size() > 1) {
        const QStringList head = lines.takeFirst().split(u',');
        // Columns are found by their titles, since their order and number are up to gpsbabel.
        const qsizetype latAt = head.indexOf(u"Latitude"), lonAt = head.indexOf(u"Longitude"),
                        nameAt = head.indexOf(u"Name");
        QVERIFY(latAt >= 0 && lonAt >= 0 && nameAt >= 0);
        for (const QString& line : lines) {
            // A plain split at commas, without regard to quotes, so waypoint names in the fixtures
            // must not contain a comma.
            const QStringList cells = line.trimmed().split(u',');
            // The name cell arrives in quotes, which mid(1) and chopped(1) take off: "GC77" in
            // quotes becomes GC77. Both sides are rounded to five decimals, so digits that the
            // other program cuts off beyond those do not count.
            seen << cells.at(nameAt).mid(1).chopped(1) + u'|' +
                        QString::number(cells.at(latAt).toDouble(), 'f', 5) + u'|' +
                        QString::number(cells.at(lonAt).toDouble(), 'f', 5);
        }
    }
    QStringList expected;
    for (int i = 0; i < doc.GetWaypointCount(); ++i) {
        const CWaypoint& w = *doc.GetWaypoint(i);
        expected << w.m_strName.toString() + u'|' + QString::number(w.m_dLat, 'f', 5) + u'|' +
                        QString::number(w.m_dLon, 'f', 5);
    }
    // The export moves caches ahead of waypoints, so the order in the file need not be that of the
    // document.
    seen.sort();
    expected.sort();
    QCOMPARE(seen, expected);
}

void TestGpxExport::cacheElementNormalised_data()
{
    QTest::addColumn<QByteArray>("gpx");
    QTest::addColumn<QStringList>("expected"); // namespaced names that must be there

    // A template for both version rows: %1 becomes "gs:" in one and nothing in the other. It is
    // copied before each use because replace() changes the array in place.
    QByteArray body = "<%1name>N</%1name><%1type>Traditional Cache</%1type>";
    QTest::newRow("another prefix, version 1/0")
        << QByteArray("<gpx xmlns=\"http://www.topografix.com/GPX/1/0\" "
                      "xmlns:gs=\"http://www.groundspeak.com/cache/1/0\"><wpt lat=\"1\" "
                      "lon=\"2\"><name>GC1</name><gs:cache id=\"5\">") +
               QByteArray(body).replace("%1", "gs:") + "</gs:cache></wpt></gpx>"
        << QStringList{QString(kGs) + "cache", QString(kGs) + "name", QString(kGs) + "type"};
    // The cache declares its namespace as the default one, so its children carry no prefix at all
    // and can be recognised by namespace alone.
    QTest::newRow("default namespace on the cache, version 1/0/2")
        << QByteArray("<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"1\" "
                      "lon=\"2\"><name>GC1</name><extensions><cache "
                      "xmlns=\"http://www.groundspeak.com/cache/1/0/2\">") +
               QByteArray(body).replace("%1", "") + "</cache></extensions></wpt></gpx>"
        << QStringList{QString(kGs) + "cache", QString(kGs) + "name", QString(kGs) + "type"};
    // Three cases in one cache: my:rating keeps its own namespace, the unprefixed plain belongs to
    // the GPX default namespace around it, and the prefix that nobody declared gets a made-up URI.
    // Without a declaration for that prefix a namespace-aware reader would reject the output.
    QTest::newRow("foreign elements kept with their namespace")
        << QByteArray("<gpx xmlns=\"http://www.topografix.com/GPX/1/0\" "
                      "xmlns:groundspeak=\"http://www.groundspeak.com/cache/1/0/1\" "
                      "xmlns:my=\"urn:example:mine\"><wpt lat=\"1\" lon=\"2\"><name>GC1</name>"
                      "<groundspeak:cache><groundspeak:name>N</groundspeak:name><my:rating "
                      "my:scale=\"5\">4<my:why>view</my:why></my:rating><plain>text</plain>"
                      "<undeclared:thing>x</undeclared:thing></groundspeak:cache></wpt></gpx>")
        << QStringList{QString(kGs) + "name", "{urn:example:mine}rating", "{urn:example:mine}why",
                       "{http://www.topografix.com/GPX/1/0}plain",
                       "{urn:x-undeclared:undeclared}thing"};
}

void TestGpxExport::cacheElementNormalised()
{
    QFETCH(QByteArray, gpx);
    QFETCH(QStringList, expected);
    TestEnv env;
    CWayfoldDoc doc;
    OpenGpx(doc, gpx);
    const QString out = Export(doc);
    QVERIFY(!out.isEmpty());
    const CReadBack r = ReadNamespaced(ReadAll(out));
    QVERIFY2(r.strError.isEmpty(), qPrintable(r.strError + u'\n' + ReadAll(out)));
    // Asks just that each name is present; other elements and their order are not compared.
    for (const QString& name : expected)
        QVERIFY2(r.elements.contains(name), qPrintable(name + u'\n' + ReadAll(out)));
    // Read again, the cache is one to the loader too, of its type.
    CWayfoldDoc again;
    again.OnOpenDocument(out);
    QCOMPARE(again.GetWaypointCount(), 1);
    QCOMPARE(again.GetWaypoint(0)->m_nKind, int(kKindGeocache));
}

// The literal "B\xff" is closed before the C because C is a hex digit and would otherwise be taken
// into the escape. The three bytes in the owner's text are a valid euro sign, which has to survive
// beside the invalid ones.
void TestGpxExport::invalidCharactersDropped()
{
    TestEnv env;
    CWayfoldDoc doc;
    // A control character as a reference, and a byte that is no UTF-8, in a
    // text, in an attribute and in names; an attribute named twice.
    OpenGpx(doc, GpxFile(Wpt("1", "2", "GC1", "Geocache",
                             "<groundspeak:name>A&#1;B\xff"
                             "C</groundspeak:name><groundspeak:odd\xfe>gone</groundspeak:odd\xfe>"
                             "<groundspeak:owner id=\"x&#2;y\" id=\"again\" a\xfe=\"1\">"
                             "\xe2\x82\xac</groundspeak:owner>")));
    const QString out = Export(doc);
    QVERIFY(!out.isEmpty());
    const QByteArray bytes = ReadAll(out);
    const CReadBack r = ReadNamespaced(bytes);
    QVERIFY2(r.strError.isEmpty(), qPrintable(r.strError));
    // Checked first because at() throws when the key is missing, which would hide the written
    // bytes that this message shows.
    QVERIFY2(r.firstText.count(QString(kGs) + "name"), bytes.constData());
    QCOMPARE(r.firstText.at(QString(kGs) + "name"), QStringLiteral("ABC"));
    QCOMPARE(r.firstText.at(QString(kGs) + "owner"), QStringLiteral("€"));
    // The tag is matched up to its closing bracket, which proves three things at once: the control
    // character is gone from "x&#2;y", the second id was dropped, and so was the attribute with
    // the invalid byte in its name.
    QVERIFY(bytes.contains("<groundspeak:owner id=\"xy\">"));
    // An element whose name can't be written goes together with its text, rather than leaving the
    // text in its parent.
    QVERIFY(!bytes.contains("gone"));
}

void TestGpxExport::userData_data()
{
    QTest::addColumn<QByteArray>("longDescription"); // the source's element, or none
    QTest::addColumn<bool>("notes");
    QTest::addColumn<QString>("expected"); // the long description written

    const QByteArray html = "<groundspeak:long_description html=\"True\">Go &lt;b&gt;north"
                            "&lt;/b&gt;</groundspeak:long_description>";
    const QByteArray plain =
        "<groundspeak:long_description html=\"False\">Go north</groundspeak:long_description>";
    // The expected texts are as read back, with the XML escaping undone. The &lt;tree&gt; that
    // remains is the HTML escaping of the note, which keeps <tree> from acting as a tag. The line
    // break inside the note becomes <br> and the one at its end is dropped.
    QTest::newRow("html: a paragraph of its own, escaped")
        << html << true
        << QStringLiteral("<p>Solved: N 47 &lt;tree&gt;<br>bring pen</p>\nGo <b>north</b>");
    // Plain text has no HTML layer, so <tree> stays as typed and a blank line parts the note from
    // the description.
    QTest::newRow("plain text: a paragraph of its own")
        << plain << true << QStringLiteral("Solved: N 47 <tree>\nbring pen\n\nGo north");
    QTest::newRow("no long description: one made for it")
        << QByteArray() << true << QStringLiteral("Solved: N 47 <tree>\nbring pen");
    // Leaves out the note alone; the correction and the found mark are still checked for this row
    // in userData.
    QTest::newRow("--no-notes") << html << false << QStringLiteral("Go <b>north</b>");
}

void TestGpxExport::userData()
{
    QFETCH(QByteArray, longDescription);
    QFETCH(bool, notes);
    QFETCH(QString, expected);
    TestEnv env;
    CWayfoldDoc doc;
    // GC9 gets the user's data below. GC10 gets none, so that the counts at the end can show
    // nothing spilled over to it.
    OpenGpx(doc,
            GpxFile(Wpt("47.5", "8.25", "GC9", "Geocache",
                        "<groundspeak:type>Unknown Cache</groundspeak:type>" + longDescription +
                            "<groundspeak:encoded_hints>tree</groundspeak:encoded_hints>"
                            "<groundspeak:logs/>") +
                    Wpt("47.6", "8.3", "GC10", "Geocache", "")));
    CGpxExportOptions options;
    options.bNotes = notes;
    // What the user's store puts in force on the record.
    CUserValues values;
    values.nMark = kMarkFound;
    values.bCorrected = true;
    values.dCorrectedLat = 47.51234;
    values.dCorrectedLon = 8.26;
    // Ends in a line break on purpose: none of the expected texts keeps it as a part of the note.
    values.strNote = QStringLiteral("Solved: N 47 <tree>\nbring pen\n");
    doc.GetWaypoint(doc.FindWaypointByName("GC9"))
        ->ApplyUserValues(&values, kPartMark | kPartNote | kPartCorrected);
    const QString out = Export(doc, options);
    QVERIFY(!out.isEmpty());
    const CReadBack r = ReadNamespaced(ReadAll(out));
    QVERIFY2(r.strError.isEmpty(), qPrintable(r.strError));
    QCOMPARE(r.firstText.at(QString(kGs) + "long_description"), expected);
    // The long description stays before the hints, where readers look for it.
    const qsizetype at = r.elements.indexOf(QString(kGs) + "long_description");
    // The very next start tag must be the hints. This matters most in the row without a
    // description, where the export has to choose the place itself. value() gives an empty string
    // past the end, so a missing neighbour fails the comparison instead of going out of bounds.
    QCOMPARE(r.elements.value(at + 1), QString(kGs) + "encoded_hints");
    // The position from the source moves into these two elements, while the waypoint itself
    // carries the corrected one, as the reopened file shows below.
    QCOMPARE(r.firstText.at("{http://www.gsak.net/xmlv1/6}LatBeforeCorrect"),
             QStringLiteral("47.5"));
    QCOMPARE(r.firstText.at("{http://www.gsak.net/xmlv1/6}LonBeforeCorrect"),
             QStringLiteral("8.25"));

    CWayfoldDoc again;
    again.OnOpenDocument(out);
    QCOMPARE(again.GetWaypointCount(), 2);
    const CWaypoint& w = *again.GetWaypoint(again.FindWaypointByName("GC9"));
    QCOMPARE(w.m_dLat, 47.51234);
    QCOMPARE(w.m_dLon, 8.26);
    QCOMPARE(w.m_nKind, int(kKindFound));
    // The other cache has nothing of its own: no correction, not found.
    const QByteArray bytes = ReadAll(out);
    // The opening and the closing tag both end in this text, so two matches are one element, that
    // of GC9.
    QCOMPARE(bytes.count("LatBeforeCorrect>"), 2);
    QCOMPARE(bytes.count("<sym>Geocache Found</sym>"), 1);
}

void TestGpxExport::whatIsExported()
{
    TestEnv env;
    CWayfoldDoc doc;
    // GC0002's stage comes before it in the file; GC0001 is not among the rows.
    OpenGpx(doc,
            GpxFile(Wpt("1", "1", "GC0001", "Geocache", "") +
                    Wpt("1", "1", "PK0001", "Parking Area") +
                    Wpt("2", "2", "S10002", "Stages of a Multicache") +
                    Wpt("2", "2", "GC0002", "Geocache", "") + Wpt("3", "3", "LOOSE", "Waypoint")));
    // Shown rows: GC0002, the first cache's parking (its cache hidden), the
    // loose waypoint, and GC0002 again.
    const int gc2 = doc.FindWaypointByName("GC0002");
    const int pk1 = doc.FindWaypointByName("PK0001");
    const int loose = doc.FindWaypointByName("LOOSE");
    // Makes sure that PK0001 really belongs to a cache. Otherwise its absence from the result
    // would say nothing about hidden caches.
    QVERIFY(doc.ParentOf(pk1) >= 0);
    // The last two rows point at nothing: one has no document, the other a record number beyond
    // the five loaded. Both must be passed over, and the repeated GC0002 must come out once.
    const CGpxExportSet set = GpxExportSet(
        {{&doc, loose}, {&doc, gc2}, {&doc, pk1}, {&doc, gc2}, {nullptr, 0}, {&doc, 99}});
    // Looks the records up in doc rather than in each row's own document, which is enough while
    // the rows come from a single one.
    auto names = [&](const std::vector<CExportRow>& rows) {
        QStringList n;
        for (const CExportRow& r : rows)
            n << doc.GetWaypoint(r.nRecord)->m_strName.toString();
        return n;
    };
    QCOMPARE(names(set.caches), QStringList{"GC0002"});
    QStringList children;
    for (int c : doc.ChildrenOf(gc2))
        children << doc.GetWaypoint(c)->m_strName.toString();
    QCOMPARE(children, QStringList{"S10002"});
    // S10002 was not among the rows but comes along with its cache. PK0001 was, yet is left out
    // because GC0001 is not exported. LOOSE stood first in the rows and still follows the caches'
    // own waypoints.
    QCOMPARE(names(set.waypoints), children + QStringList{"LOOSE"});
}

void TestGpxExport::waypointsFile()
{
    TestEnv env;
    const QString source = m_dir.filePath(QStringLiteral("src.gpx"));
    QVERIFY(WriteBytes(source, GpxFile(Wpt("47.1", "8.2", "GC77", "Geocache", kCache) +
                                       Wpt("47.11", "8.21", "PK77", "Parking Area"))));
    CWayfoldDoc doc;
    doc.OnOpenDocument(source);
    QCOMPARE(doc.GetWaypointCount(), 2);
    CGpxExportOptions options;
    options.bWaypointsFile = true;
    // The capital extension checks that the second name is built from the base name: night.GPX
    // gives night-wpts.gpx, with the ending in lower case.
    const QString out = m_dir.filePath(QStringLiteral("night.GPX"));
    QCOMPARE(WriteGpxExport(AllRows(doc), out, OpenFilesOf(doc), options), QString());
    QCOMPARE(GpxWaypointsFilePath(out), m_dir.filePath(QStringLiteral("night-wpts.gpx")));
    // The space after wpt keeps closing tags out of the count. One match in each file shows that
    // the parking area moved to the second file and was not written to both.
    QCOMPARE(ReadAll(out).count("<wpt "), 1);
    QCOMPARE(ReadAll(GpxWaypointsFilePath(out)).count("<wpt "), 1);
    QVERIFY(ReadAll(GpxWaypointsFilePath(out)).contains("<name>PK77</name>"));
    // Opened again, the pair is the same list.
    CWayfoldDoc again;
    again.OnOpenDocument(out);
    QCOMPARE(again.CompanionName(), QStringLiteral("night-wpts.gpx"));
    QCOMPARE(RowsOf(again), RowsOf(doc));
}

void TestGpxExport::refusedTargetsKeepTheOldFile_data()
{
    QTest::addColumn<QString>("target"); // relative to the temporary folder
    QTest::addColumn<bool>("waypointsFile");
    // A part of the message in brackets. Empty accepts whatever reason the system gives, since any
    // text contains the empty string.
    QTest::addColumn<QString>("reason");
    QTest::newRow("the open file") << "src.gpx" << false << "it is one of the open files";
    // The target is not used in this row; the test puts src2.gpx in its place to reach the
    // companion.
    QTest::newRow("the open companion, through the waypoints file")
        << "src.gpx" << true << "it is one of the open files";
    QTest::newRow("a link to the open file")
        << "link.gpx" << false << "it is one of the open files";
    QTest::newRow("a folder") << "folder" << false << "not a regular file";
    QTest::newRow("a folder that cannot be written") << "locked/old.gpx" << false << "";
}

void TestGpxExport::refusedTargetsKeepTheOldFile()
{
    QFETCH(QString, target);
    QFETCH(bool, waypointsFile);
    QFETCH(QString, reason);
    TestEnv env;
    // A folder for each row, because the permissions and links made here must not reach the other
    // tests.
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("src.gpx"));
    const QByteArray gpx = GpxFile(Wpt("47.1", "8.2", "GC77", "Geocache", kCache) +
                                   Wpt("47.11", "8.21", "PK77", "Parking Area"));
    QVERIFY(WriteBytes(source, gpx));
    QVERIFY(WriteBytes(dir.filePath("src-wpts.gpx"), GpxFile(Wpt("1", "1", "X", "Waypoint"))));
    QVERIFY(QFile::link(source, dir.filePath("link.gpx")));
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    QVERIFY(WriteBytes(dir.filePath("locked/old.gpx"), "old"));
    // Write permission is taken from the folder, not from the file in it. On Unix this stops files
    // from being created in or renamed into the folder, while old.gpx can still be read for the
    // comparison below.
    QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner);
    // Has to be asked after the permissions were changed: a folder still writable now means that
    // they do not bind this user.
    const bool root = QFileInfo(dir.filePath("locked")).isWritable();

    CWayfoldDoc doc;
    doc.OnOpenDocument(source);
    QCOMPARE(doc.CompanionName(), QStringLiteral("src-wpts.gpx"));
    CGpxExportOptions options;
    options.bWaypointsFile = waypointsFile;
    // With the waypoints file, the main target is a new one beside the
    // companion it would replace.
    const QString path = dir.filePath(waypointsFile ? QStringLiteral("src2.gpx") : target);
    // The companion of src2.gpx would be src2-wpts.gpx, here a link to the open src-wpts.gpx. The
    // main target alone would be fine, so the refusal can come just from the second file.
    if (waypointsFile)
        QVERIFY(QFile::link(dir.filePath("src-wpts.gpx"), dir.filePath("src2-wpts.gpx")));
    if (reason.isEmpty() && root)
        QSKIP("running as root: every folder can be written");
    // Unlike WriteGpxExport, which returns the error text, this one returns false and shows the
    // message that env collects.
    QVERIFY(!ExportGpx(AllRows(doc), path, OpenFilesOf(doc), options));
    const QStringList messages = env.TakeMessages();
    QCOMPARE(messages.size(), 1);
    // The message names the main target even when the waypoints file is the one refused.
    QVERIFY2(messages.first().startsWith(QStringLiteral("Export failed: \"") + path +
                                         QStringLiteral("\" could not be written (")),
             qPrintable(messages.first()));
    QVERIFY2(messages.first().contains(reason), qPrintable(messages.first()));
    QCOMPARE(ReadAll(source), gpx);
    QCOMPARE(ReadAll(dir.filePath("locked/old.gpx")), QByteArray("old"));
    // With the waypoints file refused, the main file must not be left behind alone.
    QVERIFY(!QFile::exists(dir.filePath("src2.gpx")));
    // Gives back write permission, without which the temporary folder could not delete old.gpx
    // when it goes out of scope.
    QFile::setPermissions(dir.filePath("locked"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestGpxExport::header()
{
    TestEnv env;
    CWayfoldDoc doc;
    OpenGpx(doc, GpxFile(Wpt("47.5", "-8.25", "GC1", "Geocache", "") +
                         Wpt("-1e-7", "170.125", "GC2", "Geocache", "")));
    CGpxExportOptions options;
    // A fixed clock one hour ahead of UTC: 23:59:58 here has to be written as 22:59:58Z, which
    // also shows that the offset is converted and not just cut off.
    options.now = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58), Qt::OffsetFromUTC, 3600);
    const QString out = Export(doc, options);
    const QByteArray bytes = ReadAll(out);
    QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx "));
    QVERIFY(bytes.contains(" version=\"1.0\" creator=\"Wayfold\" "));
    QVERIFY(bytes.contains("<author>Wayfold</author>"));
    QVERIFY(bytes.contains("<time>2026-12-31T22:59:58Z</time>"));
    // The two waypoints give each corner from both: the smallest latitude and the largest
    // longitude come from GC2, the other two values from GC1. The source's -1e-7 must be written
    // out in full, as GPX coordinates are decimals without an exponent.
    QVERIFY2(bytes.contains("<bounds minlat=\"-0.0000001\" minlon=\"-8.25\" maxlat=\"47.5\" "
                            "maxlon=\"170.125\"/>"),
             bytes.constData());
    QVERIFY(bytes.contains("<wpt lat=\"-0.0000001\" lon=\"170.125\">"));
}

void TestGpxExport::commandLine_data()
{
    QTest::addColumn<QStringList>("args"); // IN: the fixture's copy, OUT: the target
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("written"); // names in OUT, in order
    QTest::addColumn<QString>("err");         // the start of standard error
    // In the list's order, by name.
    QTest::newRow("every row") << QStringList{"IN", "OUT"} << 0
                               << QStringList{"GC0FFF", "gc1000", "GC1001"} << QString();
    // The last argument that is not an option is the target and those before it are sources. Of
    // the first file's rows gc1000 is missing here.
    QTest::newRow("two files as one set, filtered")
        << QStringList{"IN", "TODAY", "--hide-found", "--no-notes", "OUT"} << 0
        << QStringList{"GC0FFF", "GC1001", "GC2002", "LAB1", "PK2002", "SPRING"} << QString();
    // The source given as its own target ends with exit code 3, a failed export, as against 2 for
    // wrong usage in the rows below.
    QTest::newRow("over the open file")
        << QStringList{"IN", "IN"} << 3 << QStringList() << QStringLiteral("Export failed: \"");
    QTest::newRow("no target") << QStringList{"IN"} << 2 << QStringList() << "usage:";
    QTest::newRow("unknown option")
        << QStringList{"IN", "OUT", "--fast"} << 2 << QStringList() << "usage:";
}

void TestGpxExport::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, written);
    QFETCH(QString, err);
    const QString in = m_dir.filePath(QStringLiteral("in.gpx"));
    const QString out = m_dir.filePath(QStringLiteral("cli.gpx"));
    // Both names are reused by each row. QFile::copy refuses to replace an existing file, and an
    // old cli.gpx would pass for the output of a run that wrote nothing.
    QFile::remove(in);
    QFile::remove(out);
    QVERIFY(QFile::copy(FixturePath(QStringLiteral("three.gpx")), in));
    // Replaces the letters wherever they occur inside an argument, with case respected, so an
    // option given in the data must not contain IN, OUT or TODAY in capitals.
    args.replaceInStrings(QStringLiteral("IN"), in);
    args.replaceInStrings(QStringLiteral("OUT"), out);
    args.replaceInStrings(QStringLiteral("TODAY"), FixturePath(QStringLiteral("today.gpx")));
    QProcess p;
    // WAYFOLD_CLI has to be defined by the build as a string literal, the path of the program to
    // run.
    p.start(QStringLiteral(WAYFOLD_CLI), QStringList{"gpx"} + args);
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), exitCode);
    // An empty err matches anything, so the rows that succeed do not check standard error.
    QVERIFY2(QString::fromUtf8(p.readAllStandardError()).startsWith(err), qPrintable(err));
    // Checked for all rows, but aimed at the one that names its own source as the target.
    QCOMPARE(ReadAll(in), ReadAll(FixturePath(QStringLiteral("three.gpx"))));
    QStringList names;
    const QByteArray bytes = ReadAll(out);
    // The search starts at the first waypoint, so a name in the file's header would not count, and
    // then goes from waypoint to waypoint. The cache's own <groundspeak:name> does not match, as
    // the bracket must stand right before name.
    for (qsizetype at = bytes.indexOf("<name>", bytes.indexOf("<wpt ")); at >= 0;
         at = bytes.indexOf("<name>", bytes.indexOf("<wpt ", at))) {
        // Steps over the six characters of <name>, to the start of the text.
        at += 6;
        names << QString::fromUtf8(bytes.mid(at, bytes.indexOf('<', at) - at));
        // Stops after the last waypoint. Without this the inner indexOf would return -1, which as
        // a start position counts from the end of the array and does not mean "not found".
        if (bytes.indexOf("<wpt ", at) < 0)
            break;
    }
    QCOMPARE(names, written);
}

// Runs on a QCoreApplication, so the tests need no display. The moc output is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestGpxExport)
#include "tst_gpxexport.moc"
