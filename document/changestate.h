#pragma once
// What changed in a cache since the previous open that held its code: the
// record's "Changes" column, the "Only changes" filter and the status bar all
// read this one value, and the store's memory of each open fills it.

#include <QString>
#include <QtGlobal>

// The fields whose change makes a cache "Changed".
enum ChangedField : unsigned
{
    kChangedPosition = 1, // moved by more than kMovedMetres
    kChangedRating = 2,   // difficulty or terrain
    kChangedType = 4,
    kChangedSize = 8,
    kChangedTitle = 16,
    kChangedOwner = 32,
};

// A move this short is the owner re-measuring, not a cache that moved.
constexpr double kMovedMetres = 10;

enum ChangeStatus : qint8
{
    kStatusSame = 0,
    kStatusDisabled, // available before, not now (and not archived)
    kStatusArchived, // archived now, not before
    kStatusEnabled,  // not available before, available now
};

struct CChangeState
{
    bool bNew = false;    // the store never saw the code
    unsigned nFields = 0; // ChangedField bits
    qint8 nStatus = kStatusSame;
    int nNewLogs = 0;                  // logs newer than the newest one seen before
    bool bNewDnf = false;              // one of them is "Didn't find it"
    bool bNewNeedsMaintenance = false; // one of them is "Needs Maintenance"
    // When the open compared with was made (ms UTC); 0 for a new cache.
    qint64 nSince = 0;

    bool IsUnchanged() const
    {
        return !bNew && nFields == 0 && nStatus == kStatusSame && nNewLogs == 0;
    }
    bool operator==(const CChangeState&) const = default;
};

// The order the "Changes" column sorts by, most important first: new,
// archived, disabled, enabled again, new logs with a warning ("Didn't find
// it", "Needs Maintenance"), changed, new logs, unchanged.
enum ChangeRank
{
    kRankNew = 0,
    kRankArchived,
    kRankDisabled,
    kRankEnabled,
    kRankWarningLogs,
    kRankChanged,
    kRankNewLogs,
    kRankUnchanged,
    kRankCount,
};
ChangeRank RankOf(const CChangeState& state);

// The column's short text: "New", "Archived", "Disabled", "Enabled again",
// "Changed: position, D/T", "2 new logs (Didn't find it)", joined by "; "
// where a cache has several ("Disabled; 1 new log (Needs Maintenance)");
// "Unchanged" for none.
QString ChangeText(const CChangeState& state);
// "position, D/T, type, size, title, owner" of the ChangedField bits set,
// in that order; empty for none.
QString ChangedFieldsText(unsigned fields);
// The word a state is known by on the command line and in JSON: "new",
// "archived", "disabled", "enabled", "changed", "logs", "unchanged" (its
// rank's).
const char* RankWord(ChangeRank rank);
