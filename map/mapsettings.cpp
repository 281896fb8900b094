/*
 * Reads and writes the map's background choice in the profile, with OpenStreetMap's tiles and
 * credit as the defaults. WriteMapSettings stores all entries and WriteChangedMapSettings only
 * those that differ from what was shown. Both store the background number as given; it is checked
 * on reading.
 */
#include "map/mapsettings.h"

#include "common/settingsstore.h"

const QString kMapSection = QStringLiteral("Map");
const QString kMapBackgroundEntry = QStringLiteral("Background");
const QString kMapTileUrlEntry = QStringLiteral("TileUrl");
const QString kMapAttributionEntry = QStringLiteral("Attribution");
const QString kMapMbTilesEntry = QStringLiteral("MbTiles");

QString DefaultTileUrl()
{
    return QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
}

QString DefaultTileAttribution()
{
    return QStringLiteral("\u00a9 OpenStreetMap contributors");
}

MapSettings ReadMapSettings()
{
    MapSettings s;
    s.nBackground = GetProfileInt(kMapSection, kMapBackgroundEntry, kMapNoBackground);
    if (s.nBackground != kMapOnlineTiles && s.nBackground != kMapMbTilesFile)
        s.nBackground = kMapNoBackground;
    s.strTileUrl = GetProfileString(kMapSection, kMapTileUrlEntry, DefaultTileUrl());
    s.strAttribution =
        GetProfileString(kMapSection, kMapAttributionEntry, DefaultTileAttribution());
    s.strMbTilesPath = GetProfileString(kMapSection, kMapMbTilesEntry, QString());
    return s;
}

bool WriteMapSettings(const MapSettings& s)
{
    // The chain stops at the first write that fails: entries before it are already stored, later
    // ones are not tried.
    return WriteProfileInt(kMapSection, kMapBackgroundEntry, s.nBackground) &&
           WriteProfileString(kMapSection, kMapTileUrlEntry, s.strTileUrl) &&
           WriteProfileString(kMapSection, kMapAttributionEntry, s.strAttribution) &&
           WriteProfileString(kMapSection, kMapMbTilesEntry, s.strMbTilesPath);
}

bool WriteChangedMapSettings(const MapSettings& s, const MapSettings& shown)
{
    bool ok = WriteProfileIntIfChanged(kMapSection, kMapBackgroundEntry, s.nBackground,
                                       shown.nBackground);
    // The write stands before "&& ok" so that it runs even after an earlier failure; the other way
    // round, one failed entry would keep the rest from being stored.
    ok = WriteProfileStringIfChanged(kMapSection, kMapTileUrlEntry, s.strTileUrl,
                                     shown.strTileUrl) &&
         ok;
    ok = WriteProfileStringIfChanged(kMapSection, kMapAttributionEntry, s.strAttribution,
                                     shown.strAttribution) &&
         ok;
    ok = WriteProfileStringIfChanged(kMapSection, kMapMbTilesEntry, s.strMbTilesPath,
                                     shown.strMbTilesPath) &&
         ok;
    return ok;
}
