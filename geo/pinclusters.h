#pragma once
// The pins of the map and how they are grouped at one zoom: pins whose icons
// would overlap are drawn as one cluster with a count, and clusters whose
// discs would overlap are merged until nothing drawn covers anything else.
// Grouping is one pass over the pins with a hash grid, then merge passes over
// the far fewer clusters, so building a zoom level is O(n); a grid of the
// clusters answers which pin or cluster lies under the pointer.

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

// One shown waypoint: its record index, kind and unit position (see
// geo/mercator.h).
struct MapPin
{
    int nRecord = -1;
    int nKind = 0; // the icon: a kind, or a kind with the user's marks (IconCode)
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

// How large what the map draws is, in pixels: the radius of the circle that
// holds a lone pin's icon, of a cluster's disc by the number of digits of its
// count, and the gap kept between any two of them.
struct ClusterSizes
{
    double dPinRadius = 0;
    std::array<double, 11> discRadius{}; // by digits, 1 to 10; [0] unused
    double dGap = 0;

    // The radius drawn for a cluster of `count`: the pin's for 1 or less.
    double RadiusOf(int count) const;
};

class CPinClusters
{
public:
    // Groups `pins` at `zoom`: a pin joins the first cluster (in pin order)
    // whose first member lies less than a pin's diameter and the gap away on
    // both axes, and starts a new one otherwise. Then any two clusters whose
    // centres are closer than their radii and the gap are merged, the nearest
    // first, until no two are. Clusters stay in the order of their first
    // member. Pins with a non-finite position are left out. Sizes that are
    // all zero put every pin on its own.
    void Build(const std::vector<MapPin>& pins, int zoom, const ClusterSizes& sizes);

    int Zoom() const { return m_nZoom; }
    const std::vector<PinCluster>& Clusters() const { return m_clusters; }
    // The members of cluster `c` as indices into the pins; empty for an index
    // outside the clusters.
    std::vector<int> Members(int c) const;

    // The cluster drawn nearest to world pixel (x, y) whose centre lies
    // within `radius` pixels on both axes, or -1. With `sizes`, a cluster of
    // more than one is hit up to its disc's radius where that is larger.
    // Pins drawn later lie on top, so of equal distances the later cluster
    // wins.
    int HitTest(double x, double y, double radius, const ClusterSizes* sizes = nullptr) const;

private:
    static std::uint64_t CellKey(std::int64_t cx, std::int64_t cy);
    void Seed(const std::vector<MapPin>& pins, double spacing);
    void Merge(const ClusterSizes& sizes);
    // Puts every cluster into m_cells by its centre, cells `cell` wide.
    void FillGrid(double cell);

    int m_nZoom = -1;
    double m_dCell = 1;
    int m_nLargest = 0; // the most members of any cluster
    std::vector<PinCluster> m_clusters;
    std::vector<int> m_memberOf; // by pin index: cluster, or -1
    // Grid cell -> first cluster in it; m_nextInCell chains the rest.
    std::unordered_map<std::uint64_t, int> m_cells;
    std::vector<int> m_nextInCell;
};
