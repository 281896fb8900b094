#include "geo/pinclusters.h"

#include "geo/mercator.h"

#include <cmath>

std::uint64_t CPinClusters::CellKey(std::int64_t cx, std::int64_t cy)
{
    return (std::uint64_t(std::uint32_t(cx)) << 32) | std::uint32_t(cy);
}

void CPinClusters::Build(const std::vector<MapPin>& pins, int zoom, double spacing)
{
    m_nZoom = ClampMapZoom(zoom);
    // Every pin on its own still goes through the grid, for the hit test.
    const bool bGroup = spacing > 0;
    m_dCell = bGroup ? spacing : 1.0;
    m_clusters.clear();
    m_memberOf.assign(pins.size(), -1);
    m_seedX.clear();
    m_seedY.clear();
    m_cells.clear();
    m_cells.reserve(pins.size());
    m_nextInCell.clear();
    const double size = WorldSize(m_nZoom);

    for (size_t i = 0; i < pins.size(); ++i) {
        const double x = pins[i].dX * size;
        const double y = pins[i].dY * size;
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        const std::int64_t cx = std::int64_t(std::floor(x / m_dCell));
        const std::int64_t cy = std::int64_t(std::floor(y / m_dCell));
        int joined = -1;
        // Seeds closer than one cell on both axes lie in this cell or a
        // neighbour; seeds are at least a cell apart, so few are looked at.
        for (std::int64_t dy = -1; bGroup && dy <= 1 && joined < 0; ++dy) {
            for (std::int64_t dx = -1; dx <= 1 && joined < 0; ++dx) {
                const auto it = m_cells.find(CellKey(cx + dx, cy + dy));
                for (int c = it == m_cells.end() ? -1 : it->second; c >= 0; c = m_nextInCell[c]) {
                    if (std::fabs(m_seedX[c] - x) < spacing &&
                        std::fabs(m_seedY[c] - y) < spacing) {
                        if (joined < 0 || c < joined)
                            joined = c;
                    }
                }
            }
        }
        if (joined < 0) {
            joined = int(m_clusters.size());
            PinCluster cluster;
            cluster.nFirst = int(i);
            m_clusters.push_back(cluster);
            m_seedX.push_back(x);
            m_seedY.push_back(y);
            auto [it, inserted] = m_cells.try_emplace(CellKey(cx, cy), joined);
            m_nextInCell.push_back(inserted ? -1 : it->second);
            it->second = joined;
        }
        PinCluster& cluster = m_clusters[size_t(joined)];
        // Running sums first; they become means below.
        cluster.dX += x;
        cluster.dY += y;
        ++cluster.nCount;
        m_memberOf[i] = joined;
    }
    for (PinCluster& cluster : m_clusters) {
        cluster.dX /= cluster.nCount;
        cluster.dY /= cluster.nCount;
    }
}

std::vector<int> CPinClusters::Members(int c) const
{
    std::vector<int> members;
    if (c < 0 || c >= int(m_clusters.size()))
        return members;
    for (size_t i = size_t(m_clusters[size_t(c)].nFirst); i < m_memberOf.size(); ++i)
        if (m_memberOf[i] == c)
            members.push_back(int(i));
    return members;
}

int CPinClusters::HitTest(double x, double y, double radius) const
{
    if (m_clusters.empty() || !std::isfinite(x) || !std::isfinite(y) || !(radius > 0))
        return -1;
    // Cluster centres are means and may lie up to a cell from their seed, so
    // the search reaches one cell further than the radius.
    const std::int64_t reach = std::int64_t(std::ceil(radius / m_dCell)) + 1;
    const std::int64_t cx = std::int64_t(std::floor(x / m_dCell));
    const std::int64_t cy = std::int64_t(std::floor(y / m_dCell));
    int best = -1;
    double bestDistance = 0;
    if ((2 * reach + 1) * (2 * reach + 1) > std::int64_t(m_clusters.size())) {
        // Fewer clusters than cells to look at: look at the clusters.
        for (size_t c = 0; c < m_clusters.size(); ++c) {
            const double ddx = std::fabs(m_clusters[c].dX - x);
            const double ddy = std::fabs(m_clusters[c].dY - y);
            if (ddx <= radius && ddy <= radius) {
                const double d = ddx * ddx + ddy * ddy;
                if (best < 0 || d <= bestDistance) {
                    best = int(c);
                    bestDistance = d;
                }
            }
        }
        return best;
    }
    for (std::int64_t dy = -reach; dy <= reach; ++dy) {
        for (std::int64_t dx = -reach; dx <= reach; ++dx) {
            const auto it = m_cells.find(CellKey(cx + dx, cy + dy));
            for (int c = it == m_cells.end() ? -1 : it->second; c >= 0; c = m_nextInCell[c]) {
                const PinCluster& cluster = m_clusters[size_t(c)];
                const double ddx = std::fabs(cluster.dX - x);
                const double ddy = std::fabs(cluster.dY - y);
                if (ddx > radius || ddy > radius)
                    continue;
                const double d = ddx * ddx + ddy * ddy;
                if (best < 0 || d < bestDistance || (d == bestDistance && c > best)) {
                    best = c;
                    bestDistance = d;
                }
            }
        }
    }
    return best;
}
