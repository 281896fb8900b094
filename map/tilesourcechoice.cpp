// The stored background choice made into a tile source. Apart from the
// sources themselves so that a source can be built alone (the fuzz targets
// build the MBTiles reader without the network).

#include "map/mapsettings.h"
#include "map/mbtilessource.h"
#include "map/onlinetilesource.h"
#include "map/tilesource.h"

#include <QDir>
#include <QStandardPaths>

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
    default:
        return nullptr;
    }
}
