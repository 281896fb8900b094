/*
 * Converts between degrees, unit coordinates, world pixels and tiles, and derives the map's scale
 * bar and graticule spacing from the same pixel sizes. WorldSize and TileCount clamp the zoom, so
 * what is built on them accepts any zoom. A position goes through UnitX and UnitY, is multiplied
 * by WorldSize, and can then be handed to TileAt for its tile and the offset inside it.
 */
#include "geo/mercator.h"

#include "common/textformat.h"

#include <QUrl>

#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
} // namespace

// NaN fails both comparisons and so passes through.
double ClampMercatorLat(double lat)
{
    if (lat > kMercatorLatLimit)
        return kMercatorLatLimit;
    if (lat < -kMercatorLatLimit)
        return -kMercatorLatLimit;
    return lat;
}

int ClampMapZoom(int zoom)
{
    return zoom < kMinMapZoom ? kMinMapZoom : zoom > kMaxMapZoom ? kMaxMapZoom : zoom;
}

double WorldSize(int zoom)
{
    return std::ldexp(double(kTileSize), ClampMapZoom(zoom));
}

int TileCount(int zoom)
{
    return 1 << ClampMapZoom(zoom);
}

double UnitX(double lon)
{
    if (!std::isfinite(lon))
        return std::nan("");
    double x = (lon + 180.0) / 360.0;
    // Taking off the floor wraps either way: 190 degrees gives 1.02778 and then 0.02778, the same
    // as -170.
    x -= std::floor(x);
    // A tiny negative x can round up to exactly 1.
    return x >= 1.0 ? 0.0 : x;
}

double UnitY(double lat)
{
    if (std::isnan(lat))
        return std::nan("");
    const double phi = ClampMercatorLat(lat) * (kPi / 180.0);
    // On the equator the tangent is 1 and its logarithm 0, which leaves 0.5. Northern latitudes
    // have a positive logarithm and so a smaller y.
    const double y = 0.5 - std::log(std::tan(kPi / 4.0 + phi / 2.0)) / (2.0 * kPi);
    // The limit latitude is a rounded value and lands a hair outside.
    return y < 0 ? 0 : y > 1 ? 1 : y;
}

double LonOfUnitX(double x)
{
    if (!std::isfinite(x))
        return std::nan("");
    x -= std::floor(x);
    return x * 360.0 - 180.0;
}

double LatOfUnitY(double y)
{
    return std::atan(std::sinh(kPi * (1.0 - 2.0 * y))) * (180.0 / kPi);
}

int WrapTileX(int x, int zoom)
{
    const int n = TileCount(zoom);
    // The remainder takes the sign of x: with 4 columns, -1 leaves -1, which becomes column 3.
    const int r = x % n;
    return r < 0 ? r + n : r;
}

int TmsRow(int y, int zoom)
{
    // The same flip serves both directions: at zoom 2, row 0 becomes 3 and row 3 becomes 0.
    return TileCount(zoom) - 1 - y;
}

TileAddress TileAt(double worldX, double worldY, int zoom)
{
    TileAddress a;
    const double size = WorldSize(zoom);
    double x = std::fmod(worldX, size);
    if (x < 0)
        x += size;
    // Adding the size to a tiny negative x can round to the size itself, which is the left edge
    // again.
    if (x >= size)
        x = 0;
    // A y equal to the size would give a row one past the last, so it stops at the next double
    // below.
    const double y = worldY < 0 ? 0 : worldY >= size ? std::nextafter(size, 0.0) : worldY;
    const double tx = std::floor(x / kTileSize);
    const double ty = std::floor(y / kTileSize);
    a.nX = WrapTileX(int(tx), zoom);
    a.nY = int(ty);
    // At zoom 1 the world is 512 pixels wide: worldX -10 wraps to 502, which is column 1, offset
    // 246.
    a.dOffX = x - tx * kTileSize;
    a.dOffY = y - ty * kTileSize;
    return a;
}

double MetresPerPixel(double lat, int zoom)
{
    const double phi = ClampMercatorLat(lat) * (kPi / 180.0);
    return std::cos(phi) * 2.0 * kPi * kMercatorRadius / WorldSize(zoom);
}

QString ExpandTileUrl(const QString& strTemplate, int zoom, int x, int y)
{
    QString url = strTemplate;
    url.replace(QLatin1String("{z}"), CFormat("%d", zoom));
    url.replace(QLatin1String("{x}"), CFormat("%d", x));
    url.replace(QLatin1String("{y}"), CFormat("%d", y));
    return url;
}

bool IsFetchableTileUrl(const QString& strTemplate)
{
    // The placeholders are filled in before parsing, so the check sees an address of the form that
    // would be fetched.
    const QUrl url(ExpandTileUrl(strTemplate, 0, 0, 0), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"https" || scheme == u"http";
}

namespace {

// The largest 1, 2 or 5 times a power of ten not above `value` (> 0).
double RoundDown125(double value)
{
    const double p = std::pow(10.0, std::floor(std::log10(value)));
    const double m = value / p;
    // The log can land a hair below a whole power.
    if (m >= 9.999999)
        return p * 10;
    // For 340, p is 100 and m is 3.4, so the result is 200.
    return m >= 5 ? 5 * p : m >= 2 ? 2 * p : p;
}

} // namespace

ScaleBar ChooseScaleBar(double metresPerPixel, int maxPixels, int metrics)
{
    ScaleBar bar;
    // Written as a negation so that NaN is turned away too.
    if (!(metresPerPixel > 0) || !std::isfinite(metresPerPixel) || maxPixels <= 0)
        return bar;
    const double maxMetres = metresPerPixel * maxPixels;
    double unitMetres = 0; // metres per unit of the text
    const char* unit = nullptr;
    switch (metrics) {
    case 0:
        unitMetres = maxMetres >= 1000 ? 1000.0 : 1.0;
        unit = maxMetres >= 1000 ? "km" : "m";
        break;
    case 1:
        // Feet below a mile, as the distance texts do.
        unitMetres = maxMetres >= 1609.344 ? 1609.344 : 0.3048;
        unit = maxMetres >= 1609.344 ? "mi" : "ft";
        break;
    case 2:
        unitMetres = 1852.0;
        unit = "nm";
        break;
    default:
        return bar;
    }
    // At 30 metres per pixel and 100 pixels there is room for 3 km; that rounds down to 2 km,
    // drawn 67 pixels long.
    const double length = RoundDown125(maxMetres / unitMetres);
    bar.nPixels = int(std::lround(length * unitMetres / metresPerPixel));
    // From 1 up the round lengths are whole numbers; below it, %g shows only the decimals needed,
    // as in "0.5 nm".
    bar.strText = length >= 1 ? CFormat("%.0f %s", length, unit) : CFormat("%g %s", length, unit);
    return bar;
}

double GraticuleStep(int zoom, double minPixels)
{
    // At zoom 3 a degree is 2048 / 360 = 5.69 pixels. For 64 pixels, 10 degrees is too little
    // (56.9) and 20 is chosen.
    const double pixelsPerDegree = WorldSize(zoom) / 360.0;
    const double steps[] = {0.0001, 0.0002, 0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05,
                            0.1,    0.2,    0.5,    1,     2,     5,     10,   20,   30};
    for (double step : steps)
        if (step * pixelsPerDegree >= minPixels)
            return step;
    // Reached when even 30 degrees falls short of minPixels, as at zoom 0 with 64 pixels.
    return 30;
}
