/*
 * Keeps the user's marks, notes, corrected coordinates and flags in an SQLite file, one row per
 * code, each part with its own change time. Open or OpenForReading must come first; they leave the
 * store writable, read-only or unusable, and the other methods go by that state. The Set methods
 * check their values and pass them through Upsert to Change, which runs one transaction. Imports
 * and schema updates use Change too. SQL errors gather in m_strSqlError, and the words meant for a
 * caller in m_strLastError or m_strProblem.
 */
#include "userdata/userstore.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <cmath>

namespace {

// Numbers the connection names. Qt keeps connections by name for the whole process and wants each
// used only on the thread that made it, so each store object needs its own; atomic because stores
// may be made on several threads.
std::atomic<int> g_nConnections{0};
// 0 stands for the real clock.
qint64 g_nFixedNow = 0;

// The first schema kept one change time per row; it is only ever read, to be
// migrated.
const char* const kCreateRows = "CREATE TABLE userdata ("
                                " code TEXT NOT NULL PRIMARY KEY COLLATE NOCASE,"
                                " mark INTEGER NOT NULL DEFAULT 0,"
                                " mark_time INTEGER NOT NULL DEFAULT 0,"
                                " draft TEXT NOT NULL DEFAULT '',"
                                " mark_changed INTEGER NOT NULL DEFAULT 0,"
                                " note TEXT NOT NULL DEFAULT '',"
                                " note_changed INTEGER NOT NULL DEFAULT 0,"
                                " corrected INTEGER NOT NULL DEFAULT 0,"
                                " corrected_lat REAL NOT NULL DEFAULT 0,"
                                " corrected_lon REAL NOT NULL DEFAULT 0,"
                                " corrected_changed INTEGER NOT NULL DEFAULT 0,"
                                " flag INTEGER NOT NULL DEFAULT 0,"
                                " flag_changed INTEGER NOT NULL DEFAULT 0)";
// Values are integers only. The time of the last field-notes export lies here.
const char* const kCreateMeta =
    "CREATE TABLE meta (key TEXT NOT NULL PRIMARY KEY, value INTEGER NOT NULL)";
// RowOf reads these columns by position, 0 for code to 12 for flag_changed, so a change here needs
// the same change there. Row() appends a WHERE clause, so the text must end after the table name.
const char* const kSelectRows =
    "SELECT code, mark, mark_time, draft, mark_changed, note, note_changed, corrected,"
    " corrected_lat, corrected_lon, corrected_changed, flag, flag_changed FROM userdata";

// Also compared with m_strSqlError in OpenReading, to let this reason win over "read-only".
const QString kNotADatabase = QStringLiteral("the file is damaged or is not a database");

// SQLite's own words ("database or disk is full"), without Qt's.
QString ErrorText(const QSqlError& error)
{
    // SQLITE_NOTADB: SQLite read a header that is not its own, and writes
    // nothing to such a file.
    if (error.nativeErrorCode() == u"26")
        return kNotADatabase;
    const QString text = error.databaseText();
    // Errors raised by Qt itself carry no database text; the general text stands in.
    return text.isEmpty() ? error.text() : text;
}

// Makes a row from the record the query stands on; next() must have succeeded before.
CUserRow RowOf(const QSqlQuery& query)
{
    CUserRow row;
    row.strCode = query.value(0).toString();
    row.values.nMark = query.value(1).toInt();
    row.values.nMarkTime = query.value(2).toLongLong();
    row.values.strDraft = query.value(3).toString();
    row.nMarkChanged = query.value(4).toLongLong();
    row.values.strNote = query.value(5).toString();
    row.nNoteChanged = query.value(6).toLongLong();
    row.values.bCorrected = query.value(7).toInt() != 0;
    row.values.dCorrectedLat = query.value(8).toDouble();
    row.values.dCorrectedLon = query.value(9).toDouble();
    row.nCorrectedChanged = query.value(10).toLongLong();
    row.values.bFlag = query.value(11).toInt() != 0;
    row.nFlagChanged = query.value(12).toLongLong();
    // A number outside the known marks is read as no mark, so later code can rely on the range.
    // The change time stays, so the part still counts as set.
    if (row.values.nMark < kMarkNone || row.values.nMark > kMarkNote)
        row.values.nMark = kMarkNone;
    return row;
}

} // namespace

// A part counts as set once it has a change time, whatever its value. A mark that was cleared has
// mark 0 but mark_changed above 0, so kPartMark is given; a part with time 0 was never touched.
unsigned CUserRow::Parts() const
{
    return (nMarkChanged ? kPartMark : 0u) | (nNoteChanged ? kPartNote : 0u) |
           (nCorrectedChanged ? kPartCorrected : 0u) | (nFlagChanged ? kPartFlag : 0u);
}

// Folds only A to Z, just as SQLite's NOCASE does, so a key agrees with the table on which codes
// are equal: "GC1Ab" gives "gc1ab". Blanks are kept; callers trim where needed.
QString UserCodeKey(QStringView code)
{
    QString key = code.toString();
    for (QChar& c : key)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return key;
}

// Only picks the name; the connection itself is made by OpenConnection.
CUserStore::CUserStore()
    : m_strConnection(QStringLiteral("wayfold-userdata-%1").arg(g_nConnections.fetch_add(1)))
{
}

CUserStore::~CUserStore()
{
    CloseConnection();
}

QString CUserStore::DefaultPath()
{
    // AppDataLocation of organisation "Quilmar", application "Wayfold",
    // spelled out: wayfold-cli and the tests never set those names.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Quilmar/Wayfold/userdata.sqlite");
}

// The time written as the change time of each part, in milliseconds since the epoch.
qint64 CUserStore::Now()
{
    return g_nFixedNow ? g_nFixedNow : QDateTime::currentMSecsSinceEpoch();
}

void CUserStore::SetNowForTest(qint64 nTime)
{
    g_nFixedNow = nTime;
}

QSqlDatabase CUserStore::Database() const
{
    // The false keeps Qt from opening a closed connection as a side effect. Before an open this
    // gives an invalid handle whose isOpen() is false, which Change tests.
    return QSqlDatabase::database(m_strConnection, false);
}

// Replaces the connection with one on m_strPath. On failure the reason is left in m_strSqlError
// and the name stays registered until CloseConnection.
bool CUserStore::OpenConnection(bool bReadOnly, bool bImmutable)
{
    CloseConnection();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_strConnection);
    db.setDatabaseName(m_strPath);
    // Another process (the program, wayfold-cli) may hold the write lock for
    // a moment; wait for it rather than fail.
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000");
    if (bReadOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    if (bImmutable) {
        // Nobody can write beside it, so SQLite may read it without making
        // its shared-memory file, which a read-only folder cannot hold.
        options += QStringLiteral(";QSQLITE_OPEN_URI");
        db.setDatabaseName(QUrl::fromLocalFile(m_strPath).toString(QUrl::FullyEncoded) +
                           QStringLiteral("?immutable=1"));
    }
    // Qt reads the options while opening, so they must be set before open().
    db.setConnectOptions(options);
    if (!db.open()) {
        m_strSqlError = ErrorText(db.lastError());
        return false;
    }
    return true;
}

void CUserStore::CloseConnection()
{
    if (!QSqlDatabase::contains(m_strConnection))
        return;
    {
        // The handle lives in a block of its own because removeDatabase() wants no copy of the
        // connection left; with one in scope Qt warns and queries on it stop working.
        QSqlDatabase db = Database();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_strConnection);
}

// Records why the store cannot be written. A store that can still be read keeps its connection; an
// unusable one loses it, and the reading methods then return nothing.
void CUserStore::SetProblem(const QString& reason, bool bReadable)
{
    m_strProblem = reason;
    m_bWritable = false;
    m_bReadable = bReadable;
    m_bOpenFailed = !bReadable;
    if (!bReadable)
        CloseConnection();
}

// Empty exactly while the store is writable; otherwise the path and the reason.
QString CUserStore::Problem() const
{
    if (m_bWritable)
        return QString();
    return QDir::toNativeSeparators(m_strPath) + QStringLiteral(": ") + m_strProblem;
}

QString CUserStore::OpenMessage() const
{
    // The caller shows this after Open returned false. m_bOpenFailed separates a store that is of
    // no use from one whose rows can still be shown.
    if (m_bWritable)
        return QString();
    if (m_bOpenFailed)
        return QStringLiteral("Your own data cannot be used: %1. Wayfold works on without it and "
                              "leaves the file as it is.")
            .arg(Problem());
    return QStringLiteral("Your own data is read-only: %1. Marks, notes and corrected "
                          "coordinates are shown but cannot be changed.")
        .arg(Problem());
}

// Prepares, binds the values by position and runs. On failure the reason is in m_strSqlError,
// where Change and the open methods look for it.
bool CUserStore::Exec(QSqlQuery& query, const QString& sql, const QVariantList& values)
{
    if (!query.prepare(sql)) {
        m_strSqlError = ErrorText(query.lastError());
        return false;
    }
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        m_strSqlError = ErrorText(query.lastError());
        return false;
    }
    return true;
}

// Makes or opens the store for writing. The checks go from the file system to the schema, and
// nothing is written to an existing file before its version is known to be ours. True means
// writable; after false Readable() tells whether the rows can still be read.
bool CUserStore::Open(const QString& path)
{
    m_strPath = path;
    m_nVersion = 0;
    m_bWritable = m_bReadable = m_bOpenFailed = false;
    m_strProblem.clear();
    const QFileInfo info(path);
    const bool exists = info.exists();
    if (exists && !info.isFile()) {
        SetProblem(QStringLiteral("not a regular file"), false);
        return false;
    }
    if (!exists && !QDir().mkpath(info.absolutePath())) {
        SetProblem(QStringLiteral("its folder cannot be made"), false);
        return false;
    }
    // Whether it is a database at all is SQLite's to say, through the
    // connection: a descriptor of our own on the file would, once closed,
    // drop the locks of every connection this process holds on it, and the
    // next writer elsewhere would take the file's journal from under them.

    // SQLite needs to make the journal files beside the database.
    const bool folderWritable = QFileInfo(info.absolutePath()).isWritable();
    // A file yet to be made has no permissions of its own; the folder decides alone.
    const bool fileWritable = !exists || info.isWritable();
    if (!folderWritable || !fileWritable) {
        if (!exists) {
            SetProblem(QStringLiteral("the folder is read-only"), false);
            return false;
        }
        // The rows may become readable here, but the answer is false either way, as the caller
        // asked for a store to write to.
        OpenReading(folderWritable ? QStringLiteral("the file is read-only")
                                   : QStringLiteral("the folder is read-only"));
        return false;
    }
    if (!OpenConnection(false)) {
        SetProblem(m_strSqlError, false);
        return false;
    }
    int version = 0;
    int tables = 0;
    {
        // The query ends with this block, so that no unfinished read stands in the way when the
        // journal mode is changed below.
        QSqlQuery query(Database());
        if (!Exec(query, QStringLiteral("PRAGMA user_version")) || !query.next()) {
            SetProblem(m_strSqlError, false);
            return false;
        }
        version = query.value(0).toInt();
        if (!Exec(query, QStringLiteral("SELECT count(*) FROM sqlite_master")) || !query.next()) {
            SetProblem(m_strSqlError, false);
            return false;
        }
        tables = query.value(0).toInt();
    }
    // A newer schema may hold what this code would damage, so the file is left alone, unread and
    // unwritten.
    if (version > kSchemaVersion) {
        SetProblem(QStringLiteral("it was written by a newer Wayfold (schema %1; this one reads up "
                                  "to %2)")
                       .arg(version)
                       .arg(kSchemaVersion),
                   false);
        return false;
    }
    // A new database has version 0 and no tables. Version 0 with tables belongs to some other
    // program, and creating our tables in it would change a foreign file.
    if (version == 0 && tables > 0) {
        SetProblem(QStringLiteral("it holds tables that are not Wayfold's"), false);
        return false;
    }
    {
        // WAL is recorded in the file itself, so this waits until the foreign and the newer
        // databases have been turned away.
        QSqlQuery query(Database());
        // Under WAL the file stays consistent whatever happens; FULL makes
        // each commit of the user's own data wait until it is on the disk.
        if (!Exec(query, QStringLiteral("PRAGMA journal_mode=WAL")) ||
            !Exec(query, QStringLiteral("PRAGMA synchronous=FULL"))) {
            SetProblem(m_strSqlError, false);
            return false;
        }
    }
    if (version == 0 && !CreateSchema()) {
        SetProblem(m_strSqlError, false);
        return false;
    }
    // Migrate has already set the problem when it fails.
    if (version > 0 && version < kSchemaVersion && !Migrate(version))
        return false;
    // Reading every row once finds a damaged table before the first change.
    {
        QSqlQuery query(Database());
        // Forward-only lets Qt drop each row once it is passed, instead of caching the whole
        // table.
        query.setForwardOnly(true);
        if (!Exec(query, QString::fromLatin1(kSelectRows))) {
            SetProblem(m_strSqlError, false);
            return false;
        }
        while (query.next()) {
        }
        // next() is false both at the end and on an error; only lastError() tells a damaged page
        // from the last row.
        if (query.lastError().isValid()) {
            SetProblem(ErrorText(query.lastError()), false);
            return false;
        }
    }
    // Set last, so that each early return above leaves the store not writable.
    m_nVersion = kSchemaVersion;
    m_bWritable = m_bReadable = true;
    return true;
}

// Opens an existing file without writing to it. `why` is the reason the file cannot be written,
// and is empty when the caller wanted only to read; where it is given, it is mostly reported in
// place of SQLite's error.
bool CUserStore::OpenReading(const QString& why)
{
    // Only a folder that cannot be written makes the connection immutable. With a read-only file
    // in a writable folder others may still add journal files, so SQLite must go on looking for
    // changes.
    const bool folderWritable = QFileInfo(QFileInfo(m_strPath).absolutePath()).isWritable();
    if (!OpenConnection(true, !folderWritable)) {
        SetProblem(why.isEmpty() ? m_strSqlError : why, false);
        return false;
    }
    QSqlQuery query(Database());
    if (!Exec(query, QStringLiteral("PRAGMA user_version")) || !query.next()) {
        // That it is no database says more than why it is read only.
        SetProblem(why.isEmpty() || m_strSqlError == kNotADatabase ? m_strSqlError : why, false);
        return false;
    }
    const int version = query.value(0).toInt();
    m_nVersion = version;
    // Schema 2 differs only by lacking the sightings, schema 3 by the
    // sightings' columns: their rows read as they are.
    if (version != kSchemaVersion && version != 2 && version != 3) {
        // An older schema cannot be read without migrating it, which writes.
        SetProblem(version > kSchemaVersion
                       ? QStringLiteral("it was written by a newer Wayfold (schema %1; this one "
                                        "reads up to %2)")
                             .arg(version)
                             .arg(kSchemaVersion)
                       : QStringLiteral("its schema %1 is updated only by a command that writes")
                             .arg(version),
                   false);
        return false;
    }
    // The version number alone does not prove the table is there; counting its rows does.
    if (!Exec(query, QStringLiteral("SELECT count(*) FROM userdata"))) {
        SetProblem(why.isEmpty() ? m_strSqlError : why, false);
        return false;
    }
    // Ends the read, so that the query holds no lock on the file from here on.
    query.finish();
    // Here SetProblem reports success: with true it keeps the connection and marks the store
    // readable, and the reason stays as the answer to why nothing can be changed.
    SetProblem(why.isEmpty() ? QStringLiteral("opened for reading") : why, true);
    return true;
}

// For readers that must not create or update anything. A missing file is no error: the answer is
// true, but the store is not marked readable, so the reads return no rows and no connection is
// opened.
bool CUserStore::OpenForReading(const QString& path)
{
    m_strPath = path;
    m_nVersion = 0;
    m_bWritable = m_bReadable = m_bOpenFailed = false;
    m_strProblem = QStringLiteral("opened for reading");
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    if (!info.isFile()) {
        SetProblem(QStringLiteral("not a regular file"), false);
        return false;
    }
    return OpenReading(QString());
}

bool CUserStore::CreateSchema()
{
    return Change([&](QSqlQuery& query) {
               return Exec(query, QString::fromLatin1(kCreateRows)) &&
                      Exec(query, QString::fromLatin1(kCreateMeta)) && CreateSeenTables(query) &&
                      Exec(query, QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion));
           }) == StoreResult::Ok;
}

bool CUserStore::CreateSeenTables(QSqlQuery& query)
{
    // One row per copy of a file that was opened, and per code what that
    // copy held. A copy's rows lie together: remembering one appends them
    // at the end, and opening it again or asking for a query's previous copy
    // reads one range. The comparison reads every row once, grouped by code,
    // off the GUI thread; an index by code would slow each remembering down
    // by a third.
    return Exec(query, QStringLiteral("CREATE TABLE seen_copies ("
                                      " id INTEGER PRIMARY KEY,"
                                      " identity TEXT NOT NULL UNIQUE,"
                                      " file TEXT NOT NULL,"
                                      " query INTEGER,"
                                      " time INTEGER NOT NULL)")) &&
           Exec(query, SeenTableSql(QStringLiteral("seen")));
}

// The key names the copy before the code, and WITHOUT ROWID stores rows in key order, which is
// what keeps one copy's rows together. A table name cannot be bound, so it is inserted into the
// text.
QString CUserStore::SeenTableSql(const QString& name)
{
    // Per row the code, the copy and the facts as one value (seenstore.cpp):
    // remembering binds three values per cache instead of one per fact.
    return QStringLiteral("CREATE TABLE %1 ("
                          " code TEXT NOT NULL COLLATE NOCASE,"
                          " copy INTEGER NOT NULL,"
                          " facts BLOB NOT NULL,"
                          " PRIMARY KEY (copy, code)) WITHOUT ROWID")
        .arg(name);
}

// Brings an older schema up to kSchemaVersion in one step: first a full copy beside the file, then
// the change in one transaction that ends with the new version number. If either fails, the store
// is unusable for this run and the tables stay at their old version.
bool CUserStore::Migrate(int fromVersion)
{
    // The copy holds every page, the journal's too, and is made before any
    // write; an existing copy is another migration's and is kept.
    QString backup = m_strPath + QStringLiteral(".bak-%1").arg(fromVersion);
    // For version 1 the names tried are ".bak-1", ".bak-1-2", ".bak-1-3" and so on, until one is
    // free.
    for (int n = 2; QFileInfo::exists(backup); ++n)
        backup = m_strPath + QStringLiteral(".bak-%1-%2").arg(fromVersion).arg(n);
    {
        QSqlQuery query(Database());
        // VACUUM cannot run inside a transaction, so the copy is made before Change begins one.
        if (!Exec(query, QStringLiteral("VACUUM INTO ?"), {backup})) {
            SetProblem(QStringLiteral("the copy before updating its schema could not be made (%1)")
                           .arg(m_strSqlError),
                       false);
            return false;
        }
    }
    // A version 1 row with mark 1, an empty note and changed 500 gets mark_changed 500 and
    // note_changed 0, so only the mark counts as set. A missing time becomes 1 rather than 0,
    // since 0 would make Parts() pass over a value that is there.
    const StoreResult result = Change([&](QSqlQuery& query) {
        // Version 3 kept each fact of a sighting in a column of its own.
        if (fromVersion == 3)
            return MigrateSightings3(query) &&
                   Exec(query, QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion));
        // Version 2 only lacks the sightings.
        if (fromVersion == 2)
            return CreateSeenTables(query) &&
                   Exec(query, QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion));
        // Version 1: one "changed" time for the whole row and NULL for no
        // corrected coordinates.
        return Exec(query, QStringLiteral("ALTER TABLE userdata RENAME TO userdata_v1")) &&
               Exec(query, QString::fromLatin1(kCreateRows)) &&
               Exec(query,
                    QStringLiteral(
                        "INSERT INTO userdata (code, mark, mark_time, draft, mark_changed, note,"
                        " note_changed, corrected, corrected_lat, corrected_lon,"
                        " corrected_changed, flag, flag_changed)"
                        " SELECT code, coalesce(mark, 0), coalesce(mark_time, 0),"
                        " coalesce(draft, ''),"
                        " CASE WHEN coalesce(mark, 0) <> 0 THEN coalesce(changed, 1) ELSE 0 END,"
                        " coalesce(note, ''),"
                        " CASE WHEN coalesce(note, '') <> '' THEN coalesce(changed, 1) ELSE 0 END,"
                        " corrected_lat IS NOT NULL AND corrected_lon IS NOT NULL,"
                        " coalesce(corrected_lat, 0), coalesce(corrected_lon, 0),"
                        " CASE WHEN corrected_lat IS NOT NULL AND corrected_lon IS NOT NULL"
                        " THEN coalesce(changed, 1) ELSE 0 END,"
                        " coalesce(flag, 0) <> 0,"
                        " CASE WHEN coalesce(flag, 0) <> 0 THEN coalesce(changed, 1) ELSE 0 END"
                        " FROM userdata_v1")) &&
               Exec(query, QStringLiteral("DROP TABLE userdata_v1")) &&
               Exec(query, QString::fromLatin1(kCreateMeta)) && CreateSeenTables(query) &&
               Exec(query, QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion));
    });
    if (result != StoreResult::Ok) {
        SetProblem(QStringLiteral("its schema %1 could not be updated (%2)")
                       .arg(fromVersion)
                       .arg(m_strLastError),
                   false);
        return false;
    }
    return true;
}

// Refuses changes while the store is not writable and leaves the reason for the caller in
// m_strLastError. An empty path means that no open was tried yet.
StoreResult CUserStore::CheckWritable()
{
    if (m_bWritable)
        return StoreResult::Ok;
    m_strLastError = m_strPath.isEmpty() ? QStringLiteral("the store is not open") : Problem();
    return StoreResult::ReadOnly;
}

// Runs `work` between BEGIN and COMMIT; when either the work or the commit fails, the whole is
// rolled back. `work` returns false to give up and should leave its reason in m_strSqlError. Calls
// cannot be nested, as SQLite has no transaction within a transaction.
StoreResult CUserStore::Change(const std::function<bool(QSqlQuery&)>& work, Commit durability)
{
    QSqlDatabase db = Database();
    // Asks for an open connection and not for m_bWritable, because CreateSchema and Migrate run
    // before Open sets that; the public setters call CheckWritable themselves.
    if (!db.isOpen()) {
        m_strLastError = QStringLiteral("the store is not open");
        return StoreResult::ReadOnly;
    }
    if (durability == Commit::NoWait) {
        // Set outside the transaction and put back whatever the change does.
        QSqlQuery sync(db);
        // Under WAL, NORMAL does not wait for the disk at each commit: a power cut may lose the
        // latest commits but does not damage the file.
        sync.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
    // A guard, so that FULL comes back on each way out, the early returns included; the user's own
    // changes rely on it.
    const auto waitAgain = qScopeGuard([&] {
        if (durability == Commit::NoWait) {
            QSqlQuery sync(db);
            sync.exec(QStringLiteral("PRAGMA synchronous=FULL"));
        }
    });
    QSqlQuery query(db);
    // IMMEDIATE takes the write lock at once, so two writers wait for each
    // other (the busy timeout) instead of failing when one upgrades its read.
    if (!Exec(query, QStringLiteral("BEGIN IMMEDIATE"))) {
        m_strLastError =
            Problem().isEmpty() ? m_strPath + QStringLiteral(": ") + m_strSqlError : Problem();
        return StoreResult::Failed;
    }
    bool ok = work(query);
    if (ok) {
        // A commit can fail as well, for instance on a full disk, so its result decides like that
        // of the work.
        QSqlQuery commit(db);
        ok = Exec(commit, QStringLiteral("COMMIT"));
    }
    if (!ok) {
        const QString error = m_strSqlError;
        QSqlQuery rollback(db);
        rollback.exec(QStringLiteral("ROLLBACK"));
        m_strLastError = QDir::toNativeSeparators(m_strPath) + QStringLiteral(": ") + error;
        return StoreResult::Failed;
    }
    return StoreResult::Ok;
}

// Trims `code` in place even when it is then refused, so the message quotes the trimmed form.
// Length is counted in UTF-16 units: " GC1 " passes as "GC1", while "G" is too short. Case is
// kept, since the table ignores it.
bool CUserStore::NormalizeCode(QString& code, QString* error)
{
    code = code.trimmed();
    bool printable = code.size() >= 2 && code.size() <= 20;
    for (QChar c : code)
        printable = printable && c.isPrint();
    if (!printable && error)
        *error = QStringLiteral("a code is 2 to 20 printable characters: \"%1\"").arg(code);
    return printable;
}

bool CUserStore::CheckText(const QString& text, QString* error)
{
    // Counting UTF-8 bytes without making them: at most 3 per UTF-16 unit.
    if (text.size() * 3 <= kMaxTextBytes)
        return true;
    // Only a text the quick bound cannot clear is converted: 1000 units make at most 3000 bytes,
    // whatever the letters.
    const qsizetype bytes = text.toUtf8().size();
    if (bytes <= kMaxTextBytes)
        return true;
    if (error)
        *error = QStringLiteral("the text is longer than 64 KB (%1 bytes)").arg(bytes);
    return false;
}

// Writes one part of a code's row and leaves the others alone: a new row takes the column defaults
// for them, an existing one keeps what it has, its spelling of the code included. `columns` and
// `values` must match in number and order. For the columns note and note_changed the text has
// "(code, note, note_changed) VALUES (?, ?, ?)".
StoreResult CUserStore::Upsert(const QString& code, const QString& assignments,
                               const QStringList& columns, const QVariantList& values)
{
    QString normalized = code;
    if (!NormalizeCode(normalized, &m_strLastError))
        return StoreResult::Invalid;
    if (const StoreResult writable = CheckWritable(); writable != StoreResult::Ok)
        return writable;
    // The column names are this file's own; every value is bound.
    QString placeholders;
    for (int i = 0; i < columns.size(); ++i)
        placeholders += QStringLiteral(", ?");
    const QString sql = QStringLiteral("INSERT INTO userdata (code, %1) VALUES (?%2)"
                                       " ON CONFLICT (code) DO UPDATE SET %3")
                            .arg(columns.join(u", "), placeholders, assignments);
    // The code comes first, as in the column list of the statement.
    QVariantList bound{normalized};
    bound += values;
    return Change([&](QSqlQuery& query) { return Exec(query, sql, bound); });
}

// Sets or clears the mark with its time and draft. The values are checked before the store is
// touched, so a refusal leaves the row as it was.
StoreResult CUserStore::SetMark(const QString& code, int mark, qint64 nMarkTime,
                                const QString& draft)
{
    if (mark < kMarkNone || mark > kMarkNote) {
        m_strLastError = QStringLiteral("unknown mark %1").arg(mark);
        return StoreResult::Invalid;
    }
    // A time of 0 is what a cleared mark is stored with, so a real mark must have one above it.
    if (mark != kMarkNone && nMarkTime <= 0) {
        m_strLastError = QStringLiteral("a mark needs its date and time");
        return StoreResult::Invalid;
    }
    if (!CheckText(draft, &m_strLastError))
        return StoreResult::Invalid;
    // Clearing resets time and draft but still writes the current change time, so the row says "no
    // mark" on purpose instead of looking untouched. A null QString would be bound as NULL, which
    // the NOT NULL column refuses, so an empty one takes its place.
    const bool none = mark == kMarkNone;
    return Upsert(
        code,
        QStringLiteral("mark = excluded.mark, mark_time = excluded.mark_time,"
                       " draft = excluded.draft, mark_changed = excluded.mark_changed"),
        {QStringLiteral("mark"), QStringLiteral("mark_time"), QStringLiteral("draft"),
         QStringLiteral("mark_changed")},
        {mark, none ? 0 : nMarkTime, none || draft.isNull() ? QStringLiteral("") : draft, Now()});
}

// An empty note is stored like any other, with its change time, and so remains a part that was
// set.
StoreResult CUserStore::SetNote(const QString& code, const QString& note)
{
    if (!CheckText(note, &m_strLastError))
        return StoreResult::Invalid;
    return Upsert(code,
                  QStringLiteral("note = excluded.note, note_changed = excluded.note_changed"),
                  {QStringLiteral("note"), QStringLiteral("note_changed")},
                  {note.isNull() ? QStringLiteral("") : note, Now()});
}

StoreResult CUserStore::SetCorrected(const QString& code, bool bCorrected, double dLat, double dLon)
{
    // Written as a negation so that NaN is refused too: comparisons with NaN are false, so the
    // inner test fails. Without a correction the coordinates are not looked at, and zeros are
    // stored.
    if (bCorrected && !(std::abs(dLat) <= 90 && std::abs(dLon) <= 180)) {
        m_strLastError = QStringLiteral("coordinates must lie within 90 degrees of latitude and "
                                        "180 of longitude");
        return StoreResult::Invalid;
    }
    return Upsert(code,
                  QStringLiteral("corrected = excluded.corrected,"
                                 " corrected_lat = excluded.corrected_lat,"
                                 " corrected_lon = excluded.corrected_lon,"
                                 " corrected_changed = excluded.corrected_changed"),
                  {QStringLiteral("corrected"), QStringLiteral("corrected_lat"),
                   QStringLiteral("corrected_lon"), QStringLiteral("corrected_changed")},
                  {bCorrected ? 1 : 0, bCorrected ? dLat : 0.0, bCorrected ? dLon : 0.0, Now()});
}

// Taking the flag off also writes a change time, so an unflagged row differs from one that was
// never flagged.
StoreResult CUserStore::SetFlag(const QString& code, bool bFlag)
{
    return Upsert(code,
                  QStringLiteral("flag = excluded.flag, flag_changed = excluded.flag_changed"),
                  {QStringLiteral("flag"), QStringLiteral("flag_changed")}, {bFlag ? 1 : 0, Now()});
}

// Pulls marks from `next` until it returns false and stores them all in one transaction: an
// invalid mark, an SQL error or a cancel takes back the marks written before it. `counts` is
// zeroed at the start and filled only on success.
StoreResult CUserStore::ImportMarks(const std::function<bool(ImportedMark&)>& next,
                                    ImportCounts& counts, const std::function<bool()>& cancelled)
{
    counts = ImportCounts();
    if (const StoreResult writable = CheckWritable(); writable != StoreResult::Ok)
        return writable;
    // Counted apart from `counts`, so that a rolled-back import does not report marks that are not
    // stored.
    ImportCounts made;
    const qint64 now = Now();
    bool invalid = false;
    QString invalidReason;
    // The query Change offers is not used; two statements of its own stay prepared side by side.
    const StoreResult result = Change([&](QSqlQuery&) {
        // Prepared once for the whole file: a million lines are a million
        // reads and writes.
        QSqlQuery select(Database());
        QSqlQuery upsert(Database());
        if (!select.prepare(
                QStringLiteral("SELECT mark, mark_time FROM userdata WHERE code = ?")) ||
            !upsert.prepare(QStringLiteral(
                "INSERT INTO userdata (code, mark, mark_time, draft, mark_changed)"
                " VALUES (?, ?, ?, ?, ?) ON CONFLICT (code) DO UPDATE SET mark = excluded.mark,"
                " mark_time = excluded.mark_time, draft = excluded.draft,"
                " mark_changed = excluded.mark_changed"))) {
            m_strSqlError =
                ErrorText(select.lastError().isValid() ? select.lastError() : upsert.lastError());
            return false;
        }
        ImportedMark mark;
        while (next(mark)) {
            QString code = mark.strCode;
            // Checked here as well as by the setters, because these statements do not go through
            // Upsert. One bad mark ends the whole import.
            if (!NormalizeCode(code, &m_strLastError) ||
                !CheckText(mark.strDraft, &m_strLastError) || mark.nMark <= kMarkNone ||
                mark.nMark > kMarkNote || mark.nMarkTime <= 0) {
                invalid = true;
                invalidReason = m_strLastError;
                return false;
            }
            select.bindValue(0, code);
            if (!select.exec()) {
                m_strSqlError = ErrorText(select.lastError());
                return false;
            }
            // A row whose mark was cleared, or that holds only a note or flag, counts as having no
            // mark, so the imported one is added to it.
            const bool stored = select.next() && select.value(0).toInt() != kMarkNone;
            const qint64 storedTime = stored ? select.value(1).toLongLong() : 0;
            // Frees the statement for the next code before the write that follows.
            select.finish();
            // The later mark wins and a tie keeps the stored one: with 1000 stored, an imported
            // 1000 is kept out and 1001 replaces it. Importing the same file twice therefore
            // changes nothing. Two lines for one code with times 100 and 200 count as one added
            // and one updated, since the second reads what the first wrote.
            if (stored && storedTime >= mark.nMarkTime) {
                ++made.nKept;
                continue;
            }
            upsert.bindValue(0, code);
            upsert.bindValue(1, mark.nMark);
            upsert.bindValue(2, mark.nMarkTime);
            upsert.bindValue(3, mark.strDraft.isNull() ? QStringLiteral("") : mark.strDraft);
            upsert.bindValue(4, now);
            if (!upsert.exec()) {
                m_strSqlError = ErrorText(upsert.lastError());
                return false;
            }
            ++(stored ? made.nUpdated : made.nAdded);
        }
        // `next` returns false at the end of the input and on a cancel alike, so this question
        // decides between commit and rollback.
        if (cancelled && cancelled()) {
            m_strSqlError = QStringLiteral("cancelled");
            return false;
        }
        return true;
    });
    // Change has by now put an SQL text into m_strLastError, so the reason saved inside the
    // transaction is restored and the result becomes Invalid instead of Failed.
    if (invalid) {
        m_strLastError = invalidReason;
        return StoreResult::Invalid;
    }
    if (result == StoreResult::Ok)
        counts = made;
    return result;
}

// 0 when no export was recorded or the store cannot be read; ExportFieldNotes takes both as "no
// earlier export".
qint64 CUserStore::LastFieldNotesExport() const
{
    if (!m_bReadable)
        return 0;
    QSqlQuery query(Database());
    query.prepare(QStringLiteral("SELECT value FROM meta WHERE key = ?"));
    query.addBindValue(QStringLiteral("fieldnotes_exported"));
    if (!query.exec() || !query.next())
        return 0;
    return query.value(0).toLongLong();
}

StoreResult CUserStore::SetLastFieldNotesExport(qint64 nTime)
{
    if (const StoreResult writable = CheckWritable(); writable != StoreResult::Ok)
        return writable;
    return Change([&](QSqlQuery& query) {
        return Exec(query,
                    QStringLiteral("INSERT INTO meta (key, value) VALUES (?, ?)"
                                   " ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                    {QStringLiteral("fieldnotes_exported"), nTime});
    });
}

// Keyed by UserCodeKey, so a lookup needs the folded and trimmed code. An unreadable store gives
// an empty hash.
QHash<QString, CUserRow> CUserStore::ReadAll() const
{
    QHash<QString, CUserRow> rows;
    if (!m_bReadable)
        return rows;
    QSqlQuery query(Database());
    query.setForwardOnly(true);
    if (!query.exec(QString::fromLatin1(kSelectRows)))
        return rows;
    while (query.next()) {
        CUserRow row = RowOf(query);
        rows.insert(UserCodeKey(row.strCode), std::move(row));
    }
    return rows;
}

// The same rows as ReadAll, in the form ApplyUserRows joins to the records. Parts() goes along, so
// that the table can tell a cleared value from one never set.
CUserRowTable CUserStore::ReadTable() const
{
    CUserRowTable rows;
    if (!m_bReadable)
        return rows;
    QSqlQuery query(Database());
    query.setForwardOnly(true);
    if (!query.exec(QString::fromLatin1(kSelectRows)))
        return rows;
    while (query.next()) {
        const CUserRow row = RowOf(query);
        rows.Add(row.strCode, row.values, row.Parts());
    }
    return rows;
}

// Trimmed as NormalizeCode trims, and matched without regard to ASCII case by the column's
// collation. No row, an unreadable store and a failed query all give nullopt.
std::optional<CUserRow> CUserStore::Row(const QString& code) const
{
    if (!m_bReadable)
        return std::nullopt;
    QSqlQuery query(Database());
    query.prepare(QString::fromLatin1(kSelectRows) + QStringLiteral(" WHERE code = ?"));
    query.addBindValue(code.trimmed());
    if (!query.exec() || !query.next())
        return std::nullopt;
    return RowOf(query);
}

// Caps the size of the database for this connection, so that a test sees writes fail as on a full
// disk. SQLite does not set the cap below the file's present size.
void CUserStore::LimitPagesForTest(int pages)
{
    QSqlQuery query(Database());
    query.exec(QStringLiteral("PRAGMA max_page_count=%1").arg(pages));
}
