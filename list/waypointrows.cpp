/*
 * Turns waypoint records into what the list shows and how it is ordered, with the kColumns table
 * deciding how each column is treated. Display goes through RowText, or through CRowTexts when
 * many rows are made and dates are worth keeping, while sorting reads raw values from
 * ColumnNumber, ColumnTime or ColumnSortText. CRowSorter takes the column and direction out of a
 * signed key, gathers values indexed by record, and rearranges only the integers it is given.
 * Texts are first reduced to integer ranks, which the sorter keeps per column, so one sorter
 * serves one unchanged set of records. The remaining functions translate between column numbers,
 * their names and the sort key a header click produces.
 */
#include "list/waypointrows.h"

#include "common/textformat.h"
#include "common/timevalue.h"
#include "document/wayfolddoc.h"
#include "geo/distance.h"
#include "list/rowfilter.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <string_view>

QString ColumnTitle(int column)
{
    // The range test has to come first, because Column() indexes the table without a check.
    return column >= 0 && column < kColumnCount ? QString::fromUtf16(Column(column).title)
                                                : QString();
}

// Looks through the table for either spelling of a column, so "name" and " WAYPOINT " both give 0
// and "D" gives 8. Empty text matches no row and gives -1, which ParseColumnList relies on to
// refuse an empty part.
int ColumnFromName(QStringView name)
{
    const QStringView trimmed = name.trimmed();
    for (const ColumnDescriptor& row : kColumns)
        if (trimmed.compare(QLatin1StringView(row.optionName), Qt::CaseInsensitive) == 0 ||
            trimmed.compare(QStringView(row.title), Qt::CaseInsensitive) == 0)
            return row.column;
    return -1;
}

std::vector<int> DesignedColumns()
{
    std::vector<int> columns(kDesignedColumnCount);
    std::iota(columns.begin(), columns.end(), 0);
    return columns;
}

std::vector<int> ParseColumnList(QStringView text)
{
    std::vector<int> columns;
    // Splitting keeps empty parts, so an empty list, a doubled comma or a trailing one yields a
    // part without a name and the whole list is refused.
    for (QStringView part : text.split(u',')) {
        const int column = ColumnFromName(part);
        // One unknown name discards the columns already gathered; a caller gets either the full
        // list or nothing, not a partial one.
        if (column < 0)
            return {};
        // A repeated column keeps its first place: "d,name,D" gives 8, 0.
        if (std::find(columns.begin(), columns.end(), column) == columns.end())
            columns.push_back(column);
    }
    return columns;
}

QString ColumnListText(const std::vector<int>& columns)
{
    QString text;
    for (int column : columns) {
        if (column < 0 || column >= kColumnCount)
            continue;
        // The comma depends on the text so far and not on the position, so a skipped column leaves
        // no stray separator: -1, 0, 8 becomes "name,d".
        if (!text.isEmpty())
            text += u',';
        text += QLatin1StringView(Column(column).optionName);
    }
    return text;
}

QString RatingText(double rating)
{
    // NaN must be caught here, since it would fail the comparison below and be printed as a number
    // by "%g".
    if (std::isnan(rating))
        return QString();
    // Doubling makes whole and half ratings whole numbers: 2.5 gives 5 and shows as "2.5", while
    // 2.25 gives 4.5, differs from its floor 4, and shows as "2.25".
    return rating * 2 == std::floor(rating * 2) ? CFormat("%.1f", rating) : CFormat("%g", rating);
}

namespace {
// A count as a column shows it; empty for a negative one (no value).
QString CountText(qint32 count)
{
    // Zero is a real count and shows as "0"; only negative counts are blank.
    return count >= 0 ? CFormat("%d", int(count)) : QString();
}
} // namespace

int ColumnWidth(int column)
{
    return column >= 0 && column < kColumnCount ? Column(column).width : 0;
}

// These texts are for showing. The sorter compares the values behind them instead, so a distance
// of 9 comes before 10, which their texts would reverse.
QString RowText(const CWaypoint& waypoint, int column)
{
    if (column < 0 || column >= kColumnCount)
        return QString();
    // The switch names each column and has no default, so a compiler that checks enum switches can
    // point out a newly added column here and in the similar switches below.
    switch (ListColumn(column)) {
    case kColumnWaypoint:
        return waypoint.m_strName.toString();
    case kColumnDescription:
        return waypoint.m_strUrlName.toString();
    case kColumnDistance:
        return FormatDistance(waypoint.m_dDistance);
    case kColumnBearing:
        return FormatBearing(waypoint.m_dBearing);
    case kColumnPlaced:
        return FormatDate(waypoint.m_timePlaced);
    case kColumnLogged:
        return FormatDate(waypoint.m_timeLastLog);
    case kColumnType:
        return KindName(waypoint.m_nType);
    case kColumnSize:
        return SizeName(waypoint.Facts().nSize);
    case kColumnDifficulty:
        return RatingText(waypoint.Facts().fDifficulty);
    case kColumnTerrain:
        return RatingText(waypoint.Facts().fTerrain);
    case kColumnOwner:
        return waypoint.Facts().strOwner;
    case kColumnLastFound:
        return FormatDate(waypoint.Facts().timeLastFound);
    case kColumnLogs:
        return CountText(waypoint.Facts().nLogCount);
    case kColumnFavourites:
        return CountText(waypoint.Facts().nFavourites);
    case kColumnCountry:
        return waypoint.Facts().strCountry;
    case kColumnState:
        return waypoint.Facts().strState;
    case kColumnFile:
        return waypoint.File();
    case kColumnChanges:
        // A record without a change state has a null pointer here, which must be tested before it
        // is followed.
        return waypoint.m_pChange ? ChangeText(*waypoint.m_pChange) : QString();
    case kColumnCount:
        break;
    }
    return QString();
}

namespace {
// The time a date column shows; 0 for the other columns.
TimeValue ColumnTime(const CWaypoint& waypoint, ListColumn column)
{
    // Each column marked bDate in the table needs a case here, because CRowTexts::Text sends such
    // columns through this function and would otherwise format 0.
    switch (column) {
    case kColumnPlaced:
        return waypoint.m_timePlaced;
    case kColumnLogged:
        return waypoint.m_timeLastLog;
    case kColumnLastFound:
        return waypoint.Facts().timeLastFound;
    case kColumnWaypoint:
    case kColumnDescription:
    case kColumnDistance:
    case kColumnBearing:
    case kColumnType:
    case kColumnSize:
    case kColumnDifficulty:
    case kColumnTerrain:
    case kColumnOwner:
    case kColumnLogs:
    case kColumnFavourites:
    case kColumnCountry:
    case kColumnState:
    case kColumnFile:
    case kColumnChanges:
    case kColumnCount:
        break;
    }
    return 0;
}

// Stands for "no value" in the number columns. Zero would not do, as a count of 0 is a value of
// its own; since NaN does not even equal itself, it has to be tested with std::isnan.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// The value a number column sorts by; 0 for the other columns.
double ColumnNumber(const CWaypoint& waypoint, ListColumn column)
{
    switch (column) {
    case kColumnDistance:
        return waypoint.m_dDistance;
    case kColumnBearing:
        return waypoint.m_dBearing;
    case kColumnSize:
        // A negative size means none and becomes NaN, so that it sorts last instead of ahead of
        // the smallest size.
        return waypoint.Facts().nSize >= 0 ? double(waypoint.Facts().nSize) : kNoValue;
    case kColumnDifficulty:
        return waypoint.Facts().fDifficulty;
    case kColumnTerrain:
        return waypoint.Facts().fTerrain;
    case kColumnLastFound:
        // A zero time counts as no find. The others go through quint32 to be ordered as unsigned
        // numbers, and a double holds every 32-bit integer exactly, so no two times merge.
        return waypoint.Facts().timeLastFound ? double(quint32(waypoint.Facts().timeLastFound))
                                              : kNoValue;
    case kColumnLogs:
        return waypoint.Facts().nLogCount >= 0 ? double(waypoint.Facts().nLogCount) : kNoValue;
    case kColumnFavourites:
        return waypoint.Facts().nFavourites >= 0 ? double(waypoint.Facts().nFavourites) : kNoValue;
    case kColumnChanges:
        return waypoint.m_pChange ? double(RankOf(*waypoint.m_pChange)) : kNoValue;
    case kColumnWaypoint:
    case kColumnDescription:
    case kColumnPlaced:
    case kColumnLogged:
    case kColumnType:
    case kColumnOwner:
    case kColumnCountry:
    case kColumnState:
    case kColumnFile:
    case kColumnCount:
        break;
    }
    return 0;
}

// The text a text column sorts by: the record's own string where it has one.
QString ColumnSortText(const CWaypoint& waypoint, ListColumn column)
{
    switch (column) {
    case kColumnWaypoint:
        return waypoint.m_strName.toString();
    case kColumnDescription:
        return waypoint.m_strUrlName.toString();
    case kColumnType:
        return KindName(waypoint.m_nType);
    case kColumnOwner:
        return waypoint.Facts().strOwner;
    case kColumnCountry:
        return waypoint.Facts().strCountry;
    case kColumnState:
        return waypoint.Facts().strState;
    case kColumnFile:
        return waypoint.File();
    case kColumnDistance:
    case kColumnBearing:
    case kColumnPlaced:
    case kColumnLogged:
    case kColumnSize:
    case kColumnDifficulty:
    case kColumnTerrain:
    case kColumnLastFound:
    case kColumnLogs:
    case kColumnFavourites:
    case kColumnChanges:
    case kColumnCount:
        break;
    }
    return QString();
}
} // namespace

double ColumnValue(const CWaypoint& waypoint, int column)
{
    return column >= 0 && column < kColumnCount ? ColumnNumber(waypoint, ListColumn(column)) : 0;
}

QString CRowTexts::Text(const CWaypoint& waypoint, int column)
{
    // Date columns take the path through m_dates, which keeps their texts between calls; the range
    // test guards the table lookup after it.
    if (column >= 0 && column < kColumnCount && Column(column).bDate)
        return m_dates.Text(ColumnTime(waypoint, ListColumn(column)));
    return RowText(waypoint, column);
}

// Has to agree with Text() for every column: when the text of a column changes in RowText, its
// case here must change too, or columns are fitted to the wrong rows. Lengths are in UTF-16 units,
// as QString::size() gives them.
int CRowTexts::Length(const CWaypoint& waypoint, int column)
{
    if (column < 0 || column >= kColumnCount)
        return 0;
    switch (ListColumn(column)) {
    case kColumnWaypoint:
        return int(waypoint.m_strName.size());
    case kColumnDescription:
        return int(waypoint.m_strUrlName.size());
    case kColumnDistance:
        return DistanceTextLength(waypoint.m_dDistance);
    case kColumnBearing:
        return BearingTextLength(waypoint.m_dBearing);
    case kColumnPlaced:
    case kColumnLogged:
    case kColumnLastFound:
        return m_dates.Length(ColumnTime(waypoint, ListColumn(column)));
    case kColumnOwner:
        return int(waypoint.Facts().strOwner.size());
    case kColumnCountry:
        return int(waypoint.Facts().strCountry.size());
    case kColumnState:
        return int(waypoint.Facts().strState.size());
    case kColumnFile:
        return int(waypoint.File().size());
    case kColumnType:
    case kColumnSize:
    case kColumnDifficulty:
    case kColumnTerrain:
    case kColumnLogs:
    case kColumnFavourites:
    case kColumnChanges:
        // Short texts: made, not counted.
        return int(RowText(waypoint, column).size());
    case kColumnCount:
        break;
    }
    return 0;
}

namespace {
template <typename T> int CompareValues(T a, T b)
{
    if (a == b)
        return 0;
    return a > b ? 1 : -1;
}
} // namespace

void SortRecordIndices(std::vector<int>& rows, const CWayfoldDoc& doc, int sortKey)
{
    // The sorter lives for this one call, so its text ranks are built and dropped each time. Code
    // that sorts the same records repeatedly should keep a CRowSorter.
    CRowSorter(doc).Sort(rows, sortKey);
}

std::u32string CaseInsensitiveKey(QStringView text)
{
    // Qt compares case-insensitively unit by unit, each unit folded; a low
    // surrogate right after a high one stands for the folded pair.
    std::u32string key(size_t(text.size()), U'\0');
    // Holds the previous unit as it stood in the text, not its folded form, since the pair test
    // below needs the raw high surrogate. Zero at the start is no surrogate, so a leading low one
    // stays single.
    char32_t last = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        char32_t ucs4 = unit;
        // For the pair D801 DC00 the first entry stays D801, and the second becomes the folding of
        // U+10400, which is U+10428. The key thus keeps one entry per unit.
        if (QChar::isLowSurrogate(ucs4) && QChar::isHighSurrogate(last))
            ucs4 = QChar::surrogateToUcs4(char16_t(last), unit);
        last = unit;
        // ASCII is folded by arithmetic, 'A' (65) to 'a' (97), which spares the Unicode lookup for
        // the commonest letters.
        if (ucs4 < 0x80)
            key[size_t(i)] = ucs4 >= U'A' && ucs4 <= U'Z' ? ucs4 + 32 : ucs4;
        else
            key[size_t(i)] = QChar::toCaseFolded(ucs4);
    }
    return key;
}

// Gives every column an empty rank vector, which TextRanks takes as not made yet. The document is
// held by reference and must outlive the sorter.
CRowSorter::CRowSorter(const CWayfoldDoc& doc) : m_doc(doc), m_textRanks(kColumnCount) {}

namespace {

bool HasSurrogate(QStringView text)
{
    for (QChar c : text) {
        if (c.isSurrogate())
            return true;
    }
    return false;
}

// Writes the case-insensitive key of a text without surrogates to `out`, as
// UTF-16 of the text's length: each unit folded, as CaseInsensitiveKey has
// it. Such keys compare unit by unit, as QStrings do, which is several times
// faster than comparing UTF-32.
// False for a letter that would fold outside the BMP (Unicode has none).
bool FoldedBmpKey(QStringView text, char16_t* out)
{
    // Writes one unit per unit read, so `out` needs room for text.size() units. After a false
    // return the buffer is only partly filled and must not be used.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            out[i] = unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit;
            continue;
        }
        const char32_t folded = QChar::toCaseFolded(char32_t(unit));
        if (folded > 0xffff)
            return false;
        out[i] = char16_t(folded);
    }
    return true;
}

// Ranks by `keys`: equal keys share a rank, so ranks compare exactly as the
// keys do.
template <typename KeyOf> void RankKeys(size_t count, const KeyOf& key, std::vector<quint32>& ranks)
{
    std::vector<quint32> order(count);
    std::iota(order.begin(), order.end(), 0u);
    // An unstable sort is enough, because equal keys get the same rank whatever their order here.
    // Keys b, a, b give the ranks 1, 0, 1.
    std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) { return key(a) < key(b); });
    ranks.assign(count, 0);
    quint32 rank = 0;
    for (size_t i = 0; i < count; ++i) {
        // Equal keys are neighbours after the sort, so comparing with the one before is enough to
        // decide whether a new rank begins.
        if (i > 0 && key(order[i]) != key(order[i - 1]))
            ++rank;
        ranks[order[i]] = rank;
    }
}

} // namespace

const std::vector<quint32>& CRowSorter::TextRanks(int column)
{
    std::vector<quint32>& ranks = m_textRanks[size_t(column)];
    const size_t count = size_t(m_doc.GetWaypointCount());
    // The size doubles as the "already made" mark: a full vector is returned untouched, which is
    // why changed texts need a new sorter. The returned reference stays good while other columns
    // are ranked, since the outer vector keeps its size.
    if (ranks.size() == count)
        return ranks;
    if (Column(column).order == ColumnOrder::ValueText) {
        // Owners, countries, kinds and files repeat: each distinct text is
        // folded and ranked once.
        QHash<QString, quint32> distinct;
        // Maps each record to its entry in `texts`. Owners "Ann", "bob", "Ann" give slots 0, 1, 0
        // and two texts to rank. "ANN" would be a third entry, as the hash minds letter case, but
        // RankTexts then gives it the rank of "Ann".
        std::vector<quint32> slot(count);
        std::vector<QString> texts;
        for (size_t i = 0; i < count; ++i) {
            const QString text = ColumnSortText(*m_doc.GetWaypoint(int(i)), ListColumn(column));
            auto it = distinct.constFind(text);
            if (it == distinct.constEnd()) {
                // The size before the push is the index the new text is about to get, so the
                // insert must come first.
                it = distinct.insert(text, quint32(texts.size()));
                texts.push_back(text);
            }
            slot[i] = *it;
        }
        std::vector<quint32> textRanks;
        RankTexts(
            texts.size(), [&](size_t i) { return QStringView(texts[i]); }, textRanks);
        ranks.resize(count);
        for (size_t i = 0; i < count; ++i)
            ranks[i] = textRanks[slot[i]];
        return ranks;
    }
    // Names and titles are read where the records keep them; other texts
    // are made once each.
    const bool own = column != kColumnWaypoint && column != kColumnDescription;
    std::vector<QString> owned(own ? count : 0);
    for (size_t i = 0; own && i < count; ++i)
        owned[i] = ColumnSortText(*m_doc.GetWaypoint(int(i)), ListColumn(column));
    // The callback hands out views, so what they point to, the records or `owned`, has to stay in
    // place until the ranking is done.
    RankTexts(
        count,
        [&](size_t i) -> QStringView {
            if (own)
                return owned[i];
            const CWaypoint& waypoint = *m_doc.GetWaypoint(int(i));
            return column == kColumnWaypoint ? waypoint.m_strName : waypoint.m_strUrlName;
        },
        ranks);
    return ranks;
}

void CRowSorter::RankTexts(size_t count, const std::function<QStringView(size_t)>& text,
                           std::vector<quint32>& ranks)
{
    bool surrogates = false;
    // A folded pair does not fit in one char16_t, so a single surrogate in any text moves the
    // whole column to UTF-32 keys; the two kinds of key are not mixed within a ranking.
    for (size_t i = 0; i < count && !surrogates; ++i)
        surrogates = HasSurrogate(text(i));
    // Without surrogates, and with every letter folding within the BMP, the
    // UTF-16 keys order exactly as the UTF-32 ones.
    bool bmp = !surrogates;
    if (bmp) {
        // All keys in one buffer, each where the next begins: a million
        // names are not a million blocks.
        std::vector<size_t> starts(count + 1, 0);
        // Running offsets with one extra entry at the end: lengths 3, 0, 2 give 0, 3, 3, 5. Text i
        // lies from starts[i] up to starts[i + 1], and the last entry is the buffer's size.
        for (size_t i = 0; i < count; ++i)
            starts[i + 1] = starts[i] + size_t(text(i).size());
        std::vector<char16_t> folded(starts[count]);
        for (size_t i = 0; i < count && bmp; ++i)
            bmp = FoldedBmpKey(text(i), folded.data() + starts[i]);
        if (bmp)
            RankKeys(
                count,
                [&](size_t i) {
                    return std::u16string_view(folded.data() + starts[i],
                                               starts[i + 1] - starts[i]);
                },
                ranks);
    }
    // Tested anew and not an "else", because the folding above can clear `bmp` halfway; `ranks` is
    // still unwritten then and is filled here.
    if (!bmp) {
        std::vector<std::u32string> keys(count);
        for (size_t i = 0; i < count; ++i)
            keys[i] = CaseInsensitiveKey(text(i));
        RankKeys(
            count, [&](size_t i) -> const std::u32string& { return keys[i]; }, ranks);
    }
}

namespace {

// A stable sort of `rows` by the per-record values, in the direction of the
// key; a NaN is neither greater nor equal, so "less" both ways.
template <typename T>
void SortByValues(std::vector<int>& rows, const std::vector<T>& values, bool ascending)
{
    // Descending turns the comparison round, not the finished list, which would also reverse equal
    // rows. Values 5, 7, 5 for records 0, 1, 2 give 1, 0, 2 when descending. Values are looked up
    // by record index, so `rows` may hold just some of the records.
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
    // Key -4 means column 3, descending; key 0 gives column -1 and leaves the rows alone.
    const int column = std::abs(sortKey) - 1;
    if (column < 0 || column >= kColumnCount)
        return;
    const bool ascending = sortKey > 0;
    const size_t count = size_t(m_doc.GetWaypointCount());
    const ListColumn which = ListColumn(column);
    // Has to run before the switch, whose branches read Facts() for the added columns. The
    // designed six are sorted without touching Facts(), so they skip it.
    if (column >= kDesignedColumnCount)
        ReadCacheFacts(m_doc);
    switch (Column(column).order) {
    case ColumnOrder::Text:
        SortByValues(rows, TextRanks(column), ascending);
        return;
    case ColumnOrder::Number: {
        // Sized for all records, even when `rows` holds fewer, because the comparison indexes it
        // by record.
        std::vector<double> values(count);
        for (size_t i = 0; i < count; ++i)
            values[i] = ColumnNumber(*m_doc.GetWaypoint(int(i)), which);
        SortByValues(rows, values, ascending);
        return;
    }
    case ColumnOrder::Time: {
        std::vector<quint32> values(count);
        for (size_t i = 0; i < count; ++i)
            values[i] = quint32(ColumnTime(*m_doc.GetWaypoint(int(i)), which));
        SortByValues(rows, values, ascending);
        return;
    }
    case ColumnOrder::ValueText: {
        // Rank 0 is the empty text's when there is one: no value.
        const std::vector<quint32>& ranks = TextRanks(column);
        // Only a record of rank 0 can have the empty text, since empty sorts before everything
        // else, so the text is made just for those and the search ends at the first hit.
        bool hasEmpty = false;
        for (size_t i = 0; i < count && !hasEmpty; ++i)
            hasEmpty = ranks[i] == 0 && ColumnSortText(*m_doc.GetWaypoint(int(i)), which).isEmpty();
        // With "", "Ann", "bob" the ranks 0, 1, 2 become NaN, 1, 2. Without an empty text "Ann"
        // has rank 0 and must keep it as a value, hence the check above.
        std::vector<double> values(count);
        for (size_t i = 0; i < count; ++i)
            values[i] = hasEmpty && ranks[i] == 0 ? kNoValue : double(ranks[i]);
        SortByValuesThenNames(rows, values, ascending);
        return;
    }
    case ColumnOrder::ValueNumber: {
        std::vector<double> values(count);
        for (size_t i = 0; i < count; ++i)
            values[i] = ColumnNumber(*m_doc.GetWaypoint(int(i)), which);
        SortByValuesThenNames(rows, values, ascending);
        return;
    }
    }
}

void CRowSorter::SortByValuesThenNames(std::vector<int>& rows, const std::vector<double>& values,
                                       bool ascending)
{
    // Fetched once before the sort; the first call for a document ranks all its names, later ones
    // reuse them.
    const std::vector<quint32>& names = TextRanks(kColumnWaypoint);
    std::sort(rows.begin(), rows.end(), [&](int a, int b) {
        const double va = values[size_t(a)], vb = values[size_t(b)];
        const bool na = std::isnan(va), nb = std::isnan(vb);
        // Exactly one row lacks a value: `a` goes first when `b` is the one without. The direction
        // is not consulted, which keeps such rows last both ways.
        if (na != nb)
            return nb;
        if (!na && va != vb)
            return ascending ? va < vb : va > vb;
        // Reached when the values are equal or both missing. Descending by values 2, 3, none, 3
        // for the names A, B, C, D gives B, D, A, C: the tie of B and D still runs upward by name.
        if (names[size_t(a)] != names[size_t(b)])
            return names[size_t(a)] < names[size_t(b)];
        // The record index settles equal names, so no two different records tie and std::sort
        // needs no stability.
        return a < b;
    });
}

qint16 SortKeyAfterColumnClick(qint16 currentKey, int column)
{
    const int k = SortKeyOfColumn(column);
    int key;
    // Key 3 and a click on column 2 give -3; from -3 a click on column 0 gives -1. The starting
    // key 0 matches no column, as column keys begin at 1, and leads to an ascending sort.
    if (std::abs(int(currentKey)) == k)
        key = -int(currentKey);
    else
        key = currentKey >= 0 ? k : -k;
    return qint16(key);
}
