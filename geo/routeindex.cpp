#include "geo/routeindex.h"

#include "geo/distance.h"

#include <algorithm>
#include <cmath>

namespace {

struct Vec
{
    double x, y, z;
};

Vec ToVec(const GeoPoint& p)
{
    const double lat = p.dLat * kDegToRad, lon = p.dLon * kDegToRad;
    return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

Vec Cross(const Vec& a, const Vec& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Dot(const Vec& a, const Vec& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double Norm(const Vec& a)
{
    return std::sqrt(Dot(a, a));
}

// The angle between two unit vectors, exact for small angles too.
double Angle(const Vec& a, const Vec& b)
{
    return std::atan2(Norm(Cross(a, b)), Dot(a, b));
}

// A segment covering more cells than this goes to the list tried for every
// point: a route of two points across a continent must not fill the grid.
constexpr qint64 kMaxCellsPerSegment = 4096;
constexpr double kMetresPerDegree = kEarthRadius * kDegToRad;

} // namespace

double DistanceToSegment(const GeoPoint& p, const GeoPoint& a, const GeoPoint& b)
{
    const Vec P = ToVec(p), A = ToVec(a), B = ToVec(b);
    const Vec n = Cross(A, B);
    const double length = Norm(n);
    const double ends = std::min(Angle(P, A), Angle(P, B));
    if (length < 1e-15)
        return ends * kEarthRadius;
    const Vec u{n.x / length, n.y / length, n.z / length};
    // The foot of P on the great circle lies on the arc when it is on the
    // inner side of both ends.
    const double off = Dot(P, u);
    const Vec foot{P.x - off * u.x, P.y - off * u.y, P.z - off * u.z};
    if (Dot(Cross(A, foot), u) >= 0 && Dot(Cross(foot, B), u) >= 0)
        return std::min(ends, std::abs(std::asin(std::clamp(off, -1.0, 1.0)))) * kEarthRadius;
    return ends * kEarthRadius;
}

qint64 CRouteIndex::CellKey(qint64 row, qint64 column)
{
    return row * 1000003 + column;
}

qint64 CRouteIndex::Row(double lat) const
{
    return qint64(std::floor((lat + 90.0) / m_dCell));
}

qint64 CRouteIndex::Column(double lon) const
{
    return qint64(std::floor((lon + 180.0) / m_dCell));
}

CRouteIndex::CRouteIndex(const std::vector<std::vector<GeoPoint>>& lines, double radius)
{
    if (!(radius > 0 && std::isfinite(radius)))
        return;
    m_dRadius = radius;
    // A cell a little larger than the radius: a point's own cell then holds
    // every segment that can be near it.
    const double radiusDegrees = radius / kMetresPerDegree;
    m_dCell = std::clamp(radiusDegrees * 2, 0.002, 10.0);
    for (const std::vector<GeoPoint>& line : lines) {
        if (line.empty())
            continue;
        if (line.size() == 1)
            m_segments.push_back({line[0], line[0]});
        for (size_t i = 1; i < line.size(); ++i)
            m_segments.push_back({line[i - 1], line[i]});
    }
    for (size_t s = 0; s < m_segments.size(); ++s) {
        const Segment& seg = m_segments[s];
        const double south = std::min(seg.a.dLat, seg.b.dLat) - radiusDegrees;
        const double north = std::max(seg.a.dLat, seg.b.dLat) + radiusDegrees;
        // A degree of longitude shrinks towards the poles.
        const double coslat = std::max(
            0.01, std::cos(std::min(std::max(std::abs(south), std::abs(north)), 89.0) * kDegToRad));
        const double lonPad = radiusDegrees / coslat;
        const double west = std::min(seg.a.dLon, seg.b.dLon) - lonPad;
        const double east = std::max(seg.a.dLon, seg.b.dLon) + lonPad;
        const qint64 r0 = Row(south), r1 = Row(north), c0 = Column(west), c1 = Column(east);
        // The shorter way between longitudes more than half the world apart
        // crosses the antimeridian: no box of the grid holds it.
        const bool across = std::abs(seg.a.dLon - seg.b.dLon) > 180;
        // So does a box that reaches over it, or over a pole.
        if (across || west < -180 || east > 180 || north > 90 || south < -90 ||
            (r1 - r0 + 1) * (c1 - c0 + 1) > kMaxCellsPerSegment) {
            m_long.push_back(quint32(s));
            continue;
        }
        for (qint64 r = r0; r <= r1; ++r)
            for (qint64 c = c0; c <= c1; ++c)
                m_cells[CellKey(r, c)].push_back(quint32(s));
    }
}

bool CRouteIndex::Near(const GeoPoint& p) const
{
    if (m_segments.empty() || !std::isfinite(p.dLat) || !std::isfinite(p.dLon))
        return false;
    const auto near = [&](quint32 s) {
        return DistanceToSegment(p, m_segments[s].a, m_segments[s].b) <= m_dRadius;
    };
    const auto cell = m_cells.find(CellKey(Row(p.dLat), Column(p.dLon)));
    if (cell != m_cells.end() && std::any_of(cell->second.begin(), cell->second.end(), near))
        return true;
    return std::any_of(m_long.begin(), m_long.end(), near);
}
