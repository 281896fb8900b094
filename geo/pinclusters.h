#pragma once
// The pins of the map and how they are grouped at one zoom: pins whose icons
// would overlap are drawn as one cluster with a count. Grouping is one pass
// over the pins with a hash grid, so building a zoom level is O(n); the same
// grid answers which pin or cluster lies under the pointer.

#include <cstdint>
#include <unordered_map>
#include <vector>

// One shown waypoint: its record index, kind and unit position (see
// geo/mercator.h).
struct MapPin
{
    int nRecord = -1;
    int nKind = 0;
    double dX = 0;
    double dY = 0;
};

// A group of one or more pins at one zoom, in world pixels of that zoom.
struct PinCluster
{
    double dX = 0; // the members' mean position
    double dY = 0;
    int nCount = 0;  // members; 1 is a lone pin
    int nFirst = -1; // index into the pins of the first member
};

class CPinClusters
{
public:
    // Groups `pins` at `zoom`: a pin joins the first cluster (in pin order)
    // whose first member lies less than `spacing` pixels away on both axes,
    // and starts a new one otherwise. Pins with a non-finite position are
    // left out. A spacing that is not positive puts every pin on its own.
    void Build(const std::vector<MapPin>& pins, int zoom, double spacing);

    int Zoom() const { return m_nZoom; }
    const std::vector<PinCluster>& Clusters() const { return m_clusters; }
    // The members of cluster `c` as indices into the pins; empty for an index
    // outside the clusters.
    std::vector<int> Members(int c) const;

    // The cluster drawn nearest to world pixel (x, y) whose centre lies
    // within `radius` pixels on both axes, or -1. Pins drawn later lie on
    // top, so of equal distances the later cluster wins.
    int HitTest(double x, double y, double radius) const;

private:
    static std::uint64_t CellKey(std::int64_t cx, std::int64_t cy);

    int m_nZoom = -1;
    double m_dCell = 1;
    std::vector<PinCluster> m_clusters;
    std::vector<int> m_memberOf; // by pin index: cluster, or -1
    std::vector<double> m_seedX; // by cluster: the first member's position
    std::vector<double> m_seedY;
    // Grid cell -> first cluster seeded in it; m_nextInCell chains the rest.
    std::unordered_map<std::uint64_t, int> m_cells;
    std::vector<int> m_nextInCell;
};
