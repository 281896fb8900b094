#pragma once
// Which rows of the list are shown: the test the filter bar and
// `wayfold-cli list --filter` both apply to a waypoint. Filtering never
// changes the document; it only picks rows.

#include "common/timevalue.h"
#include "document/cachefacts.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

class CRouteIndex;
class CWaypoint;

// The readable name of a kind for the kind list and `--kind`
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

// Every size of the size filter, one bit each (1 << CacheSize).
constexpr unsigned kAllSizes = (1u << kSizeCount) - 1;

// What the user asked to see. The default shows every row. Every part that
// is set must accept a row for it to be shown.
struct CRowFilter
{
    QString strText; // kept when name or description contains it (folded)
    int nKind = -1;  // kept only when of this type (found or not); 1: found
                     // caches of any type; -1 for all kinds
    bool bHideFound = false;
    bool bHideUnavailable = false;
    // Kept only when something changed since the previous open (a record
    // without a change state is not kept); a check box beside the two.
    bool bChangesOnly = false;
    // Kept when of one of these kinds; empty for all kinds.
    std::vector<int> kinds;
    // Difficulty and terrain ranges, 1 to 5. A record without a rating is
    // kept only while its range is the whole 1 to 5.
    double dDifficultyMin = 1, dDifficultyMax = 5;
    double dTerrainMin = 1, dTerrainMax = 5;
    // The sizes kept; a record without a size only while all are.
    unsigned nSizes = kAllSizes;
    QString strOwner; // kept when the owner contains it (folded as the search)
    // Placed on that day or later / before that day (local midnights as
    // ParseGpxTime gives them); 0 for no bound. A record without a placed
    // date fails either bound.
    TimeValue timePlacedAfter = 0;
    TimeValue timePlacedBefore = 0;
    // Kept when the newest find is before that day, or there is none.
    TimeValue timeLastFoundBefore = 0;
    // Kept only with corrected coordinates / with the user's flag.
    bool bCorrectedOnly = false;
    bool bFlaggedOnly = false;
    // Kept within dNearRadius metres (great-circle) of the point.
    bool bNear = false;
    double dNearLat = 0, dNearLon = 0, dNearRadius = 0;
    // Kept within the index's radius of its lines; null for no route.
    std::shared_ptr<const CRouteIndex> pRoute;

    bool ShowsAll() const;
    // Any part beyond the text, the kind and the three check boxes is set.
    bool HasMore() const;
    bool operator==(const CRowFilter&) const = default;
};

// A radius text: a number and a unit, "2km", "300 m", "1.5mi", "500ft",
// "0.5nm"; a number alone is in `bareUnitMetres` (0: a unit is required).
// The metres, or -1 for any other text and for a radius not above 0.
double ParseRadius(QStringView text, double bareUnitMetres);
// A position typed in either notation, "N 50 05.123, E 014 25.456",
// "50.0853 14.4243" is not one (a comma or the longitude's hemisphere letter
// parts the two); false, changing nothing, for any other text.
bool ParsePosition(QStringView text, double& lat, double& lon);
// A day "YYYY-MM-DD" as the local midnight ParseGpxTime makes of it; 0 for
// any other text and for a day that does not exist.
TimeValue ParseDay(QStringView text);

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
    bool AcceptsMore(const CWaypoint& waypoint) const;

    CRowFilter m_filter;
    QString m_strNeedle;
    QString m_strOwnerNeedle;
    bool m_bMore = false;      // any part beyond text, kind and the two boxes
    std::vector<bool> m_kinds; // by kind, when m_filter.kinds is not empty
};
