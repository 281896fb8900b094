#pragma once
// Where the map's picture comes from, as the profile keeps it in the "Map"
// section: "Background" (0 no background, 1 online tiles, 2 an MBTiles
// file), "TileUrl", "Attribution" and "MbTiles" (the file's path).

#include <QString>

enum MapBackground
{
    kMapNoBackground = 0,
    kMapOnlineTiles = 1,
    kMapMbTilesFile = 2,
};

QString DefaultTileUrl();
QString DefaultTileAttribution();

struct MapSettings
{
    int nBackground = kMapNoBackground;
    QString strTileUrl = DefaultTileUrl();
    QString strAttribution = DefaultTileAttribution();
    QString strMbTilesPath;
};

// The stored choice. A missing entry reads as its default, and a background
// number that is none of the three as "No background", so that nothing is
// ever fetched on a choice the user did not make.
MapSettings ReadMapSettings();
// Writes the four entries; false (after the store's message) when the
// profile could not be saved.
bool WriteMapSettings(const MapSettings& settings);
// The settings sheet's OK: writes only the entries whose value differs from
// `shown`, what the sheet showed when it opened (see WriteProfileIntIfChanged),
// so that what the user did not change stays as stored. False when a write
// failed.
bool WriteChangedMapSettings(const MapSettings& settings, const MapSettings& shown);

// The profile section and its entries, for the settings page.
extern const QString kMapSection;
extern const QString kMapBackgroundEntry;
extern const QString kMapTileUrlEntry;
extern const QString kMapAttributionEntry;
extern const QString kMapMbTilesEntry;
