#include "testsupport.h"

#include "common/settingsstore.h"
#include "common/timevalue.h"
#include "document/wayfolddoc.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestDocument : public QObject
{
    Q_OBJECT
private slots:
    void kinds_data();
    void kinds();
    void recordFields();
    void freshValuesPerWaypoint();
    void laterChildWinsAndPrefixIgnored();
    void lastLogIsFirstInFile();
    void emptyLogsGiveNoDate();
    void distancesAfterOpen();
    void secondOpenReplacesFirst();
    void badFiles_data();
    void badFiles();
    void encodings_data();
    void encodings();
    void domQueries();
    void nameWithQuoteFoundThroughVariable();
    void largeDocumentsKeepTheirOwnMemory();
};

void TestDocument::kinds_data()
{
    QTest::addColumn<QByteArray>("sym");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<int>("kind");
    QTest::newRow("traditional") << QByteArray("Geocache") << QByteArray("Traditional Cache") << 0;
    QTest::newRow("found ignores type")
        << QByteArray("Geocache Found") << QByteArray("Multi-Cache") << 1;
    QTest::newRow("multi") << QByteArray("Geocache") << QByteArray("Multi-Cache") << 2;
    QTest::newRow("webcam") << QByteArray("Geocache") << QByteArray("Webcam Cache") << 3;
    QTest::newRow("unknown") << QByteArray("Geocache") << QByteArray("Unknown Cache") << 4;
    QTest::newRow("event") << QByteArray("Geocache") << QByteArray("Event Cache") << 5;
    QTest::newRow("cito") << QByteArray("Geocache") << QByteArray("Cache In Trash Out Event") << 7;
    QTest::newRow("letterbox") << QByteArray("Geocache") << QByteArray("Letterbox Hybrid") << 8;
    QTest::newRow("virtual") << QByteArray("Geocache") << QByteArray("Virtual Cache") << 9;
    QTest::newRow("locationless") << QByteArray("Geocache")
                                  << QByteArray("Locationless (Reverse) Cache") << 10;
    QTest::newRow("earthcache") << QByteArray("Geocache") << QByteArray("Earthcache") << 11;
    QTest::newRow("type case matters") << QByteArray("Geocache") << QByteArray("multi-cache") << 0;
    QTest::newRow("other symbol") << QByteArray("Parking Area") << QByteArray() << 0;
    QTest::newRow("symbol case matters")
        << QByteArray("geocache found") << QByteArray("Virtual Cache") << 9;
}

void TestDocument::kinds()
{
    QFETCH(QByteArray, sym);
    QFETCH(QByteArray, type);
    QFETCH(int, kind);
    TestEnv env;
    CWayfoldDoc doc;
    const QByteArray body =
        type.isNull() ? QByteArray() : "<groundspeak:type>" + type + "</groundspeak:type>";
    OpenGpx(doc, GpxFile(Wpt("1", "2", "GC1", sym.constData(), body)));
    QCOMPARE(doc.GetWaypointCount(), 1);
    QCOMPARE(doc.GetWaypoint(0)->m_nKind, kind);
    QCOMPARE(env.ui.messages, QStringList());
}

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
    QCOMPARE(w.m_dLat, 52.5);
    QCOMPARE(w.m_dLon, -1.25);
    QCOMPARE(w.m_timePlaced, ParseGpxTime(QStringLiteral("2004-08-25T07:00:00")));
    QCOMPARE(w.m_timeLastLog, ParseGpxTime(QStringLiteral("2005-06-07")));
    QCOMPARE(doc.m_strFilePath, QStringLiteral("test.gpx"));
    QCOMPARE(env.ui.messages, QStringList());
}

void TestDocument::freshValuesPerWaypoint()
{
    // A waypoint that lacks children or numbers takes nothing from the one before.
    TestEnv env;
    CWayfoldDoc doc;
    OpenGpx(doc, GpxFile(Wpt("10", "20", "GC1", "Geocache Found", QByteArray(),
                             "2004-01-01T00:00:00", "First") +
                         Wpt("abc", nullptr, nullptr, "Parking Area")));
    QCOMPARE(doc.GetWaypointCount(), 2);
    const CWaypoint& w = *doc.GetWaypoint(1);
    QCOMPARE(w.m_strName, QString());
    QCOMPARE(w.m_strUrlName, QString());
    QCOMPARE(w.m_nKind, 0);
    QCOMPARE(w.m_dLat, 0.0);
    QCOMPARE(w.m_dLon, 0.0);
    QCOMPARE(w.m_timePlaced, 0);
    QCOMPARE(w.m_timeLastLog, 0);
}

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
    g_dHomeLat = 52.0;
    g_dHomeLon = 5.0;
    CWayfoldDoc doc;
    OpenGpx(doc,
            GpxFile(Wpt("52.5", "5.5", "A", "Geocache") + Wpt("52.0", "5.0", "B", "Geocache")));
    QCOMPARE(qRound64(doc.GetWaypoint(0)->m_dDistance * 100), 6513979LL);
    QCOMPARE(qRound64(doc.GetWaypoint(0)->m_dBearing * 100), 3128LL);
    QCOMPARE(doc.GetWaypoint(1)->m_dDistance, 0.0);
    QCOMPARE(doc.GetWaypoint(1)->m_dBearing, 0.0);
    // A new record before any computation.
    CWaypoint* added = doc.AddWaypoint("C", "", 0, 1, 1, 0, 0);
    QCOMPARE(added->m_dDistance, 0.0);
    QCOMPARE(added->m_dBearing, 0.0);
    QCOMPARE(doc.GetWaypointCount(), 3);
}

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
    QCOMPARE(env.ui.messages, QStringList());
}

void TestDocument::badFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QByteArray good = GpxFile(
        Wpt("1", "2", "GC1", "Geocache", "<groundspeak:type>Multi-Cache</groundspeak:type>"));
    QTest::newRow("empty") << QByteArray() << "File was empty";
    QTest::newRow("declaration only")
        << QByteArray("<?xml version=\"1.0\"?>\n") << "File was empty";
    QTest::newRow("comment only") << QByteArray("<!-- nothing -->") << "File was empty";
    QTest::newRow("truncated") << good.left(good.size() / 2) << "Load failed";
    QTest::newRow("truncated in tag") << good.left(good.indexOf("<sym>") + 3) << "Load failed";
    QTest::newRow("not xml") << QByteArray("lat,lon,name\n1,2,GC1\n") << "Load failed";
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18)
                            << "Load failed";
    QTest::newRow("mismatched tags") << QByteArray("<gpx><wpt></gpx></wpt>") << "Load failed";
}

void TestDocument::badFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    TestEnv env;
    CWayfoldDoc doc;
    OpenGpx(doc, GpxFile(Wpt("1", "1", "OLD", "Geocache")));
    QCOMPARE(doc.OnOpenDocumentBytes("bad.gpx", bytes), true);
    QCOMPARE(env.ui.messages, QStringList{message});
    QCOMPARE(doc.GetWaypointCount(), 0);
    QCOMPARE(doc.m_strFilePath, QStringLiteral("bad.gpx"));

    // The same bytes from a real file take the same path.
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.gpx");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    env.ui.Clear();
    QCOMPARE(doc.OnOpenDocument(path), true);
    QCOMPARE(env.ui.messages, QStringList{message});
    QCOMPARE(doc.GetWaypointCount(), 0);
}

void TestDocument::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"%1\"?><gpx><wpt lat=\"1\" lon=\"2\"><name>GC\u00c4</name>"
        "<urlname>M\u00fchle</urlname></wpt></gpx>");
    QByteArray utf16le;
    const QString u16 = xml.arg("UTF-16");
    utf16le.append("\xff\xfe", 2);
    utf16le.append(reinterpret_cast<const char*>(u16.utf16()), u16.size() * 2);
    QTest::newRow("utf-8") << xml.arg("UTF-8").toUtf8();
    QTest::newRow("utf-8 bom") << QByteArray("\xef\xbb\xbf") + xml.arg("UTF-8").toUtf8();
    QTest::newRow("utf-16le bom") << utf16le;
    QTest::newRow("latin-1") << xml.arg("ISO-8859-1").toLatin1();
}

void TestDocument::encodings()
{
    QFETCH(QByteArray, bytes);
    TestEnv env;
    CWayfoldDoc doc;
    OpenGpx(doc, bytes);
    QCOMPARE(env.ui.messages, QStringList());
    QCOMPARE(doc.GetWaypointCount(), 1);
    QCOMPARE(doc.GetWaypoint(0)->m_strName, QStringLiteral("GC\u00c4"));
    QCOMPARE(doc.GetWaypoint(0)->m_strUrlName, QStringLiteral("M\u00fchle"));
}

void TestDocument::domQueries()
{
    TestEnv env;
    CWayfoldDoc doc;
    OpenGpx(doc, GpxFile("<desc>A <![CDATA[<b>]]> &amp; B</desc>" +
                         Wpt("1", "2", "GC1", "Geocache",
                             "<groundspeak:name>N<i>x</i>y</groundspeak:name>")));
    const CXmlNode root = doc.XmlDocument()->Root();
    QCOMPARE(root.SelectSingleNode("gpx/desc").Text(), QStringLiteral("A <b> & B"));
    QCOMPARE(root.SelectNodes("//wpt").Length(), 1);
    QCOMPARE(root.SelectNodes("//nothing").Length(), 0);
    QVERIFY(root.SelectNodes("//wpt").Item(5).IsNull());
    const CXmlNode cache = root.SelectSingleNode("//wpt/groundspeak:cache");
    QCOMPARE(cache.SelectSingleNode("groundspeak:name").Text(), QStringLiteral("Nxy"));
    QCOMPARE(cache.Attribute("available").Text(), QStringLiteral("True"));
    QVERIFY(cache.Attribute("missing").IsNull());
    QCOMPARE(cache.BaseName(), QStringLiteral("cache"));
    QCOMPARE(cache.Name(), QStringLiteral("groundspeak:cache"));
    // Bad patterns and null nodes answer empty, never throw.
    QVERIFY(root.SelectSingleNode("//wpt[").IsNull());
    QCOMPARE(root.SelectNodes("][").Length(), 0);
    QCOMPARE(CXmlNode().SelectSingleNode("x").Text(), QString());
    QVERIFY(!CXmlNode().HasChildNodes());
}

void TestDocument::nameWithQuoteFoundThroughVariable()
{
    TestEnv env;
    CWayfoldDoc doc;
    OpenGpx(doc, GpxFile(Wpt("1", "2", "&quot;Wunnibert&quot;", "Geocache") +
                         Wpt("3", "4", "x\"] | //wpt[name=\"GC1", "Geocache") +
                         Wpt("5", "6", "GC1", "Geocache")));
    const CXmlNode root = doc.XmlDocument()->Root();
    const CXmlNode w =
        root.SelectSingleNode("//wpt[name=$n]", "n", QStringLiteral("\"Wunnibert\""));
    QCOMPARE(w.Attribute("lat").Text(), QStringLiteral("1"));
    const CXmlNode injected =
        root.SelectSingleNode("//wpt[name=$n]", "n", QStringLiteral("x\"] | //wpt[name=\"GC1"));
    QCOMPARE(injected.Attribute("lat").Text(), QStringLiteral("3"));
    QVERIFY(root.SelectSingleNode("//wpt[name=$n]", "n", QStringLiteral("none")).IsNull());
}

QTEST_GUILESS_MAIN(TestDocument)
#include "tst_document.moc"

namespace {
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
    auto first = std::make_unique<CWayfoldDoc>();
    CWayfoldDoc second;
    OpenGpx(*first, a);
    OpenGpx(second, b);
    OpenGpx(*first, b);
    OpenGpx(*first, a);
    QCOMPARE(first->GetWaypointCount(), 6000);
    QCOMPARE(second.GetWaypointCount(), 9000);
    const CXmlNode root = second.XmlDocument()->Root();
    QCOMPARE(root.SelectNodes("//wpt").Length(), 9000);
    QCOMPARE(root.SelectSingleNode("//wpt[name=$n]", "n", QStringLiteral("B8999"))
                 .SelectSingleNode("groundspeak:cache/groundspeak:long_description")
                 .Text()
                 .size(),
             400);
    first.reset();
    QCOMPARE(second.GetWaypoint(8999)->m_strName, QStringLiteral("B8999"));
    QCOMPARE(root.SelectSingleNode("//wpt[name=$n]", "n", QStringLiteral("B0")).IsNull(), false);
    // A broken large file leaves an empty document behind.
    OpenGpx(second, b.left(b.size() - 100));
    QCOMPARE(env.ui.messages, QStringList{"Load failed"});
    QCOMPARE(second.GetWaypointCount(), 0);
}
