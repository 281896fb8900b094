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

QString FormatDistance(double d)
{
    QString text;
    switch (g_nMetrics) {
    case 0:
        if (d < 1000)
            text = CFormat("%.0f m", d);
        else
            text = CFormat("%.1f km", d * 0.001);
        if (d >= 100000)
            text = CFormat("%.f km", d * 0.001);
        break;
    case 1: {
        const double f = d * 3.280839895013123;
        if (f < 1000)
            text = CFormat("%.0f ft", f);
        else
            text = CFormat("%.1f mi", f * 0.0001893939393939394);
        if (f >= 100000)
            text = CFormat("%.f mi", f * 0.0001893939393939394);
        break;
    }
    case 2: {
        const double n = d * 0.0005399999859600004;
        if (n < 10)
            text = CFormat("%.2f nm", n);
        else
            text = CFormat("%.1f nm", n);
        if (n >= 100)
            text = CFormat("%.f nm", n);
        break;
    }
    default:
        break;
    }
    return text;
}

QString FormatBearing(double b)
{
    static const char16_t s[] = u"N NEE SES SWW NW";
    const double sector = std::fmod((b + 22.5) * 0.022222222222222223, 8.0);
    if (!(sector >= 0.0 && sector < 8.0))
        return QString();
    const int i = int(sector);
    return QString(reinterpret_cast<const QChar*>(s + 2 * i), 2);
}
