/*
 * Serves map tiles from an SQLite database through a Qt SQL connection that each source opens
 * under a name of its own. The constructor checks the file, probes the tiles table, sets m_bOpen
 * and then lets the metadata set the zoom range and the covered area. Tile and CachedTile are the
 * same lookup, since a read finishes before the call returns: range, area, memory cache, then
 * database. After a failed open m_bOpen stays false, so lookups end at their first test.
 */
#include "map/mbtilessource.h"

#include "common/textformat.h"
#include "geo/mercator.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>

namespace {
// Numbers the connection names. Qt replaces a connection when its name is added again, so two
// sources alive at once need different ones.
QAtomicInt g_nConnections;
} // namespace

CMbTilesSource::CMbTilesSource(const QString& path, QObject* parent)
    : CTileSource(parent), m_strPath(path),
      m_strConnection(
          QStringLiteral("wayfold-mbtiles-%1").arg(g_nConnections.fetchAndAddRelaxed(1)))
{
    const QFileInfo info(path);
    if (path.isEmpty()) {
        Fail(QStringLiteral("no file is chosen"));
        return;
    }
    // SQLite would make an empty database of a missing name, and block on a
    // FIFO.
    if (!info.exists()) {
        Fail(QStringLiteral("the file does not exist"));
        return;
    }
    if (!info.isFile()) {
        Fail(QStringLiteral("it is not a regular file"));
        return;
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        Fail(QStringLiteral("the SQLite driver of Qt SQL is not installed"));
        return;
    }
    {
        // The handles live only in this block and later code fetches the connection by name, so
        // none is left to keep it in use when the destructor removes it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_strConnection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            Fail(db.lastError().text());
            return;
        }
        // SQLite reads little of a file on opening, so one that is not a database may fail only at
        // this first query. An empty tiles table still passes.
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT zoom_level, tile_column, tile_row, tile_data "
                                       "FROM tiles LIMIT 1"))) {
            Fail(QStringLiteral("it has no readable tiles table (%1)")
                     .arg(probe.lastError().text()));
            return;
        }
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

bool CMbTilesSource::ReadMetadata()
{
    QSqlQuery query(QSqlDatabase::database(m_strConnection, false));
    // A file without metadata still has tiles; everything keeps its default.
    if (!query.exec(QStringLiteral("SELECT name, value FROM metadata")))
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
            m_strAttribution = value;
        else if (name == u"bounds") {
            double b[4];
            int got = 0;
            for (; got < 4; ++got) {
                if (!ScanDouble(value, pos, b[got]) || !std::isfinite(b[got]))
                    break;
                while (pos < value.size() && (value[pos] == u',' || value[pos].isSpace()))
                    ++pos;
            }
            // All four numbers must parse, with west below east and south below north; otherwise
            // the covered area stays as it was.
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
    // Checked after the loop because the rows may come in any order: a minimum of 12 with a
    // maximum of 8 becomes 8 to 8.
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
    // A double, so that the divisions below keep their fractions: at zoom 2 there are 4 columns,
    // and x = 1 spans 0.25 to 0.5, which is skipped when m_dWest is 0.5.
    const double n = TileCount(zoom);
    // Tiles wholly outside the bounds are not looked for.
    if ((x + 1) / n <= m_dWest || x / n >= m_dEast || (y + 1) / n <= m_dNorth || y / n >= m_dSouth)
        return QImage();
    const quint64 key = Key(zoom, x, y);
    if (const QImage* cached = m_tiles.object(key))
        return *cached;
    QSqlQuery query(QSqlDatabase::database(m_strConnection, false));
    query.prepare(QStringLiteral("SELECT tile_data FROM tiles WHERE zoom_level = ? AND "
                                 "tile_column = ? AND tile_row = ?"));
    query.addBindValue(zoom);
    query.addBindValue(x);
    // The table counts rows from the south, y counts from the north: at zoom 2, row 0 is stored as
    // row 3.
    query.addBindValue(TmsRow(y, zoom));
    QImage image;
    if (query.exec() && query.next())
        image.loadFromData(query.value(0).toByteArray());
    // A missing or undecodable tile is remembered too, as an empty picture,
    // so that it is not looked for on every frame.
    m_tiles.insert(key, new QImage(image));
    return image;
}
