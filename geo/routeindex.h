#pragma once
// Which points lie within a distance of a set of lines (tracks and routes):
// the great-circle distance from a point to the nearest segment, looked up
// in a grid of the segments so that a query reads only the segments near the
// point, never every one.

#include <QtGlobal>

#include <unordered_map>
#include <vector>

struct GeoPoint
{
    double dLat = 0;
    double dLon = 0;
    bool operator==(const GeoPoint&) const = default;
};

// The great-circle distance in metres from `p` to the segment a-b (the
// shorter arc between them; a point where a == b), on the sphere of the
// designed earth radius.
double DistanceToSegment(const GeoPoint& p, const GeoPoint& a, const GeoPoint& b);

class CRouteIndex
{
public:
    // An index of the segments of `lines` (each line's consecutive points;
    // a line of one point is that point) for queries within `radius` metres.
    // Lines without points and a radius that is not positive and finite
    // give an index that finds nothing.
    CRouteIndex(const std::vector<std::vector<GeoPoint>>& lines, double radius);

    // True when some segment lies within the radius of `p`.
    bool Near(const GeoPoint& p) const;
    double Radius() const { return m_dRadius; }
    size_t SegmentCount() const { return m_segments.size(); }

private:
    struct Segment
    {
        GeoPoint a, b;
    };
    static qint64 CellKey(qint64 row, qint64 column);
    qint64 Row(double lat) const;
    qint64 Column(double lon) const;

    double m_dRadius = 0;
    double m_dCell = 1; // degrees a cell spans, in latitude and longitude
    std::vector<Segment> m_segments;
    // By cell: the segments whose box, widened by the radius, meets it.
    std::unordered_map<qint64, std::vector<quint32>> m_cells;
    // Segments too long for the grid (or across the antimeridian): tried
    // for every point.
    std::vector<quint32> m_long;
};
