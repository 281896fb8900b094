// The store's sightings: what each open saw of each code (changes.h).

#include "userdata/changes.h"
#include "userdata/userstore.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QVariant>

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Milliseconds, like the times PruneSightings compares it with: 7 * 24 * 3600 = 604,800 still fits
// an int, and the last factor widens the product to 604,800,000.
constexpr qint64 kPruneEveryMs = 7 * 24 * 3600 * 1000LL;
// Rows one INSERT writes: 3 values each, far below SQLite's bound of 32766.
constexpr size_t kRowsPerInsert = 128;

// A sighting's facts travel as one value: Qt SQL's cost per bound value was
// far above SQLite's write of the row. Little-endian, in this order: the
// format (1), flags (1 available, 2 archived), latitude and longitude
// (IEEE doubles), difficulty and terrain (IEEE floats, NaN for none), the
// number of logs (32 bits), the newest log's date (64 bits), then type,
// container, title, owner and the newest log types (one per line), each a
// 32-bit count of UTF-8 bytes and those bytes.
constexpr char kFactsFormat = 1;

// Writes the lowest `bytes` bytes of the value, low byte first whatever the machine's own order,
// and returns the place after them: 300 in 4 bytes becomes 2C 01 00 00.
char* PutBytes(char* out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        *out++ = char((value >> (8 * i)) & 0xff);
    return out;
}

// The texts' UTF-8 goes straight into the row's bytes, its count before it.
class CFactsWriter
{
public:
    // Nothing here checks for room, so the buffer must hold the longest possible result; FactsOf
    // sizes it for that beforehand.
    explicit CFactsWriter(char* out) : m_out(out) {}

    void Put(quint64 value, int bytes) { m_out = PutBytes(m_out, value, bytes); }
    void PutText(QStringView text)
    {
        // The count is known only after encoding, so four bytes are left for it and filled in
        // afterwards. For "Café" the encoder ends 9 bytes past `count`, and 9 - 4 = 5 is stored.
        char* count = m_out;
        m_out = m_encoder.appendToBuffer(m_out + 4, text);
        PutBytes(count, quint64(m_out - count - 4), 4);
    }
    void PutLines(const QStringList& lines)
    {
        char* count = m_out;
        m_out += 4;
        // Line breaks go between the types, not after the last. An empty list leaves a count of 0,
        // which ReadFacts takes as no types.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i)
                *m_out++ = '\n';
            m_out = m_encoder.appendToBuffer(m_out, lines[i]);
        }
        PutBytes(count, quint64(m_out - count - 4), 4);
    }
    char* End() const { return m_out; }

private:
    char* m_out;
    // Stateless, so half a surrogate pair at the end of one text is not carried over into the
    // next.
    QStringEncoder m_encoder{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
};

// Sizes the buffer once for the worst case, fills it in the order ReadFacts takes the fields, and
// cuts off what was not used. A change of layout has to be made in both, and needs a new
// kFactsFormat because stored rows keep the old one.
QByteArray FactsOf(const CSeenCache& cache)
{
    // At most 3 UTF-8 bytes per UTF-16 unit.
    qsizetype units = cache.strType.size() + cache.strContainer.size() + cache.strTitle.size() +
                      cache.strOwner.size();
    // The extra unit covers the line break PutLines may put before a type.
    for (const QString& type : cache.newestTypes)
        units += type.size() + 1;
    // The fixed part is 58 bytes: 38 for the numbers and 20 for the five text counts. With 30
    // units of text the buffer gets 58 + 90 = 148 bytes; it must not grow later, as the writer
    // holds a bare pointer into it.
    QByteArray out(2 + 8 + 8 + 4 + 4 + 4 + 8 + 5 * 4 + 3 * units, Qt::Uninitialized);
    CFactsWriter writer(out.data());
    writer.Put(quint64(kFactsFormat), 1);
    writer.Put((cache.bAvailable ? 1 : 0) | (cache.bArchived ? 2 : 0), 1);
    writer.Put(std::bit_cast<quint64>(cache.dLat), 8);
    writer.Put(std::bit_cast<quint64>(cache.dLon), 8);
    writer.Put(std::bit_cast<quint32>(cache.fDifficulty), 4);
    writer.Put(std::bit_cast<quint32>(cache.fTerrain), 4);
    writer.Put(quint32(cache.nLogs), 4);
    writer.Put(quint64(qint64(cache.newestLog)), 8);
    writer.PutText(cache.strType);
    writer.PutText(cache.strContainer);
    writer.PutText(cache.strTitle);
    writer.PutText(cache.strOwner);
    writer.PutLines(cache.newestTypes);
    out.truncate(writer.End() - out.constData());
    return out;
}

// Reads FactsOf's bytes; false for bytes it did not write (a damaged row).
class CFactsReader
{
public:
    // Keeps a reference, so the bytes must outlive the reader.
    explicit CFactsReader(const QByteArray& bytes) : m_bytes(bytes) {}

    bool Take(quint64& value, int bytes)
    {
        // Compared with what is left before anything is read, so a row cut short fails here and
        // the position stays where it was.
        if (m_bytes.size() - m_at < bytes)
            return false;
        value = 0;
        // The step through quint8 matters where char is signed: a byte of 0x80 or more would
        // otherwise be widened with its sign and set all the higher bits.
        for (int i = 0; i < bytes; ++i)
            value |= quint64(quint8(m_bytes[m_at + i])) << (8 * i);
        m_at += bytes;
        return true;
    }
    bool TakeText(QString& text)
    {
        quint64 size = 0;
        // The count is tested against the bytes left while still unsigned, so a damaged one cannot
        // lead fromUtf8 past the end of the row.
        if (!Take(size, 4) || quint64(m_bytes.size() - m_at) < size)
            return false;
        text = QString::fromUtf8(m_bytes.constData() + m_at, qsizetype(size));
        m_at += qsizetype(size);
        return true;
    }
    bool AtEnd() const { return m_at == m_bytes.size(); }

private:
    const QByteArray& m_bytes;
    qsizetype m_at = 0;
};

bool ReadFacts(const QByteArray& bytes, CSeenCache& cache)
{
    CFactsReader in(bytes);
    quint64 format = 0, flags = 0, lat = 0, lon = 0, difficulty = 0, terrain = 0, logs = 0,
            newest = 0;
    QString types;
    // The order of these calls is the layout itself, and the chain stops at the first field that
    // fails. AtEnd also refuses a row with bytes left over. After a failure `cache` may already
    // hold some of the texts, so callers must drop it.
    if (!in.Take(format, 1) || format != quint64(kFactsFormat) || !in.Take(flags, 1) ||
        !in.Take(lat, 8) || !in.Take(lon, 8) || !in.Take(difficulty, 4) || !in.Take(terrain, 4) ||
        !in.Take(logs, 4) || !in.Take(newest, 8) || !in.TakeText(cache.strType) ||
        !in.TakeText(cache.strContainer) || !in.TakeText(cache.strTitle) ||
        !in.TakeText(cache.strOwner) || !in.TakeText(types) || !in.AtEnd())
        return false;
    cache.bAvailable = (flags & 1) != 0;
    cache.bArchived = (flags & 2) != 0;
    cache.dLat = std::bit_cast<double>(lat);
    cache.dLon = std::bit_cast<double>(lon);
    cache.fDifficulty = std::bit_cast<float>(quint32(difficulty));
    cache.fTerrain = std::bit_cast<float>(quint32(terrain));
    // Back through 32 signed bits, so a stored FFFFFFFF reads as -1 and not as 4294967295.
    cache.nLogs = int(qint32(quint32(logs)));
    cache.newestLog = TimeValue(qint64(newest));
    // Splitting an empty string would give a list with one empty type instead of an empty list.
    if (!types.isEmpty())
        cache.newestTypes = types.split(u'\n');
    return true;
}

// The columns of a sighting, in the order CacheOf reads them after the
// copy's time, file and query.
const char* const kSeenColumns = "s.code, s.facts";
// Schema 3 kept each fact in a column of its own; a store of that schema is
// still read as it is when it is opened for reading only.
const char* const kSeenColumns3 = "s.code, s.available, s.archived, s.lat, s.lon, s.difficulty,"
                                  " s.terrain, s.type, s.container, s.title, s.owner, s.logs,"
                                  " s.newest_log, s.log_types";

float RatingOf(const QVariant& value)
{
    return value.isNull() ? std::numeric_limits<float>::quiet_NaN() : float(value.toDouble());
}

// A schema-3 query's columns from `first` on: kSeenColumns3.
CSeenCache CacheOf3(const QSqlQuery& query, int first)
{
    // The offsets follow the order of kSeenColumns3, so a column moved there has to be moved here
    // as well.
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

// A query's sighting columns from `first` on; false for a damaged row.
bool CacheOf(const QSqlQuery& query, int first, int version, CSeenCache& cache)
{
    // Schema 3 has no packed facts to check, so this branch never reports a damaged row.
    if (version == 3) {
        cache = CacheOf3(query, first);
        return true;
    }
    cache.strCode = query.value(first).toString();
    return ReadFacts(query.value(first + 1).toByteArray(), cache);
}

// Must be given the same version as the CacheOf that reads the result, or the columns are taken
// for others.
QLatin1StringView SeenColumns(int version)
{
    return QLatin1StringView(version == 3 ? kSeenColumns3 : kSeenColumns);
}

// Writes sightings many rows to a statement: each statement run costs more
// than the values it binds.
class CSightingWriter
{
public:
    // Only the pointer to the table's name is kept and the name goes into the SQL as it stands;
    // the callers pass literals.
    CSightingWriter(const QSqlDatabase& db, const char* table) : m_insert(db), m_table(table) {}

    // Packs the facts at once, so `cache` need not outlive the call. True may mean only that the
    // row is waiting: the table is written when the 128th row arrives, and Flush must follow the
    // last Add.
    bool Add(const QString& code, const QVariant& copy, const CSeenCache& cache)
    {
        m_rows.push_back({code, copy, FactsOf(cache)});
        return m_rows.size() < kRowsPerInsert || Flush();
    }
    bool Flush()
    {
        if (m_rows.empty())
            return true;
        const int rows = int(m_rows.size());
        // The statement's text depends on the number of rows, so it is prepared again only when
        // that changes: 300 sightings go as 128, 128 and 44, with two preparations.
        if (rows != m_nPrepared) {
            QString sql = QStringLiteral("INSERT INTO %1 (code, copy, facts) VALUES ")
                              .arg(QLatin1StringView(m_table));
            for (int i = 0; i < rows; ++i)
                sql += i ? QStringLiteral(", (?, ?, ?)") : QStringLiteral("(?, ?, ?)");
            m_nPrepared = rows;
            if (!m_insert.prepare(sql))
                return false;
        }
        for (int r = 0; r < rows; ++r) {
            Row& row = m_rows[size_t(r)];
            // Places count from 0, three to a row: row 2 binds 6, 7 and 8.
            m_insert.bindValue(3 * r, row.code);
            m_insert.bindValue(3 * r + 1, row.copy);
            m_insert.bindValue(3 * r + 2, std::move(row.facts));
        }
        // The rows are gone before the statement runs, so a failed run cannot be repeated by
        // another Flush; callers give up instead.
        m_rows.clear();
        return m_insert.exec();
    }
    QString Error() const { return m_insert.lastError().databaseText(); }

private:
    struct Row
    {
        QString code;
        QVariant copy;
        QByteArray facts;
    };
    QSqlQuery m_insert;
    const char* m_table;
    std::vector<Row> m_rows;
    int m_nPrepared = 0;
};

// UserCodeKey(a) < UserCodeKey(b), without making the keys.
bool KeyLess(QStringView a, QStringView b)
{
    // Folds only A to Z, by adding 32 to the code unit. GC10 sorts before gc2, because the letters
    // are equal and '1' is less than '2'.
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    return std::lexicographical_compare(
        a.utf16(), a.utf16() + a.size(), b.utf16(), b.utf16() + b.size(),
        [&](char16_t x, char16_t y) { return lower(x) < lower(y); });
}

// "identity NOT IN (?, ?, ...)" for `count` identities; always true for none.
QString NotInIdentities(qsizetype count)
{
    if (count == 0)
        return QStringLiteral("1");
    QString marks = QStringLiteral("?");
    // Three identities give "?, ?, ?". The caller binds exactly that many values, after the ones
    // for the marks that come earlier in its statement.
    for (qsizetype i = 1; i < count; ++i)
        marks += QStringLiteral(", ?");
    return QStringLiteral("c.identity NOT IN (") + marks + u')';
}

// Zero or less means no limit: the largest time takes its place, so the queries can keep their
// `c.time < ?`.
qint64 Before(qint64 nBefore)
{
    return nBefore > 0 ? nBefore : std::numeric_limits<qint64>::max();
}

} // namespace

// Gives each code's newest sighting before `nBefore`, leaving out the copies named in
// `identities`. A query that cannot run gives an empty result, with no error passed on.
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
    const QString sql = QStringLiteral("SELECT max(c.time), c.file, c.query, %1"
                                       " FROM seen s JOIN seen_copies c ON c.id = s.copy"
                                       " WHERE c.time < ? AND %2 GROUP BY s.code")
                            .arg(SeenColumns(m_nVersion), NotInIdentities(identities.size()));
    if (!query.prepare(sql))
        return rows;
    // Bound in the order of the marks in the SQL: the time first, then the identities.
    query.addBindValue(Before(nBefore));
    for (const QString& identity : identities)
        query.addBindValue(identity);
    if (!query.exec())
        return rows;
    while (query.next()) {
        CSeenRow row;
        row.nTime = query.value(0).toLongLong();
        row.strFile = query.value(1).toString();
        // A copy without a query number is stored as NULL and comes back as -1.
        row.nQuery = query.value(2).isNull() ? -1 : query.value(2).toLongLong();
        // The query yields one row per group, so a code whose newest row is damaged is left out;
        // no older sighting takes its place.
        if (!CacheOf(query, 3, m_nVersion, row.cache))
            continue;
        rows.insert(UserCodeKey(row.cache.strCode), std::move(row));
    }
    return rows;
}

// Finds the newest earlier copy of the same file, then reads that copy's sightings in the order of
// their codes. A file with a query number is matched by the number, whatever its name; others are
// matched by name, among copies without a number.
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
    // Copied out before finish(), which gives up the row.
    const qint64 copy = query.value(0).toLongLong();
    const qint64 time = query.value(1).toLongLong();
    const QString name = query.value(2).toString();
    query.finish();
    QSqlQuery codes(Database());
    codes.setForwardOnly(true);
    if (!codes.prepare(QStringLiteral("SELECT %1 FROM seen s WHERE s.copy = ? ORDER BY s.code")
                           .arg(SeenColumns(m_nVersion))))
        return rows;
    codes.addBindValue(copy);
    if (!codes.exec())
        return rows;
    while (codes.next()) {
        CSeenRow row;
        row.nTime = time;
        row.strFile = name;
        row.nQuery = file.nQuery;
        if (!CacheOf(codes, 0, m_nVersion, row.cache))
            continue;
        rows.push_back(std::move(row));
    }
    return rows;
}

StoreResult CUserStore::Remember(const std::vector<CSeenFile>& files, qint64 nTime)
{
    if (const StoreResult writable = CheckWritable(); writable != StoreResult::Ok)
        return writable;
    return Change(
        [&](QSqlQuery& query) {
            // One writer serves all the files, so its prepared statement can be used again from
            // one file to the next.
            CSightingWriter writer(Database(), "seen");
            for (const CSeenFile& file : files) {
                // The same copy opened again: its new sighting replaces the old.
                if (!Exec(query, QStringLiteral("SELECT id FROM seen_copies WHERE identity = ?"),
                          {file.strIdentity}))
                    return false;
                if (query.next()) {
                    const qint64 old = query.value(0).toLongLong();
                    query.finish();
                    // The sightings go before the copy they refer to.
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
                // Read before `query` runs anything else; this id ties the sightings to their
                // copy.
                const QVariant copy = query.lastInsertId();
                // In the order of the table's key: each row goes after the last.
                std::vector<const CSeenCache*> order;
                order.reserve(file.caches.size());
                for (const CSeenCache& cache : file.caches)
                    order.push_back(&cache);
                // Pointers are sorted, as `files` is const and the caches need not be copied.
                std::sort(order.begin(), order.end(), [](const CSeenCache* a, const CSeenCache* b) {
                    return KeyLess(a->strCode, b->strCode);
                });
                for (const CSeenCache* cache : order) {
                    if (!writer.Add(cache->strCode, copy, *cache)) {
                        // The writer runs a query of its own, so its error has to be carried over
                        // to the store by hand.
                        m_strSqlError = writer.Error();
                        return false;
                    }
                }
                // Flushed for each file: should the same identity come again in `files`, the
                // DELETE above must find these rows in the table.
                if (!writer.Flush()) {
                    m_strSqlError = writer.Error();
                    return false;
                }
            }
            return true;
        },
        Commit::NoWait);
}

StoreResult CUserStore::PruneSightings(qint64 nTime)
{
    if (const StoreResult writable = CheckWritable(); writable != StoreResult::Ok)
        return writable;
    return Change(
        [&](QSqlQuery& query) {
            // The pass reads every row: at most once a week, and only once some
            // code can have more sightings than are kept.
            if (!Exec(query, QStringLiteral("SELECT value FROM meta WHERE key = ?"),
                      {QStringLiteral("seen_pruned")}))
                return false;
            // Without an entry the last pass counts as time 0, so one is due.
            const qint64 pruned = query.next() ? query.value(0).toLongLong() : 0;
            query.finish();
            // The second test covers a clock set back: with the last pass on day 20 and today day
            // 10, the difference of -10 days is below a week, yet the pass goes on instead of
            // waiting for day 27.
            if (nTime - pruned < kPruneEveryMs && nTime >= pruned)
                return true;
            if (!Exec(query, QStringLiteral("SELECT count(*) FROM seen_copies")) || !query.next())
                return false;
            const qint64 copies = query.value(0).toLongLong();
            query.finish();
            // Leaves seen_pruned as it was, so the next call counts again and does not wait a
            // week.
            if (copies <= kSightingsPerCode)
                return true;
            // Numbers each code's sightings from the newest, equal times by the higher copy id,
            // and deletes those beyond the limit: with a limit of 2 and times 50, 40 and 30, the
            // one at 30 goes. Only then can the copies left without sightings be found, and the
            // time is noted last.
            return Exec(query,
                        QStringLiteral(
                            "DELETE FROM seen WHERE (code, copy) IN (SELECT code, copy FROM"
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
        },
        Commit::NoWait);
}

// Copies the old table into a new one through the packed format, then puts the new one in its
// place under the old name.
bool CUserStore::MigrateSightings3(QSqlQuery& query)
{
    // Each fact had a column of its own; rows are rewritten in key order.
    if (!Exec(query, SeenTableSql(QStringLiteral("seen_facts"))))
        return false;
    QSqlQuery rows(Database());
    rows.setForwardOnly(true);
    if (!rows.exec(QStringLiteral("SELECT s.copy, %1 FROM seen s ORDER BY s.copy, s.code")
                       .arg(QLatin1StringView(kSeenColumns3)))) {
        m_strSqlError = rows.lastError().databaseText();
        return false;
    }
    CSightingWriter writer(Database(), "seen_facts");
    while (rows.next()) {
        // Column 0 is the copy's id, so the sighting's columns begin at 1.
        const CSeenCache cache = CacheOf3(rows, 1);
        if (!writer.Add(cache.strCode, rows.value(0), cache)) {
            m_strSqlError = writer.Error();
            return false;
        }
    }
    // next() returns false both at the end and on an error, so the error is checked before the old
    // table is dropped. Flush writes the last rows, which may not fill a batch.
    if (rows.lastError().isValid() || !writer.Flush()) {
        m_strSqlError =
            rows.lastError().isValid() ? rows.lastError().databaseText() : writer.Error();
        return false;
    }
    // SQLite refuses to drop a table that an open SELECT is still reading.
    rows.finish();
    return Exec(query, QStringLiteral("DROP TABLE seen")) &&
           Exec(query, QStringLiteral("ALTER TABLE seen_facts RENAME TO seen"));
}
