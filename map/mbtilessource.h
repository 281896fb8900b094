#pragma once
// Tiles from an MBTiles file: an SQLite database with the table
// tiles(zoom_level, tile_column, tile_row, tile_data), rows counted from the
// south, and a metadata table whose "minzoom", "maxzoom" and "bounds" (west,
// south, east, north) say what it covers. Opened read-only; nothing is ever
// fetched.

#include "map/tilesource.h"

class CMbTilesSource : public CTileSource
{
    Q_OBJECT
public:
    // Opens `path`. A file that is missing, not a regular file, not an
    // SQLite database or without a tiles table leaves ErrorText set, and the
    // source gives no tiles.
    explicit CMbTilesSource(const QString& path, QObject* parent = nullptr);
    ~CMbTilesSource() override;

    QImage Tile(int zoom, int x, int y) override;
    QImage CachedTile(int zoom, int x, int y) override;

private:
    void Fail(const QString& reason);
    bool ReadMetadata();

    QString m_strPath;
    QString m_strConnection;
    bool m_bOpen = false;
    // The covered area in unit coordinates; the whole world without bounds.
    double m_dWest = 0, m_dEast = 1, m_dNorth = 0, m_dSouth = 1;
};
