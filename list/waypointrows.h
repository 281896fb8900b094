#pragma once
// The list's rows without the widget: the six column texts of a waypoint, the
// comparison of two rows under a sort key, and the key a header click makes.
// The list view and the command-line tool both use exactly this code.

#include "common/timevalue.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

class CWayfoldDoc;
class CWaypoint;

// The list's columns, left to right.
enum ListColumn
{
    kColumnWaypoint = 0,
    kColumnDescription = 1,
    kColumnDistance = 2,
    kColumnBearing = 3,
    kColumnPlaced = 4,
    kColumnLogged = 5,
    // Beyond the designed six: shown when the user chooses them.
    kColumnType,
    kColumnSize,
    kColumnDifficulty,
    kColumnTerrain,
    kColumnOwner,
    kColumnLastFound,
    kColumnLogs,
    kColumnFavourites,
    kColumnCountry,
    kColumnState,
    kColumnFile,
    kColumnChanges,
    kColumnCount,
};

// The designed columns, 0 to 5: the default set, in their order.
constexpr int kDesignedColumnCount = 6;

// How a column's rows compare when it is the sort key.
enum class ColumnOrder
{
    Text,   // case-insensitively, as QString::compare
    Number, // as doubles; a NaN is "less" both ways
    Time,   // as unsigned 32-bit numbers
    // The added columns: a row without a value sorts last in both
    // directions, and rows of one value in the ascending order of their
    // names.
    ValueText,   // case-insensitively; an empty text is no value
    ValueNumber, // as doubles; NaN is no value
};

// One column of the list: everything the list view, the command-line tool and
// the sort need to know of it. The texts of a row are RowText's.
struct ColumnDescriptor
{
    ListColumn column;
    const char16_t* title;
    int width;         // designed width in pixels
    ColumnOrder order; // how the sort compares its rows
    bool bDate;        // its text is the short date of a time value
    // The member of `wayfold-cli list --json` that holds its value; null when
    // the row has none of its own.
    const char* jsonName;
    const char* optionName; // its name for `wayfold-cli list --columns`
};

inline constexpr ColumnDescriptor kColumns[] = {
    {kColumnWaypoint, u"Waypoint", 75, ColumnOrder::Text, false, "name", "name"},
    {kColumnDescription, u"Description", 175, ColumnOrder::Text, false, "urlname", "description"},
    {kColumnDistance, u"Distance", 65, ColumnOrder::Number, false, "distance", "distance"},
    {kColumnBearing, u"Bearing", 50, ColumnOrder::Number, false, "bearing", "bearing"},
    {kColumnPlaced, u"Placed", 80, ColumnOrder::Time, true, "placed", "placed"},
    {kColumnLogged, u"Logged", 80, ColumnOrder::Time, true, "logged", "logged"},
    {kColumnType, u"Type", 90, ColumnOrder::ValueText, false, nullptr, "type"},
    {kColumnSize, u"Size", 60, ColumnOrder::ValueNumber, false, "container", "size"},
    {kColumnDifficulty, u"D", 30, ColumnOrder::ValueNumber, false, "difficulty", "d"},
    {kColumnTerrain, u"T", 30, ColumnOrder::ValueNumber, false, "terrain", "t"},
    {kColumnOwner, u"Owner", 100, ColumnOrder::ValueText, false, "owner", "owner"},
    {kColumnLastFound, u"Last found", 80, ColumnOrder::ValueNumber, true, "lastFound", "lastfound"},
    {kColumnLogs, u"Logs", 40, ColumnOrder::ValueNumber, false, "logCount", "logs"},
    {kColumnFavourites, u"Favourites", 70, ColumnOrder::ValueNumber, false, "favourites",
     "favourites"},
    {kColumnCountry, u"Country", 90, ColumnOrder::ValueText, false, "country", "country"},
    {kColumnState, u"State", 90, ColumnOrder::ValueText, false, "state", "state"},
    {kColumnFile, u"File", 120, ColumnOrder::ValueText, false, nullptr, "file"},
    // What changed since the previous open, sorted by importance (RankOf).
    // No JSON member: `wayfold-cli changes --json` says it in full.
    {kColumnChanges, u"Changes", 150, ColumnOrder::ValueNumber, false, nullptr, "changes"},
};
static_assert(std::size(kColumns) == kColumnCount, "one row per column");

namespace detail {
constexpr bool ColumnsInIndexOrder()
{
    for (int c = 0; c < kColumnCount; ++c)
        if (kColumns[c].column != c)
            return false;
    return true;
}
} // namespace detail
static_assert(detail::ColumnsInIndexOrder(), "row c describes column c");

// The row of `column`; callers keep 0 <= column < kColumnCount.
constexpr const ColumnDescriptor& Column(int column)
{
    return kColumns[column];
}

// Sort keys, as the profile stores them: the column's number plus 1, negated
// for descending. 0, and any key beyond the last column, sort by nothing.
enum SortKey
{
    kSortNone = 0,
    kSortByName = 1,
    kSortByDescription = 2,
    kSortByDistance = 3,
    kSortByBearing = 4,
    kSortByPlaced = 5,
    kSortByLogged = 6,
};

// The ascending key of `column`.
constexpr int SortKeyOfColumn(int column)
{
    return column + 1;
}

// The column's title; empty outside the columns.
QString ColumnTitle(int column);
// The column of an option name or a title, in any letter case; -1 for any
// other text.
int ColumnFromName(QStringView name);
// The designed columns, 0 to 5.
std::vector<int> DesignedColumns();
// The columns named in a list separated by commas (ColumnFromName; blanks
// around names are ignored), each once, in the order given; empty when the
// list is empty or names anything else.
std::vector<int> ParseColumnList(QStringView text);
// The option names of `columns` separated by commas; columns outside the
// table are left out.
QString ColumnListText(const std::vector<int>& columns);

// A difficulty or terrain as the D and T columns show it: "2.0", "2.5"
// ("%g" for a value between the halves); empty for NaN.
QString RatingText(double rating);
// The number a value column sorts by for `waypoint`: NaN when it has none;
// 0 for the other columns.
double ColumnValue(const CWaypoint& waypoint, int column);
// The column's designed width; 0 outside the columns.
int ColumnWidth(int column);

// The text of one column of a waypoint's row; empty for a column outside 0..5.
// Distance and bearing texts follow the current units setting.
QString RowText(const CWaypoint& waypoint, int column);

// The same texts as RowText for many waypoints in a row, as the list and the
// command-line tool make them: the locale is asked once per object and each
// distinct date is formatted once (see CDateTexts).
class CRowTexts
{
public:
    QString Text(const CWaypoint& waypoint, int column);
    // Text(waypoint, column).size(), for measuring a column without making
    // every row's text: names and titles are the record's own strings,
    // distances and bearings are counted from their values, dates formatted
    // only where the locale's dates differ in length (once per distinct value).
    int Length(const CWaypoint& waypoint, int column);

private:
    CDateTexts m_dates;
};

// Sorts record indices by the key. Rows that compare equal keep their order.
// See CRowSorter.
void SortRecordIndices(std::vector<int>& rows, const CWayfoldDoc& doc, int sortKey);

// Sorts rows of one document by keys made once instead of in every
// comparison: each name and description is case-folded once, on the first
// sort by its column, and ranked, so that sorting by it again compares
// integers. Distances and bearings are read from the records at each sort (the
// home commands change them). The order is exactly that of a stable sort
// comparing two records at a time under |key| (1 names and 2 titles
// case-insensitively, 3 distance, 4 bearing, 5 placed and 6 logged times as
// unsigned 32-bit numbers; a NaN neither greater nor equal), reversed for a
// negative key. The document's records must stay as they were when the
// sorter was made (a new open needs a new sorter).
class CRowSorter
{
public:
    explicit CRowSorter(const CWayfoldDoc& doc);
    // Sorts record indices (each 0 <= index < the document's count) by
    // `sortKey`; a key outside +-1..6 keeps the order.
    void Sort(std::vector<int>& rows, int sortKey);

private:
    const std::vector<quint32>& TextRanks(int column);
    // Ranks the `count` texts `text` gives by their case-insensitive order,
    // equal texts one rank.
    static void RankTexts(size_t count, const std::function<QStringView(size_t)>& text,
                          std::vector<quint32>& ranks);
    // Sorts by `values` (NaN last either way), then by name ranks, then by
    // record index: a total order, the same from any starting order.
    void SortByValuesThenNames(std::vector<int>& rows, const std::vector<double>& values,
                               bool ascending);

    const CWayfoldDoc& m_doc;
    // By column: the ranks of a text column's folded texts, made on its
    // first sort.
    std::vector<std::vector<quint32>> m_textRanks;
};

// The key under which QString::compare(..., Qt::CaseInsensitive) orders
// texts: one case-folded code point per UTF-16 unit (a surrogate pair's low
// unit holds the folded pair). Two keys compare as the texts do.
std::u32string CaseInsensitiveKey(QStringView text);

// The key after a click on header `column` (0..5): the same column flips the
// direction, another column keeps it.
qint16 SortKeyAfterColumnClick(qint16 currentKey, int column);
