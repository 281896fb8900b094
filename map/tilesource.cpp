/*
 * Holds what the tile sources share: the key that names a tile, the cache folder, and the choice
 * of source by settings.
 */
#include "map/tilesource.h"

#include "map/mapsettings.h"
#include "map/mbtilessource.h"
#include "map/onlinetilesource.h"

#include <QDir>
#include <QStandardPaths>

CTileSource::CTileSource(QObject* parent) : QObject(parent) {}

quint64 CTileSource::Key(int zoom, int x, int y)
{
    // Zoom 1, x 1, y 0 gives 2^48 + 2^24. The masks keep a large x out of the zoom bits.
    return (quint64(quint8(zoom)) << 48) | (quint64(quint32(x) & 0xffffff) << 24) |
           (quint32(y) & 0xffffff);
}

QString TileCacheFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("Quilmar/Wayfold/tiles"));
}

std::unique_ptr<CTileSource> MakeTileSource(const MapSettings& settings)
{
    switch (settings.nBackground) {
    case kMapOnlineTiles:
        return std::make_unique<COnlineTileSource>(settings.strTileUrl, settings.strAttribution,
                                                   TileCacheFolder());
    case kMapMbTilesFile:
        return std::make_unique<CMbTilesSource>(settings.strMbTilesPath);
    // Any other value counts as no background.
    default:
        return nullptr;
    }
}
