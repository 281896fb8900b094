#pragma once
// The list's order of the designed columns written the plain way, one
// comparison of two records at a time, for the tests and the fuzz targets
// to hold CRowSorter's precomputed keys against.

#include "document/wayfolddoc.h"
#include "list/waypointrows.h"

#include <QString>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace referencesort {
template <typename T> int Compare(T a, T b)
{
    // NaN is neither greater nor equal: "less" both ways, as in the sorter.
    if (a == b)
        return 0;
    return a > b ? 1 : -1;
}
} // namespace referencesort

// Compares the records at a and b under |key| (1 names and 2 titles
// case-insensitively, 3 distance, 4 bearing, 5 placed and 6 logged times as
// unsigned 32-bit numbers), negated for a negative key; any other key gives 0.
inline int ReferenceCompare(const CWayfoldDoc& doc, int key, int a, int b)
{
    using referencesort::Compare;
    const CWaypoint& A = *doc.GetWaypoint(a);
    const CWaypoint& B = *doc.GetWaypoint(b);
    int r = 0;
    switch (std::abs(key)) {
    case kSortByName:
        r = A.m_strName.compare(B.m_strName, Qt::CaseInsensitive);
        break;
    case kSortByDescription:
        r = A.m_strUrlName.compare(B.m_strUrlName, Qt::CaseInsensitive);
        break;
    case kSortByDistance:
        r = Compare(A.m_dDistance, B.m_dDistance);
        break;
    case kSortByBearing:
        r = Compare(A.m_dBearing, B.m_dBearing);
        break;
    case kSortByPlaced:
        r = Compare(quint32(A.m_timePlaced), quint32(B.m_timePlaced));
        break;
    case kSortByLogged:
        r = Compare(quint32(A.m_timeLastLog), quint32(B.m_timeLastLog));
        break;
    default:
        return 0;
    }
    return key > 0 ? r : -r;
}

// `rows` in the order of a stable sort under ReferenceCompare.
inline std::vector<int> ReferenceSorted(const CWayfoldDoc& doc, std::vector<int> rows, int key)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [&](int a, int b) { return ReferenceCompare(doc, key, a, b) < 0; });
    return rows;
}
