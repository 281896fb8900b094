#pragma once
// Tiles from an MBTiles file: an SQLite database with the table
// tiles(zoom_level, tile_column, tile_row, tile_data), rows counted from the
// south, and a metadata table whose "minzoom", "maxzoom" and "bounds" (west,
// south, east, north) say what it covers. Opened immutable: nothing is
// written beside it, and nothing is ever fetched. The tiles must be a table
// with those four columns, and every query has a time budget; a tile lookup
// that runs past it refuses the file from then on.

#include "map/tilesource.h"

#include <QDeadlineTimer>

class QSqlDatabase;

class CMbTilesSource : public CTileSource
{
    Q_OBJECT
public:
    // Opens `path`. A file that is missing, not a regular file, not an
    // SQLite database, whose tiles are no table of the four columns, or that
    // cannot be looked at within the budget leaves ErrorText set, and the
    // source gives no tiles.
    explicit CMbTilesSource(const QString& path, QObject* parent = nullptr);
    ~CMbTilesSource() override;

    QImage Tile(int zoom, int x, int y) override;
    QImage CachedTile(int zoom, int x, int y) override;
    // The budget of each later tile lookup, in milliseconds (0: any lookup
    // that has to look at more than a few rows runs past it).
    void SetTileBudget(int ms) { m_nTileBudgetMs = qMax(0, ms); }

    // How long the open's checks (and then the metadata) may take, and one
    // tile's lookup, in milliseconds.
    static constexpr int kOpenBudgetMs = 2000;
    static constexpr int kTileBudgetMs = 250;

    // The running query's deadline, which SQLite's progress callback checks.
    struct QueryBudget
    {
        QDeadlineTimer deadline;
        bool bExpired = false;
    };

private:
    void Fail(const QString& reason);
    void StartBudget(int ms);
    // Why the file's schema cannot be used; empty when it can.
    QString CheckSchema(const QSqlDatabase& db);
    bool ReadMetadata();

    QString m_strPath;
    QString m_strConnection;
    bool m_bOpen = false;
    QueryBudget m_budget;
    int m_nTileBudgetMs = kTileBudgetMs;
    // The covered area in unit coordinates; the whole world without bounds.
    double m_dWest = 0, m_dEast = 1, m_dNorth = 0, m_dSouth = 1;
};
