#include "map/mbtilessource.h"

#include "common/filecheck.h"
#include "common/textformat.h"
#include "geo/mercator.h"
#include "map/tiletransfer.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#include <sqlite3.h>

#include <cmath>

namespace {

QAtomicInt g_nConnections;

// SQLite's progress callback: a nonzero answer interrupts the running query.
int StopPastDeadline(void* context)
{
    auto* budget = static_cast<CMbTilesSource::QueryBudget*>(context);
    if (!budget->deadline.hasExpired())
        return 0;
    budget->bExpired = true;
    return 1;
}

} // namespace

CMbTilesSource::CMbTilesSource(const QString& path, QObject* parent)
    : CTileSource(parent), m_strPath(path),
      m_strConnection(
          QStringLiteral("wayfold-mbtiles-%1").arg(g_nConnections.fetchAndAddRelaxed(1)))
{
    m_strFailedWhat = QStringLiteral("of the MBTiles file \"%1\" could not be drawn").arg(path);
    if (path.isEmpty()) {
        Fail(QStringLiteral("no file is chosen"));
        return;
    }
    // SQLite would make an empty database of a missing name, and block on a
    // FIFO.
    switch (ExamineFile(path)) {
    case FileKind::Missing:
        Fail(QStringLiteral("the file does not exist"));
        return;
    case FileKind::Other:
        Fail(QStringLiteral("it is not a regular file"));
        return;
    case FileKind::Regular:
        break;
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        Fail(QStringLiteral("the SQLite driver of Qt SQL is not installed"));
        return;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_strConnection);
    // Immutable: nothing is written beside the file, not even the -wal and
    // -shm files a file in WAL mode would get from a read-only open.
    db.setDatabaseName(
        QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
        QStringLiteral("?mode=ro&immutable=1"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    if (!db.open()) {
        Fail(db.lastError().text());
        return;
    }
    // Every query on the file has a time budget: a view, a trigger or a
    // damaged index could make one run for ever, on the painting thread.
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0 ||
        !*static_cast<sqlite3* const*>(handle.constData())) {
        Fail(QStringLiteral("the SQLite driver gives no way to bound its queries"));
        return;
    }
    sqlite3_progress_handler(*static_cast<sqlite3* const*>(handle.constData()), 1000,
                             StopPastDeadline, &m_budget);
    const QString schema = CheckSchema(db);
    if (!schema.isEmpty()) {
        Fail(schema);
        return;
    }
    m_bOpen = true;
    ReadMetadata();
}

CMbTilesSource::~CMbTilesSource()
{
    if (QSqlDatabase::contains(m_strConnection))
        QSqlDatabase::removeDatabase(m_strConnection);
}

void CMbTilesSource::Fail(const QString& reason)
{
    m_bOpen = false;
    m_strError =
        QStringLiteral("The MBTiles file \"%1\" cannot be read: %2.").arg(m_strPath, reason);
}

void CMbTilesSource::StartBudget(int ms)
{
    m_budget.deadline.setRemainingTime(ms);
    m_budget.bExpired = false;
}

QString CMbTilesSource::CheckSchema(const QSqlDatabase& db)
{
    StartBudget(kOpenBudgetMs);
    auto failure = [&](const QSqlQuery& query) {
        if (m_budget.bExpired)
            return CFormat("looking at its tables took longer than %d ms", kOpenBudgetMs);
        return query.lastError().text();
    };
    // Table names compare without regard to ASCII case, as SQLite's do.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT type FROM sqlite_master WHERE lower(name) = 'tiles' "
                                   "AND type IN ('table', 'view') LIMIT 1")))
        return failure(query);
    if (!query.next())
        return m_budget.bExpired ? failure(query) : QStringLiteral("it has no tiles table");
    // A view may run any query at all for each tile; only a table is read.
    if (query.value(0).toString() != u"table")
        return QStringLiteral("its tiles are a view, not a table");
    QSet<QString> columns;
    if (!query.exec(QStringLiteral("PRAGMA table_info(tiles)")))
        return failure(query);
    while (query.next())
        columns.insert(query.value(1).toString().toLower());
    if (m_budget.bExpired)
        return failure(query);
    for (const char* column : {"zoom_level", "tile_column", "tile_row", "tile_data"})
        if (!columns.contains(QLatin1String(column)))
            return QStringLiteral("its tiles table has no column %1").arg(QLatin1String(column));
    // Readable at all: one row's key, never its picture.
    if (!query.exec(QStringLiteral("SELECT zoom_level FROM tiles LIMIT 1")))
        return failure(query);
    query.next();
    if (m_budget.bExpired)
        return failure(query);
    return QString();
}

bool CMbTilesSource::ReadMetadata()
{
    StartBudget(kOpenBudgetMs);
    QSqlQuery query(QSqlDatabase::database(m_strConnection, false));
    // A file without metadata (or with metadata that cannot be read in
    // time) still has tiles; everything keeps its default.
    if (!query.exec(QStringLiteral("SELECT name, value FROM metadata LIMIT 1000")))
        return false;
    while (query.next()) {
        const QString name = query.value(0).toString().trimmed().toLower();
        const QString value = query.value(1).toString();
        int n = 0;
        qsizetype pos = 0;
        if (name == u"minzoom" && ScanInt(value, pos, n))
            m_nMinZoom = ClampMapZoom(n);
        else if (name == u"maxzoom" && ScanInt(value, pos, n))
            m_nMaxZoom = ClampMapZoom(n);
        else if (name == u"attribution")
            m_strAttribution = value.left(1000);
        else if (name == u"bounds") {
            double b[4];
            int got = 0;
            for (; got < 4; ++got) {
                if (!ScanDouble(value, pos, b[got]) || !std::isfinite(b[got]))
                    break;
                while (pos < value.size() && (value[pos] == u',' || value[pos].isSpace()))
                    ++pos;
            }
            if (got == 4 && b[0] < b[2] && b[1] < b[3]) {
                // The east edge at 180 is the world's right edge, not 0.
                m_dWest = UnitX(b[0]);
                m_dEast = b[2] >= 180 ? 1.0 : UnitX(b[2]);
                if (m_dEast <= m_dWest)
                    m_dWest = 0, m_dEast = 1;
                m_dNorth = UnitY(b[3]);
                m_dSouth = UnitY(b[1]);
            }
        }
    }
    if (m_nMinZoom > m_nMaxZoom)
        m_nMinZoom = m_nMaxZoom;
    return true;
}

QImage CMbTilesSource::Tile(int zoom, int x, int y)
{
    return CachedTile(zoom, x, y);
}

QImage CMbTilesSource::CachedTile(int zoom, int x, int y)
{
    if (!m_bOpen || zoom < m_nMinZoom || zoom > m_nMaxZoom || y < 0 || y >= TileCount(zoom) ||
        x < 0 || x >= TileCount(zoom))
        return QImage();
    const double n = TileCount(zoom);
    // Tiles wholly outside the bounds are not looked for.
    if ((x + 1) / n <= m_dWest || x / n >= m_dEast || (y + 1) / n <= m_dNorth || y / n >= m_dSouth)
        return QImage();
    const quint64 key = Key(zoom, x, y);
    if (const QImage* cached = m_tiles.object(key))
        return *cached;
    const int failedBefore = FailedTiles();
    StartBudget(m_nTileBudgetMs);
    QSqlQuery query(QSqlDatabase::database(m_strConnection, false));
    // The blob only when it is within a tile's cap; its length either way.
    query.prepare(
        CFormat("SELECT length(tile_data), CASE WHEN length(tile_data) <= %lld THEN tile_data END "
                "FROM tiles WHERE zoom_level = ? AND tile_column = ? AND tile_row = ? LIMIT 1",
                static_cast<long long>(kMaxTileBytes)));
    query.addBindValue(zoom);
    query.addBindValue(x);
    query.addBindValue(TmsRow(y, zoom));
    const bool ran = query.exec();
    const bool found = ran && query.next();
    if (m_budget.bExpired) {
        // One slow lookup is the last: the map is not held up on every tile.
        Fail(CFormat("looking up a tile took longer than %d ms", m_nTileBudgetMs));
        emit tileArrived();
        return QImage();
    }
    QImage image;
    if (!ran || query.lastError().isValid()) {
        NoteFailedTile(
            QStringLiteral("a tile could not be read (%1)").arg(query.lastError().text()));
    } else if (found) {
        const qint64 length = query.value(0).toLongLong();
        const QByteArray bytes = query.value(1).toByteArray();
        if (length > kMaxTileBytes || bytes.size() > kMaxTileBytes) {
            NoteFailedTile(CFormat("a tile has %lld bytes, more than the %lld a tile may have",
                                   static_cast<long long>(qMax<qint64>(length, bytes.size())),
                                   static_cast<long long>(kMaxTileBytes)));
        } else {
            QString reason;
            image = DecodeTile(bytes, reason);
            if (image.isNull())
                NoteFailedTile(reason);
        }
    }
    // A missing or undecodable tile is remembered too, as an empty picture,
    // so that it is not looked for on every frame.
    m_tiles.insert(key, new QImage(image));
    // A failure found while drawing: the next picture says so.
    if (FailedTiles() != failedBefore)
        emit tileArrived();
    return image;
}
