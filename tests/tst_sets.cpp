// Several files open as one document: record order by file, one row per
// code with the newest file winning, children and names across files.

#include "testsupport.h"

#include "common/settingsstore.h"
#include "common/timevalue.h"
#include "document/wayfolddoc.h"
#include "pages/cachepage.h"
#include "pages/infopage.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A GPX 1.0 file of `waypoints` with the file's own time, when given.
QByteArray TimedGpx(const QByteArray& waypoints, const char* time)
{
    // The time goes in by replacing the exact name line that GpxFile is expected to write.
    // QByteArray::replace leaves the bytes as they are when it finds no match, so if that line
    // changed, every timed file would silently become an untimed one.
    QByteArray gpx = GpxFile(waypoints);
    if (time)
        gpx.replace("<name>Test</name>\n",
                    QByteArray("<name>Test</name>\n<time>") + time + "</time>\n");
    return gpx;
}

// The urlname goes in both as the groundspeak name and as the last argument of Wpt, so two caches
// of one code can still be told apart by their text, as "first" and "second" are in pagesByRecord.
QByteArray Cache(const char* name, const char* urlname = "A cache")
{
    return Wpt("50.0", "8.0", name, "Geocache",
               QByteArray("<groundspeak:name>") + urlname +
                   "</groundspeak:name><groundspeak:type>Traditional Cache</groundspeak:type>",
               nullptr, urlname);
}

// The document links a child to its cache by name: what follows the two-letter prefix must match
// the code after "GC". PK31J2H thus belongs to GC31J2H, whichever file holds either.
QByteArray Child(const char* name)
{
    return Wpt("50.1", "8.1", name, "Parking Area");
}

// What a document is to its views, one line per record: name, source,
// whether it is a row, its cache's name, and the record a lookup of its name
// finds.
QStringList Snapshot(const CWayfoldDoc& doc)
{
    // Only the file's base name goes into a line, so expected strings need not know the temporary
    // directory. The last field is a record index, which for one of several copies can point at
    // another record than the line's own.
    QStringList lines;
    for (int i = 0; i < doc.GetWaypointCount(); ++i) {
        const QString name = doc.GetWaypoint(i)->m_strName.toString();
        // A negative parent means the record is linked to no cache and is printed as "-".
        const int parent = doc.ParentOf(i);
        // Chained arg calls fill the lowest marker left, so a name with a percent sign and digit
        // in it would be rewritten by the later calls. Keep such names out of tests that use this.
        lines << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(name)
                     .arg(QFileInfo(doc.Source(doc.SourceOfRecord(i)).strPath).fileName())
                     .arg(doc.IsShown(i) ? "shown" : "hidden")
                     .arg(parent >= 0 ? doc.GetWaypoint(parent)->m_strName.toString()
                                      : QStringLiteral("-"))
                     .arg(doc.FindWaypointByName(name));
    }
    return lines;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls init before each test
// function, and before each row of newestFileWins. No test therefore sees files that another one
// wrote.
class TestSets : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void recordOrderAndNamesSpanFiles();
    void newestFileWins_data();
    void newestFileWins();
    void oneFileKeepsItsDuplicates();
    void childrenAcrossFiles();
    void fileNamedTwiceReadOnce();
    void failingFileLeavesTheOthers();
    void manyFilesAsOneThreadReadsThem();
    void progressStopsTheOpen();
    void closeAndAppendMatchOpen();
    void recordsKeepTheirTextsWhenMoved();
    void pagesByRecord();
    void informationPerFile();

private:
    // Writes a file into the current test's directory and returns its full path; a second call
    // with the same name replaces the file. A failed write aborts the run, since otherwise the
    // test would go on to check how a missing file is handled.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir->filePath(name);
        if (!WriteBytes(path, bytes))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // Held by pointer so that init can swap it: the new directory is made first, then the
    // assignment destroys the old one and removes its files from disk.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// When the check here fails, Qt Test skips the test function that would have followed and goes on
// to the next one.
void TestSets::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The files are passed as b, a, so the expected order can come only from the argument list and not
// from sorting by name. b.gpx gives record 0 and a.gpx gives records 1 and 2.
void TestSets::recordOrderAndNamesSpanFiles()
{
    TestEnv env;
    const QString a = Write("a.gpx", GpxFile(Cache("GC1") + Cache("GC2")));
    const QString b = Write("b.gpx", GpxFile(Cache("GC3")));
    CWayfoldDoc doc;
    doc.OpenFiles({b, a});
    QCOMPARE(doc.SourceCount(), 2);
    QCOMPARE(Snapshot(doc),
             (QStringList{"GC3 b.gpx shown - 0", "GC1 a.gpx shown - 1", "GC2 a.gpx shown - 2"}));
    // A source's records form a half-open range: a.gpx has records 1 and 2, so its end is 3.
    QCOMPARE(doc.Source(1).nFirstRecord, 1);
    QCOMPARE(doc.Source(1).nRecordEnd, 3);
    // The document's own path is that of the first file in the list.
    QCOMPARE(doc.m_strFilePath, b);
    QCOMPARE(doc.ShownCount(), 3);
    // A set has a serial of its own; another open gives another.
    const quint64 serial = doc.SetSerial();
    // Opening a single document replaces the set and does not add to it, so two sources become
    // one.
    doc.OnOpenDocument(a);
    QVERIFY(doc.SetSerial() != serial);
    QCOMPARE(doc.SourceCount(), 1);
}

// Both files hold one GC1 each, so the winning file's number is also the index of the winning
// record.
void TestSets::newestFileWins_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<int>("winner"); // 0 or 1: the file whose GC1 is the row

    const QByteArray body = Cache("GC1");
    // A null time leaves the time element out altogether, which is a different case from an
    // unreadable one.
    const auto timed = [&](const char* time) { return TimedGpx(body, time); };
    QTest::newRow("no times: the later") << timed(nullptr) << timed(nullptr) << 1;
    QTest::newRow("equal times: the later")
        << timed("2027-01-02T10:00:00Z") << timed("2027-01-02T10:00:00Z") << 1;
    QTest::newRow("first newer") << timed("2027-01-02T10:00:00Z") << timed("2026-12-19T08:00:00Z")
                                 << 0;
    QTest::newRow("second newer") << timed("2026-12-19T08:00:00Z") << timed("2027-01-02T10:00:00Z")
                                  << 1;
    // The later file would win a tie, so a win by the first shows that having no time ranks below
    // even a very old time.
    QTest::newRow("a time beats none") << timed("1990-01-01T00:00:00Z") << timed(nullptr) << 0;
    // Here too the result is 0 against the order of the files. If "yesterday" counted as a time
    // equal to or above the first one, the answer would be 1.
    QTest::newRow("an unreadable time is none")
        << timed("2027-01-02T10:00:00Z") << timed("yesterday") << 0;
    // GPX 1.1 keeps the file's time inside a metadata element, where TimedGpx cannot put it, so
    // this file is built by hand. Its 2028 date must beat the 2027 date of a 1.0 file.
    const QByteArray gpx11 = "<?xml version=\"1.0\"?>\n"
                             "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\">"
                             "<metadata><time>2028-05-05T00:00:00Z</time></metadata>" +
                             body + "</gpx>\n";
    QTest::newRow("GPX 1.1 metadata time") << gpx11 << timed("2027-01-02T10:00:00Z") << 0;
}

void TestSets::newestFileWins()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(int, winner);
    TestEnv env;
    // The trailing XML comment makes the two files differ in their bytes even in the rows that
    // give both the same content.
    const QStringList paths{Write("one.gpx", first + "<!-- -->"), Write("two.gpx", second)};
    // Codes held by one file alone are rows whatever the times.
    const QString third = Write("three.gpx", GpxFile(Cache("GC9")));
    CWayfoldDoc doc;
    doc.OpenFiles(paths + QStringList{third});
    QCOMPARE(doc.GetWaypointCount(), 3);
    // With winner 0, records 0 and 2 are rows and record 1 is hidden; its shown copy is 0, and the
    // other copies of 0 are just record 1. With winner 1, records 0 and 1 change places.
    QCOMPARE(doc.IsShown(winner), true);
    QCOMPARE(doc.IsShown(1 - winner), false);
    QCOMPARE(doc.IsShown(2), true);
    QCOMPARE(doc.ShownRecords(), (std::vector<int>{winner, 2}));
    QCOMPARE(doc.ShownCopyOf(1 - winner), winner);
    QCOMPARE(doc.OtherCopiesOf(winner), std::vector<int>{1 - winner});
    QCOMPARE(doc.OtherCopiesOf(2), std::vector<int>{});
}

void TestSets::oneFileKeepsItsDuplicates()
{
    TestEnv env;
    // Two records of one name in one file are both rows, as with one file
    // open; a newer file's copy hides them both.
    const QString twice =
        Write("twice.gpx",
              TimedGpx(Cache("GC1", "first") + Cache("GC1", "second"), "2026-01-01T00:00:00Z"));
    const QString other = Write("other.gpx", GpxFile(Cache("GC2")));
    const QString newer =
        Write("newer.gpx", TimedGpx(Cache("GC1", "newest"), "2027-01-01T00:00:00Z"));
    CWayfoldDoc doc;
    doc.OpenFiles({twice, other});
    QCOMPARE(doc.ShownCount(), 3);
    // A second record of the same name in the same file is no "other copy"; the term covers other
    // files only.
    QCOMPARE(doc.OtherCopiesOf(0), std::vector<int>{});
    // AddFiles keeps the set and puts the new file's records at its end, so the newest GC1 becomes
    // record 3 and the earlier indexes stay valid.
    doc.AddFiles({newer});
    // A lookup by name gives the first record of that name, even a hidden one: GC1 leads to record
    // 0 although record 3 is the row. Code that wants the row must go on through ShownCopyOf.
    QCOMPARE(Snapshot(doc), (QStringList{"GC1 twice.gpx hidden - 0", "GC1 twice.gpx hidden - 0",
                                         "GC2 other.gpx shown - 2", "GC1 newer.gpx shown - 0"}));
    QCOMPARE(doc.ShownCopyOf(1), 3);
    // One copy per other file: the first of the file's two.
    QCOMPARE(doc.OtherCopiesOf(3), std::vector<int>{0});
}

void TestSets::childrenAcrossFiles()
{
    TestEnv env;
    // A waypoints file opened on its own next to its query; and a parking
    // place that only the older copy of a cache's file has.
    const QString query =
        Write("query.gpx", TimedGpx(Cache("GC31J2H") + Cache("GC5"), "2027-01-02T00:00:00Z"));
    // This file is opened ahead of the query, so the child is record 0 and its cache record 1.
    // Links can therefore be settled only once all files are in.
    const QString waypoints = Write("query-saved.gpx", GpxFile(Child("PK31J2H")));
    const QString older = Write(
        "older.gpx", TimedGpx(Cache("GC5") + Child("PK5") + Child("ST5"), "2026-01-02T00:00:00Z"));
    const QString newer = Write("newer.gpx", TimedGpx(Child("ST5"), "2027-06-01T00:00:00Z"));
    CWayfoldDoc doc;
    // The records are 0 for PK31J2H, 1 for GC31J2H, 2 and 3 for the two copies of GC5, 4 for PK5,
    // and 5 and 6 for the two copies of ST5.
    doc.OpenFiles({waypoints, query, older, newer});
    // PK5 has its parent in another file, because the GC5 beside it is hidden. A hidden child such
    // as record 5 has no parent at all, so it is not listed a second time under the cache.
    QCOMPARE(Snapshot(doc), (QStringList{"PK31J2H query-saved.gpx shown GC31J2H 0",
                                         "GC31J2H query.gpx shown - 1", "GC5 query.gpx shown - 2",
                                         "GC5 older.gpx hidden - 2", "PK5 older.gpx shown GC5 4",
                                         "ST5 older.gpx hidden - 5", "ST5 newer.gpx shown GC5 5"}));
    // The shown copy's waypoints, in record order, whichever file has them.
    QCOMPARE(std::vector<int>(doc.ChildrenOf(2).begin(), doc.ChildrenOf(2).end()),
             (std::vector<int>{4, 6}));
    // Record 3 is the hidden GC5. It owns no waypoints, not even PK5 from its own file; they all
    // hang on the shown copy.
    QVERIFY(doc.ChildrenOf(3).empty());
}

void TestSets::fileNamedTwiceReadOnce()
{
    TestEnv env;
    const QString a = Write("a.gpx", GpxFile(Cache("GC1")));
    const QString b = Write("b.gpx", GpxFile(Cache("GC2")));
    // A link has a path of its own, so comparing cleaned path strings would not find it; it has to
    // be resolved to the file it points at.
    QVERIFY(QFile::link(a, m_dir->filePath("link.gpx")));
    CWayfoldDoc doc;
    // Five names stand for two files. The first mention of a file fixes its place, so a.gpx stays
    // source 0 and b.gpx source 1.
    doc.OpenFiles({a, b, m_dir->path() + "/./a.gpx", m_dir->filePath("link.gpx"), b});
    QCOMPARE(doc.SourceCount(), 2);
    QCOMPARE(doc.GetWaypointCount(), 2);
    // This path leaves the directory and comes back into it, so it names b.gpx once more. AddFiles
    // must compare with the files already open, not just within its own list.
    doc.AddFiles({m_dir->path() + "/../" + QDir(m_dir->path()).dirName() + "/b.gpx"});
    QCOMPARE(doc.SourceCount(), 2);
    CWayfoldDoc more;
    more.OpenFiles({b, Write("c.gpx", GpxFile(Cache("GC3")))});
    // Of the two files appended, b.gpx is already here and is dropped; only c.gpx arrives. Its
    // record was number 1 in the other document and becomes number 2 here.
    doc.AppendSources(std::move(more));
    QCOMPARE(doc.SourceCount(), 3);
    // The document that was appended is left with no sources, not with the one that was turned
    // away.
    QCOMPARE(more.SourceCount(), 0);
    QCOMPARE(Snapshot(doc),
             (QStringList{"GC1 a.gpx shown - 0", "GC2 b.gpx shown - 1", "GC3 c.gpx shown - 2"}));
}

void TestSets::failingFileLeavesTheOthers()
{
    TestEnv env;
    const QString a = Write("a.gpx", GpxFile(Cache("GC1")));
    // The closing gpx tag is missing. The text is 32 characters long, so the parser reports column
    // 32, after it has already read GCX whole; even so, GCX must not become a record.
    const QString bad = Write("bad.gpx", "<gpx><wpt><name>GCX</name></wpt>");
    const QString b = Write("b.gpx", GpxFile(Cache("GC2")));
    const QString empty = Write("empty.gpx", "");
    CWayfoldDoc doc;
    doc.OpenFiles({a, bad, m_dir->filePath("missing.gpx"), b, empty});
    const QStringList messages{
        "Load failed: " + bad + ": Start-end tags mismatch at line 1, column 32",
        "Load failed: " + m_dir->filePath("missing.gpx") + ": No such file or directory",
        "Load failed: " + empty + " is empty"};
    QCOMPARE(env.TakeMessages(), messages);
    // A file that fails keeps its place in the list of sources, so source numbers match the list
    // that was passed in.
    QCOMPARE(doc.SourceCount(), 5);
    QCOMPARE(doc.Source(1).strFailure, messages[0]);
    QVERIFY(doc.Source(2).Failed());
    QVERIFY(!doc.Source(3).Failed());
    QVERIFY(doc.Source(4).Failed());
    QCOMPARE(Snapshot(doc), (QStringList{"GC1 a.gpx shown - 0", "GC2 b.gpx shown - 1"}));
    // Record 1 is GC2 from b.gpx. That is source 3, since the two failed files before it are
    // counted too.
    QCOMPARE(doc.SourceOfRecord(1), 3);
    // A failed source has an empty range, so loops over its records need no special case.
    QCOMPARE(doc.Source(2).nFirstRecord, doc.Source(2).nRecordEnd);
}

void TestSets::manyFilesAsOneThreadReadsThem()
{
    // More files than threads, read at once: the records, names, links,
    // failures and messages must come out in the order of the files, as
    // files appended one at a time give them.
    TestEnv env;
    QStringList paths;
    for (int i = 0; i < 30; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray next = QByteArray::number(i + 1);
        // The day is 1 + i % 28, so f27 is dated the 28th and f28 the 1st. GC28, which both hold,
        // is thus won by the earlier file, while the other neighbours get newer down the list.
        const QByteArray time =
            "2026-01-" + QByteArray::number(1 + i % 28).rightJustified(2, '0') + "T00:00:00Z";
        // Each file holds its own code and the next file's, so neighbours compete for a row: GC5
        // is in f4 and in f5.
        QByteArray body = Cache(("GC" + n).constData(), ("own " + n).constData()) +
                          Cache(("GC" + next).constData(), ("shared " + n).constData());
        // The child belongs to the cache of the file before, so its link always crosses files.
        if (i > 0)
            body += Child(("PK" + QByteArray::number(i - 1)).constData());
        paths << Write(QStringLiteral("f%1.gpx").arg(i), TimedGpx(body, time.constData()));
    }
    paths[7] = Write("bad.gpx", "<gpx><wpt><name>GCX</name></wpt>");
    paths[19] = m_dir->filePath("missing.gpx");

    // The home position has to be set before the files are opened, because the distances and
    // bearings compared below are measured from it.
    g_dHomeLat = 49.5;
    g_dHomeLon = 8.25;
    CWayfoldDoc set;
    set.OpenFiles(paths);
    const QStringList setMessages = env.TakeMessages();
    // The reference result comes from opening each file in a document of its own and appending it,
    // so nothing in it can depend on several files being read at once.
    CWayfoldDoc one;
    for (const QString& path : paths) {
        CWayfoldDoc part;
        part.OpenFiles({path});
        one.AppendSources(std::move(part));
    }
    const QStringList oneMessages = env.TakeMessages();
    QCOMPARE(setMessages.size(), 2);
    QCOMPARE(setMessages, oneMessages);
    QCOMPARE(set.SourceCount(), 30);
    QCOMPARE(Snapshot(set), Snapshot(one));
    QCOMPARE(set.ShownRecords(), one.ShownRecords());
    QCOMPARE(set.OriginLat(), 49.5);
    for (int r = 0; r < set.GetWaypointCount(); ++r) {
        QCOMPARE(set.GetWaypoint(r)->File(), one.GetWaypoint(r)->File());
        QCOMPARE(set.GetWaypoint(r)->m_dDistance, one.GetWaypoint(r)->m_dDistance);
        QCOMPARE(set.GetWaypoint(r)->m_dBearing, one.GetWaypoint(r)->m_dBearing);
    }
    // Equal distances would prove nothing if both documents had left them at zero.
    QVERIFY(set.GetWaypoint(0)->m_dDistance > 0);
    // A file that failed alone left nothing to append; in the set it stays.
    QCOMPARE(one.SourceCount(), 28);
    // The two documents number their sources differently, as only the set keeps the failed files.
    // Source 8 of the set is source 7 of the other, and source 20 is source 18, so o moves on only
    // for files that were read.
    for (int s = 0, o = 0; s < set.SourceCount(); ++s) {
        QCOMPARE(set.Source(s).strPath, paths[s]);
        if (s == 7 || s == 19) {
            QCOMPARE(set.Source(s).strFailure, setMessages[s == 7 ? 0 : 1]);
            continue;
        }
        QVERIFY(!set.Source(s).Failed());
        QCOMPARE(set.Source(s).nFirstRecord, one.Source(o).nFirstRecord);
        QCOMPARE(set.Source(s).nRecordEnd, one.Source(o++).nRecordEnd);
    }
    // PK3 stands in f4. GC3 is in f2, dated 3 January, and in f3, dated 4 January, so the parent
    // must be the record from source 3.
    const int child = set.FindWaypointByName("PK3");
    QVERIFY(child >= 0);
    QCOMPARE(set.GetWaypoint(set.ParentOf(child))->m_strName, QStringLiteral("GC3"));
    QCOMPARE(set.SourceOfRecord(set.ParentOf(child)), 3);
}

void TestSets::progressStopsTheOpen()
{
    // The open asks before each file, in order; a no stops it there, and
    // no file from there on is a source, however far reading had gone.
    TestEnv env;
    QStringList paths;
    for (int i = 0; i < 20; ++i)
        paths << Write(QStringLiteral("f%1.gpx").arg(i),
                       GpxFile(Cache(("GC" + QByteArray::number(i)).constData())));
    QStringList asked;
    CWayfoldDoc doc;
    // Stopping is no failure: OpenFiles still returns true and keeps what it has. Indexes 0 to 11
    // are accepted and index 12 is refused, so there are 13 questions for 12 sources.
    QVERIFY(doc.OpenFiles(paths, true, [&](int index, int count, const QString& path) {
        asked << QStringLiteral("%1/%2 %3").arg(index).arg(count).arg(QFileInfo(path).fileName());
        return index < 12;
    }));
    QCOMPARE(asked.size(), 13);
    QCOMPARE(asked.first(), QStringLiteral("0/20 f0.gpx"));
    QCOMPARE(asked.last(), QStringLiteral("12/20 f12.gpx"));
    QCOMPARE(doc.SourceCount(), 12);
    QCOMPARE(doc.GetWaypointCount(), 12);
    QCOMPARE(doc.GetWaypoint(11)->m_strName, QStringLiteral("GC11"));
    // A thread may have read f12.gpx before the answer came; its cache must not be found all the
    // same.
    QCOMPARE(doc.FindWaypointByName("GC12"), -1);
}

void TestSets::closeAndAppendMatchOpen()
{
    TestEnv env;
    const QString a = Write(
        "a.gpx", TimedGpx(Cache("GC1") + Child("PK1") + Cache("GC2"), "2026-01-01T00:00:00Z"));
    const QString b = Write("b.gpx", TimedGpx(Cache("GC1") + Cache("GC3"), "2027-01-01T00:00:00Z"));
    const QString c = Write("c.gpx", GpxFile(Cache("GC2") + Child("PK3") + Cache("GC4")));

    CWayfoldDoc all;
    all.OpenFiles({a, b, c});
    // There are eight records and two are hidden: GC1 of a.gpx, because b.gpx is newer, and GC2 of
    // c.gpx, because a file without a time loses to one with a time.
    QCOMPARE(all.ShownCount(), 6);

    CWayfoldDoc closed;
    closed.OpenFiles({a, b, c});
    // Closing b.gpx must make the GC1 of a.gpx a row again and leave PK3 without a parent, as GC3
    // was only in that file.
    closed.CloseSource(1);
    CWayfoldDoc twoOf;
    twoOf.OpenFiles({a, c});
    QCOMPARE(Snapshot(closed), Snapshot(twoOf));
    // Index 7 is past the last source. Two files are left at this point, and source 0 is closed
    // twice because the second file moves up when the first one goes.
    closed.CloseSource(7);
    closed.CloseSource(0);
    closed.CloseSource(0);
    QCOMPARE(closed.GetWaypointCount(), 0);
    QCOMPARE(closed.SourceCount(), 0);
    QVERIFY(closed.m_strFilePath.isEmpty());

    CWayfoldDoc appended;
    appended.OnOpenDocument(a);
    CWayfoldDoc rest;
    rest.OpenFiles({b, c});
    // Appending has to decide the rows anew: GC1 of a.gpx was shown while the file was alone and
    // is hidden once b.gpx arrives.
    appended.AppendSources(std::move(rest));
    QCOMPARE(Snapshot(appended), Snapshot(all));
    QCOMPARE(appended.ShownRecords(), all.ShownRecords());
}

// Records stand in blocks and move when a file before them closes or when
// files are appended; names and titles of every length (short ones are kept
// in the record itself, longer ones apart) must move with them.
void TestSets::recordsKeepTheirTextsWhenMoved()
{
    TestEnv env;
    // Lengths count UTF-16 units: the plain texts have 0, 1, 10, 11 and 12. The emoji takes two
    // units, so the last two texts have 11 and 12 and could be cut in the middle of a pair.
    const QString lengths[] = {QString(),
                               QStringLiteral("A"),
                               QStringLiteral("ABCDEFGHIJ"),
                               QStringLiteral("ABCDEFGHIJK"),
                               QStringLiteral("ABCDEFGHIJKL"),
                               QStringLiteral("ABCDEFGHI\U0001F600"),
                               QStringLiteral("ABCDEFGHIJ\U0001F600")};
    QStringList expected[3];
    QString paths[3];
    const int counts[3] = {1500, 700, 900};
    for (int f = 0; f < 3; ++f) {
        QByteArray wpts;
        for (int i = 0; i < counts[f]; ++i) {
            // Unique names of 8 to 14 units, across the 11 a record holds.
            QString name = QString::number(f * 10000 + i);
            // Number 0 becomes "0xxxxxxx", 8 units long; a remainder of 6 gives 14. The padding is
            // no digit, so 1 and 10 cannot turn into the same name.
            name += QString(std::max<qsizetype>(0, 8 + i % 7 - name.size()), u'x');
            const QString title = lengths[(i + 3) % 7];
            // An empty title is passed as null, and the record is still expected to give an empty
            // text.
            wpts += Wpt("1", "2", name.toUtf8().constData(), "Waypoint", QByteArray(), nullptr,
                        title.isEmpty() ? nullptr : title.toUtf8().constData());
            expected[f] << name + u'|' + title + u'|' + QString::number(f) + QStringLiteral(".gpx");
        }
        paths[f] = Write(QString::number(f) + QStringLiteral(".gpx"), GpxFile(wpts));
    }
    const auto texts = [](const CWayfoldDoc& doc) {
        QStringList lines;
        for (int i = 0; i < doc.GetWaypointCount(); ++i) {
            const CWaypoint& w = *doc.GetWaypoint(i);
            lines << w.m_strName.toString() + u'|' + w.m_strUrlName.toString() + u'|' + w.File();
            // A stale name index shows up as an extra line, which makes the comparison fail even
            // when all the texts are right.
            if (doc.FindWaypointByName(w.m_strName.toString()) != i)
                lines << QStringLiteral("name not found");
        }
        return lines;
    };
    CWayfoldDoc doc;
    doc.OpenFiles({paths[0], paths[1], paths[2]});
    QCOMPARE(texts(doc), expected[0] + expected[1] + expected[2]);
    // Closing the first file moves the first record of the second from 1500 to 0, and the rest
    // along with it.
    doc.CloseSource(0);
    QCOMPARE(texts(doc), expected[1] + expected[2]);
    CWayfoldDoc first;
    first.OnOpenDocument(paths[0]);
    doc.AppendSources(std::move(first));
    QCOMPARE(texts(doc), expected[1] + expected[2] + expected[0]);
}

void TestSets::pagesByRecord()
{
    TestEnv env;
    // Each record has its own page, the second of two of one name too.
    const QString a = Write("a.gpx", GpxFile(Cache("GC1", "first") + Cache("GC1", "second")));
    const QString b = Write("b.gpx", GpxFile(Cache("GC2", "third")));
    CWayfoldDoc doc;
    doc.OpenFiles({a, b});
    const auto page = [&](int record) { return BuildCachePage(doc, record).strPage; };
    QVERIFY(page(0).contains("GC1"));
    QVERIFY(page(1).contains("GC1"));
    QVERIFY(page(0) != page(1));
    QCOMPARE(page(2), BuildCachePageOfName(doc, "GC2").strPage);
    QCOMPARE(page(0), BuildCachePageOfName(doc, "GC1").strPage);
    // The records are 0 to 2, so -1 and 3 are both out of range and must give the same page.
    QCOMPARE(page(-1), page(3));
    CWayfoldDoc one;
    one.OnOpenDocument(a);
    QVERIFY(!BuildCachePage(one, 0).strPage.contains("From "));

    // With more than one file: where the shown copy comes from, and where
    // else the cache is, each with the file's date.
    const QString older =
        Write("old$$$name.gpx", TimedGpx(Cache("GC2", "older"), "2026-12-19T12:00:00Z"));
    const QString newer = Write("new.gpx", TimedGpx(Cache("GC2", "newer"), "2027-01-02T12:00:00Z"));
    // Records 0 and 1 are the two GC1, 2 is the undated GC2 of b.gpx, 3 the older copy and 4 the
    // newer one, which becomes the row.
    doc.OpenFiles({a, b, older, newer});
    const int shown = doc.ShownCopyOf(2);
    QCOMPARE(shown, 4);
    // The other copies come in record order, each with a date only if its file has one. Dollar
    // signs in a file name are written as character references and must all survive.
    QVERIFY(page(shown).contains(
        "From new.gpx (2 Jan 2027); also in b.gpx, old&#36;&#36;&#36;name.gpx (19 Dec 2026)"));
    // The tag follows the name directly: this file has no date, and the second GC1 in the same
    // file does not count as being elsewhere.
    QVERIFY(page(0).contains("From a.gpx</font>"));
    // A hidden copy's page names its own file first and lists the shown copy among the others.
    QVERIFY(page(3).contains(
        "From old&#36;&#36;&#36;name.gpx (19 Dec 2026); also in b.gpx, new.gpx (2 Jan 2027)"));
}

void TestSets::informationPerFile()
{
    TestEnv env;
    const QString a = Write(
        "a.gpx", TimedGpx(Cache("GC1") + Cache("GC2") + Child("PK1"), "2026-12-19T12:00:00Z"));
    const QString b = Write("b.gpx", GpxFile(Cache("GC1")));
    const QString missing = m_dir->filePath("missing.gpx");
    CWayfoldDoc doc;
    doc.OpenFiles({a, missing, b});
    QCOMPARE(env.TakeMessages().size(), 1);
    const QString page = BuildInformationPage(doc);
    // Repeats the page's markup to the character, so any change to its rows or tabs has to be made
    // here as well.
    const auto row = [](const QString& label, const QString& value) {
        return "\t<tr><td valign=\"top\">" + label + "</td><td>" + value + "</td></tr>\n";
    };
    // A block per file read, with its own counts; then the list's totals,
    // each cache once, and the file that failed.
    const QString blockA =
        "<p><table border=\"0\">\n" + row("Filename:", a) + row("Description:", "") +
        row("Date/Time:",
            FormatDate(doc.Source(0).fileTime) + " " + FormatTime(doc.Source(0).fileTime)) +
        row("Author:", "") + row("Caches:", "2") + row("Waypoints:", "1") + "</table></p>\n";
    // A file without a time keeps its date row but leaves it empty, while the row for waypoints is
    // left out when there are none.
    const QString blockB = "<p><table border=\"0\">\n" + row("Filename:", b) +
                           row("Description:", "") + row("Date/Time:", "") + row("Author:", "") +
                           row("Caches:", "1") + "</table></p>\n";
    // Files counts only those that were read. The caches of the blocks add up to three, but GC1 is
    // in both files, so the total is 2.
    const QString totals =
        "<p><table border=\"0\">\n" + row("Files:", "2") + row("Caches:", "2") +
        row("Waypoints:", "1") +
        row("Not read:", "Load failed: " + missing + ": No such file or directory") +
        "</table></p>\n";
    QVERIFY2(page.contains(blockA + blockB + totals), qPrintable(page));
    QVERIFY(page.startsWith("<html>") && page.endsWith("</html>\n"));
    // One file keeps the one-file page.
    doc.CloseSource(2);
    // The sources are closed from the end, so index 1 still means the failed file. Once it is gone
    // too, a single source is left.
    doc.CloseSource(1);
    QVERIFY(BuildInformationPage(doc).contains(row("Filename:", a)));
    QVERIFY(!BuildInformationPage(doc).contains("Files:"));
}

// This main sets up a QCoreApplication, which is enough for documents and pages; a test that needs
// widgets cannot run here.
QTEST_GUILESS_MAIN(TestSets)
#include "tst_sets.moc"
