#include "geo/pinclusters.h"

#include "geo/mercator.h"

#include <algorithm>
#include <cmath>

std::uint64_t CPinClusters::CellKey(std::int64_t cx, std::int64_t cy)
{
    return (std::uint64_t(std::uint32_t(cx)) << 32) | std::uint32_t(cy);
}

double ClusterSizes::RadiusOf(int count) const
{
    if (count <= 1)
        return dPinRadius;
    int digits = 1;
    for (int n = count; n >= 10; n /= 10)
        ++digits;
    return discRadius[size_t(std::min(digits, int(discRadius.size()) - 1))];
}

void CPinClusters::Build(const std::vector<MapPin>& pins, int zoom, const ClusterSizes& sizes)
{
    m_nZoom = ClampMapZoom(zoom);
    m_clusters.clear();
    m_memberOf.assign(pins.size(), -1);
    const double spacing = 2 * sizes.dPinRadius + sizes.dGap;
    Seed(pins, spacing);
    Merge(sizes);
    m_nLargest = 0;
    for (const PinCluster& cluster : m_clusters)
        m_nLargest = std::max(m_nLargest, cluster.nCount);
    // The hit test looks the clusters up by where they are drawn.
    m_dCell = spacing > 0 ? spacing : 1.0;
    FillGrid(m_dCell);
}

void CPinClusters::Seed(const std::vector<MapPin>& pins, double spacing)
{
    // Every pin on its own still goes through the grid, for the hit test.
    const bool bGroup = spacing > 0;
    const double cell = bGroup ? spacing : 1.0;
    std::vector<double> seedX, seedY; // by cluster: the first member's position
    m_cells.clear();
    m_cells.reserve(pins.size());
    m_nextInCell.clear();
    const double size = WorldSize(m_nZoom);

    for (size_t i = 0; i < pins.size(); ++i) {
        const double x = pins[i].dX * size;
        const double y = pins[i].dY * size;
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        const std::int64_t cx = std::int64_t(std::floor(x / cell));
        const std::int64_t cy = std::int64_t(std::floor(y / cell));
        int joined = -1;
        // Seeds closer than one cell on both axes lie in this cell or a
        // neighbour; seeds are at least a cell apart, so few are looked at.
        for (std::int64_t dy = -1; bGroup && dy <= 1 && joined < 0; ++dy) {
            for (std::int64_t dx = -1; dx <= 1 && joined < 0; ++dx) {
                const auto it = m_cells.find(CellKey(cx + dx, cy + dy));
                for (int c = it == m_cells.end() ? -1 : it->second; c >= 0; c = m_nextInCell[c]) {
                    if (std::fabs(seedX[c] - x) < spacing && std::fabs(seedY[c] - y) < spacing) {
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
            seedX.push_back(x);
            seedY.push_back(y);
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

void CPinClusters::FillGrid(double cell)
{
    m_cells.clear();
    m_cells.reserve(m_clusters.size());
    m_nextInCell.assign(m_clusters.size(), -1);
    for (size_t c = m_clusters.size(); c-- > 0;) {
        const std::int64_t cx = std::int64_t(std::floor(m_clusters[c].dX / cell));
        const std::int64_t cy = std::int64_t(std::floor(m_clusters[c].dY / cell));
        // Filled from the end, so that each cell's chain runs in cluster order.
        auto [it, inserted] = m_cells.try_emplace(CellKey(cx, cy), int(c));
        if (!inserted) {
            m_nextInCell[c] = it->second;
            it->second = int(c);
        }
    }
}

void CPinClusters::Merge(const ClusterSizes& sizes)
{
    const size_t n = m_clusters.size();
    if (n < 2)
        return;
    std::vector<char> alive(n, 1);
    std::vector<int> into(n, -1); // a merged cluster's survivor
    std::vector<char> touched(n, 0);
    std::vector<size_t> touchedList;
    // The clusters a pass looks from: all at first, then those the last pass
    // grew. Two clusters unchanged since a pass were compared in it as they
    // are now.
    std::vector<size_t> work(n);
    for (size_t c = 0; c < n; ++c)
        work[c] = c;
    double largest = 0;
    for (const PinCluster& cluster : m_clusters)
        largest = std::max(largest, sizes.RadiusOf(cluster.nCount));

    // A grid of the clusters by their centres. A cluster that moves is
    // filed again in its new cell; its old entry stays, and only costs a
    // look.
    double cell = 0;
    std::unordered_map<std::uint64_t, int> cells;
    std::vector<int> entryCluster, entryNext;
    std::vector<std::uint64_t> keyOf(n);
    auto keyAt = [&](size_t c) {
        return CellKey(std::int64_t(std::floor(m_clusters[c].dX / cell)),
                       std::int64_t(std::floor(m_clusters[c].dY / cell)));
    };
    auto file = [&](size_t c) {
        keyOf[c] = keyAt(c);
        auto [it, inserted] = cells.try_emplace(keyOf[c], int(entryCluster.size()));
        entryNext.push_back(inserted ? -1 : it->second);
        it->second = int(entryCluster.size());
        entryCluster.push_back(int(c));
    };

    while (!work.empty()) {
        // No two clusters that must merge are further apart than the largest
        // disc's diameter and the gap: in a grid that wide they are
        // neighbours. A pass compares only clusters it has not changed, so
        // the largest at its start is enough.
        const double reach = 2 * largest + sizes.dGap;
        if (!(reach > 0))
            break;
        if (reach > cell) {
            cell = reach;
            cells.clear();
            cells.reserve(n);
            entryCluster.clear();
            entryNext.clear();
            for (size_t c = 0; c < n; ++c)
                if (alive[c])
                    file(c);
        }
        std::vector<size_t> grown;
        for (size_t c : work) {
            if (!alive[c] || touched[c])
                continue;
            const PinCluster& a = m_clusters[c];
            const double ra = sizes.RadiusOf(a.nCount);
            const std::int64_t cx = std::int64_t(std::floor(a.dX / cell));
            const std::int64_t cy = std::int64_t(std::floor(a.dY / cell));
            int best = -1;
            double bestDistance = 0;
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                for (std::int64_t dx = -1; dx <= 1; ++dx) {
                    const auto it = cells.find(CellKey(cx + dx, cy + dy));
                    for (int e = it == cells.end() ? -1 : it->second; e >= 0;
                         e = entryNext[size_t(e)]) {
                        const int o = entryCluster[size_t(e)];
                        if (size_t(o) == c || !alive[size_t(o)] || touched[size_t(o)])
                            continue;
                        const PinCluster& b = m_clusters[size_t(o)];
                        const double need = ra + sizes.RadiusOf(b.nCount) + sizes.dGap;
                        const double ddx = b.dX - a.dX, ddy = b.dY - a.dY;
                        const double d = ddx * ddx + ddy * ddy;
                        if (d < need * need &&
                            (best < 0 || d < bestDistance || (d == bestDistance && o < best))) {
                            best = o;
                            bestDistance = d;
                        }
                    }
                }
            }
            if (best < 0)
                continue;
            // The earlier cluster takes the later one in, so that the order
            // of first members stays.
            const size_t keep = std::min(c, size_t(best)), gone = std::max(c, size_t(best));
            PinCluster& k = m_clusters[keep];
            const PinCluster& g = m_clusters[gone];
            const double total = double(k.nCount) + g.nCount;
            k.dX = (k.dX * k.nCount + g.dX * g.nCount) / total;
            k.dY = (k.dY * k.nCount + g.dY * g.nCount) / total;
            k.nCount += g.nCount;
            alive[gone] = 0;
            into[gone] = int(keep);
            touched[keep] = touched[gone] = 1;
            touchedList.push_back(keep);
            touchedList.push_back(gone);
            grown.push_back(keep);
        }
        for (size_t c : touchedList)
            touched[c] = 0;
        touchedList.clear();
        std::sort(grown.begin(), grown.end());
        for (size_t c : grown) {
            largest = std::max(largest, sizes.RadiusOf(m_clusters[c].nCount));
            if (keyAt(c) != keyOf[c])
                file(c);
        }
        work.swap(grown);
    }

    // Number the survivors in order and point every pin at its own.
    std::vector<int> number(n, -1);
    int next = 0;
    for (size_t c = 0; c < n; ++c) {
        if (alive[c]) {
            number[c] = next;
            m_clusters[size_t(next++)] = m_clusters[c];
        }
    }
    for (size_t c = 0; c < n; ++c) {
        // A survivor has a lower index than what it took in, so its number
        // is known by the time this one is reached.
        if (!alive[c])
            number[c] = number[size_t(into[c])];
    }
    m_clusters.resize(size_t(next));
    for (int& member : m_memberOf)
        if (member >= 0)
            member = number[size_t(member)];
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

int CPinClusters::HitTest(double x, double y, double hitRadius, const ClusterSizes* sizes) const
{
    if (m_clusters.empty() || !std::isfinite(x) || !std::isfinite(y) || !(hitRadius > 0))
        return -1;
    auto reachOf = [&](const PinCluster& cluster) {
        return sizes && cluster.nCount > 1 ? std::max(hitRadius, sizes->RadiusOf(cluster.nCount))
                                           : hitRadius;
    };
    // How far the widest disc reaches, for the search.
    double radius = hitRadius;
    if (sizes)
        radius = std::max(radius, sizes->RadiusOf(m_nLargest));
    // Clusters are filed by their centres; one cell more than the radius
    // covers a centre on a cell's far edge.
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
            const double own = reachOf(m_clusters[c]);
            if (ddx <= own && ddy <= own) {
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
                const double own = reachOf(cluster);
                if (ddx > own || ddy > own)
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
