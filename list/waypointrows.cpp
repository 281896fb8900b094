#include "list/waypointrows.h"

#include "common/timevalue.h"
#include "document/wayfolddoc.h"
#include "geo/distance.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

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

QString CRowTexts::Text(const CWaypoint& waypoint, int column)
{
    switch (column) {
    case kColumnPlaced:
        return m_dates.Text(waypoint.m_timePlaced);
    case kColumnLogged:
        return m_dates.Text(waypoint.m_timeLastLog);
    default:
        return RowText(waypoint, column);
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
    CRowSorter(doc).Sort(rows, sortKey);
}

std::u32string CaseInsensitiveKey(QStringView text)
{
    // Qt compares case-insensitively unit by unit, each unit folded; a low
    // surrogate right after a high one stands for the folded pair.
    std::u32string key(size_t(text.size()), U'\0');
    char32_t last = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        char32_t ucs4 = unit;
        if (QChar::isLowSurrogate(ucs4) && QChar::isHighSurrogate(last))
            ucs4 = QChar::surrogateToUcs4(char16_t(last), unit);
        last = unit;
        if (ucs4 < 0x80)
            key[size_t(i)] = ucs4 >= U'A' && ucs4 <= U'Z' ? ucs4 + 32 : ucs4;
        else
            key[size_t(i)] = QChar::toCaseFolded(ucs4);
    }
    return key;
}

CRowSorter::CRowSorter(const CWayfoldDoc& doc) : m_doc(doc) {}

const std::vector<quint32>& CRowSorter::TextRanks(int sortKey)
{
    std::vector<quint32>& ranks = sortKey == kSortByName ? m_nameRanks : m_descriptionRanks;
    const size_t count = size_t(m_doc.GetWaypointCount());
    if (ranks.size() == count)
        return ranks;
    std::vector<std::u32string> keys(count);
    for (size_t i = 0; i < count; ++i) {
        const CWaypoint& w = *m_doc.GetWaypoint(int(i));
        keys[i] = CaseInsensitiveKey(sortKey == kSortByName ? w.m_strName : w.m_strUrlName);
    }
    std::vector<quint32> order(count);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) { return keys[a] < keys[b]; });
    // Equal texts share a rank, so ranks compare exactly as the texts do.
    ranks.assign(count, 0);
    quint32 rank = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0 && keys[order[i]] != keys[order[i - 1]])
            ++rank;
        ranks[order[i]] = rank;
    }
    return ranks;
}

namespace {

// A stable sort of `rows` by the per-record values, in the direction of the
// key, with the comparison of CompareItems (NaN included, which is "less"
// both ways there).
template <typename T>
void SortByValues(std::vector<int>& rows, const std::vector<T>& values, bool ascending)
{
    if (ascending)
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            return CompareValues(values[size_t(a)], values[size_t(b)]) < 0;
        });
    else
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            return CompareValues(values[size_t(a)], values[size_t(b)]) > 0;
        });
}

} // namespace

void CRowSorter::Sort(std::vector<int>& rows, int sortKey)
{
    const int key = std::abs(sortKey);
    const bool ascending = sortKey > 0;
    const size_t count = size_t(m_doc.GetWaypointCount());
    switch (key) {
    case kSortByName:
    case kSortByDescription:
        SortByValues(rows, TextRanks(key), ascending);
        return;
    case kSortByDistance:
    case kSortByBearing: {
        std::vector<double> values(count);
        for (size_t i = 0; i < count; ++i) {
            const CWaypoint& w = *m_doc.GetWaypoint(int(i));
            values[i] = key == kSortByDistance ? w.m_dDistance : w.m_dBearing;
        }
        SortByValues(rows, values, ascending);
        return;
    }
    case kSortByPlaced:
    case kSortByLogged: {
        std::vector<quint32> values(count);
        for (size_t i = 0; i < count; ++i) {
            const CWaypoint& w = *m_doc.GetWaypoint(int(i));
            values[i] = quint32(key == kSortByPlaced ? w.m_timePlaced : w.m_timeLastLog);
        }
        SortByValues(rows, values, ascending);
        return;
    }
    default:
        return;
    }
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
