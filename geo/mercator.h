#pragma once
// The slippy-map projection: spherical Web Mercator on 256-pixel tiles, zoom
// 0 to 19. Positions are kept as "unit" coordinates (the whole world is the
// square 0..1, x growing east from the antimeridian, y growing south from
// the northern limit) so that one pass over the waypoints serves every zoom;
// a zoom's world pixels are the unit coordinates times WorldSize(zoom).

#include <QString>

constexpr int kTileSize = 256;
constexpr int kMinMapZoom = 0;
constexpr int kMaxMapZoom = 19;
// Where the projection's square ends; latitudes beyond are drawn on its edge.
constexpr double kMercatorLatLimit = 85.05112878;
// The sphere the tile servers project on, for the scale bar.
constexpr double kMercatorRadius = 6378137.0;

// `lat` pulled into +-kMercatorLatLimit; NaN stays NaN.
double ClampMercatorLat(double lat);
// The zoom pulled into kMinMapZoom..kMaxMapZoom.
int ClampMapZoom(int zoom);
// Pixels across the whole world at `zoom` (clamped): 256 * 2^zoom.
double WorldSize(int zoom);

// Unit x of a longitude, wrapped into [0, 1): -180 and 180 are both 0.
// NaN or infinite input gives NaN.
double UnitX(double lon);
// Unit y of a latitude after the clamp: 0 at the northern limit, 1 at the
// southern one. NaN gives NaN.
double UnitY(double lat);
// The inverse of UnitX for any x (wrapped into [-180, 180)), and of UnitY
// for y in [0, 1] (outside it the result goes past the limit latitudes).
double LonOfUnitX(double x);
double LatOfUnitY(double y);

// A tile and a place inside it.
struct TileAddress
{
    int nX = 0;       // column, wrapped into 0 .. 2^zoom - 1
    int nY = 0;       // row, clamped into 0 .. 2^zoom - 1
    double dOffX = 0; // pixels from the tile's left edge, 0 <= dOffX < 256
    double dOffY = 0; // pixels from the tile's top edge
};

// The tile under world pixel (worldX, worldY) of `zoom`; x wraps around the
// world, y is clamped to its first and last row.
TileAddress TileAt(double worldX, double worldY, int zoom);
// The number of tile columns (and rows) at `zoom`: 2^zoom.
int TileCount(int zoom);
// Column `x` wrapped into 0 .. TileCount(zoom) - 1.
int WrapTileX(int x, int zoom);
// The MBTiles (TMS) row of slippy row `y`: rows count from the south.
int TmsRow(int y, int zoom);

// Ground metres per pixel at `lat` and `zoom`.
double MetresPerPixel(double lat, int zoom);

// A tile's address put into a URL template: "{z}", "{x}" and "{y}" are
// replaced by the numbers (every occurrence); other text stays as it is.
QString ExpandTileUrl(const QString& strTemplate, int zoom, int x, int y);
// True when the template, expanded, is an absolute http or https address
// with a host: the only ones tiles are fetched from.
bool IsFetchableTileUrl(const QString& strTemplate);

// A scale bar: its length in pixels and its text ("200 m", "5 km", "500 ft",
// "2 mi", "0.5 nm").
struct ScaleBar
{
    int nPixels = 0;
    QString strText;
};
// The longest round length (1, 2 or 5 times a power of ten of the unit) that
// fits `maxPixels` at `metresPerPixel`, in the units `metrics` (0 metric,
// 1 statute, 2 nautical). Zero pixels and an empty text for an unknown unit
// system or a scale that is not positive and finite.
ScaleBar ChooseScaleBar(double metresPerPixel, int maxPixels, int metrics);

// The graticule's spacing in degrees at `zoom`: the smallest of 1, 2 or 5
// times a power of ten (at most 30) whose lines lie at least `minPixels`
// apart on the equator.
double GraticuleStep(int zoom, double minPixels);
