#pragma once
// The user's own data in a SQLite database of its own, one row per waypoint
// code (letters compared without regard to ASCII case), never keyed by file:
// next week's pocket query of the same caches finds it. The program and
// wayfold-cli may write at the same time; every change is one transaction,
// and a change that cannot be written leaves the file as it was.
//
// A database that cannot be opened, is damaged or was written by a newer
// schema is never deleted, replaced or repaired: the store stays read-only
// (or empty) and says why.

#include "document/uservalues.h"
#include "userdata/userrowtable.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class QIODevice;
class QSqlDatabase;
class QSqlQuery;
struct CSeenFile;
struct CSeenRow;

// One stored row: the values and, per part, when the store last set it (in
// milliseconds since 1970-01-01 00:00 UTC). A part the store never set (0)
// leaves the file's own value in force.
struct CUserRow
{
    QString strCode; // as first given
    CUserValues values;
    qint64 nMarkChanged = 0;
    qint64 nNoteChanged = 0;
    qint64 nCorrectedChanged = 0;
    qint64 nFlagChanged = 0;

    // The UserPart bits of the parts the store has set.
    unsigned Parts() const;
};

// The key rows are found by: the code with ASCII letters in lower case.
QString UserCodeKey(QStringView code);

// What a change came to.
enum class StoreResult
{
    Ok,
    Invalid,  // a bad code, text or coordinate (nothing written)
    ReadOnly, // the store cannot be written at all (see Problem())
    Failed,   // the database refused the change (a full disk); nothing written
};

class CUserStore
{
public:
    // The schema this build writes; older ones are migrated, newer refused.
    static constexpr int kSchemaVersion = 4;
    // Sightings kept per code (the newest ones); older ones are dropped at
    // most once a week (PruneSightings).
    static constexpr int kSightingsPerCode = 10;
    // Longest text kept, in UTF-8 bytes.
    static constexpr int kMaxTextBytes = 64 * 1024;

    CUserStore();
    ~CUserStore();
    CUserStore(const CUserStore&) = delete;
    CUserStore& operator=(const CUserStore&) = delete;

    // userdata.sqlite in the application's data folder
    // (QStandardPaths::AppDataLocation).
    static QString DefaultPath();

    // Opens (or creates) the database at `path`, migrating an older schema
    // after copying the file to PATH.bak-N (N the old version). False when it
    // cannot be written; Problem() then says why and Readable() whether its
    // rows can still be read.
    bool Open(const QString& path = DefaultPath());
    // For commands that only read: opens an existing database without
    // writing anything (nothing made, migrated or switched). A missing file
    // is an empty store (true); a file that cannot be read gives false and
    // OpenMessage() says why. Changes are refused either way.
    bool OpenForReading(const QString& path = DefaultPath());
    const QString& Path() const { return m_strPath; }
    bool Writable() const { return m_bWritable; }
    bool Readable() const { return m_bReadable; }
    // "PATH: reason" for a store that is not writable; empty otherwise.
    QString Problem() const;
    // The message the program shows once after a failed open: "Your own
    // data cannot be used: PATH: reason ..." or "Your own data is
    // read-only: ..."; empty when the store is writable.
    QString OpenMessage() const;
    // Why the last change was not made (for Invalid, ReadOnly and Failed).
    const QString& LastError() const { return m_strLastError; }

    // Every row, by UserCodeKey; empty for a store that cannot be read.
    QHash<QString, CUserRow> ReadAll() const;
    // The same in the form an open joins to its records.
    CUserRowTable ReadTable() const;
    // The row of `code`, or nothing.
    std::optional<CUserRow> Row(const QString& code) const;

    // Trims `code` and checks it is 2 to 20 printable characters; false with
    // the reason in `error` otherwise.
    static bool NormalizeCode(QString& code, QString* error);
    // True when `text` fits kMaxTextBytes; false with the reason otherwise.
    static bool CheckText(const QString& text, QString* error);

    // The changes. Each is one transaction that also records when the part
    // changed. Times are milliseconds UTC; `nMarkTime` must be positive for
    // a mark other than kMarkNone (kMarkNone clears the time and draft).
    StoreResult SetMark(const QString& code, int mark, qint64 nMarkTime, const QString& draft);
    StoreResult SetNote(const QString& code, const QString& note);
    // Corrected coordinates; `bCorrected` false clears them, so the
    // listing's position holds again.
    StoreResult SetCorrected(const QString& code, bool bCorrected, double dLat, double dLon);
    StoreResult SetFlag(const QString& code, bool bFlag);

    // Field notes read into the store in one transaction: for each code the
    // newer mark wins (an equal time keeps the stored one). `next` hands over
    // one mark at a time (already checked) and returns false at the end; the
    // import stops, writing nothing, when `cancelled` says so afterwards.
    struct ImportedMark
    {
        QString strCode;
        int nMark;
        qint64 nMarkTime;
        QString strDraft;
    };
    struct ImportCounts
    {
        int nAdded = 0;
        int nUpdated = 0;
        int nKept = 0;
    };
    StoreResult ImportMarks(const std::function<bool(ImportedMark&)>& next, ImportCounts& counts,
                            const std::function<bool()>& cancelled = {});

    // When field notes were last exported (ms UTC), 0 for never.
    qint64 LastFieldNotesExport() const;
    StoreResult SetLastFieldNotesExport(qint64 nTime);

    // The sightings of what opens saw (changes.h). The newest sighting of
    // each code (by UserCodeKey) made before `nBefore` (ms UTC; 0 for any
    // time), passing over the copies of files named by `identities`; empty
    // for a store that cannot be read or holds no sightings.
    QHash<QString, CSeenRow> PreviousSightings(const QStringList& identities, qint64 nBefore) const;
    // The caches the previous copy of `file` held: the newest copy of the
    // same pocket query (of the same file name when it is none) made before
    // `nBefore`, passing over `identities`; empty without one.
    std::vector<CSeenRow> PreviousCopy(const CSeenFile& file, const QStringList& identities,
                                       qint64 nBefore) const;
    // Remembers what an open at `nTime` saw of `files`, in one transaction;
    // a copy remembered before is replaced by this sighting of it.
    StoreResult Remember(const std::vector<CSeenFile>& files, qint64 nTime);
    // Drops the sightings beyond the newest kSightingsPerCode of each code,
    // and the copies left without any, in one transaction of its own; does
    // nothing when it ran less than a week before `nTime`.
    StoreResult PruneSightings(qint64 nTime);

    // Caps the database at `pages` pages of its page size, so that a test can
    // see a full disk without filling one.
    void LimitPagesForTest(int pages);

    // The time stamp changes are recorded with; tests may fix it.
    static qint64 Now();
    static void SetNowForTest(qint64 nTime);

private:
    QSqlDatabase Database() const;
    bool OpenConnection(bool bReadOnly, bool bImmutable = false);
    // Opens read-only and checks the schema and the rows; false with the
    // problem set to `why` (or the database's reason) otherwise.
    bool OpenReading(const QString& why);
    void CloseConnection();
    void SetProblem(const QString& reason, bool bReadable);
    bool CreateSchema();
    // The sightings' tables, made at the end of a migration or creation.
    bool CreateSeenTables(QSqlQuery& query);
    static QString SeenTableSql(const QString& name);
    bool MigrateSightings3(QSqlQuery& query);
    bool HasSightings() const { return m_bReadable && m_nVersion >= 3; }
    bool Migrate(int fromVersion);
    // Runs `work` between BEGIN IMMEDIATE and COMMIT; any failure rolls the
    // whole change back.
    // Durability of a change: the user's own data waits for the disk at each
    // commit; what an open saw is seen again at the next open, so losing the
    // last of it to a power failure costs nothing, and it does not wait.
    enum class Commit
    {
        WaitForDisk,
        NoWait
    };
    StoreResult Change(const std::function<bool(QSqlQuery&)>& work,
                       Commit durability = Commit::WaitForDisk);
    StoreResult CheckWritable();
    bool Exec(QSqlQuery& query, const QString& sql, const QVariantList& values = {});
    StoreResult Upsert(const QString& code, const QString& assignments, const QStringList& columns,
                       const QVariantList& values);

    QString m_strConnection;
    QString m_strPath;
    QString m_strProblem;
    bool m_bOpenFailed = false; // the data is not used at all
    bool m_bWritable = false;
    bool m_bReadable = false;
    int m_nVersion = 0; // the schema of the file as read
    QString m_strLastError;
    QString m_strSqlError;
};
