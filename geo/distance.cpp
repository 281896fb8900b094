#include "geo/distance.h"

#include "common/settingsstore.h"
#include "common/textformat.h"

#include <algorithm>
#include <cmath>

namespace {
double ClampUnit(double x)
{
    return std::clamp(x, -1.0, 1.0);
}

double PullFromPole(double lat)
{
    if (lat >= 90.0)
        return kPoleLimit;
    if (lat <= -90.0)
        return -kPoleLimit;
    return lat;
}
} // namespace

void ComputeDistanceBearing(double homeLat, double homeLon, double lat, double lon,
                            double& distance, double& bearing)
{
    const double a = homeLon * -0.0174532925199433;
    const double b = lon * -0.0174532925199433;
    const double phi1 = PullFromPole(homeLat) * kDegToRad;
    const double phi2 = PullFromPole(lat) * kDegToRad;
    const double delta = b - a;
    const double c = std::acos(ClampUnit(((std::cos(delta) * std::cos(phi2)) * std::cos(phi1)) +
                                         (std::sin(phi2) * std::sin(phi1))));
    distance = c * kEarthRadius;
    if (phi1 != phi2) {
        const double t = std::acos(ClampUnit((std::sin(phi2) - (std::cos(c) * std::sin(phi1))) /
                                             (std::cos(phi1) * std::sin(c))));
        const double g = t * kRadToDeg;
        bearing = std::sin(delta) >= 0 ? 360 - g : g;
    }
}

namespace {
// What a distance text is made of: the number in the unit, its decimals and
// the unit's text. Both the text and its length come from here, so that they
// cannot differ.
struct DistanceParts
{
    double dValue;
    int nDecimals;
    QStringView unit; // empty for an unknown unit system
};

DistanceParts DistanceIn(double d, int metrics)
{
    // printf's "%.0f m", "%.1f km", "%.f km", ...; from 100 units on, no
    // decimal.
    switch (metrics) {
    case 0:
        if (d >= 100000)
            return {d * 0.001, 0, u" km"};
        if (d < 1000)
            return {d, 0, u" m"};
        return {d * 0.001, 1, u" km"};
    case 1: {
        const double f = d * 3.280839895013123;
        if (f >= 100000)
            return {f * 0.0001893939393939394, 0, u" mi"};
        if (f < 1000)
            return {f, 0, u" ft"};
        return {f * 0.0001893939393939394, 1, u" mi"};
    }
    case 2: {
        const double n = d * 0.0005399999859600004;
        if (n >= 100)
            return {n, 0, u" nm"};
        if (n < 10)
            return {n, 2, u" nm"};
        return {n, 1, u" nm"};
    }
    default:
        return {0, 0, QStringView()};
    }
}

// The compass sector 0..7 (N, NE, E, ...) of a bearing, or -1 for none.
int BearingSector(double b)
{
    const double sector = std::fmod((b + 22.5) * 0.022222222222222223, 8.0);
    if (!(sector >= 0.0 && sector < 8.0))
        return -1;
    return int(sector);
}
} // namespace

QString FormatDistance(double d)
{
    const DistanceParts parts = DistanceIn(d, g_nMetrics);
    if (parts.unit.isEmpty())
        return QString();
    QString text;
    text.reserve(12);
    AppendFixed(text, parts.dValue, parts.nDecimals);
    text += parts.unit;
    return text;
}

int DistanceTextLength(double d)
{
    const DistanceParts parts = DistanceIn(d, g_nMetrics);
    if (parts.unit.isEmpty())
        return 0;
    return FixedTextLength(parts.dValue, parts.nDecimals) + int(parts.unit.size());
}

QString FormatBearing(double b)
{
    static const char16_t s[] = u"N NEE SES SWW NW";
    const int i = BearingSector(b);
    if (i < 0)
        return QString();
    return QString(reinterpret_cast<const QChar*>(s + 2 * i), 2);
}

int BearingTextLength(double b)
{
    return BearingSector(b) < 0 ? 0 : 2;
}
