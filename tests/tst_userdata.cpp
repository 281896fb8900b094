// The user's own data: the store's rules, its schema and its failures, two
// writers at once, and the field-notes files out and in.

#include "testsupport.h"

#include "document/wayfolddoc.h"
#include "export/pushpinexport.h"
#include "userdata/fieldnotes.h"
#include "userdata/userapply.h"
#include "userdata/userstore.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cstdio>
#include <unistd.h>

namespace {

// Milliseconds since 1970 of a clock reading taken as UTC. The text has no zone, so fromString()
// yields local time; setTimeSpec() then keeps the reading and changes its meaning to UTC, and the
// result does not depend on the machine's zone: "2024-01-01T00:00:00" gives 1704067200000.
qint64 Utc(const char* iso)
{
    QDateTime t = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    t.setTimeSpec(Qt::UTC);
    return t.toMSecsSinceEpoch();
}

// A cache at 10, 20 with an optional GSAK extension inside the wpt.
QByteArray CacheWithGsak(const char* name, const QByteArray& gsak)
{
    // exportsUseTheCorrectedPosition() replaces the text lat="10" lon="20" in the result to move
    // the cache, so a change of its spelling here has to be made there too.
    QByteArray wpt =
        QByteArray("<wpt lat=\"10\" lon=\"20\"><name>") + name + "</name><sym>Geocache</sym>";
    // With no GSAK values the whole extension element is left out, not written empty, so such a
    // cache looks like one from a file without GSAK data. The prefix is declared on the element
    // itself.
    if (!gsak.isEmpty())
        wpt += "<gsak:wptExtension xmlns:gsak=\"http://www.gsak.net/xmlv1/6\">" + gsak +
               "</gsak:wptExtension>";
    return wpt + "<groundspeak:cache id=\"1\" available=\"True\" archived=\"False\">"
                 "<groundspeak:type>Traditional Cache</groundspeak:type></groundspeak:cache></wpt>";
}

// The writer of the two-process test: `count` changes to codes PREFIX0...
int WriteChanges(const QString& path, const QString& prefix, int count)
{
    // The return values become the helper's exit code: 10 when the store does not open, 11 when a
    // change is refused, 0 when all `count` changes were stored.
    CUserStore store;
    if (!store.Open(path))
        return 10;
    for (int i = 0; i < count; ++i) {
        const QString code = prefix + QString::number(i);
        // Every pass is a store call of its own, so two helpers on the same file compete for it
        // again and again instead of once. The added i gives each mark its own time.
        if (store.SetMark(code, kMarkFound, Utc("2024-05-01T10:00:00") + i, QStringLiteral("x")) !=
            StoreResult::Ok) {
            // Goes to standard error, because standard output is what RunHelper() hands back as
            // the helper's answer.
            std::fprintf(stderr, "%s\n", qPrintable(store.LastError()));
            return 11;
        }
    }
    return 0;
}

// Opens the store at `path` as a user without root's rights over files, and
// prints what it found: "writable readable rows flag-result".
int OpenAsUser(const QString& path)
{
    // Root may read and write whatever the permission bits say, which would make a read-only
    // folder look writable. The group is changed first: after setuid() the process no longer has
    // the right to change it. A run that is not root keeps its own user.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        return 12;
    CUserStore store;
    // The result is not looked at here: a store that opens read-only or not at all is what the
    // caller wants reported, through the numbers printed below.
    store.Open(path);
    const int rows = int(store.ReadAll().size());
    // Tried even when the store says it is not writable, so that the printed result shows how a
    // change is refused.
    const StoreResult flag = store.SetFlag(QStringLiteral("GC1"), true);
    // The numbers go on the first line and the message on the second; readOnlyFolder() splits the
    // output at the line ends and compares the two separately.
    std::printf("%d %d %d %d\n%s\n", store.Writable(), store.Readable(), rows, int(flag),
                qPrintable(store.OpenMessage()));
    return 0;
}

// Prints the stored codes, as another program reading the store sees them.
int PrintCodes(const QString& path)
{
    CUserStore store;
    if (!store.OpenForReading(path))
        return 13;
    // Sorted, so that the printed line does not depend on the order in which the container gives
    // its keys and can be compared as a whole.
    QStringList keys = store.ReadAll().keys();
    keys.sort();
    std::printf("%s\n", qPrintable(keys.join(u' ')));
    return 0;
}

// Encodes by hand, one 16-bit unit after another, with the byte order mark in front. A lone
// surrogate therefore passes through unchanged, where a text encoder may replace it;
// fieldNotesInLoneSurrogates() depends on that. For "a" (0x0061) the bytes are 61 00 little-endian
// and 00 61 big-endian.
QByteArray Utf16(const QString& text, bool bigEndian)
{
    // The mark is one unit, two bytes, long. Callers that join two encoded pieces cut it from the
    // second with mid(2).
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        bytes.append(bigEndian ? hi : lo);
        bytes.append(bigEndian ? lo : hi);
    }
    return bytes;
}

} // namespace

// Tests of the store and of the field-notes reader and writer. They share one temporary folder but
// not their files: each test, and each data row that needs a store, uses its own file name, so no
// test meets rows left by another. The program also serves as its own helper: RunHelper() starts
// it again with arguments that main() recognizes, for the tests that need a second process or a
// user with fewer rights.
class TestUserData : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString StorePath(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    // Runs this test program as a helper with `args`; its standard output.
    QByteArray RunHelper(const QStringList& args, int* exitCode = nullptr);

private slots:
    void initTestCase();
    // Qt Test calls this after each test function and each data row, also after a failed one, so
    // the clock that fieldNotesOutOnlyNewer() sets does not stay in force for the tests after it.
    void cleanup() { CUserStore::SetNowForTest(0); }
    void rules_data();
    void rules();
    void exportsUseTheCorrectedPosition();
    void defaultPathIsPrivate();
    void badValuesAreRefused_data();
    void badValuesAreRefused();
    void textIsBoundNeverBuilt();
    void migratesOlderSchemaAfterCopy();
    void unusableFileIsLeftAlone_data();
    void unusableFileIsLeftAlone();
    void readOnlyFolder();
    void fullDiskRefusesWholeChange();
    void twoProcessesLoseNothing();
    void secondOpenKeepsTheFirstWriting();
    void largeDocumentJoinsEveryRecord();
    void fieldNotesOutByteForByte();
    void fieldNotesOutOnlyNewer();
    void fieldNotesIn_data();
    void fieldNotesIn();
    void fieldNotesInBoundedLines();
    void fieldNotesInLoneSurrogates();
};

// Blocks until the helper ends, for at most two minutes, so that a helper waiting forever on a
// locked store cannot hang the test run. `exitCode` may be null when the caller compares the
// output alone.
QByteArray TestUserData::RunHelper(const QStringList& args, int* exitCode)
{
    QProcess helper;
    helper.start(QCoreApplication::applicationFilePath(), args);
    if (!helper.waitForFinished(120000))
        helper.kill();
    if (exitCode)
        *exitCode = helper.exitCode();
    return helper.readAllStandardOutput();
}

void TestUserData::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, none of which could do its work
    // without the folder.
    QVERIFY(m_dir.isValid());
    // Helpers that run as another user must reach the folder.
    QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ReadOther |
                                            QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
}

// Each case: the file's GSAK values for GC1A2B, the changes made, and what
// the record then shows.
void TestUserData::rules_data()
{
    QTest::addColumn<QByteArray>("gsak");
    // Small commands that rules() carries out in order: "mark CODE found|dnf|note|clear [TIME]",
    // "note CODE TEXT", "flag CODE on|off", "correct CODE LAT LON", "correct CODE clear" and
    // "import LINE", where LINE is a line of a field-notes file.
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<int>("mark");
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");

    QTest::newRow("nothing") << QByteArray() << QStringList() << int(kMarkNone) << QString()
                             << false << 10.0 << 20.0;
    QTest::newRow("code in another ASCII case")
        << QByteArray() << QStringList{"mark gc1a2b found", "note  Gc1A2b  bring a torch"}
        << int(kMarkFound) << "bring a torch" << false << 10.0 << 20.0;
    // The stored code is one letter longer than the document's, so its note belongs to another
    // cache and the record shows nothing.
    QTest::newRow("non-ASCII letters are not folded")
        << QByteArray() << QStringList{"note GC1A2B\u00c4 other"} << int(kMarkNone) << QString()
        << false << 10.0 << 20.0;
    // A mark and a flag are separate parts of one row: the second mark replaces the first, and the
    // flag set between them stays on.
    QTest::newRow("later change of one part keeps the others")
        << QByteArray() << QStringList{"mark GC1A2B dnf", "flag GC1A2B on", "mark GC1A2B found"}
        << int(kMarkFound) << QString() << true << 10.0 << 20.0;
    // Without a GSAK position to go back to, clearing returns the record to the wpt's own 10, 20.
    QTest::newRow("corrected, then cleared")
        << QByteArray() << QStringList{"correct GC1A2B 11.5 21.25", "correct GC1A2B clear"}
        << int(kMarkNone) << QString() << false << 10.0 << 20.0;
    QTest::newRow("corrected") << QByteArray() << QStringList{"correct GC1A2B -11.5 -21.25"}
                               << int(kMarkNone) << QString() << false << -11.5 << -21.25;
    QTest::newRow("GSAK values shown")
        << QByteArray("<gsak:UserFlag>true</gsak:UserFlag><gsak:DNF>true</gsak:DNF>"
                      "<gsak:GcNote>from the site</gsak:GcNote>")
        << QStringList() << int(kMarkDidNotFind) << "from the site" << true << 10.0 << 20.0;
    // Both values stand in the file; the found date decides, whatever the DNF says.
    QTest::newRow("GSAK found date over its DNF")
        << QByteArray("<gsak:DNF>true</gsak:DNF><gsak:UserFound>2011-01-08</gsak:UserFound>")
        << QStringList() << int(kMarkFound) << QString() << false << 10.0 << 20.0;
    // A flag stored as off is a value, not the absence of one: it hides the file's true. The note
    // was not stored, so the file's still shows.
    QTest::newRow("store overrides GSAK part by part")
        << QByteArray("<gsak:UserFlag>true</gsak:UserFlag><gsak:GcNote>site</gsak:GcNote>")
        << QStringList{"flag GC1A2B off"} << int(kMarkNone) << "site" << false << 10.0 << 20.0;
    // The same for marks: a stored "no mark" hides the file's found date.
    QTest::newRow("cleared mark overrides GSAK found")
        << QByteArray("<gsak:UserFound>2011-01-08</gsak:UserFound>")
        << QStringList{"mark GC1A2B clear"} << int(kMarkNone) << QString() << false << 10.0 << 20.0;
    // The wpt's position is the corrected one; clearing in the store goes
    // back to the listing's.
    QTest::newRow("GSAK corrected position")
        << QByteArray("<gsak:LatBeforeCorrect>9.5</gsak:LatBeforeCorrect>"
                      "<gsak:LonBeforeCorrect>19.5</gsak:LonBeforeCorrect>")
        << QStringList() << int(kMarkNone) << QString() << false << 10.0 << 20.0;
    QTest::newRow("GSAK corrected position cleared in the store")
        << QByteArray("<gsak:LatBeforeCorrect>9.5</gsak:LatBeforeCorrect>"
                      "<gsak:LonBeforeCorrect>19.5</gsak:LonBeforeCorrect>")
        << QStringList{"correct GC1A2B clear"} << int(kMarkNone) << QString() << false << 9.5
        << 19.5;
    // An import that changes nothing still has to return Ok, since rules() demands that of each
    // change. The dates decide: 1 June does not replace 2 June, although it was imported later.
    QTest::newRow("imported older mark keeps the stored one")
        << QByteArray()
        << QStringList{"mark GC1A2B dnf 2024-06-02T10:00:00",
                       "import GC1A2B,2024-06-01T10:00Z,Found it,\"\""}
        << int(kMarkDidNotFind) << QString() << false << 10.0 << 20.0;
    // The reverse, 3 June over 2 June, with the code in lower case so that the import has to find
    // the existing row.
    QTest::newRow("imported newer mark wins")
        << QByteArray()
        << QStringList{"mark GC1A2B dnf 2024-06-02T10:00:00",
                       "import gc1a2b,2024-06-03T10:00Z,Found it,\"\""}
        << int(kMarkFound) << QString() << false << 10.0 << 20.0;
}

// Carries out a row's changes on a new store, opens a document holding GC1A2B with the row's GSAK
// values, joins the two through a second store on the same file, and compares what the record then
// shows.
void TestUserData::rules()
{
    QFETCH(QByteArray, gsak);
    QFETCH(QStringList, changes);
    TestEnv env;
    const QString path =
        m_dir.filePath(QStringLiteral("rules-%1.sqlite").arg(QTest::currentDataTag()));
    QFile::remove(path);
    CUserStore store;
    QVERIFY(store.Open(path));
    for (const QString& change : changes) {
        // Splitting drops runs of spaces: "note  Gc1A2b  bring a torch" gives the code "Gc1A2b"
        // and, joined again from the third word on, the text "bring a torch".
        const QStringList w = change.split(u' ', Qt::SkipEmptyParts);
        // Starts as a failure, so a command misspelt in the table fails the comparison below
        // instead of passing as a change that did nothing.
        StoreResult result = StoreResult::Invalid;
        if (w[0] == u"mark") {
            // A word not listed here, "clear" among them, means no mark.
            const int mark = w[2] == u"found"  ? kMarkFound
                             : w[2] == u"dnf"  ? kMarkDidNotFind
                             : w[2] == u"note" ? kMarkNote
                                               : kMarkNone;
            // The default time is earlier than the times given in the table, so a mark without one
            // counts as older than an imported one.
            const qint64 time = w.size() > 3 ? Utc(qPrintable(w[3])) : Utc("2024-01-01T00:00:00");
            result = store.SetMark(w[1], mark, time, QString());
        } else if (w[0] == u"note") {
            result = store.SetNote(w[1], w.mid(2).join(u' '));
        } else if (w[0] == u"flag") {
            result = store.SetFlag(w[1], w[2] == u"on");
        } else if (w[0] == u"correct") {
            result = w[2] == u"clear"
                         ? store.SetCorrected(w[1], false, 0, 0)
                         : store.SetCorrected(w[1], true, w[2].toDouble(), w[3].toDouble());
        } else if (w[0] == u"import") {
            // The type "Found it" contains a space, so the line was split inside; joining the
            // words restores it. The buffer reads from `bytes` without owning it, so `bytes` has
            // to live as long as the reader.
            QByteArray bytes = w.mid(1).join(u' ').toUtf8();
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            CFieldNotesReader reader(buffer);
            CUserStore::ImportCounts counts;
            // The store asks for one mark after another until the reader returns false, so the
            // lines are parsed while the import is running.
            result = store.ImportMarks([&](CUserStore::ImportedMark& m) { return reader.Next(m); },
                                       counts);
        }
        QCOMPARE(result, StoreResult::Ok);
    }

    CWayfoldDoc doc;
    OpenGpx(doc, GpxFile(CacheWithGsak("GC1A2B", gsak)));
    QCOMPARE(doc.GetWaypointCount(), 1);
    // A second store on the same file sees what the first wrote.
    CUserStore reader;
    QVERIFY(reader.Open(path));
    ApplyUserRows(doc, reader.ReadTable());
    const CWaypoint& w = *doc.GetWaypoint(0);
    // QTEST compares with the data column of that name in the current row.
    QTEST(w.UserMarkInForce(), "mark");
    // A record may have no user data at all, and then the pointer is null; that has to read as an
    // empty note and, on the next line, as no flag.
    QTEST(w.m_pUser ? w.m_pUser->strNote : QString(), "note");
    QTEST(w.m_pUser && w.m_pUser->bFlag, "flag");
    QTEST(w.m_dLat, "lat");
    QTEST(w.m_dLon, "lon");
    // Distances follow the position in force; the listing's stays apart.
    CWaypoint listing(w.m_strName.toString(), QString(), 0, w.m_dLat, w.m_dLon, 0, 0);
    // A new waypoint at the position in force gives the expected distance. Had the join moved the
    // record without computing its distance again, it would still have the one from the old
    // position.
    listing.ComputeDistanceBearing(doc.OriginLat(), doc.OriginLon());
    QCOMPARE(w.m_dDistance, listing.m_dDistance);
    QCOMPARE(w.IsFound(), w.UserMarkInForce() == kMarkFound);
}

void TestUserData::exportsUseTheCorrectedPosition()
{
    // The pushpin file of a corrected cache is the file of a listing at the
    // corrected position.
    TestEnv env;
    CUserStore store;
    QVERIFY(store.Open(StorePath("export.sqlite")));
    QCOMPARE(store.SetCorrected("GC1A2B", true, -33.5, 151.25), StoreResult::Ok);
    CWayfoldDoc corrected, moved;
    OpenGpx(corrected, GpxFile(CacheWithGsak("GC1A2B", {})));
    ApplyUserRows(corrected, store.ReadTable());
    // The second document gets no user rows; its position comes from the file itself. Were the
    // replaced text not found, it would stay at 10, 20 and the comparison would fail.
    OpenGpx(moved, GpxFile(CacheWithGsak("GC1A2B", {})
                               .replace("lat=\"10\" lon=\"20\"", "lat=\"-33.5\" lon=\"151.25\"")));
    const QString a = m_dir.filePath("corrected.psp"), b = m_dir.filePath("moved.psp");
    QVERIFY(ExportPushpins(corrected, a) && ExportPushpins(moved, b));
    QFile fa(a), fb(b);
    QVERIFY(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
    // Past the header and the pin's running number.
    QCOMPARE(fa.readAll().mid(36), fb.readAll().mid(36));
}

void TestUserData::defaultPathIsPrivate()
{
    // The test's own data folder, never the user's.
    QCOMPARE(CUserStore::DefaultPath(),
             qEnvironmentVariable("XDG_DATA_HOME") + "/Quilmar/Wayfold/userdata.sqlite");
}

void TestUserData::badValuesAreRefused_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    // A piece of the expected message, searched for in LastError(), so that a value refused for
    // the wrong reason fails the test.
    QTest::addColumn<QString>("error");

    // The limit counts UTF-8 bytes, not characters: this text has little more than half as many
    // characters as the limit has bytes, and still exceeds it by two bytes.
    const QString big(CUserStore::kMaxTextBytes / 2 + 1, QChar(0xE4)); // two bytes each
    // Three characters with its spaces, which would be long enough: the row expects the spaces
    // around a code not to count.
    QTest::newRow("one character") << "note"
                                   << " G "
                                   << "" << 0.0 << 0.0 << "2 to 20";
    QTest::newRow("21 characters") << "note" << QString(21, u'A') << "" << 0.0 << 0.0 << "2 to 20";
    // Four characters, so the length is allowed and the tab alone is the reason to refuse. It
    // stands inside the code, where trimming does not reach it.
    QTest::newRow("control character") << "note"
                                       << "GC\t1"
                                       << "" << 0.0 << 0.0 << "printable";
    QTest::newRow("text over 64 KB") << "note"
                                     << "GC1" << big << 0.0 << 0.0 << "64 KB";
    QTest::newRow("draft over 64 KB") << "mark"
                                      << "GC1" << big << 0.0 << 0.0 << "64 KB";
    QTest::newRow("latitude beyond 90") << "correct"
                                        << "GC1"
                                        << "" << 90.5 << 0.0 << "90";
    QTest::newRow("longitude beyond 180") << "correct"
                                          << "GC1"
                                          << "" << 0.0 << -180.5 << "180";
    // A NaN compares false with everything, so a check of the form "below -90 or above 90" would
    // let it through; the range has to be tested so that a NaN fails it.
    QTest::newRow("not a number") << "correct"
                                  << "GC1"
                                  << "" << qQNaN() << 0.0 << "90";
}

void TestUserData::badValuesAreRefused()
{
    QFETCH(QString, what);
    QFETCH(QString, code);
    QFETCH(QString, text);
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(QString, error);
    CUserStore store;
    const QString path =
        m_dir.filePath(QStringLiteral("bad-%1.sqlite").arg(QTest::currentDataTag()));
    QVERIFY(store.Open(path));
    // A `what` other than "note" or "mark" goes to SetCorrected(), the one call that uses lat and
    // lon.
    const StoreResult result =
        what == u"note"   ? store.SetNote(code, text)
        : what == u"mark" ? store.SetMark(code, kMarkFound, Utc("2024-01-01T00:00:00"), text)
                          : store.SetCorrected(code, true, lat, lon);
    QCOMPARE(result, StoreResult::Invalid);
    QVERIFY2(store.LastError().contains(error), qPrintable(store.LastError()));
    // A refused value must not leave an empty row behind for its code.
    QVERIFY(store.ReadAll().isEmpty());
    // Exactly 64 KB is kept.
    QCOMPARE(store.SetNote("GC1", QString(CUserStore::kMaxTextBytes, u'a')), StoreResult::Ok);
}

// Stores text full of SQL quoting as code, note and draft and reads it back unchanged. Pasted into
// a statement, the first quote would end the literal and the rest would run as SQL; two intact
// rows show that it was stored as data.
void TestUserData::textIsBoundNeverBuilt()
{
    CUserStore store;
    QVERIFY(store.Open(StorePath("bound.sqlite")));
    const QString hostile = QStringLiteral("x'); DROP TABLE userdata; --");
    QCOMPARE(store.SetNote(QStringLiteral("GC'1"), hostile), StoreResult::Ok);
    QCOMPARE(store.SetMark(QStringLiteral("GC\"2"), kMarkNote, 1, hostile), StoreResult::Ok);
    const auto rows = store.ReadAll();
    QCOMPARE(rows.size(), 2);
    // ReadAll() keys its rows by the code in lower case, so lookups in these tests use "gc'1" for
    // a row stored as "GC'1".
    QCOMPARE(rows.value(QStringLiteral("gc'1")).values.strNote, hostile);
    QCOMPARE(rows.value(QStringLiteral("gc\"2")).values.strDraft, hostile);
}

// Builds a store with schema 1 by hand, opens it, and checks three things: the rows keep their
// values, a copy with the old schema lies beside the file, and opening again does not migrate
// again.
void TestUserData::migratesOlderSchemaAfterCopy()
{
    const QString path = StorePath("old.sqlite");
    {
        // The first schema, as a store of that version left it.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "old");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("CREATE TABLE userdata (code TEXT PRIMARY KEY COLLATE NOCASE, mark INTEGER,"
                       " mark_time INTEGER, draft TEXT, note TEXT, corrected_lat REAL,"
                       " corrected_lon REAL, flag INTEGER, changed INTEGER)"));
        // A row with every part set; the copied values below are compared with these.
        QVERIFY(q.exec("INSERT INTO userdata VALUES ('GC1', 1, 1700000000000, 'draft', 'torch',"
                       " 1.5, 2.5, 1, 1700000001000)"));
        // Schema 1 has no column saying which parts were set. This row has zeros and NULLs in all
        // but the note, and the migration has to conclude from them that only the note was.
        QVERIFY(q.exec("INSERT INTO userdata VALUES ('GC2', 0, 0, '', 'only a note', NULL, NULL,"
                       " 0, 1700000002000)"));
        // Open() tells the schema by this number; without it the file would not be a store of
        // version 1.
        QVERIFY(q.exec("PRAGMA user_version=1"));
        db.close();
    }
    // Qt wants no QSqlDatabase or QSqlQuery using a connection to exist when it is removed, hence
    // the block around them that ends just before.
    QSqlDatabase::removeDatabase("old");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    CUserStore store;
    QVERIFY(store.Open(path));
    const auto rows = store.ReadAll();
    QCOMPARE(rows.size(), 2);
    const CUserRow gc1 = rows.value("gc1");
    QCOMPARE(gc1.values.nMark, int(kMarkFound));
    QCOMPARE(gc1.values.nMarkTime, 1700000000000);
    QCOMPARE(gc1.values.strDraft, "draft");
    QCOMPARE(gc1.values.strNote, "torch");
    QVERIFY(gc1.values.bCorrected && gc1.values.bFlag);
    QCOMPARE(gc1.Parts(), unsigned(kPartMark | kPartNote | kPartCorrected | kPartFlag));
    const CUserRow gc2 = rows.value("gc2");
    // The old zeros count as "not set", not as a stored "no mark" or "flag off", which would be
    // values of their own, as the rows of rules_data() show.
    QCOMPARE(gc2.Parts(), unsigned(kPartNote));
    QVERIFY(!gc2.values.bCorrected);

    // The copy holds the old schema and its rows.
    QVERIFY(QFileInfo::exists(path + ".bak-1"));
    {
        // Read through SQLite directly: a CUserStore would migrate the copy when opening it and so
        // destroy what is to be checked.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bak");
        db.setDatabaseName(path + ".bak-1");
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("PRAGMA user_version") && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        // Naming `changed` makes the query fail if the copy lacks that column, so it checks the
        // old table's form along with the number of rows.
        QVERIFY(q.exec("SELECT count(*), sum(changed) FROM userdata") && q.next());
        QCOMPARE(q.value(0).toInt(), 2);
        db.close();
    }
    QSqlDatabase::removeDatabase("bak");
    QVERIFY(!before.isEmpty());
    // A second open needs no migration and makes no second copy.
    CUserStore again;
    QVERIFY(again.Open(path));
    QVERIFY(!QFileInfo::exists(path + ".bak-2") && !QFileInfo::exists(path + ".bak-1-2"));
}

// A row fills either `sql`, run through SQLite to make a genuine database, or `bytes`, written as
// the file's raw content.
void TestUserData::unusableFileIsLeftAlone_data()
{
    QTest::addColumn<QByteArray>("sql");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    QTest::newRow("not a database")
        << QByteArray() << QByteArray("These are my notes, not a database.\n") << "damaged";
    // A real header and then garbage: SQLite itself finds the damage.
    QByteArray torn("SQLite format 3\0", 16);
    // Sixteen bytes of header, its closing zero included, and 4080 of filling make a file of 4096
    // bytes.
    torn += QByteArray(4080, '\x5a');
    QTest::newRow("damaged after its header") << QByteArray() << torn << "not a database";
    // The expected message contains the newest schema the store reads, 4, so this row has to
    // change whenever the schema is raised.
    QTest::newRow("newer schema") << QByteArray("PRAGMA user_version=9") << QByteArray()
                                  << "newer Wayfold (schema 9; this one reads up to 4)";
    // A database with its version still at 0 but with tables of its own: the version alone must
    // not make it pass for a new, empty store.
    QTest::newRow("someone else's tables")
        << QByteArray("CREATE TABLE t (x)") << QByteArray() << "not Wayfold's";
}

void TestUserData::unusableFileIsLeftAlone()
{
    QFETCH(QByteArray, sql);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    // badValuesAreRefused() names its files "bad-" plus the row's tag in the same folder, so the
    // tags of the two tables have to stay different from each other.
    const QString path =
        m_dir.filePath(QStringLiteral("bad-%1.sqlite").arg(QTest::currentDataTag()));
    if (!sql.isEmpty()) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "made");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QString::fromLatin1(sql)));
            db.close();
        }
        QSqlDatabase::removeDatabase("made");
    } else {
        QVERIFY(WriteBytes(path, bytes));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // Listed after the file was made and its connection closed, so a copy, journal or other file
    // that the failed open leaves in the folder shows up as a difference below.
    const QStringList filesBefore = QDir(m_dir.path()).entryList(QDir::Files);

    CUserStore store;
    QVERIFY(!store.Open(path));
    QVERIFY(!store.Readable() && !store.Writable());
    QVERIFY2(store.OpenMessage().startsWith("Your own data cannot be used: " + path + ": "),
             qPrintable(store.OpenMessage()));
    QVERIFY2(store.OpenMessage().contains(reason), qPrintable(store.OpenMessage()));
    QVERIFY(store.ReadAll().isEmpty());
    // The refusal is ReadOnly, as for a store that can be read but not changed, and LastError()
    // names the file.
    QCOMPARE(store.SetFlag("GC1", true), StoreResult::ReadOnly);
    QVERIFY(store.LastError().startsWith(path + ": "));

    // Read again while the store object still exists, so the check does not depend on its
    // destructor to put anything back.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), filesBefore);
}

void TestUserData::readOnlyFolder()
{
    // The folder and its database are read-only; a user without root's
    // rights (the helper drops them) can read the rows but write nothing.
    const QString folder = m_dir.filePath("readonly");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/userdata.sqlite";
    {
        // The block closes the store, with its row written, before the permissions are taken away.
        CUserStore store;
        QVERIFY(store.Open(path));
        QCOMPARE(store.SetNote("GC1", "kept"), StoreResult::Ok);
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // The execute bits stay: without them a user could not reach the files inside the folder, and
    // the test would show an unreachable store instead of a read-only one.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    int code = -1;
    // Lines are taken with value(), which gives an empty array for a missing one, so a helper that
    // printed too little fails a comparison instead of ending the test program.
    const QList<QByteArray> lines = RunHelper({"--open-as-user", path}, &code).split('\n');
    QCOMPARE(code, 0);
    QCOMPARE(lines.value(0), QByteArray("0 1 1 2")); // read-only, readable, 1 row, ReadOnly
    QCOMPARE(lines.value(1), "Your own data is read-only: " + path.toUtf8() +
                                 ": the folder is read-only. Marks, notes and corrected "
                                 "coordinates are shown but cannot be changed.");
    // No database yet in a read-only folder: nothing is made.
    const QString empty = m_dir.filePath("readonly-empty");
    QVERIFY(QDir().mkpath(empty));
    QFile::setPermissions(empty,
                          QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    // Not writable, not readable, no rows, and the change refused as ReadOnly: unlike the folder
    // above, there is no file here to read from.
    QCOMPARE(RunHelper({"--open-as-user", empty + "/userdata.sqlite"}).split('\n').value(0),
             QByteArray("0 0 0 2"));
    QCOMPARE(QDir(empty).entryList(QDir::Files), QStringList());
    // Write permission comes back so that the temporary folder can be deleted with its contents at
    // the end.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(empty, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Limits the store to a few pages in place of a full disk, and checks that a change that does not
// fit leaves the old content whole, for a single note and for an import of many marks.
void TestUserData::fullDiskRefusesWholeChange()
{
    CUserStore store;
    QVERIFY(store.Open(StorePath("full.sqlite")));
    QCOMPARE(store.SetNote("GC1", "small"), StoreResult::Ok);
    store.LimitPagesForTest(4);
    // 60000 bytes are below the 64 KB allowed for a text, so the note is valid and fails for want
    // of room: Failed, not Invalid.
    QCOMPARE(store.SetNote("GC1", QString(60000, u'x')), StoreResult::Failed);
    QVERIFY2(store.LastError().contains("full"), qPrintable(store.LastError()));
    QCOMPARE(store.Row("GC1")->values.strNote, "small");
    // A whole import is one change: none of its marks stays.
    const QByteArray many = [] {
        // 200 lines with 300 bytes of text each, 60000 bytes of drafts in all. No single mark is
        // large; the space runs out because of their number.
        QByteArray b;
        for (int i = 0; i < 200; ++i)
            b += "GCX" + QByteArray::number(i) + ",2024-01-01T10:00Z,Found it,\"" +
                 QByteArray(300, 'y') + "\"\n";
        return b;
    }();
    // QBuffer takes a pointer to an array it may write to, so it gets a copy that is not const.
    QByteArray bytes = many;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    CFieldNotesReader reader(buffer);
    CUserStore::ImportCounts counts;
    QCOMPARE(store.ImportMarks([&](CUserStore::ImportedMark& m) { return reader.Next(m); }, counts),
             StoreResult::Failed);
    // The one row is GC1 from before: marks imported before the space ran out were taken back too.
    QCOMPARE(store.ReadAll().size(), 1);
}

void TestUserData::largeDocumentJoinsEveryRecord()
{
    // Rows enough to grow the join's table many times: each record finds
    // its own row whatever the case of its name, a record without one has
    // none, and a second join leaves nothing pointing into the first's.
    TestEnv env;
    constexpr int kRecords = 20000;
    QByteArray wpts;
    // The names start with a space and end in a small x, while the stored codes are "wp...X", so
    // the join has to ignore both the space and the case.
    for (int i = 0; i < kRecords; ++i)
        wpts += "<wpt lat=\"1\" lon=\"2\"><name> WP" + QByteArray::number(i) + "x</name></wpt>";
    CWayfoldDoc doc;
    OpenGpx(doc, GpxFile(wpts));
    QCOMPARE(doc.GetWaypointCount(), kRecords);
    CUserStore store;
    QVERIFY(store.Open(StorePath("large.sqlite")));
    int next = 0;
    CUserStore::ImportCounts counts;
    QCOMPARE(store.ImportMarks(
                 [&](CUserStore::ImportedMark& mark) {
                     // Passes over the records that are to have no row, those with remainder 3
                     // when divided by 7: 3, 10, 17 and so on. `next` lives outside the callback,
                     // which continues where its last call stopped.
                     for (; next < kRecords && next % 7 == 3; ++next) {
                     }
                     if (next >= kRecords)
                         return false;
                     const QString code = QStringLiteral("wp%1X").arg(next);
                     // The code serves as the draft too, so a record joined to another's row is
                     // found out. Record 5 gets mark 1 + 5 % 3 = 3 and the draft "wp5X".
                     mark = {code, 1 + next % 3, Utc("2024-01-01T00:00:00") + next, code};
                     ++next;
                     return true;
                 },
                 counts),
             StoreResult::Ok);
    // Joined twice: the second join's values replace the first's.
    ApplyUserRows(doc, store.ReadTable());
    // 9999 % 7 is 3, so this record had no row in the first join. The note gives it one, with no
    // mark or draft, and the second join has to bring it in.
    QCOMPARE(store.SetNote(QStringLiteral("WP9999X"), QStringLiteral("torch")), StoreResult::Ok);
    ApplyUserRows(doc, store.ReadTable());
    for (int i = 0; i < kRecords; ++i) {
        const CWaypoint& w = *doc.GetWaypoint(i);
        const QString why = QStringLiteral("record %1").arg(i);
        // The same rule as in the import above: no mark at remainder 3, else 1 + i % 3. The two
        // have to be changed together.
        QVERIFY2(w.UserMarkInForce() == (i % 7 == 3 ? int(kMarkNone) : 1 + i % 3), qPrintable(why));
        QVERIFY2((w.m_pUser ? w.m_pUser->strDraft : QString()) ==
                     (i % 7 == 3 ? QString() : QStringLiteral("wp%1X").arg(i)),
                 qPrintable(why));
    }
    QCOMPARE(doc.GetWaypoint(9999)->m_pUser->strNote, QStringLiteral("torch"));
}

void TestUserData::twoProcessesLoseNothing()
{
    const QString path = StorePath("shared.sqlite");
    {
        // Creates the store and closes it before the helpers start, so they compete over their
        // changes and not over making the tables.
        CUserStore store;
        QVERIFY(store.Open(path));
    }
    QProcess a, b;
    const QString self = QCoreApplication::applicationFilePath();
    // The prefixes keep the codes apart, so no change can replace another: 500 and 500 must give
    // exactly 1000 rows, and a smaller number means that changes were lost.
    a.start(self, {"--write-changes", path, "A", "500"});
    b.start(self, {"--write-changes", path, "B", "500"});
    QVERIFY(a.waitForFinished(240000) && b.waitForFinished(240000));
    QCOMPARE(a.exitCode(), 0);
    QCOMPARE(b.exitCode(), 0);
    CUserStore store;
    QVERIFY(store.Open(path));
    const auto rows = store.ReadAll();
    QCOMPARE(rows.size(), 1000);
    QVERIFY(rows.contains("a499") && rows.contains("b0"));
}

void TestUserData::secondOpenKeepsTheFirstWriting()
{
    // The program holds its store open while other parts of it open the same
    // file again (the comparison thread after every open). Another process
    // that writes and ends must not take the program's changes with it.
    const QString path = StorePath("reopened.sqlite");
    CUserStore program;
    QVERIFY(program.Open(path));
    {
        // The end of this block and of the next matters as much as the opening: on POSIX systems,
        // closing one descriptor of a file drops the locks the process holds on it, including
        // those of another opening.
        CUserStore again;
        QVERIFY(again.OpenForReading(path));
    }
    {
        CUserStore again;
        QVERIFY(again.Open(path));
    }
    int exitCode = -1;
    // Stores the mark CLI0 from another process, which then ends while `program` still has the
    // file open.
    RunHelper({"--write-changes", path, "CLI", "1"}, &exitCode);
    QCOMPARE(exitCode, 0);
    QCOMPARE(program.SetMark(QStringLiteral("GC1KEEP"), kMarkFound, Utc("2024-05-01T10:00:00"),
                             QString()),
             StoreResult::Ok);
    // Asked of a third process, which sees what reached the file and not what `program` may hold
    // in memory. Both writers' codes have to be there.
    QCOMPARE(RunHelper({"--codes", path}, &exitCode), QByteArray("cli0 gc1keep\n"));
    QCOMPARE(exitCode, 0);
}

void TestUserData::fieldNotesOutByteForByte()
{
    // Written by hand from the format: newest first, UTC, a quote as an
    // apostrophe, CRLF, UTF-16 LE with its mark.
    QFile fixture(FixturePath("fieldnotes/geocache_visits.txt"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    const std::vector<CFieldNote> notes{
        {"GC2", Utc("2024-03-01T08:05:59"), kMarkDidNotFind, "Muggles \"everywhere\""},
        {"GC10", Utc("2024-03-02T17:30:00"), kMarkFound, "TFTC \u00e4 \U0001F986"},
        {"GC3", Utc("2024-02-29T23:59:00"), kMarkNote, "two\nlines"},
        {"GC1", Utc("2024-03-01T08:05:00"), kMarkFound, ""},
    };
    // The notes above are given out of order: by time they run GC10, GC2, GC1, GC3. GC2 and GC1
    // lie in the same minute, and the seconds put GC2 first.
    QCOMPARE(FieldNotesBytes(notes), fixture.readAll());
    // Without any notes the result is still a UTF-16 file: the byte order mark alone.
    QCOMPARE(FieldNotesBytes({}), QByteArray("\xFF\xFE", 2));
}

// Sets the store's clock by hand: GC1 is changed at 1000, the export is noted at 1500, GC2 is
// changed at 2000. What counts as new is when a mark was stored, not the date it carries.
void TestUserData::fieldNotesOutOnlyNewer()
{
    CUserStore store;
    QVERIFY(store.Open(StorePath("newer.sqlite")));
    CUserStore::SetNowForTest(1000);
    QCOMPARE(store.SetMark("GC1", kMarkFound, Utc("2024-01-01T00:00:00"), ""), StoreResult::Ok);
    // A row with a flag and no mark; it must not become a field note, which is why the count below
    // is two and not three.
    QCOMPARE(store.SetFlag("GC3", true), StoreResult::Ok);
    QCOMPARE(store.SetLastFieldNotesExport(1500), StoreResult::Ok);
    CUserStore::SetNowForTest(2000);
    // Made later, dated earlier: still new since the last export.
    QCOMPARE(store.SetMark("GC2", kMarkDidNotFind, Utc("2023-01-01T00:00:00"), ""),
             StoreResult::Ok);
    QCOMPARE(store.LastFieldNotesExport(), 1500);
    const auto rows = store.ReadAll();
    QCOMPARE(FieldNotesOf(rows, nullptr, 0).size(), size_t(2));
    const auto newer = FieldNotesOf(rows, nullptr, store.LastFieldNotesExport());
    QCOMPARE(newer.size(), size_t(1));
    QCOMPARE(newer[0].strCode, "GC2");
    // A set of codes, in lower case like the keys of ReadAll(), limits the notes to those caches;
    // a null pointer means no limit.
    const QSet<QString> shown{"gc1"};
    QCOMPARE(FieldNotesOf(rows, &shown, 0).size(), size_t(1));
}

void TestUserData::fieldNotesIn_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("marks"); // code|mark|time ms|draft
    QTest::addColumn<QStringList>("refused");

    // One time without seconds and one with them: 08:05Z is 1709280300000, and 08:06:30Z is 90000
    // ms later. The rows below put this text into different encodings and expect the same marks.
    const QString text = QStringLiteral("GC1,2024-03-01T08:05Z,Found it,\"TFTC \u00e4\"\r\n"
                                        "GC2,2024-03-01T08:06:30Z,Didn't find it,\"\"\r\n");
    const QStringList both{"GC1|1|1709280300000|TFTC \u00e4", "GC2|2|1709280390000|"};
    QTest::newRow("UTF-16 LE") << Utf16(text, false) << both << QStringList();
    QTest::newRow("UTF-16 BE") << Utf16(text, true) << both << QStringList();
    QTest::newRow("UTF-8 with mark") << "\xEF\xBB\xBF" + text.toUtf8() << both << QStringList();
    QTest::newRow("UTF-8 without mark, LF")
        << QString(text).replace("\r\n", "\n").toUtf8() << both << QStringList();
    // A type the reader does not know becomes a note (mark 3) with the type's name before the
    // text; when the text is empty, the name stands alone, without the colon.
    QTest::newRow("unknown type kept as a note")
        << QByteArray("GC3,2024-03-01T08:05Z,Needs Maintenance,\"wet log\"\r\n"
                      "GC4,2024-03-01T08:05Z,Webcam Photo Taken,\"\"\r\n")
        << QStringList{"GC3|3|1709280300000|Needs Maintenance: wet log",
                       "GC4|3|1709280300000|Webcam Photo Taken"}
        << QStringList();
    // A quoted text may run over a line end, which is kept as it was, CR and LF.
    QTest::newRow("text over two lines")
        << QByteArray("GC5,2024-03-01T08:05Z,Write note,\"first\r\nsecond\"\r\n")
        << QStringList{"GC5|3|1709280300000|first\r\nsecond"} << QStringList();
    QTest::newRow("bad lines named, good ones read")
        << QByteArray("GC1,2024-03-01T08:05Z,Found it,\"ok\"\n"
                      "\n"
                      "G,2024-03-01T08:05Z,Found it,\"\"\n"
                      "GC6,2024-13-01T08:05Z,Found it,\"\"\n"
                      "GC7,yesterday,Found it,\"\"\n"
                      "just some words\n"
                      "GC8,2024-03-01T08:05Z,\"open quote\n"
                      "GC9,2024-03-01T08:05Z,Found it,\"never closed\n"
                      "GC2,2024-03-01T08:06Z,Didn't find it,\"\"")
        << QStringList{"GC1|1|1709280300000|ok", "GC2|2|1709280360000|"}
        << QStringList{"3: a code is 2 to 20 printable characters: \"G\"",
                       "4: the time is not YYYY-MM-DDTHH:MMZ",
                       "5: the time is not YYYY-MM-DDTHH:MMZ",
                       "6: not CODE,YYYY-MM-DDTHH:MMZ,TYPE,\"TEXT\"",
                       "7: not CODE,YYYY-MM-DDTHH:MMZ,TYPE,\"TEXT\"",
                       "8: the text's closing quote is missing"};
}

void TestUserData::fieldNotesIn()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, marks);
    QFETCH(QStringList, refused);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    CFieldNotesReader reader(buffer);
    QStringList read;
    CUserStore::ImportedMark mark;
    // Next() passes over refused lines on its own and returns false at the end, so the list of
    // refused lines is complete after this loop and not before.
    while (reader.Next(mark))
        read << QStringLiteral("%1|%2|%3|%4")
                    .arg(mark.strCode)
                    .arg(mark.nMark)
                    .arg(mark.nMarkTime)
                    .arg(mark.strDraft);
    QCOMPARE(read, marks);
    QStringList why;
    for (const auto& r : reader.RefusedLines())
        why << QStringLiteral("%1: %2").arg(r.nLine).arg(r.strReason);
    QCOMPARE(why, refused);
    // The program's message names the first lines and counts the rest.
    if (refused.size() > 2)
        QVERIFY(FieldNotesSummary({}, reader, 2)
                    .endsWith(
                        QStringLiteral("\n... and %1 more refused lines").arg(refused.size() - 2)));
}

void TestUserData::fieldNotesInBoundedLines()
{
    // A line far longer than any record is refused without being kept, and
    // the reading goes on after it; progress is told along the way.
    QByteArray bytes = "GC1,2024-03-01T08:05Z,Found it,\"" + QByteArray(3 * 1024 * 1024, 'z') +
                       "\"\nGC2,2024-03-01T08:05Z,Found it,\"\"\n";
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    CFieldNotesReader reader(buffer);
    int calls = 0;
    qint64 last = 0;
    // The callback's result decides whether the reading goes on. Returning whether `total` is
    // right makes a wrong total cancel it, and the checks below then fail.
    reader.SetProgress([&](qint64 done, qint64 total) {
        ++calls;
        last = done;
        return total == bytes.size();
    });
    CUserStore::ImportedMark mark;
    // The first call already gives GC2: the line of 3 MB before it is refused on the way.
    QVERIFY(reader.Next(mark));
    QCOMPARE(mark.strCode, "GC2");
    QVERIFY(!reader.Next(mark));
    QCOMPARE(reader.RefusedLines().size(), size_t(1));
    QCOMPARE(reader.RefusedLines()[0].nLine, 1);
    // A little over 3145728 bytes in 40 calls is one call for at most about 78 KB; chunks of 65536
    // bytes would give 48 or more.
    QVERIFY(calls >= 40);
    QCOMPARE(last, bytes.size());

    // Cancelling stops at once.
    buffer.seek(0);
    // A new reader from the start of the same bytes, whose callback refuses to go on at its first
    // call. Next() returns false here as it does at the end of a file; Cancelled() tells the two
    // apart.
    CFieldNotesReader cancelled(buffer);
    cancelled.SetProgress([](qint64, qint64) { return false; });
    QVERIFY(!cancelled.Next(mark));
    QVERIFY(cancelled.Cancelled());
}

void TestUserData::fieldNotesInLoneSurrogates()
{
    // A lone high surrogate, a lone low one, and a pair split across the
    // reader's chunks.
    QString text = QStringLiteral("GC1,2024-03-01T08:05Z,Found it,\"a");
    text += QChar(0xD800);
    text += QStringLiteral("b");
    text += QChar(0xDC00);
    text += QStringLiteral("\"\r\n");
    // Utf16() copies the units as they are, so the lone surrogates reach the reader as written.
    QByteArray bytes = Utf16(text, false);
    QString pad = QStringLiteral("GC2,2024-03-01T08:05Z,Found it,\"");
    // Fills up so that the mark, the first line and this one come to 32767 units. The duck's high
    // surrogate is then unit 32768, bytes 65534 and 65535, and its low one starts at byte 65536.
    // The pair is split where a chunk of 64 KiB ends; with another chunk size this number has to
    // follow.
    pad += QString(32768 - 1 - text.size() - pad.size() - 1, u'p');
    bytes += Utf16(pad + QStringLiteral("\U0001F986\"\r\n"), false).mid(2);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    CFieldNotesReader reader(buffer);
    CUserStore::ImportedMark mark;
    QVERIFY(reader.Next(mark));
    // Each lone surrogate turns into one U+FFFD, and the letters around it stay.
    QCOMPARE(mark.strDraft, QStringLiteral("a\uFFFDb\uFFFD"));
    QVERIFY(reader.Next(mark));
    QVERIFY(mark.strDraft.endsWith(QStringLiteral("\U0001F986")));
}

// Written out in place of QTEST_MAIN because the program is also its own helper. The helper
// arguments are looked for before any test object exists; other arguments, such as Qt Test's own
// options, go on to qExec(), whose result is the exit code.
int main(int argc, char* argv[])
{
    // Needed in the helper runs too: Qt loads its SQL drivers through the application object, and
    // RunHelper() asks it for the program's path.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The number of arguments is compared first, so the indexing after it stays inside the list.
    // args[0] is the program itself.
    if (args.size() == 5 && args[1] == u"--write-changes")
        return WriteChanges(args[2], args[3], args[4].toInt());
    if (args.size() == 3 && args[1] == u"--open-as-user")
        return OpenAsUser(args[2]);
    if (args.size() == 3 && args[1] == u"--codes")
        return PrintCodes(args[2]);
    TestUserData test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_userdata.moc"
