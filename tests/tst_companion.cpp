// Pocket query sets in the document: the companion waypoints file on disk and
// in a .zip archive, what happens when either cannot be read, and which cache
// each child waypoint belongs to.

#include "testsupport.h"

#include "document/companion.h"
#include "document/wayfolddoc.h"
#include "pages/infopage.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#if WAYFOLD_POSIX_TESTS
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace {

// The name goes into the record as given. Records built here count as "Caches:" on the information
// page and can be parents; those from Child() count as "Waypoints:".
QByteArray Cache(const char* name)
{
    return Wpt("50", "8", name, "Geocache", "<groundspeak:type>Multi-Cache</groundspeak:type>");
}

// extra is pasted in as raw XML after the symbol, so a caller can add elements such as a GSAK
// parent, or leave it out for a plain child.
QByteArray Child(const char* name, const QByteArray& extra = QByteArray())
{
    return QByteArray("<wpt lat=\"50.1\" lon=\"8.1\"><name>") + name +
           "</name><sym>Parking Area</sym>" + extra + "</wpt>\n";
}

// Names in record order, the main file's first and the companion's after them, so one comparison
// checks both content and order.
QStringList Names(const CWayfoldDoc& doc)
{
    QStringList names;
    for (int i = 0; i < doc.GetWaypointCount(); ++i)
        names << doc.GetWaypoint(i)->m_strName.toString();
    return names;
}

// The value of the information page's "Filename:" row.
QString InfoFileName(const CWayfoldDoc& doc)
{
    // The capture stops at the first "<". A page without the row gives an empty string, because
    // captured(1) of a failed match is null.
    const QRegularExpression row("Filename:</td><td>([^<]*)</td>");
    return row.match(BuildInformationPage(doc)).captured(1);
}

// The information page's counts: "Caches: N" and, when there is the row,
// "Waypoints: M", as "N" or "N + M".
QString InfoCount(const CWayfoldDoc& doc)
{
    const QString page = BuildInformationPage(doc);
    const QRegularExpression caches("Caches:</td><td>([^<]*)</td>");
    const QRegularExpression waypoints("Waypoints:</td><td>([^<]*)</td>");
    // hasMatch() keeps a missing row apart from an empty value: a page with no "Waypoints:" row
    // gives "1", not "1 + ".
    const QRegularExpressionMatch others = waypoints.match(page);
    return caches.match(page).captured(1) +
           (others.hasMatch() ? " + " + others.captured(1) : QString());
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name without the suffix. The class lives in a .cpp file, so the .moc include at
// the end is needed for Q_OBJECT to link.
class TestCompanion : public QObject
{
    Q_OBJECT
private slots:
    void companionName_data();
    void companionName();
    void archiveMembers_data();
    void archiveMembers();
    void pairOnDisk();
    void companionFails_data();
    void companionFails();
    void mainFailsCompanionUnread();
    void archive_data();
    void archive();
    void archiveFromMemory();
    void controlCharactersInNames();
    void parents_data();
    void parents();
};

// found is the index into names of the expected companion, or -1 when no name qualifies.
void TestCompanion::companionName_data()
{
    QTest::addColumn<QString>("main");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("found");
    const QStringList pair{"pq.gpx", "pq-wpts.gpx"};
    QTest::newRow("dash") << "pq.gpx" << pair << 1;
    QTest::newRow("underscore") << "pq.gpx" << QStringList{"pq_wpts.gpx", "pq.gpx"} << 0;
    // The dash form wins by rank, not by place in the list: index 1 is taken although the
    // underscore name at index 0 also matches.
    QTest::newRow("dash before underscore")
        << "pq.gpx" << QStringList{"pq_wpts.gpx", "pq-wpts.gpx"} << 1;
    QTest::newRow("any ASCII case") << "PQ.GPX" << QStringList{"pq-WPTS.gpx"} << 0;
    // All three names match when ASCII case is ignored, so the tie goes to the lowest bytes: "P"
    // (0x50) sorts before "p" (0x70), which picks index 1.
    QTest::newRow("first in byte order")
        << "pq.gpx" << QStringList{"pq-wpts.gpx", "PQ-WPTS.GPX", "pq-Wpts.gpx"} << 1;
    // The two names differ only in the case of a non-ASCII letter. Case is ignored for ASCII
    // letters alone, so this is no match.
    QTest::newRow("non-ASCII letters must match")
        << "\u00e4pq.gpx" << QStringList{"\u00c4pq-wpts.gpx"} << -1;
    // Without this rule a companion could itself get a companion, and opening a waypoints file
    // would start a chain.
    QTest::newRow("a waypoints file has none")
        << "pq-wpts.gpx" << QStringList{"pq-wpts-wpts.gpx"} << -1;
    QTest::newRow("nor has _WPTS") << "pq_WPTS.gpx" << QStringList{"pq_WPTS-wpts.gpx"} << -1;
    QTest::newRow("only for .gpx") << "pq.xml" << QStringList{"pq-wpts.gpx", "pq-wpts.xml"} << -1;
    QTest::newRow("other names") << "pq.gpx" << QStringList{"pq-wpts.gpx.bak", "pqwpts.gpx"} << -1;
    // Index 0 has no folder and index 1 has another one. "A/" equals "a/" by the same ASCII case
    // rule as the rest of the name, so index 2 is found.
    QTest::newRow("folders are part of the name")
        << "a/pq.gpx" << QStringList{"pq-wpts.gpx", "b/pq-wpts.gpx", "A/pq-wpts.gpx"} << 2;
}

void TestCompanion::companionName()
{
    QFETCH(QString, main);
    QFETCH(QStringList, names);
    QFETCH(int, found);
    QCOMPARE(FindCompanionName(main, names), found);
}

void TestCompanion::archiveMembers_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("main");
    QTest::addColumn<int>("companion");
    QTest::newRow("pocket query") << QStringList{"123-wpts.gpx", "123.gpx"} << 1 << 0;
    // b.GPX at index 1 is the first main file, so a.gpx is passed over. a-wpts.gpx belongs to
    // a.gpx and not to b.GPX, which leaves the companion at -1.
    QTest::newRow("first main wins")
        << QStringList{"readme.txt", "b.GPX", "a.gpx", "a-wpts.gpx"} << 1 << -1;
    // With no main file, the first waypoints file in archive order takes its place: index 1,
    // although "1_wpts.gpx" at index 2 would sort earlier. It gets no companion.
    QTest::newRow("only waypoints") << QStringList{"x.txt", "2-wpts.gpx", "1_wpts.gpx"} << 1 << -1;
    // "gpx" has no dot before it, and "a.gpx/" ends in a slash, which marks a folder entry in a
    // zip archive.
    QTest::newRow("no gpx member") << QStringList{"a.txt", "gpx", "a.gpx/"} << -1 << -1;
    QTest::newRow("empty archive") << QStringList() << -1 << -1;
}

void TestCompanion::archiveMembers()
{
    QFETCH(QStringList, names);
    QFETCH(int, main);
    QFETCH(int, companion);
    const CArchiveChoice choice = ChooseArchiveMembers(names);
    QCOMPARE(choice.nMain, main);
    QCOMPARE(choice.nCompanion, companion);
}

// One document is opened again and again here, so each step also checks that nothing of the
// previous open is left behind.
void TestCompanion::pairOnDisk()
{
#if WAYFOLD_POSIX_TESTS
    TestEnv env;
    QTemporaryDir dir;
    const QString main = dir.filePath("PQ.GPX");
    QVERIFY(WriteBytes(main, GpxFile(Cache("GC31J2H") + Cache("GC5"))));
    // The letter case differs from the main file's on purpose: on a case-sensitive file system the
    // companion is found only if the folder's names are compared without case.
    QVERIFY(WriteBytes(dir.filePath("pq-WPTS.gpx"), GpxFile(Child("PK31J2H") + Child("0031J2H"))));
    CWayfoldDoc doc;
    QVERIFY(doc.OnOpenDocument(main));
    QCOMPARE(env.TakeMessages(), QStringList());
    QCOMPARE(Names(doc), (QStringList{"GC31J2H", "GC5", "PK31J2H", "0031J2H"}));
    // Records 0 and 1 come from the main file. The companion's begin at this count, which is why
    // index 3 below is its second waypoint.
    QCOMPARE(doc.MainRecordCount(), 2);
    QVERIFY(doc.CompanionXmlDocument());
    // Measured like the others.
    QVERIFY(doc.GetWaypoint(3)->m_dDistance > 0);
    QCOMPARE(InfoFileName(doc), main + " + pq-WPTS.gpx");
    // The companion's records are waypoints, not caches.
    QCOMPARE(InfoCount(doc), QStringLiteral("2 + 2"));
    // The page lookup reaches the companion's waypoints.
    QCOMPARE(doc.FindWaypointByName("0031J2H"), 3);
    // Record 3 lives in the companion's XML tree, so the lookup has to switch trees instead of
    // counting on in the main one.
    QCOMPARE(doc.WaypointNode(3).SelectSingleNode("sym").Text(), QStringLiteral("Parking Area"));

    // Without the companion, and opened by itself.
    QVERIFY(doc.OnOpenDocument(main, false));
    // The companion is still on disk; only the false argument keeps it out.
    QCOMPARE(Names(doc), (QStringList{"GC31J2H", "GC5"}));
    QCOMPARE(InfoFileName(doc), main);
    // The name was found at index 3 before this open, so a stale entry in the name lookup would
    // show here.
    QCOMPARE(doc.FindWaypointByName("0031J2H"), -1);
    QVERIFY(doc.OnOpenDocument(dir.filePath("pq-WPTS.gpx")));
    QCOMPARE(Names(doc), (QStringList{"PK31J2H", "0031J2H"}));
    QCOMPARE(doc.CompanionName(), QString());

    // A pipe of a companion's name is passed over, never waited on.
    QVERIFY(QFile::remove(dir.filePath("pq-WPTS.gpx")));
    // Nothing ever writes to this pipe. A plain blocking open for reading would wait for a writer
    // and hang the test.
    QCOMPARE(mkfifo(QFile::encodeName(dir.filePath("pq-wpts.gpx")).constData(), 0600), 0);
    QVERIFY(doc.OnOpenDocument(main));
    QCOMPARE(Names(doc), (QStringList{"GC31J2H", "GC5"}));
    QCOMPARE(doc.CompanionName(), QString());
    QCOMPARE(env.TakeMessages(), QStringList());

    // So is a link to a device without end; the next name that matches is
    // taken.
    const QString zero = dir.filePath("zero");
    // On Linux, character device 1,5 is the endless source of zero bytes. Making device nodes
    // usually takes root rights, so the test is reported as skipped elsewhere, after the checks
    // above have already run.
    if (mknod(QFile::encodeName(zero).constData(), S_IFCHR | 0666, makedev(1, 5)) != 0)
        QSKIP("device nodes cannot be made here");
    QVERIFY(QFile::remove(dir.filePath("pq-wpts.gpx")));
    // The link takes the dash name, which ranks before the underscore name. Reading it to the end
    // would never finish.
    QVERIFY(QFile::link(zero, dir.filePath("pq-wpts.gpx")));
    QVERIFY(doc.OnOpenDocument(main));
    QCOMPARE(Names(doc), (QStringList{"GC31J2H", "GC5"}));
    QCOMPARE(doc.CompanionName(), QString());
    // The dash name still exists and still ranks first, so this file is reached only if the search
    // goes on after a candidate that is not a regular file.
    QVERIFY(WriteBytes(dir.filePath("pq_wpts.gpx"), GpxFile(Child("PK31J2H"))));
    QVERIFY(doc.OnOpenDocument(main));
    QCOMPARE(Names(doc), (QStringList{"GC31J2H", "GC5", "PK31J2H"}));
    QCOMPARE(doc.CompanionName(), QStringLiteral("pq_wpts.gpx"));
    QCOMPARE(env.TakeMessages(), QStringList());
#else
    QSKIP("needs FIFOs and device nodes (POSIX)");
#endif
}

void TestCompanion::companionFails_data()
{
    QTest::addColumn<QByteArray>("companion");
    QTest::newRow("not well-formed") << QByteArray("<gpx><wpt></gpx>");
    QTest::newRow("empty") << QByteArray();
    // A companion beside a main file has to be XML itself; an archive under its name is not looked
    // into.
    QTest::newRow("a zip") << ZipFile({{"a.gpx", GpxFile(Child("PK1"))}});
    // Its waypoints are read before the walk finds the too deep part: they
    // go again, and so do their names, while the main file's stay.
    QTest::newRow("too deep after its waypoints")
        << "<gpx>" + Child("PK1") + Cache("GC1") + "<wpt><name>P<b/>K</name></wpt>" +
               QByteArray("<e>").repeated(256) + QByteArray("</e>").repeated(256) + "</gpx>";
}

void TestCompanion::companionFails()
{
    QFETCH(QByteArray, companion);
    TestEnv env;
    QTemporaryDir dir;
    const QString main = dir.filePath("pq.gpx");
    QVERIFY(WriteBytes(main, GpxFile(Cache("GC1"))));
    QVERIFY(WriteBytes(dir.filePath("pq_wpts.gpx"), companion));
    CWayfoldDoc doc;
    doc.OnOpenDocument(main);
    // Not an error of the open: no message, the main file's waypoints listed.
    QCOMPARE(env.TakeMessages(), QStringList());
    QCOMPARE(Names(doc), QStringList{"GC1"});
    QVERIFY(doc.CompanionFailed());
    QVERIFY(!doc.CompanionXmlDocument());
    // The companion's name stays on the page with the reason, so the user can see why the
    // waypoints are missing.
    QCOMPARE(InfoFileName(doc), main + " + pq_wpts.gpx (waypoints file could not be read)");
    QCOMPARE(InfoCount(doc), QStringLiteral("1"));
    // In the "too deep" row the companion also holds a GC1. Dropping the companion's names must
    // not remove the main file's entry of the same name.
    QCOMPARE(doc.FindWaypointByName("GC1"), 0);
    QCOMPARE(doc.FindWaypointByName("PK1"), -1);
    // "PK" is the text of the name that row splits with an element, P<b/>K. It must be gone from
    // the lookup like the plain name PK1.
    QCOMPARE(doc.FindWaypointByName("PK"), -1);
}

// The companion here is valid, so the empty document and the single message show that a failing
// main file ends the open as a whole, without falling back to the waypoints.
void TestCompanion::mainFailsCompanionUnread()
{
    TestEnv env;
    QTemporaryDir dir;
    const QString main = dir.filePath("pq.gpx");
    QVERIFY(WriteBytes(main, "<gpx>"));
    QVERIFY(WriteBytes(dir.filePath("pq-wpts.gpx"), GpxFile(Child("PK1"))));
    CWayfoldDoc doc;
    QVERIFY(!doc.OnOpenDocument(main));
    QCOMPARE(env.TakeMessages(),
             QStringList{"Load failed: " + main + ": Start-end tags mismatch at line 1, column 5"});
    QCOMPARE(doc.GetWaypointCount(), 0);
    QCOMPARE(doc.CompanionName(), QString());
    QCOMPARE(doc.XmlDocument(), nullptr);
}

void TestCompanion::archive_data()
{
    QTest::addColumn<QByteArray>("zip");
    QTest::addColumn<bool>("withCompanion");
    // Each message is the part that follows the archive's path. An empty list means the open must
    // succeed, and only then is the member column compared.
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("member"); // what "Filename:" shows after the archive's path

    const QByteArray main = GpxFile(Cache("GC31J2H"));
    const QByteArray wpts = GpxFile(Child("PK31J2H"));
    const QStringList none;
    const QStringList both{"GC31J2H", "PK31J2H"};
    const QString failed = " (waypoints file could not be read)";
    QTest::newRow("pair") << ZipFile({{"pq/7545915.gpx", main}, {"pq/7545915-wpts.gpx", wpts}})
                          << true << none << both << "pq/7545915.gpx + pq/7545915-wpts.gpx";
    // The third value of an entry is its packing method: 0 is stored and 8 is deflated. A fourth
    // value is a password, which encrypts the member.
    QTest::newRow("pair, companion first, stored")
        << ZipFile({{"1_WPTS.gpx", wpts, 0}, {"1.gpx", main, 0}}) << true << none << both
        << "1.gpx + 1_WPTS.gpx";
    QTest::newRow("no companion asked") << ZipFile({{"1.gpx", main}, {"1-wpts.gpx", wpts}}) << false
                                        << none << QStringList{"GC31J2H"} << "1.gpx";
    QTest::newRow("only waypoints") << ZipFile({{"notes.txt", "x"}, {"1-wpts.gpx", wpts}}) << true
                                    << none << QStringList{"PK31J2H"} << "1-wpts.gpx";
    QTest::newRow("no gpx member")
        << ZipFile({{"1.txt", main}}) << true << QStringList{" is an archive without a GPX file"}
        << none << QString();
    // A zip archive is read from the directory at its end. The first 60 bytes keep the start of
    // the member but lose that directory.
    QTest::newRow("damaged archive") << ZipFile({{"1.gpx", main}}).left(60) << true
                                     << QStringList{" is not a zip archive"} << none << QString();
    // A main member the archive's bounds refuse is named with the reason.
    QTest::newRow("encrypted main")
        << ZipFile({{"1.gpx", main, 8, "pw"}, {"1-wpts.gpx", wpts}}) << true
        << QStringList{": 1.gpx: it is encrypted"} << none << "1.gpx";
    // The member is about 1 MB, far below 1024 MB, so the ratio is what refuses it: a million
    // spaces deflate to roughly a thousandth of their size, well past the factor of 200.
    QTest::newRow("main past the bound")
        << ZipFile({{"pq/1.gpx", main + QByteArray(1 << 20, ' ')}}) << true
        << QStringList{": pq/1.gpx: it would unpack to more than 1024 MB or 200 times its packed "
                       "size"}
        << none << "pq/1.gpx";
    QTest::newRow("main packed by another method")
        << ZipFile({{"1.gpx", main, 12}}) << true
        << QStringList{": 1.gpx: it is packed by a method other than stored or deflated"} << none
        << "1.gpx";
    // An empty main member fails the open even though the companion beside it could be read.
    QTest::newRow("empty main") << ZipFile({{"1.gpx", ""}, {"1-wpts.gpx", wpts}}) << true
                                << QStringList{" is empty"} << none << "1.gpx";
    QTest::newRow("encrypted companion")
        << ZipFile({{"1.gpx", main}, {"1-wpts.gpx", wpts, 8, "pw"}}) << true << none
        << QStringList{"GC31J2H"} << "1.gpx + 1-wpts.gpx" + failed;
    QTest::newRow("companion past the bound")
        << ZipFile({{"1.gpx", main}, {"1-wpts.gpx", wpts + QByteArray(1 << 20, ' ')}}) << true
        << none << QStringList{"GC31J2H"} << "1.gpx + 1-wpts.gpx" + failed;
    // This member unpacks without trouble and fails only as XML, while the two rows before it fail
    // in the archive. All three must end the same way: the main file listed and the companion
    // marked.
    QTest::newRow("broken companion")
        << ZipFile({{"1.gpx", main}, {"1-wpts.gpx", wpts.left(50)}}) << true << none
        << QStringList{"GC31J2H"} << "1.gpx + 1-wpts.gpx" + failed;
}

void TestCompanion::archive()
{
    QFETCH(QByteArray, zip);
    QFETCH(bool, withCompanion);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, names);
    QFETCH(QString, member);
    TestEnv env;
    QTemporaryDir dir;
    // The upper-case extension checks that an archive is recognised whatever the letter case.
    const QString path = dir.filePath("Pocket.ZIP");
    QVERIFY(WriteBytes(path, zip));
    // A GPX file beside the archive is no companion of it.
    QVERIFY(WriteBytes(dir.filePath("Pocket-wpts.gpx"), GpxFile(Child("PK9"))));
    CWayfoldDoc doc;
    QCOMPARE(doc.OnOpenDocument(path, withCompanion), messages.isEmpty());
    QStringList expected;
    for (const QString& message : messages)
        expected << "Load failed: " + path + message;
    QCOMPARE(env.TakeMessages(), expected);
    QCOMPARE(Names(doc), names);
    if (!messages.isEmpty())
        return; // nothing was open, and nothing is
    // The document's path stays that of the archive; the member names are kept apart from it.
    QCOMPARE(doc.m_strFilePath, path);
    QCOMPARE(InfoFileName(doc), member.isEmpty() ? path : path + ": " + member);
    // The two records come from different members, yet PK31J2H finds GC31J2H at index 0 through
    // the shared "31J2H".
    if (names.size() == 2)
        QCOMPARE(doc.ParentOf(1), 0);
}

void TestCompanion::archiveFromMemory()
{
#if WAYFOLD_POSIX_TESTS
    TestEnv env;
    CWayfoldDoc doc;
    const QByteArray zip =
        ZipFile({{"1.gpx", GpxFile(Cache("GC31J2H"))}, {"1-wpts.gpx", GpxFile(Child("PK31J2H"))}});
    // No file is involved, so the extension of the name passed in decides that the bytes are
    // handled as an archive.
    doc.OnOpenDocumentBytes("pq.zip", zip);
    QCOMPARE(env.TakeMessages(), QStringList());
    QCOMPARE(Names(doc), (QStringList{"GC31J2H", "PK31J2H"}));
    // The same bytes under a GPX name are no GPX file.
    // The same bytes under a GPX name are no GPX file, and the archive that
    // was open stays open.
    QVERIFY(!doc.OnOpenDocumentBytes("pq.gpx", zip));
    QCOMPARE(env.TakeMessages(), QStringList{"Load failed: pq.gpx is not an XML file"});
    QCOMPARE(doc.GetWaypointCount(), 2);
    // A pipe is refused, never waited on.
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.zip");
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(!doc.OnOpenDocument(fifo));
    QCOMPARE(env.TakeMessages(), QStringList{"Load failed: " + fifo + " is not a regular file"});
#else
    QSKIP("needs FIFOs and device nodes (POSIX)");
#endif
}

void TestCompanion::controlCharactersInNames()
{
    // Names from outside reach the page with each control character shown
    // as U+FFFD: a zero would end the text early, a tab or a line break
    // would move what follows.
    TestEnv env;
    QTemporaryDir dir;
    // "#" holds the place of the zero byte. Its replacement has the same length, so the name
    // lengths and offsets stored in the archive still fit, and replace() changes each copy of the
    // name, in the member headers and in the directory. Zip checksums cover the contents, not the
    // names.
    QByteArray zip = ZipFile(
        {{"pq\tx#y.gpx", GpxFile(Cache("GC1"))}, {"pq\tx#y-wpts.gpx", GpxFile(Child("PK1"))}});
    // The archive library takes no zero in a name; the bytes can have one.
    zip.replace("x#y", QByteArray("x\0y", 3));
    const QString path = dir.filePath("a\x01\nb.zip");
    QVERIFY(WriteBytes(path, zip));
    CWayfoldDoc doc;
    QVERIFY(doc.OnOpenDocument(path));
    QCOMPARE(env.TakeMessages(), QStringList());
    QCOMPARE(Names(doc), (QStringList{"GC1", "PK1"}));
    // The document keeps the raw name, and only the page replaces characters. The length of 10
    // must be passed because the literal would otherwise end at its zero byte.
    QCOMPARE(doc.MainMemberName(), QString::fromUtf8("pq\tx\0y.gpx", 10));
    const QString page = BuildInformationPage(doc);
    QVERIFY(!page.contains(QChar(u'\0')));
    QVERIFY(!page.contains(QChar(u'\x01')));
    QCOMPARE(InfoFileName(doc), dir.filePath(u"a\uFFFD\uFFFDb.zip"_qs) +
                                    u": pq\uFFFDx\uFFFDy.gpx + pq\uFFFDx\uFFFDy-wpts.gpx"_qs);
}

void TestCompanion::parents_data()
{
    QTest::addColumn<QByteArray>("mainFile");
    QTest::addColumn<QByteArray>("companion");
    QTest::addColumn<QList<int>>("parents"); // per record in record order

    // The blanks around GC1 are deliberate: the parent's name has to be trimmed before it is
    // compared.
    const QByteArray gsak = "<gsak:wptExtension><gsak:Parent> GC1 </gsak:Parent>"
                            "</gsak:wptExtension>";
    // The prefix rule compares names without their first two characters: PK31J2H and 0031J2H both
    // leave "31J2H", as GC31J2H does, so both get record 0.
    QTest::newRow("pocket query prefix")
        << GpxFile(Cache("GC31J2H") + Cache("GC4")) << GpxFile(Child("PK31J2H") + Child("0031J2H"))
        << QList<int>{-1, -1, 0, 0};
    // The first child stands before its cache, so parents can be settled only once all records are
    // read. The null companion means no second file is written.
    QTest::newRow("children in the same file")
        << GpxFile(Child("PKAB1") + Cache("GCAB1") + Child("S1AB1")) << QByteArray()
        << QList<int>{1, -1, 1};
    // The prefix rule alone would pick GCX9 at index 1. The result 0 shows that the GSAK parent
    // goes first.
    QTest::newRow("gsak parent in the wpt")
        << GpxFile(Cache("GC1") + Cache("GCX9") + Child("PKX9", gsak)) << QByteArray()
        << QList<int>{-1, -1, 0};
    QTest::newRow("gsak parent in extensions")
        << GpxFile(Cache("GCX9") + Cache("GC1") +
                   Child("PKX9", "<extensions>" + gsak + "</extensions>"))
        << QByteArray() << QList<int>{-1, -1, 1};
    QTest::newRow("gsak parent of no cache: prefix rule")
        << GpxFile(Cache("GCX9") + Child("PKX9", "<gsak:wptExtension><gsak:Parent>GC2"
                                                 "</gsak:Parent></gsak:wptExtension>"))
        << QByteArray() << QList<int>{-1, 0};
    // GC1 is a child here, and only a cache can be a parent. The prefix rule finds nothing for "7"
    // either, so both records stay without one.
    QTest::newRow("gsak parent names a child")
        << GpxFile(Child("GC1") + Child("PK7", gsak)) << QByteArray() << QList<int>{-1, -1};
    // Names of two characters leave nothing after the prefix, and empty remainders must not match,
    // or PK and P1 would get a parent. PKA leaves "A", which is enough to find GCA at index 4.
    QTest::newRow("names shorter than three") << GpxFile(Cache("GC") + Child("PK") + Cache("G1") +
                                                         Child("P1") + Cache("GCA") + Child("PKA"))
                                              << QByteArray() << QList<int>{-1, -1, -1, -1, -1, 4};
    QTest::newRow("two caches share a suffix: the first wins")
        << GpxFile(Cache("GC123") + Cache("TB123")) << GpxFile(Child("PK123"))
        << QList<int>{-1, -1, 0};
    // GCX8 does not share the suffix "X9", so the prefix rule cannot help. Of the two records
    // named GC1, the earlier one at index 1 is taken.
    QTest::newRow("two caches of the gsak parent's name: the first wins")
        << GpxFile(Cache("GCX8") + Cache("GC1") + Cache("GC1") + Child("PKX9", gsak))
        << QByteArray() << QList<int>{-1, -1, -1, 1};
    QTest::newRow("a cache has no parent")
        << GpxFile(Cache("GC123") + Cache("TB123")) << QByteArray() << QList<int>{-1, -1};
    QTest::newRow("case matters") << GpxFile(Cache("GCab1") + Child("PKAB1")) << QByteArray()
                                  << QList<int>{-1, -1};
}

void TestCompanion::parents()
{
    QFETCH(QByteArray, mainFile);
    QFETCH(QByteArray, companion);
    QFETCH(QList<int>, parents);
    TestEnv env;
    QTemporaryDir dir;
    const QString main = dir.filePath("set.gpx");
    QVERIFY(WriteBytes(main, mainFile));
    // A null array means no companion file at all, which differs from an empty file: that one
    // would count as a companion that could not be read.
    if (!companion.isNull())
        QVERIFY(WriteBytes(dir.filePath("set-wpts.gpx"), companion));
    CWayfoldDoc doc;
    doc.OnOpenDocument(main);
    QCOMPARE(env.TakeMessages(), QStringList());
    // This has to come before the loops, which index parents and children by record number.
    // QCOMPARE leaves the function when it fails.
    QCOMPARE(doc.GetWaypointCount(), int(parents.size()));
    QList<int> got;
    // The expected children are the parent list turned round. Indexes are added in rising order,
    // so ChildrenOf() must return them in record order as well.
    QList<QList<int>> children(parents.size());
    for (int i = 0; i < doc.GetWaypointCount(); ++i) {
        got << doc.ParentOf(i);
        if (parents[i] >= 0)
            children[parents[i]] << i;
    }
    QCOMPARE(got, parents);
    for (int i = 0; i < doc.GetWaypointCount(); ++i) {
        // The span owns nothing and only views the document's data, so it is copied into a list
        // for the comparison.
        const std::span<const int> span = doc.ChildrenOf(i);
        QCOMPARE(QList<int>(span.begin(), span.end()), children[i]);
    }
    // Indexes just outside the range on both sides give "no parent" or no children, so callers can
    // pass on a failed lookup's -1.
    QCOMPARE(doc.ParentOf(-1), -1);
    QCOMPARE(doc.ParentOf(doc.GetWaypointCount()), -1);
    QVERIFY(doc.ChildrenOf(doc.GetWaypointCount()).empty());
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestCompanion)
#include "tst_companion.moc"
