#pragma once
// Which rows of the list are shown: the test the filter bar and
// `wayfold-cli list --filter` both apply to a waypoint. Filtering never
// changes the document; it only picks rows.

#include <QString>
#include <QStringView>

class CWaypoint;

// The readable name of a kind for the kind drop-down and `--kind`
// ("Traditional", "Multi", ..., "Waypoint"); "Kind N" for a number without a
// name of its own.
QString KindName(int kind);
// The highest kind number that has a name.
constexpr int kLastNamedKind = 26;
// The kind of a name (as KindName gives it, in any letter case) or of a
// number 0..kLastNamedKind; -1 for anything else.
int KindFromText(const QString& text);

// Lower case without accents, for searching: "Sklenářská" becomes
// "sklenarska" and "MÜHLE" "muhle". Marks that stand on their own are
// dropped, so decomposed and precomposed texts fold alike. Empty for empty.
QString FoldForSearch(QStringView text);

// What the user asked to see. The default shows every row.
struct CRowFilter
{
    QString strText; // kept when name or description contains it (folded)
    int nKind = -1;  // kept only when of this type (found or not); 1: found
                     // caches of any type; -1 for all kinds
    bool bHideFound = false;
    bool bHideUnavailable = false;

    bool ShowsAll() const;
    bool operator==(const CRowFilter&) const = default;
};

// The status bar's count: "Showing 123 of 4,567 waypoints" when the filter
// hides rows (shown < total), otherwise "4,567 waypoints" ("1 waypoint").
// Thousands are grouped with commas under every locale.
QString ShownRowsText(int shown, int total);

// The folded text a waypoint is searched in: its name and its description,
// apart, so that a search never matches across the two.
QString SearchKey(const CWaypoint& waypoint);

// The filter with its text folded once, to test many rows.
class CRowTest
{
public:
    explicit CRowTest(const CRowFilter& filter);
    // True when the row of `waypoint` is shown. `searchKey` is SearchKey of
    // that waypoint (callers that test often keep it); it is read only when
    // the filter has a text.
    bool Accepts(const CWaypoint& waypoint, QStringView searchKey) const;
    // The same, making the search key on the way.
    bool Accepts(const CWaypoint& waypoint) const;
    bool NeedsSearchKey() const { return !m_strNeedle.isEmpty(); }

private:
    CRowFilter m_filter;
    QString m_strNeedle;
};
