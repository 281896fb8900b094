// What the store remembers of each open and the change states against the
// previous open: two weeks of one pocket query, the comparison's edge cases,
// the schema before the sightings, and a store that cannot be written.

#include "testsupport.h"
#include "weeklyquery.h"

#include "document/wayfolddoc.h"
#include "userdata/changes.h"
#include "userdata/userstore.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// Lets a CSeenCache travel in a QVariant, as the test data column of sightingKeepsEveryFact needs.
Q_DECLARE_METATYPE(CSeenCache)

namespace {

// Opens `path` alone and compares it with `store` (before `nBefore`).
CChangesResult Compare(CUserStore& store, const QString& path, std::vector<CSeenFile>& seen,
                       qint64 nBefore = 0)
{
    // A fresh document for each call, so nothing opened earlier takes part. The sightings go back
    // through `seen`, for a caller that wants to remember them; the store is only read here.
    CWayfoldDoc doc;
    doc.OpenFiles({path}, false);
    seen = SeenFiles(doc);
    return CompareWithStore(store, seen, nBefore);
}

// Opens, compares and remembers at `nTime`.
CChangesResult OpenAt(CUserStore& store, const QString& path, qint64 nTime)
{
    // The comparison comes before Remember, so that it sees the store as the earlier opens left
    // it. A failed write only warns, and the result of the comparison is returned all the same.
    std::vector<CSeenFile> seen;
    const CChangesResult result = Compare(store, path, seen);
    // The clock is static and outlives this call; cleanup() puts it back.
    CUserStore::SetNowForTest(nTime);
    if (store.Remember(seen, nTime) != StoreResult::Ok)
        qWarning("%s", qPrintable(store.LastError()));
    return result;
}

// Goes through the weekly table instead of the result, which gives a fixed order to compare with
// ExpectedTexts. Caches that are not in this week's file are left out. A code without a state
// shows as the text of a default state, so it is not silently skipped.
QStringList Texts(const CChangesResult& result)
{
    QStringList texts;
    for (const WeeklyCache& cache : WeeklyCaches())
        if (cache.now)
            texts << QString::fromLatin1(cache.code) + u'=' +
                         ChangeText(
                             result.states.value(UserCodeKey(QString::fromLatin1(cache.code))));
    return texts;
}

// Has the same filter and order as Texts, so the two lists match line by line.
QStringList ExpectedTexts()
{
    QStringList texts;
    for (const WeeklyCache& cache : WeeklyCaches())
        if (cache.now)
            texts << QString::fromLatin1(cache.code) + u'=' + QLatin1StringView(cache.expected);
    return texts;
}

// The common starting point of the comparison tests. Whatever is not set here keeps the default of
// CSeenCache, and each test then changes just the facts it is about.
CSeenCache Cache(double lat, double lon)
{
    CSeenCache cache;
    cache.strCode = QStringLiteral("GC1");
    cache.dLat = lat;
    cache.dLon = lon;
    cache.fDifficulty = 2;
    cache.fTerrain = 3;
    cache.strType = QStringLiteral("Traditional Cache");
    return cache;
}

// The tables before the sightings, as a store of schema 2 left them, with
// one note.
bool CreateSchemaTwo(QSqlQuery& q)
{
    // The version number is left to the caller: migratesSchemaTwo sets 2 itself, while
    // AddSightingsThree builds on these tables and sets 3. The chain stops at the first statement
    // that fails.
    return q.exec("CREATE TABLE userdata (code TEXT NOT NULL PRIMARY KEY COLLATE NOCASE,"
                  " mark INTEGER NOT NULL DEFAULT 0, mark_time INTEGER NOT NULL DEFAULT 0,"
                  " draft TEXT NOT NULL DEFAULT '', mark_changed INTEGER NOT NULL DEFAULT 0,"
                  " note TEXT NOT NULL DEFAULT '', note_changed INTEGER NOT NULL DEFAULT 0,"
                  " corrected INTEGER NOT NULL DEFAULT 0,"
                  " corrected_lat REAL NOT NULL DEFAULT 0,"
                  " corrected_lon REAL NOT NULL DEFAULT 0,"
                  " corrected_changed INTEGER NOT NULL DEFAULT 0,"
                  " flag INTEGER NOT NULL DEFAULT 0, flag_changed INTEGER NOT NULL DEFAULT 0)") &&
           q.exec("CREATE TABLE meta (key TEXT NOT NULL PRIMARY KEY, value INTEGER NOT NULL)") &&
           q.exec("INSERT INTO userdata (code, note, note_changed) VALUES ('GC1', 'torch', 5)");
}

// Last week's open of `path` as a store of schema 3 kept it: each fact of a
// sighting in a column of its own.
bool AddSightingsThree(QSqlQuery& q, const QString& path)
{
    // The facts come from the real file through SeenFiles, so the old tables hold just what a
    // comparison later looks for.
    CWayfoldDoc doc;
    doc.OpenFiles({path}, false);
    const std::vector<CSeenFile> files = SeenFiles(doc);
    // Exactly one file is expected, as the copy is stored under the fixed id 1 and each sighting
    // refers to it.
    if (files.size() != 1 ||
        !q.exec("CREATE TABLE seen_copies (id INTEGER PRIMARY KEY, identity TEXT NOT NULL UNIQUE,"
                " file TEXT NOT NULL, query INTEGER, time INTEGER NOT NULL)") ||
        !q.exec("CREATE TABLE seen (code TEXT NOT NULL COLLATE NOCASE, copy INTEGER NOT NULL,"
                " available INTEGER NOT NULL, archived INTEGER NOT NULL, lat REAL NOT NULL,"
                " lon REAL NOT NULL, difficulty REAL, terrain REAL, type TEXT NOT NULL,"
                " container TEXT NOT NULL, title TEXT NOT NULL, owner TEXT NOT NULL,"
                " logs INTEGER NOT NULL, newest_log INTEGER NOT NULL, log_types TEXT NOT NULL,"
                " PRIMARY KEY (copy, code)) WITHOUT ROWID") ||
        !q.prepare("INSERT INTO seen_copies (id, identity, file, query, time)"
                   " VALUES (1, ?, ?, ?, ?)"))
        return false;
    // Values are bound by position, in the order identity, file, query, time.
    q.addBindValue(files[0].strIdentity);
    q.addBindValue(files[0].strFile);
    q.addBindValue(files[0].nQuery);
    // This time becomes the "since" of a later comparison, so it must be last week's for the
    // expected texts to hold.
    q.addBindValue(kLastWeekMs);
    if (!q.exec() || !q.prepare("INSERT INTO seen VALUES (?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
                                " ?, ?)"))
        return false;
    // NaN stands for a missing rating and is stored as NULL, which the two rating columns allow.
    const auto rating = [](float value) {
        return std::isnan(value) ? QVariant() : QVariant(double(value));
    };
    // The statement is prepared once and run for each cache. Its 14 placeholders and the literal
    // copy number 1 fill the 15 columns of the table, so the values must keep the order of the
    // columns.
    for (const CSeenCache& c : files[0].caches) {
        // A null QString would be bound as NULL, which the NOT NULL text columns refuse; adding ""
        // makes it an empty text.
        for (const QVariant& value :
             {QVariant(c.strCode), QVariant(int(c.bAvailable)), QVariant(int(c.bArchived)),
              QVariant(c.dLat), QVariant(c.dLon), rating(c.fDifficulty), rating(c.fTerrain),
              QVariant(c.strType + ""), QVariant(c.strContainer + ""), QVariant(c.strTitle + ""),
              QVariant(c.strOwner + ""), QVariant(c.nLogs), QVariant(qint64(c.newestLog)),
              QVariant(c.newestTypes.join(u'\n') + "")})
            q.addBindValue(value);
        if (!q.exec())
            return false;
    }
    // Set last, so the file is marked as schema 3 only when all its rows are in.
    return q.exec("PRAGMA user_version=3");
}

// Read before and after a step, to show that the step left the file as it was byte for byte.
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives -1 when the database cannot be opened or asked, which no expected version equals.
int UserVersion(const QString& path)
{
    // The block ends the life of the connection handle and the query; Qt wants both gone before
    // removeDatabase is called.
    int version = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "version");
        db.setDatabaseName(path);
        QSqlQuery q(db);
        if (db.open() && q.exec("PRAGMA user_version") && q.next())
            version = q.value(0).toInt();
    }
    QSqlDatabase::removeDatabase("version");
    return version;
}

} // namespace

// The tests go from whole files through the store down to single parts: two weeks of a query,
// CompareSeen on hand-made sightings, stores of older schemas, one sighting written and read back,
// a store that cannot be opened, and pruning. Times are passed in or set on the test clock, so the
// dates in the texts do not depend on the day of the run.
class TestChanges : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test and each data row, also when a check failed and left the
    // test early, so a set clock does not reach the next one.
    void cleanup() { CUserStore::SetNowForTest(0); }
    void twoWeeksOfOneQuery();
    void compareSeen_data();
    void compareSeen();
    void duplicateCodesAreOneCache();
    void migratesSchemaTwo();
    void migratesSchemaThree();
    void sightingKeepsEveryFact_data();
    void sightingKeepsEveryFact();
    void storeThatCannotBeWritten();
    void keepsTheNewestSightings();
};

// The order of the opens matters, as each is compared with what the ones before it left in the
// store. Last week's file comes first, then this week's, then this week's once more, and at last a
// new copy with the same content.
void TestChanges::twoWeeksOfOneQuery()
{
    TestEnv env;
    QTemporaryDir dir;
    const QString last = WriteWeeklyQuery(dir.filePath("last"), false);
    const QString now = WriteWeeklyQuery(dir.filePath("now"), true);
    CUserStore store;
    QVERIFY(store.Open());

    const CChangesResult first = OpenAt(store, last, kLastWeekMs);
    QCOMPARE(first.nNew, 12);
    // There is no earlier open to compare with, so the time is 0 and all 12 caches count as new.
    QCOMPARE(first.nSince, 0);
    QVERIFY(first.gone.empty());
    QCOMPARE(ChangesStatusText(first), QStringLiteral("12 new (nothing remembered from before)"));

    const CChangesResult second = OpenAt(store, now, kThisWeekMs);
    QCOMPARE(Texts(second), ExpectedTexts());
    QCOMPARE(second.nSince, kLastWeekMs);
    QCOMPARE(ChangesStatusText(second),
             QStringLiteral("Since 26 Dec 2026: 1 new, 1 disabled, 2 archived, 3 with new logs"));
    // GC8H is in last week's file but not in this week's. It is listed under its query with the
    // title and time the store kept, as the open file no longer has them.
    QCOMPARE(second.gone.size(), size_t(1));
    QCOMPARE(second.gone[0].nQuery, 1234567);
    QCOMPARE(second.gone[0].caches.size(), size_t(1));
    QCOMPARE(second.gone[0].caches[0].strCode, QStringLiteral("GC8H"));
    QCOMPARE(second.gone[0].caches[0].strTitle, QStringLiteral("Gone <soon>"));
    QCOMPARE(second.gone[0].caches[0].nTime, kLastWeekMs);
    const QString html = GoneCachesHtml(second.gone);
    // The title holds "<soon>", so it must come out escaped or it would be taken for a tag.
    QVERIFY2(html.contains("Gone &lt;soon&gt;") && html.contains("last seen 26 Dec 2026") &&
                 html.contains("No longer in this query"),
             qPrintable(html));

    // The same copy opened again is never compared with itself: its changes
    // stay what they were.
    const CChangesResult again = OpenAt(store, now, kThisWeekMs + 3600000);
    QCOMPARE(Texts(again), ExpectedTexts());
    QCOMPARE(again.gone.size(), size_t(1));

    // Next week's copy, the same as this week's: nothing changed since the
    // last open, but everything above since the day before this week's.
    const QString next = dir.filePath("next/1234567.gpx");
    // QFile::copy does not make folders, so this one has to exist before the copy.
    QDir().mkpath(dir.filePath("next"));
    QVERIFY(QFile::copy(now, next));
    std::vector<CSeenFile> seen;
    const CChangesResult sinceLast = Compare(store, next, seen);
    // The baseline is the latest open of this week's copy, the one an hour after the first, and
    // not the first.
    QCOMPARE(sinceLast.nSince, kThisWeekMs + 3600000);
    for (const CChangeState& state : sinceLast.states)
        QVERIFY(state.IsUnchanged());
    QVERIFY(sinceLast.gone.empty());
    QCOMPARE(ChangesStatusText(sinceLast), QStringLiteral("Since 2 Jan 2027: no changes"));
    // An hour before this week's first open leaves last week's as the newest one to compare with.
    // Compare did not remember the new copy, so the store is the same as for the check above.
    const CChangesResult sinceDay = Compare(store, next, seen, kThisWeekMs - 3600000);
    QCOMPARE(Texts(sinceDay), ExpectedTexts());
    QCOMPARE(sinceDay.gone.size(), size_t(1));

    // The states go to the records; a plain waypoint has none.
    CWayfoldDoc doc;
    doc.OpenFiles({now}, false);
    ApplyChanges(doc, second);
    // Each record of this file must have been given its state.
    for (int i = 0; i < doc.GetWaypointCount(); ++i)
        QVERIFY(doc.GetWaypoint(i)->m_pChange);
}

// Each row changes a little of the sighting described below and names the text expected for it.
void TestChanges::compareSeen_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<float>("difficulty");
    QTest::addColumn<bool>("available");
    QTest::addColumn<bool>("archived");
    QTest::addColumn<QStringList>("logs"); // "DATE TYPE", newest first
    QTest::addColumn<QString>("text");

    // A rating that the file does not give.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Before: at 50.0, D 2, available, one log of 2026-12-20.
    QTest::newRow("moved 9 m") << 50.000081 << 2.0f << true << false << QStringList()
                               << "Unchanged";
    // A degree of latitude is about 111 km, so 0.000099 degrees are 11 m and the 0.000081 of the
    // row above are 9 m. The two rows hold the limit for a move between them.
    QTest::newRow("moved 11 m") << 50.000099 << 2.0f << true << false << QStringList()
                                << "Changed: position";
    QTest::newRow("difficulty lost")
        << 50.0 << nan << true << false << QStringList() << "Changed: D/T";
    // The log is of the same day as the newest one seen, so it may be the one already counted;
    // only later logs are new.
    QTest::newRow("log of the newest day seen is not new")
        << 50.0 << 2.0f << true << false << QStringList{"2026-12-20T00:00:00 Didn't find it"}
        << "Unchanged";
    // The text starts with its space, so the part for the date is empty.
    QTest::newRow("log without a date is never new")
        << 50.0 << 2.0f << true << false << QStringList{" Needs Maintenance"} << "Unchanged";
    // Both logs are later than 20 December and count. The types are shown in their usual spelling,
    // and not in the order of the logs, which are newest first.
    QTest::newRow("log types in any case") << 50.0 << 2.0f << true << false
                                           << QStringList{"2026-12-22T00:00:00 needs maintenance",
                                                          "2026-12-21T00:00:00 DIDN'T FIND IT"}
                                           << "2 new logs (Didn't find it, Needs Maintenance)";
    // Both flags have changed, yet only the stronger state is named.
    QTest::newRow("archived while disabled is archived")
        << 50.0 << 2.0f << false << true << QStringList() << "Archived";
    // 0.001 degrees are about 111 m. The parts come in a fixed order, state, facts, logs, and a
    // "Write note" is counted without being named.
    QTest::newRow("disabled, moved and logged")
        << 50.001 << 2.0f << false << false << QStringList{"2026-12-21T00:00:00 Write note"}
        << "Disabled; changed: position; 1 new log";
}

void TestChanges::compareSeen()
{
    QFETCH(double, lat);
    QFETCH(float, difficulty);
    QFETCH(bool, available);
    QFETCH(bool, archived);
    QFETCH(QStringList, logs);
    QFETCH(QString, text);

    // The earlier sighting is built by hand and differs from the new one just by what the row
    // sets, so no store is needed.
    CSeenRow before;
    before.cache = Cache(50.0, 14.0);
    before.cache.nLogs = 1;
    before.cache.newestLog = ParseGpxTime(u"2026-12-20T00:00:00");
    before.nTime = kLastWeekMs;
    CSeenCache now = Cache(lat, 14.0);
    now.fDifficulty = difficulty;
    now.bAvailable = available;
    now.bArchived = archived;
    std::vector<CSeenLog> seenLogs;
    for (const QString& log : logs) {
        // Split at the first space only, as the log types contain spaces themselves. For " Needs
        // Maintenance" the space is at 0, which leaves an empty date and the whole type.
        const qsizetype space = log.indexOf(u' ');
        seenLogs.push_back({ParseGpxTime(QStringView(log).left(space)), log.mid(space + 1)});
    }
    const CChangeState state = CompareSeen(now, seenLogs, &before);
    QCOMPARE(ChangeText(state), text);
    QCOMPARE(state.nSince, kLastWeekMs);
    // Without an earlier sighting a cache is new, whatever its facts.
    QVERIFY(CompareSeen(now, seenLogs, nullptr).bNew);
}

// Codes are compared without regard to case, so GC1 and gc1 are one cache. The waypoint of type
// Parking is no cache, which leaves 2 of the 4 records.
void TestChanges::duplicateCodesAreOneCache()
{
    TestEnv env;
    QTemporaryDir dir;
    const QString path = dir.filePath("weekly.gpx");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray body = "<groundspeak:type>Traditional Cache</groundspeak:type>";
    // The two copies of GC1 lie a degree apart, so the check for an unchanged GC1 further down can
    // tell which of them was stored.
    file.write(GpxFile(
        Wpt("50", "14", "GC1", "Geocache", body) + Wpt("51", "14", "gc1", "Geocache", body) +
        Wpt("50", "14", "GC2", "Geocache", body) + Wpt("50", "14", "WP", "Parking")));
    file.close();
    CUserStore store;
    QVERIFY(store.Open());
    const CChangesResult result = OpenAt(store, path, kLastWeekMs);
    QCOMPARE(result.nCaches, 2);
    QCOMPARE(result.states.size(), 2);
    // A file whose name starts with no digit is no pocket query; its own
    // name finds its previous copy.
    std::vector<CSeenFile> seen;
    CWayfoldDoc doc;
    doc.OpenFiles({path}, false);
    seen = SeenFiles(doc);
    QCOMPARE(seen.size(), size_t(1));
    QCOMPARE(seen[0].nQuery, -1);
    seen[0].caches.pop_back(); // GC2 gone
    // Caches and logs are parallel lists, so an entry must be taken from both.
    seen[0].logs.pop_back();
    // The changed identity makes this another copy of the file; under the same one it would not be
    // compared with what was just remembered.
    seen[0].strIdentity += QStringLiteral("|next");
    const CChangesResult next = CompareWithStore(store, seen);
    QCOMPARE(next.gone.size(), size_t(1));
    QCOMPARE(next.gone[0].caches[0].strCode, QStringLiteral("GC2"));
    // The first of the two copies in the file is the one remembered.
    QVERIFY(next.states.value(QStringLiteral("gc1")).IsUnchanged());
    // The digits at the start of the name make the number: leading zeros fall away, and 19 digits
    // do not fit an int, so the second name is no query.
    QCOMPARE(PocketQueryNumber(u"0012345_Weekly.zip"), 12345);
    QCOMPARE(PocketQueryNumber(u"1234567890123456789.gpx"), -1);
}

// The old store is first opened for reading, which must leave the file alone, and then for
// writing, which migrates it and keeps the old file next to it.
void TestChanges::migratesSchemaTwo()
{
    TestEnv env;
    QTemporaryDir dir;
    const QString path = dir.filePath("userdata.sqlite");
    {
        // The schema before the sightings, as such a store left it.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "two");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(CreateSchemaTwo(q));
        QVERIFY(q.exec("PRAGMA user_version=2"));
        db.close();
    }
    // The handles of the block above are gone by now, so the connection can be removed and the
    // file read in its final state.
    QSqlDatabase::removeDatabase("two");
    QFile original(path);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();

    {
        // Reading alone takes the rows as they are and writes nothing.
        CUserStore reader;
        QVERIFY(reader.OpenForReading(path));
        QCOMPARE(reader.ReadAll().value("gc1").values.strNote, QStringLiteral("torch"));
        // Schema 2 has no sightings; a reader takes that as none instead of failing.
        QVERIFY(reader.PreviousSightings({}, 0).isEmpty());
    }
    QFile unchanged(path);
    QVERIFY(unchanged.open(QIODevice::ReadOnly));
    QCOMPARE(unchanged.readAll(), bytes);
    unchanged.close();

    QTemporaryDir queries;
    const QString last = WriteWeeklyQuery(queries.filePath("last"), false);
    {
        CUserStore store;
        QVERIFY2(store.Open(path), qPrintable(store.Problem()));
        QCOMPARE(store.ReadAll().value("gc1").values.strNote, QStringLiteral("torch"));
        OpenAt(store, last, kLastWeekMs);
        // One sighting for each of the 12 caches in last week's file, written after the migration.
        QCOMPARE(store.PreviousSightings({}, 0).size(), 12);
    }
    QVERIFY(QFile::exists(path + ".bak-2"));
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
    {
        // The copy made before the migration must still carry the old version, and the store
        // itself the new one.
        db.setDatabaseName(path + ".bak-2");
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("PRAGMA user_version") && q.next());
        QCOMPARE(q.value(0).toInt(), 2);
        db.close();
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QVERIFY(q.exec("PRAGMA user_version") && q.next());
        QCOMPARE(q.value(0).toInt(), CUserStore::kSchemaVersion);
        db.close();
    }
    // This handle was declared outside the block, so it is emptied by hand before the connection
    // is removed.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("check");
}

// The same comparison is made twice, first on the old tables through a reader and then on the
// migrated store. Both must give the expected texts, so a fact lost on the way would show as a
// change.
void TestChanges::migratesSchemaThree()
{
    TestEnv env;
    QTemporaryDir dir;
    const QString last = WriteWeeklyQuery(dir.filePath("last"), false);
    const QString now = WriteWeeklyQuery(dir.filePath("now"), true);
    const QString path = dir.filePath("userdata.sqlite");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "three");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(CreateSchemaTwo(q));
        QVERIFY2(AddSightingsThree(q, last), qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase("three");
    // Read once the connection is removed, so that the rows are in the file.
    const QByteArray bytes = FileBytes(path);

    std::vector<CSeenFile> seen;
    {
        // Reading alone compares with the sightings as they are, writing nothing.
        CUserStore reader;
        QVERIFY(reader.OpenForReading(path));
        QCOMPARE(Texts(Compare(reader, now, seen)), ExpectedTexts());
    }
    QCOMPARE(FileBytes(path), bytes);

    {
        // Every fact of every sighting survives the migration.
        CUserStore store;
        QVERIFY2(store.Open(path), qPrintable(store.Problem()));
        QCOMPARE(store.ReadAll().value("gc1").values.strNote, QStringLiteral("torch"));
        const CChangesResult result = Compare(store, now, seen);
        QCOMPARE(Texts(result), ExpectedTexts());
        QCOMPARE(result.gone.size(), size_t(1));
        QCOMPARE(result.gone[0].caches[0].strTitle, QStringLiteral("Gone <soon>"));
        // Stores this week's copy beside the migrated one. GC8H is not in it, so its only sighting
        // stays that of copy 1.
        QCOMPARE(store.Remember(seen, kThisWeekMs), StoreResult::Ok);
    }
    QCOMPARE(UserVersion(path + ".bak-3"), 3);
    QCOMPARE(UserVersion(path), CUserStore::kSchemaVersion);

    {
        // A damaged sighting is passed over, never read as something else.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "damage");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // One byte is too short for the facts of a sighting.
        QVERIFY(q.exec("INSERT INTO seen (code, copy, facts) VALUES ('GCBAD1', 1, x'01')"));
        // Cuts the last byte off the only sighting of GC8H, so there is no other one to fall back
        // on.
        QVERIFY(q.exec("UPDATE seen SET facts = substr(facts, 1, length(facts) - 1)"
                       " WHERE code = 'GC8H'"));
    }
    QSqlDatabase::removeDatabase("damage");
    CUserStore reader;
    QVERIFY(reader.OpenForReading(path));
    const QHash<QString, CSeenRow> rows = reader.PreviousSightings({}, 0);
    QVERIFY(!rows.contains("gcbad1") && !rows.contains("gc8h"));
    // The two weeks hold 13 different codes. Without the damaged GC8H the 12 of this week's file
    // remain, and the added GCBAD1 is not among them.
    QCOMPARE(rows.size(), 12);
}

// One row has nearly all facts away from their defaults, the other only a code, so a fact lost or
// mixed up with its neighbour shows in the first, and one made up in the second.
void TestChanges::sightingKeepsEveryFact_data()
{
    QTest::addColumn<CSeenCache>("cache");
    CSeenCache full;
    full.strCode = QStringLiteral("gcX1");
    full.bAvailable = false;
    full.bArchived = true;
    // Many decimals and a negative sign, so that rounding or a lost sign would show.
    full.dLat = -33.123456789012345;
    full.dLon = 151.98765432109876;
    full.fTerrain = 4.5f;
    full.strType = QStringLiteral("Letterbox Hybrid");
    full.strContainer = QStringLiteral("Micro");
    // Letters outside ASCII, a character beyond 16 bits, markup, a line break and a tab: the text
    // must come back unchanged by any encoding or separator.
    full.strTitle = QStringLiteral("\u017D\u010F\u00E1r \U0001F332 <\"&'>\n\ttab");
    full.strOwner = QStringLiteral("J\u00FCrgen");
    full.nLogs = 123456;
    full.newestLog = TimeValue(1798286400000);
    full.newestTypes = {QStringLiteral("Didn't find it"), QStringLiteral("Caf\u00E9 note")};
    QTest::newRow("every fact set, texts beyond ASCII") << full;
    CSeenCache bare;
    bare.strCode = QStringLiteral("GC2");
    QTest::newRow("nothing but the code") << bare;
}

// Writes one sighting through Remember and reads it back through PreviousSightings, the way the
// comparison does, then checks it field by field.
void TestChanges::sightingKeepsEveryFact()
{
    QFETCH(CSeenCache, cache);
    TestEnv env;
    CUserStore store;
    QVERIFY(store.Open());
    CSeenFile file;
    file.strFile = QStringLiteral("one.gpx");
    file.strIdentity = QStringLiteral("one");
    file.caches = {cache};
    QCOMPARE(store.Remember({file}, kLastWeekMs), StoreResult::Ok);
    const QHash<QString, CSeenRow> rows = store.PreviousSightings({}, 0);
    QCOMPARE(rows.size(), 1);
    // The key is the normalised code, while strCode keeps its own spelling, "gcX1". The reference
    // to a member keeps the temporary row alive to the end of the test.
    const CSeenCache& read = rows.value(UserCodeKey(cache.strCode)).cache;
    QCOMPARE(read.strCode, cache.strCode);
    QCOMPARE(read.bAvailable, cache.bAvailable);
    QCOMPARE(read.bArchived, cache.bArchived);
    QCOMPARE(read.dLat, cache.dLat);
    QCOMPARE(read.dLon, cache.dLon);
    // Whether a rating is there at all is checked first; its value is compared only when there is
    // one.
    QCOMPARE(std::isnan(read.fDifficulty), std::isnan(cache.fDifficulty));
    QCOMPARE(std::isnan(read.fTerrain), std::isnan(cache.fTerrain));
    if (!std::isnan(cache.fTerrain))
        QCOMPARE(read.fTerrain, cache.fTerrain);
    QCOMPARE(read.strType, cache.strType);
    QCOMPARE(read.strContainer, cache.strContainer);
    QCOMPARE(read.strTitle, cache.strTitle);
    QCOMPARE(read.strOwner, cache.strOwner);
    QCOMPARE(read.nLogs, cache.nLogs);
    QCOMPARE(qint64(read.newestLog), qint64(cache.newestLog));
    QCOMPARE(read.newestTypes, cache.newestTypes);
}

// A store that failed to open can still be asked. It counts as empty, so the comparison runs and
// finds all 12 caches new, and only remembering is refused.
void TestChanges::storeThatCannotBeWritten()
{
    TestEnv env;
    QTemporaryDir dir;
    const QString last = WriteWeeklyQuery(dir.filePath("last"), false);
    // A file where the store's folder would be: the folder cannot be made.
    const QString blocker = dir.filePath("blocked");
    QFile file(blocker);
    // Opening for writing creates the file, and its name then stands where the path below needs a
    // folder.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    CUserStore store;
    QVERIFY(!store.Open(blocker + "/Wayfold/userdata.sqlite"));
    std::vector<CSeenFile> seen;
    const CChangesResult result = Compare(store, last, seen);
    QVERIFY(result.bCompared);
    QCOMPARE(result.nNew, 12);
    QCOMPARE(store.Remember(seen, kLastWeekMs), StoreResult::ReadOnly);
    QVERIFY2(store.LastError().contains("its folder cannot be made"),
             qPrintable(store.LastError()));
}

// Pruning is tested through the number of rows and through what PreviousSightings finds before a
// given time.
void TestChanges::keepsTheNewestSightings()
{
    TestEnv env;
    CUserStore store;
    QVERIFY(store.Open());
    // Twelve weekly copies of a query of one cache, its title changing.
    const qint64 week = 7 * 24 * 3600 * 1000LL;
    for (int n = 0; n < 12; ++n) {
        CSeenFile file;
        file.strFile = QStringLiteral("1234567.gpx");
        file.nQuery = 1234567;
        // A new identity for each copy adds a row; these would otherwise be opens of one and the
        // same copy.
        file.strIdentity = QStringLiteral("copy %1").arg(n);
        CSeenCache cache = Cache(50, 14);
        cache.strTitle = QStringLiteral("week %1").arg(n);
        file.caches.push_back(cache);
        QCOMPARE(store.Remember({file}, kLastWeekMs + n * week), StoreResult::Ok);
    }
    // Counts the rows over a connection of its own, past the store's methods, so the store's view
    // of them plays no part. A failure gives -1.
    const auto count = [&] {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "count");
        db.setDatabaseName(store.Path());
        int rows = -1;
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec("SELECT count(*) FROM seen") && q.next())
                rows = q.value(0).toInt();
            db.close();
        }
        // The handle has to let go before its connection is removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("count");
        return rows;
    };
    QCOMPARE(count(), 12);
    // One week after the last of the twelve, which was remembered at week 11.
    QCOMPARE(store.PruneSightings(kLastWeekMs + 12 * week), StoreResult::Ok);
    QCOMPARE(count(), CUserStore::kSightingsPerCode);
    // The newest stay: the baseline before week 5 is week 4's, the oldest
    // ones (weeks 0 and 1) are gone.
    QCOMPARE(store.PreviousSightings({}, kLastWeekMs + 5 * week - 1).value("gc1").cache.strTitle,
             QStringLiteral("week 4"));
    QVERIFY(store.PreviousSightings({}, kLastWeekMs + 2 * week - 1).isEmpty());
    // Within a week of the last pass nothing is read again.
    CSeenFile file;
    file.strIdentity = QStringLiteral("copy 12");
    file.strFile = QStringLiteral("1234567.gpx");
    file.caches.push_back(Cache(50, 14));
    // Remembered a millisecond after the pass, so the cache is now one sighting over its limit.
    QCOMPARE(store.Remember({file}, kLastWeekMs + 12 * week + 1), StoreResult::Ok);
    // The call returns Ok without doing the work, as the last pass was 2 milliseconds ago. The
    // extra row is therefore still there; a full pass would have cut the count back to the limit.
    QCOMPARE(store.PruneSightings(kLastWeekMs + 12 * week + 2), StoreResult::Ok);
    QCOMPARE(count(), CUserStore::kSightingsPerCode + 1);
}

// No test here shows a window, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestChanges)
#include "tst_changes.moc"
