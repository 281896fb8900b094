// Files made to break the loader: malformed, mis-encoded, entity tricks,
// extreme sizes and odd values. Each must end in "Load failed: ..." naming
// the reason, or in plain values, without a crash, without running away in time
// (the test finishes), and with memory in proportion to the file (measured in
// a child process of its own).

#include "testsupport.h"

#include "common/settingsstore.h"
#include "common/textformat.h"
#include "document/wayfolddoc.h"
#include "export/pushpinexport.h"
#include "geo/coordinates.h"
#include "list/waypointrows.h"
#include "pages/cachepage.h"
#include "pages/infopage.h"
#include "pages/pagebuilder.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QUrl>

#if WAYFOLD_POSIX_TESTS
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cmath>
#include <cstring>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
#define WAYFOLD_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WAYFOLD_UNDER_ASAN 1
#endif
#endif

namespace {

const QByteArray kGood =
    GpxFile(Wpt("52.5", "5.5", "GC1", "Geocache",
                "<groundspeak:type>Multi-Cache</groundspeak:type><groundspeak:logs>"
                "<groundspeak:log><groundspeak:date>2005-06-07T00:00:00</groundspeak:date>"
                "<groundspeak:text>&lt;b&gt; [b]x[/b]</groundspeak:text></groundspeak:log>"
                "</groundspeak:logs>",
                "2004-08-25T07:00:00Z", "A &amp; B"));

// Everything a waypoint shows or keeps as text, for "never appears anywhere".
QString AllTexts(const CWayfoldDoc& doc)
{
    QString all;
    for (int i = 0; i < doc.GetWaypointCount(); ++i) {
        const CWaypoint& w = *doc.GetWaypoint(i);
        all += w.m_strName.toString() + u'\n' + w.m_strUrlName.toString() + u'\n';
        for (int c = 0; c < kColumnCount; ++c)
            all += RowText(w, c) + u'\n';
    }
    if (doc.XmlDocument())
        all += doc.XmlDocument()->Root().Text();
    all += BuildInformationPage(doc);
    for (int i = 0; i < doc.GetWaypointCount(); ++i) {
        const CachePage pages = BuildCachePage(doc, i);
        all += pages.strPage + pages.strHintsPage;
    }
    return all;
}

// Writes `chunks()` pieces to a file without holding it all in memory.
qint64 WriteFile(const QString& path, const std::function<void(QFile&)>& write)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return -1;
    write(f);
    f.close();
    return f.size();
}

#if WAYFOLD_POSIX_TESTS
struct ChildRun
{
    bool exitedNormally = false;
    int exitCode = -1;
    long maxRssKb = 0;
    QByteArray output;
};

// Runs the loader helper on `path` in a child process and reports how it
// ended and its peak memory. Outside the address sanitizer (which reserves
// terabytes of address space for itself) the child also gets an address
// space limit, so a runaway allocation ends it instead of the machine.
ChildRun RunLoader(const QString& path, qint64 addressLimitBytes)
{
    ChildRun run;
    QTemporaryFile out;
    if (!out.open())
        return run;
    const QByteArray file = QFile::encodeName(path);
    const int outFd = out.handle();
    const pid_t pid = fork();
    if (pid == 0) {
#ifndef WAYFOLD_UNDER_ASAN
        const rlimit limit{rlim_t(addressLimitBytes), rlim_t(addressLimitBytes)};
        setrlimit(RLIMIT_AS, &limit);
#else
        (void)addressLimitBytes;
#endif
        // Far beyond what any of these loads needs, but a load that runs away
        // ends here instead of at the test runner's timeout.
        const rlimit cpu{600, 600};
        setrlimit(RLIMIT_CPU, &cpu);
        // And a load that waits (on a FIFO's open) ends here.
        alarm(240);
        dup2(outFd, STDOUT_FILENO);
        execl(WAYFOLD_HOSTILELOAD, WAYFOLD_HOSTILELOAD, file.constData(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.exitedNormally = WIFEXITED(status);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    run.maxRssKb = usage.ru_maxrss;
    out.seek(0);
    run.output = out.readAll();
    return run;
}
#endif

} // namespace

class TestHostile : public QObject
{
    Q_OBJECT
private slots:
    void truncatedAtEveryPoint();
    void unreadable_data();
    void unreadable();
    void entityBombStaysUnexpanded();
    void externalEntityNeverRead();
    void oddValues_data();
    void oddValues();
    void oddNames_data();
    void oddNames();
    void placeholdersInTextAreBounded();
    void manyLinkCodes();
    void bigInputs_data();
    void bigInputs();
    void endlessAndOversizedInputs_data();
    void endlessAndOversizedInputs();
};

void TestHostile::truncatedAtEveryPoint()
{
    // Every prefix of a good file is either nothing but the declaration
    // (an empty file) or an unclosed document (a failed load); none gives a
    // record or a second message.
    TestEnv env;
    const qsizetype end = kGood.lastIndexOf("</gpx>") + 6;
    const QByteArray declaration = kGood.left(kGood.indexOf("?>") + 2);
    for (qsizetype cut = 0; cut < end; ++cut) {
        const QByteArray prefix = kGood.left(cut);
        const QByteArray rest = prefix.trimmed();
        const bool empty = rest.isEmpty() || rest == declaration;
        env.ui.Clear();
        CWayfoldDoc doc;
        OpenGpx(doc, prefix);
        // A cut document is one the parser stops in, at a place it names.
        const bool told =
            env.ui.messages.size() == 1 &&
            (empty ? env.ui.messages[0] == QStringLiteral("Load failed: test.gpx is empty")
                   : env.ui.messages[0].startsWith(QStringLiteral("Load failed: test.gpx: ")) &&
                         env.ui.messages[0].contains(QStringLiteral(" at line ")));
        if (!told || doc.GetWaypointCount() != 0)
            QFAIL(qPrintable(
                QStringLiteral("cut at %1: %2").arg(cut).arg(env.ui.messages.join('|'))));
    }
    env.ui.Clear();
    CWayfoldDoc doc;
    OpenGpx(doc, kGood.left(end));
    QCOMPARE(env.TakeMessages(), QStringList());
    QCOMPARE(doc.GetWaypointCount(), 1);
}

void TestHostile::unreadable_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QByteArray random(4096, Qt::Uninitialized);
    QRandomGenerator generator(20041129);
    for (char& c : random)
        c = char(generator.bounded(256));
    QByteArray everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte += char(i);
    QTest::newRow("empty") << QByteArray() << "test.gpx is empty";
    QTest::newRow("white space") << QByteArray(" \r\n\t") << "test.gpx is empty";
    QTest::newRow("random bytes") << random << "test.gpx is not an XML file";
    QTest::newRow("every byte value") << everyByte << "test.gpx is not an XML file";
    QTest::newRow("only zero bytes") << QByteArray(64, '\0') << "test.gpx is not an XML file";
    QTest::newRow("zero byte in the file")
        << kGood.left(kGood.indexOf("GC1")) + '\0' + kGood.mid(kGood.indexOf("GC1"))
        << "test.gpx: Start-end tags mismatch at line 4, column 66";
    QTest::newRow("gzip header") << QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8) + kGood
                                 << "test.gpx is not an XML file";
    QTest::newRow("UTF-32 looking")
        << QByteArray("\0\0\0<\0\0\0g", 8)
        << "test.gpx: Error parsing start element tag at line 1, column 2";
    QTest::newRow("lone less-than")
        << QByteArray("<") << "test.gpx: Could not determine tag type at line 1, column 1";
    QTest::newRow("unclosed comment")
        << QByteArray("<gpx><!-- ") << "test.gpx: Error parsing comment at line 1, column 10";
    QTest::newRow("unclosed CDATA") << QByteArray("<gpx><![CDATA[x")
                                    << "test.gpx: Error parsing CDATA section at line 1, column 15";
    QTest::newRow("bad character reference")
        << QByteArray("<gpx><wpt><name>&#xFFFFFFFFF;</name></wpt>")
        << "test.gpx: Start-end tags mismatch at line 1, column 42";
}

void TestHostile::unreadable()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    TestEnv env;
    CWayfoldDoc doc;
    OpenGpx(doc, bytes);
    QCOMPARE(env.TakeMessages(), QStringList{"Load failed: " + message});
    QCOMPARE(doc.GetWaypointCount(), 0);
}

void TestHostile::entityBombStaysUnexpanded()
{
    // Entities declared in the document type are never expanded: a reference
    // to one stays as written, so ten levels of tenfold entities cost nothing.
    TestEnv env;
    QByteArray dtd = "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [\n<!ENTITY lol \"lol\">\n";
    for (int i = 1; i <= 9; ++i) {
        dtd += "<!ENTITY lol" + QByteArray::number(i) + " \"";
        for (int j = 0; j < 10; ++j)
            dtd += i == 1 ? QByteArray("&lol;") : "&lol" + QByteArray::number(i - 1) + ";";
        dtd += "\">\n";
    }
    dtd += "]>\n";
    CWayfoldDoc doc;
    OpenGpx(doc, dtd + "<gpx><wpt lat=\"1\" lon=\"2\"><name>&lol9;</name>"
                       "<urlname>a&lol9;b</urlname></wpt></gpx>");
    QCOMPARE(env.TakeMessages(), QStringList());
    QCOMPARE(doc.GetWaypointCount(), 1);
    QCOMPARE(doc.GetWaypoint(0)->m_strName, QStringLiteral("&lol9;"));
    QCOMPARE(doc.GetWaypoint(0)->m_strUrlName, QStringLiteral("a&lol9;b"));
    QVERIFY(!AllTexts(doc).contains(QStringLiteral("lollol")));
}

void TestHostile::externalEntityNeverRead()
{
    TestEnv env;
    QTemporaryDir dir;
    const QString secretPath = dir.filePath(QStringLiteral("secret.txt"));
    const QByteArray secret = "TOPSECRET-4f1c9a";
    QVERIFY(WriteFile(secretPath, [&](QFile& f) { f.write(secret); }) > 0);
    const QByteArray url = QUrl::fromLocalFile(secretPath).toEncoded();
    const QByteArray gpx =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [\n<!ENTITY xxe SYSTEM \"" + url +
        "\">\n<!ENTITY plain SYSTEM \"" + QFile::encodeName(secretPath) +
        "\">\n<!ENTITY % pe SYSTEM \"" + url +
        "\"> %pe;\n]>\n"
        "<gpx><desc>&xxe;</desc><wpt lat=\"1\" "
        "lon=\"2\"><name>&xxe;</name><urlname>&plain;</urlname>"
        "<sym>&xxe;</sym><groundspeak:cache><groundspeak:logs><groundspeak:log>"
        "<groundspeak:text>&xxe;</groundspeak:text></groundspeak:log></groundspeak:logs>"
        "</groundspeak:cache></wpt></gpx>";
    const QString path = dir.filePath(QStringLiteral("xxe.gpx"));
    QVERIFY(WriteFile(path, [&](QFile& f) { f.write(gpx); }) > 0);
    CWayfoldDoc doc;
    doc.OnOpenDocument(path);
    QCOMPARE(env.TakeMessages(), QStringList());
    QCOMPARE(doc.GetWaypointCount(), 1);
    QCOMPARE(doc.GetWaypoint(0)->m_strName, QStringLiteral("&xxe;"));
    QVERIFY(!AllTexts(doc).contains(QString::fromLatin1(secret)));
}

void TestHostile::oddValues_data()
{
    QTest::addColumn<QByteArray>("wpt");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<QString>("name");
    // Numbers that are not finite, or not numbers at all, read as 0.
    QTest::newRow("no children") << QByteArray("<wpt/>") << 0.0 << 0.0 << QString();
    QTest::newRow("coordinates only")
        << QByteArray("<wpt lat=\"1\" lon=\"2\"/>") << 1.0 << 2.0 << QString();
    QTest::newRow("NaN") << QByteArray("<wpt lat=\"NaN\" lon=\"nan\"><name>A</name></wpt>") << 0.0
                         << 0.0 << "A";
    QTest::newRow("inf") << QByteArray("<wpt lat=\"inf\" lon=\"-Infinity\"><name>A</name></wpt>")
                         << 0.0 << 0.0 << "A";
    QTest::newRow("1e400") << QByteArray("<wpt lat=\"1e400\" lon=\"-1e400\"><name>A</name></wpt>")
                           << 0.0 << 0.0 << "A";
    QTest::newRow("-0") << QByteArray("<wpt lat=\"-0\" lon=\"-0.0\"><name>A</name></wpt>") << -0.0
                        << -0.0 << "A";
    QTest::newRow("hex") << QByteArray("<wpt lat=\"0x1p3\" lon=\"1e-400\"><name>A</name></wpt>")
                         << 0.0 << 0.0 << "A";
    QTest::newRow("far out of range")
        << QByteArray("<wpt lat=\"1e300\" lon=\"-1e308\"><name>A</name></wpt>") << 1e300 << -1e308
        << "A";
    QTest::newRow("radians overflow")
        << QByteArray("<wpt lat=\"1e308\" lon=\"6e307\"><name>A</name></wpt>") << 1e308 << 6e307
        << "A";
    QTest::newRow("empty texts") << QByteArray("<wpt lat=\"\" lon=\" \"><name/><sym/><time/></wpt>")
                                 << 0.0 << 0.0 << QString();
}

void TestHostile::oddValues()
{
    QFETCH(QByteArray, wpt);
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(QString, name);
    for (int metrics = 0; metrics < 3; ++metrics) {
        TestEnv env;
        g_nMetrics = metrics;
        g_dHomeLat = 52.0;
        g_dHomeLon = 5.0;
        CWayfoldDoc doc;
        OpenGpx(doc, GpxFile(wpt));
        QCOMPARE(env.TakeMessages(), QStringList());
        QCOMPARE(doc.GetWaypointCount(), 1);
        const CWaypoint& w = *doc.GetWaypoint(0);
        QCOMPARE(w.m_dLat, lat);
        QCOMPARE(std::signbit(w.m_dLat), std::signbit(lat));
        QCOMPARE(w.m_dLon, lon);
        QCOMPARE(w.m_strName, name);
        // No cache element and no sym that names a kind: a plain waypoint.
        QCOMPARE(w.m_nKind, int(kKindPlain));
        QCOMPARE(w.m_timePlaced, 0);
        // Whatever the position, distance and bearing are numbers and their
        // texts a number with its unit and a compass point.
        QVERIFY(std::isfinite(w.m_dDistance));
        QVERIFY(std::isfinite(w.m_dBearing));
        QVERIFY(!RowText(w, kColumnDistance).isEmpty());
        QCOMPARE(RowText(w, kColumnBearing).size(), 2);
        QVERIFY(!RowText(w, kColumnDistance).contains(u','));
        QVERIFY(!FormatCoordinate(w.m_dLat, 0, false, true).isEmpty());
    }
    // The pushpin file never holds a number that is not finite: a position
    // whose radians overflow is written as 0.0.
    TestEnv env;
    CWayfoldDoc doc;
    OpenGpx(doc, GpxFile(wpt));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.psp"));
    QVERIFY(ExportPushpins(doc, path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.size() > 32 + 21);
    for (int at : {32 + 5, 32 + 13}) {
        double stored = 0;
        std::memcpy(&stored, bytes.constData() + at, sizeof stored); // little-endian host
        const double degrees = at == 32 + 5 ? lat : lon;
        QVERIFY(std::isfinite(stored));
        QCOMPARE(stored, std::isfinite(degrees * M_PI) ? PushpinRadians(degrees) : 0.0);
    }
}

void TestHostile::oddNames_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("name");
    QTest::newRow("quotes") << QByteArray("&quot;Q&quot; 'q' \"") << QStringLiteral("\"Q\" 'q' \"");
    QTest::newRow("brackets") << QByteArray("[b]x[/b] ] [ //wpt[1]")
                              << QStringLiteral("[b]x[/b] ] [ //wpt[1]");
    QTest::newRow("placeholders") << QByteArray("$$$logs$$$name $$$")
                                  << QStringLiteral("$$$logs$$$name $$$");
    QTest::newRow("markup as text")
        << QByteArray("&lt;script&gt;x&lt;/script&gt;") << QStringLiteral("<script>x</script>");
    QTest::newRow("percent signs") << QByteArray("%1 %s %n %%") << QStringLiteral("%1 %s %n %%");
    // A character reference to U+0000 ends the text there: the rest of such a
    // name is dropped, never read past.
    QTest::newRow("NUL reference") << QByteArray("A&#0;B") << QStringLiteral("A");
    QTest::newRow("NUL only") << QByteArray("&#0;") << QString();
    QTest::newRow("control characters")
        << QByteArray("A&#1;&#x1F;B\t") << QStringLiteral("A\u0001\u001fB\t");
    QTest::newRow("100000 letters") << QByteArray(100000, 'W') << QString(100000, u'W');
    QTest::newRow("astral characters")
        << QByteArray("\xf0\x9f\x98\x80&#x1F600;") << QStringLiteral("\U0001F600\U0001F600");
}

void TestHostile::oddNames()
{
    QFETCH(QByteArray, written);
    QFETCH(QString, name);
    TestEnv env;
    CWayfoldDoc doc;
    OpenGpx(doc, GpxFile(Wpt("1", "2", written.constData(), "Geocache", QByteArray(), nullptr,
                             written.constData()) +
                         Wpt("3", "4", "GC2", "Geocache")));
    QCOMPARE(env.TakeMessages(), QStringList());
    QCOMPARE(doc.GetWaypointCount(), 2);
    QCOMPARE(doc.GetWaypoint(0)->m_strName, name);
    QCOMPARE(doc.GetWaypoint(0)->m_strUrlName, name);
    QCOMPARE(RowText(*doc.GetWaypoint(0), kColumnWaypoint), name);
    // The name finds its own waypoint again, however it is written.
    const CXmlNode found =
        doc.WaypointNode(doc.FindWaypointByName(doc.GetWaypoint(0)->m_strName.toString()));
    if (!name.isEmpty() || written == "&#0;")
        QCOMPARE(found.AttributeValue("lat"), "1");
    std::vector<int> rows{0, 1};
    SortRecordIndices(rows, doc, kSortByName);
    QCOMPARE(rows.size(), size_t(2));
    // Its page shows it as text, markup included (a placeholder in it is
    // expanded by its later step, as in any value).
    if (!name.isEmpty() && !name.contains(QStringLiteral("$$$"))) {
        const QString page = BuildCachePageOfName(doc, name).strPage;
        QVERIFY(page.contains(HtmlEscape(name)));
        QVERIFY(!page.contains(u"ismile"));
    }
}

void TestHostile::placeholdersInTextAreBounded()
{
    // A description of a thousand "$$$logs" beside a long log: a placeholder
    // in a value is expanded as far as the page stays within a few times what
    // its values hold, never a thousand times.
    TestEnv env;
    QByteArray bomb;
    for (int i = 0; i < 1000; ++i)
        bomb += "$$$logs$$$travelbugs";
    const QByteArray gpx = GpxFile(
        Wpt("1", "2", "GC1$$$logs", "Geocache",
            "<groundspeak:name>$$$logs</groundspeak:name><groundspeak:short_description>" + bomb +
                "</groundspeak:short_description><groundspeak:encoded_hints>" + bomb +
                "</groundspeak:encoded_hints><groundspeak:logs><groundspeak:log><groundspeak:date>"
                "2005-01-01</groundspeak:date><groundspeak:text>" +
                "LOGSTART" + QByteArray(100000, 'L') + bomb +
                "</groundspeak:text></groundspeak:log></groundspeak:logs><groundspeak:travelbugs>"
                "<groundspeak:travelbug><groundspeak:name>" +
                bomb + "</groundspeak:name></groundspeak:travelbug></groundspeak:travelbugs>",
            nullptr, "$$$logs"));
    CWayfoldDoc doc;
    OpenGpx(doc, gpx);
    QCOMPARE(doc.GetWaypointCount(), 1);
    for (bool showHints : {false, true}) {
        g_bShowHints = showHints;
        const QString page = BuildCachePageOfName(doc, QStringLiteral("GC1$$$logs")).strPage;
        const qsizetype logCopies = page.count(QStringLiteral("LOGSTART"));
        QVERIFY2(logCopies >= 2 && logCopies <= 12, qPrintable(QString::number(logCopies)));
        QVERIFY2(page.size() < 8 * gpx.size(), qPrintable(QString::number(page.size())));
        // What was not expanded stays as written.
        QVERIFY(page.contains(QStringLiteral("$$$logs$$$travelbugs$$$logs")));
    }
}

void TestHostile::manyLinkCodes()
{
    // A hundred thousand links in one log: converted in one pass, not one
    // search from the start for each.
    QString text, expected;
    for (int i = 0; i < 100000; ++i) {
        text += QStringLiteral("[url=x]y[/url] [URL=a]b[/URL]");
        expected += QStringLiteral("<a href=x>y</a> <a href=a>b</a>");
    }
    QCOMPARE(CPageBuilder().ConvertMarkup(text), expected);
}

void TestHostile::bigInputs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("expected");
    // Peak memory allowed above a tiny file's, as a multiple of the file size:
    // the text of a name is kept once in UTF-16 beside the parsed file, while
    // markup as dense as "<e>" costs a tree node of some 60 bytes for every
    // three bytes of file.
    QTest::addColumn<int>("factor");
    QTest::newRow("200 MB text node") << "text" << QByteArray("count 1\nname0 209715200\n") << 4;
    QTest::newRow("100000 nested elements")
        << "nested" << QByteArray("count 0\nmessage Load failed: ") << 32;
    QTest::newRow("100000 nested waypoints")
        << "nestedwpt" << QByteArray("count 0\nmessage Load failed: ") << 16;
    QTest::newRow("100000 unclosed elements")
        << "unclosed" << QByteArray("count 0\nmessage Load failed: ") << 32;
    // Within the depth limit each waypoint keeps its own name's text, so the
    // names do not hold one another.
    QTest::newRow("deepest nesting read") << "limit" << QByteArray("count 127\nname0 1\n") << 16;
    QTest::newRow("long names holding waypoints")
        << "longnames" << QByteArray("count 127\nname0 65536\n") << 4;
}

void TestHostile::bigInputs()
{
#if WAYFOLD_POSIX_TESTS
    QFETCH(QString, kind);
    QFETCH(QByteArray, expected);
    QFETCH(int, factor);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.gpx"));
    const QString tiny = dir.filePath(QStringLiteral("tiny.gpx"));
    QVERIFY(WriteFile(tiny, [](QFile& f) { f.write(GpxFile(Wpt("1", "2", "A", "Geocache"))); }) >
            0);

    const int levels = 100000;
    const qint64 size = WriteFile(path, [&](QFile& f) {
        f.write("<gpx>");
        if (kind == QLatin1String("text")) {
            f.write("<wpt lat=\"1\" lon=\"2\"><name>");
            const QByteArray chunk(1 << 20, 'A');
            for (int i = 0; i < 200; ++i)
                f.write(chunk);
            f.write("</name></wpt>");
        } else if (kind == QLatin1String("nested") || kind == QLatin1String("unclosed")) {
            for (int i = 0; i < levels; ++i)
                f.write("<e>");
            f.write("<wpt lat=\"1\" lon=\"2\"><name>deep</name></wpt>");
            if (kind == QLatin1String("nested")) {
                for (int i = 0; i < levels; ++i)
                    f.write("</e>");
            }
        } else {
            // Waypoints inside names: were a name's text all the text below
            // it, the names' texts would grow with the square of the depth.
            const bool deepest = kind != QLatin1String("nestedwpt");
            const int n = deepest ? 127 : levels;
            const QByteArray text(kind == QLatin1String("longnames") ? 65536 : 1, 'x');
            for (int i = 0; i < n; ++i)
                f.write("<wpt><name>" + text);
            for (int i = 0; i < n; ++i)
                f.write("</name></wpt>");
        }
        if (kind != QLatin1String("unclosed"))
            f.write("</gpx>");
    });
    QVERIFY(size > 0);

    const qint64 limit = 64 * 1024 * 1024 + qint64(factor + 1) * size;
    const ChildRun baseline = RunLoader(tiny, limit);
    QVERIFY(baseline.exitedNormally);
    QCOMPARE(baseline.exitCode, 0);
    const ChildRun run = RunLoader(path, limit + baseline.maxRssKb * 1024);
    QVERIFY2(run.exitedNormally,
             qPrintable(QStringLiteral("ended by signal %1").arg(-run.exitCode)));
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.output.startsWith(expected), run.output.constData());
    // A few megabytes either way are the allocator's and the page cache's
    // noise, not the file's.
    const qint64 noise = 16 * 1024 * 1024;
    const qint64 extra = (run.maxRssKb - baseline.maxRssKb) * 1024;
    QVERIFY2(
        extra <= qint64(factor) * size + noise,
        qPrintable(
            QStringLiteral("%1 bytes above the baseline for a file of %2").arg(extra).arg(size)));
#else
    QSKIP("needs fork and POSIX sockets");
#endif
}

void TestHostile::endlessAndOversizedInputs_data()
{
    QTest::addColumn<QString>("kind");
    // A file whose texts need more memory than the process may have fails
    // to load without aborting. A FIFO or a device, or a link to one, is
    // refused at once: its open would wait for a writer, its reading might
    // never end.
    QTest::newRow("a name larger than memory") << "name";
    QTest::newRow("a FIFO without a writer") << "fifo";
    QTest::newRow("a FIFO with a writer") << "pipe";
    QTest::newRow("a link to a device without end") << "device";
    QTest::newRow("a link to a FIFO") << "link";
}

void TestHostile::endlessAndOversizedInputs()
{
#if WAYFOLD_POSIX_TESTS
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("big.gpx"));
    // The parsed file fits, its 64 MB name as UTF-16 text does not.
    const qint64 limit = 160 * 1024 * 1024;
    if (kind == QLatin1String("name")) {
#ifdef WAYFOLD_UNDER_ASAN
        QSKIP("needs an address space limit, which the address sanitizer cannot run under");
#endif
        QVERIFY(WriteFile(path, [](QFile& f) {
                    f.write("<gpx><wpt lat=\"1\" lon=\"2\"><name>");
                    const QByteArray chunk(1 << 20, 'A');
                    for (int i = 0; i < 64; ++i)
                        f.write(chunk);
                    f.write("</name></wpt></gpx>");
                }) > 0);
        const ChildRun run = RunLoader(path, limit);
        QVERIFY2(run.exitedNormally,
                 qPrintable(QStringLiteral("ended by signal %1").arg(-run.exitCode)));
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.output.startsWith("count 0\nmessage Load failed: "), run.output.constData());
        return;
    }
    const QString fifo = dir.filePath(QStringLiteral("pipe.gpx"));
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    pid_t writer = -1;
    if (kind == QLatin1String("fifo") || kind == QLatin1String("pipe")) {
        path = fifo;
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(fifo, path));
    } else {
        // A node of its own, never the machine's /dev/zero.
        const QString device = dir.filePath(QStringLiteral("zero"));
        if (mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 5)) != 0)
            QSKIP("device nodes cannot be made here");
        QVERIFY(QFile::link(device, path));
    }
    if (kind == QLatin1String("pipe")) {
        // A writer that would send a good file: it is never read, so the
        // writer is let go with a reader of its own once the load is over.
        writer = fork();
        if (writer == 0) {
            QFile f(fifo);
            if (f.open(QIODevice::WriteOnly))
                f.write(kGood);
            _exit(0);
        }
        QVERIFY(writer > 0);
    }
    const ChildRun run = RunLoader(path, limit);
    if (writer > 0) {
        QFile drain(fifo);
        QVERIFY(drain.open(QIODevice::ReadOnly));
        drain.readAll();
        waitpid(writer, nullptr, 0);
    }
    QVERIFY2(run.exitedNormally,
             qPrintable(QStringLiteral("ended by signal %1").arg(-run.exitCode)));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.output, "count 0\nmessage Load failed: " + QFile::encodeName(path) +
                             " is not a regular file\nshown 0\n");
#else
    QSKIP("needs fork and POSIX sockets");
#endif
}

QTEST_GUILESS_MAIN(TestHostile)
#include "tst_hostile.moc"
