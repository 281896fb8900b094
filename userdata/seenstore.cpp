// The store's sightings: what each open saw of each code (changes.h).

#include "userdata/changes.h"
#include "userdata/userstore.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 kPruneEveryMs = 7 * 24 * 3600 * 1000LL;
// Rows one INSERT writes: 15 values each, far below SQLite's bound of 32766.
constexpr size_t kRowsPerInsert = 64;

// The columns of a sighting, in the order RowOfSighting reads them after
// the copy's time, file and query.
const char* const kSeenColumns = "s.code, s.available, s.archived, s.lat, s.lon, s.difficulty,"
                                 " s.terrain, s.type, s.container, s.title, s.owner, s.logs,"
                                 " s.newest_log, s.log_types";

QVariant Rating(float value)
{
    return std::isnan(value) ? QVariant() : QVariant(double(value));
}

float RatingOf(const QVariant& value)
{
    return value.isNull() ? std::numeric_limits<float>::quiet_NaN() : float(value.toDouble());
}

// A query's columns from `first` on: kSeenColumns.
CSeenCache CacheOf(const QSqlQuery& query, int first)
{
    CSeenCache cache;
    cache.strCode = query.value(first).toString();
    cache.bAvailable = query.value(first + 1).toInt() != 0;
    cache.bArchived = query.value(first + 2).toInt() != 0;
    cache.dLat = query.value(first + 3).toDouble();
    cache.dLon = query.value(first + 4).toDouble();
    cache.fDifficulty = RatingOf(query.value(first + 5));
    cache.fTerrain = RatingOf(query.value(first + 6));
    cache.strType = query.value(first + 7).toString();
    cache.strContainer = query.value(first + 8).toString();
    cache.strTitle = query.value(first + 9).toString();
    cache.strOwner = query.value(first + 10).toString();
    cache.nLogs = query.value(first + 11).toInt();
    cache.newestLog = TimeValue(query.value(first + 12).toLongLong());
    const QString types = query.value(first + 13).toString();
    if (!types.isEmpty())
        cache.newestTypes = types.split(u'\n');
    return cache;
}

// "identity NOT IN (?, ?, ...)" for `count` identities; always true for none.
QString NotInIdentities(qsizetype count)
{
    if (count == 0)
        return QStringLiteral("1");
    QString marks = QStringLiteral("?");
    for (qsizetype i = 1; i < count; ++i)
        marks += QStringLiteral(", ?");
    return QStringLiteral("c.identity NOT IN (") + marks + u')';
}

qint64 Before(qint64 nBefore)
{
    return nBefore > 0 ? nBefore : std::numeric_limits<qint64>::max();
}

} // namespace

QHash<QString, CSeenRow> CUserStore::PreviousSightings(const QStringList& identities,
                                                       qint64 nBefore) const
{
    QHash<QString, CSeenRow> rows;
    if (!HasSightings())
        return rows;
    QSqlQuery query(Database());
    query.setForwardOnly(true);
    // SQLite takes the other columns of a max() group from the row holding
    // the maximum: each code's newest sighting, in one pass over the rows.
    const QString sql =
        QStringLiteral("SELECT max(c.time), c.file, c.query, %1"
                       " FROM seen s JOIN seen_copies c ON c.id = s.copy"
                       " WHERE c.time < ? AND %2 GROUP BY s.code")
            .arg(QLatin1StringView(kSeenColumns), NotInIdentities(identities.size()));
    if (!query.prepare(sql))
        return rows;
    query.addBindValue(Before(nBefore));
    for (const QString& identity : identities)
        query.addBindValue(identity);
    if (!query.exec())
        return rows;
    while (query.next()) {
        CSeenRow row;
        row.nTime = query.value(0).toLongLong();
        row.strFile = query.value(1).toString();
        row.nQuery = query.value(2).isNull() ? -1 : query.value(2).toLongLong();
        row.cache = CacheOf(query, 3);
        rows.insert(UserCodeKey(row.cache.strCode), std::move(row));
    }
    return rows;
}

std::vector<CSeenRow> CUserStore::PreviousCopy(const CSeenFile& file, const QStringList& identities,
                                               qint64 nBefore) const
{
    std::vector<CSeenRow> rows;
    if (!HasSightings())
        return rows;
    QSqlQuery query(Database());
    const QString same = file.nQuery >= 0 ? QStringLiteral("c.query = ?")
                                          : QStringLiteral("c.query IS NULL AND c.file = ?");
    if (!query.prepare(QStringLiteral("SELECT c.id, c.time, c.file FROM seen_copies c"
                                      " WHERE %1 AND c.time < ? AND %2"
                                      " ORDER BY c.time DESC, c.id DESC LIMIT 1")
                           .arg(same, NotInIdentities(identities.size()))))
        return rows;
    query.addBindValue(file.nQuery >= 0 ? QVariant(file.nQuery) : QVariant(file.strFile));
    query.addBindValue(Before(nBefore));
    for (const QString& identity : identities)
        query.addBindValue(identity);
    if (!query.exec() || !query.next())
        return rows;
    const qint64 copy = query.value(0).toLongLong();
    const qint64 time = query.value(1).toLongLong();
    const QString name = query.value(2).toString();
    query.finish();
    QSqlQuery codes(Database());
    codes.setForwardOnly(true);
    if (!codes.prepare(QStringLiteral("SELECT %1 FROM seen s WHERE s.copy = ? ORDER BY s.code")
                           .arg(QLatin1StringView(kSeenColumns))))
        return rows;
    codes.addBindValue(copy);
    if (!codes.exec())
        return rows;
    while (codes.next()) {
        CSeenRow row;
        row.nTime = time;
        row.strFile = name;
        row.nQuery = file.nQuery;
        row.cache = CacheOf(codes, 0);
        rows.push_back(std::move(row));
    }
    return rows;
}

StoreResult CUserStore::Remember(const std::vector<CSeenFile>& files, qint64 nTime)
{
    if (const StoreResult writable = CheckWritable(); writable != StoreResult::Ok)
        return writable;
    return Change([&](QSqlQuery& query) {
        // Many rows to a statement: each statement run costs more than the
        // values it binds.
        QSqlQuery insert(Database());
        int prepared = 0; // rows of the statement `insert` holds
        const auto prepare = [&](int rows) {
            QString sql = QStringLiteral(
                "INSERT INTO seen (code, copy, available, archived, lat, lon, difficulty,"
                " terrain, type, container, title, owner, logs, newest_log, log_types) VALUES ");
            for (int i = 0; i < rows; ++i)
                sql += i ? QStringLiteral(", (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                         : QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            prepared = rows;
            if (insert.prepare(sql))
                return true;
            m_strSqlError = insert.lastError().databaseText();
            return false;
        };
        const auto text = [](const QString& value) {
            return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
        };
        for (const CSeenFile& file : files) {
            // The same copy opened again: its new sighting replaces the old.
            if (!Exec(query, QStringLiteral("SELECT id FROM seen_copies WHERE identity = ?"),
                      {file.strIdentity}))
                return false;
            if (query.next()) {
                const qint64 old = query.value(0).toLongLong();
                query.finish();
                if (!Exec(query, QStringLiteral("DELETE FROM seen WHERE copy = ?"), {old}) ||
                    !Exec(query, QStringLiteral("DELETE FROM seen_copies WHERE id = ?"), {old}))
                    return false;
            }
            if (!Exec(query,
                      QStringLiteral("INSERT INTO seen_copies (identity, file, query, time)"
                                     " VALUES (?, ?, ?, ?)"),
                      {file.strIdentity, file.strFile,
                       file.nQuery >= 0 ? QVariant(file.nQuery) : QVariant(), nTime}))
                return false;
            const QVariant copy = query.lastInsertId();
            // In the order of the table's key: each row goes after the last.
            std::vector<std::pair<QString, const CSeenCache*>> order;
            order.reserve(file.caches.size());
            for (const CSeenCache& cache : file.caches)
                order.emplace_back(UserCodeKey(cache.strCode), &cache);
            std::sort(order.begin(), order.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            for (size_t first = 0; first < order.size(); first += kRowsPerInsert) {
                const int rows = int(std::min<size_t>(kRowsPerInsert, order.size() - first));
                if (rows != prepared && !prepare(rows))
                    return false;
                for (int r = 0; r < rows; ++r) {
                    const CSeenCache& cache = *order[first + size_t(r)].second;
                    const int at = r * 15;
                    insert.bindValue(at, cache.strCode);
                    insert.bindValue(at + 1, copy);
                    insert.bindValue(at + 2, cache.bAvailable ? 1 : 0);
                    insert.bindValue(at + 3, cache.bArchived ? 1 : 0);
                    insert.bindValue(at + 4, cache.dLat);
                    insert.bindValue(at + 5, cache.dLon);
                    insert.bindValue(at + 6, Rating(cache.fDifficulty));
                    insert.bindValue(at + 7, Rating(cache.fTerrain));
                    insert.bindValue(at + 8, text(cache.strType));
                    insert.bindValue(at + 9, text(cache.strContainer));
                    insert.bindValue(at + 10, text(cache.strTitle));
                    insert.bindValue(at + 11, text(cache.strOwner));
                    insert.bindValue(at + 12, cache.nLogs);
                    insert.bindValue(at + 13, qint64(cache.newestLog));
                    insert.bindValue(at + 14, text(cache.newestTypes.join(u'\n')));
                }
                if (!insert.exec()) {
                    m_strSqlError = insert.lastError().databaseText();
                    return false;
                }
            }
        }
        return true;
    });
}

StoreResult CUserStore::PruneSightings(qint64 nTime)
{
    if (const StoreResult writable = CheckWritable(); writable != StoreResult::Ok)
        return writable;
    return Change([&](QSqlQuery& query) {
        // The pass reads every row: at most once a week, and only once some
        // code can have more sightings than are kept.
        if (!Exec(query, QStringLiteral("SELECT value FROM meta WHERE key = ?"),
                  {QStringLiteral("seen_pruned")}))
            return false;
        const qint64 pruned = query.next() ? query.value(0).toLongLong() : 0;
        query.finish();
        if (nTime - pruned < kPruneEveryMs && nTime >= pruned)
            return true;
        if (!Exec(query, QStringLiteral("SELECT count(*) FROM seen_copies")) || !query.next())
            return false;
        const qint64 copies = query.value(0).toLongLong();
        query.finish();
        if (copies <= kSightingsPerCode)
            return true;
        return Exec(query,
                    QStringLiteral("DELETE FROM seen WHERE (code, copy) IN (SELECT code, copy FROM"
                                   " (SELECT s.code, s.copy, row_number() OVER (PARTITION BY s.code"
                                   " ORDER BY c.time DESC, s.copy DESC) AS n FROM seen s"
                                   " JOIN seen_copies c ON c.id = s.copy) WHERE n > ?)"),
                    {kSightingsPerCode}) &&
               Exec(query,
                    QStringLiteral("DELETE FROM seen_copies WHERE NOT EXISTS"
                                   " (SELECT 1 FROM seen WHERE seen.copy = seen_copies.id)")) &&
               Exec(query,
                    QStringLiteral("INSERT INTO meta (key, value) VALUES (?, ?)"
                                   " ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                    {QStringLiteral("seen_pruned"), nTime});
    });
}
