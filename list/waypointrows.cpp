#include "list/waypointrows.h"

#include "common/timevalue.h"
#include "document/wayfolddoc.h"
#include "geo/distance.h"

#include <algorithm>
#include <cstdlib>

QString ColumnTitle(int column)
{
    switch (column) {
    case kColumnWaypoint:
        return QStringLiteral("Waypoint");
    case kColumnDescription:
        return QStringLiteral("Description");
    case kColumnDistance:
        return QStringLiteral("Distance");
    case kColumnBearing:
        return QStringLiteral("Bearing");
    case kColumnPlaced:
        return QStringLiteral("Placed");
    case kColumnLogged:
        return QStringLiteral("Logged");
    default:
        return QString();
    }
}

int ColumnWidth(int column)
{
    static const int kWidths[kColumnCount] = {75, 175, 65, 50, 80, 80};
    return column >= 0 && column < kColumnCount ? kWidths[column] : 0;
}

QString RowText(const CWaypoint& waypoint, int column)
{
    switch (column) {
    case kColumnWaypoint:
        return waypoint.m_strName;
    case kColumnDescription:
        return waypoint.m_strUrlName;
    case kColumnDistance:
        return FormatDistance(waypoint.m_dDistance);
    case kColumnBearing:
        return FormatBearing(waypoint.m_dBearing);
    case kColumnPlaced:
        return FormatDate(waypoint.m_timePlaced);
    case kColumnLogged:
        return FormatDate(waypoint.m_timeLastLog);
    default:
        return QString();
    }
}

namespace {
template <typename T> int CompareValues(T a, T b)
{
    if (a == b)
        return 0;
    return a > b ? 1 : -1;
}
} // namespace

int CompareItems(qintptr a, qintptr b, const SortParams& params)
{
    const CWaypoint& A = *params.pDoc->GetWaypoint(int(a));
    const CWaypoint& B = *params.pDoc->GetWaypoint(int(b));
    int r = 0;
    switch (std::abs(params.nSortKey)) {
    case kSortByName:
        r = A.m_strName.compare(B.m_strName, Qt::CaseInsensitive);
        break;
    case kSortByDescription:
        r = A.m_strUrlName.compare(B.m_strUrlName, Qt::CaseInsensitive);
        break;
    case kSortByDistance:
        r = CompareValues(A.m_dDistance, B.m_dDistance);
        break;
    case kSortByBearing:
        r = CompareValues(A.m_dBearing, B.m_dBearing);
        break;
    case kSortByPlaced:
        r = CompareValues(quint32(A.m_timePlaced), quint32(B.m_timePlaced));
        break;
    case kSortByLogged:
        r = CompareValues(quint32(A.m_timeLastLog), quint32(B.m_timeLastLog));
        break;
    default:
        return 0;
    }
    return params.nSortKey > 0 ? r : -r;
}

void SortRecordIndices(std::vector<int>& rows, const CWayfoldDoc& doc, int sortKey)
{
    const SortParams params{sortKey, &doc};
    std::stable_sort(rows.begin(), rows.end(),
                     [&](int a, int b) { return CompareItems(a, b, params) < 0; });
}

qint16 SortKeyAfterColumnClick(qint16 currentKey, int column)
{
    const int k = SortKeyOfColumn(column);
    int key;
    if (std::abs(int(currentKey)) == k)
        key = -int(currentKey);
    else
        key = currentKey >= 0 ? k : -k;
    return qint16(key);
}
