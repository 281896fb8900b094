#pragma once
// The statistics of the open caches: totals, the difficulty and terrain
// grid, counts by type, size, country and state, the user's finds by year
// and month, the oldest cache and the one farthest from home. One routine
// makes them for the program's page and for `wayfold-cli stats`.

#include "common/timevalue.h"
#include "document/cachefacts.h"

#include <QString>
#include <QtGlobal>

#include <map>
#include <vector>

class CWayfoldDoc;

// One line of a count by some value; an empty name is "no value".
struct CStatsCount
{
    QString strName;
    int nCount = 0;
};

// A cache the statistics name (the oldest, the farthest).
struct CStatsCache
{
    int nRecord = -1; // -1 when there is none
    QString strCode;
    QString strName;
    TimeValue timePlaced = 0;
    double dDistance = 0; // from home, as the list measured it
    QString strDistance;  // and as its Distance column shows it
};

constexpr int kRatingSteps = 9; // 1, 1.5, ..., 5

struct CCacheStats
{
    bool bOnlyFound = false;
    int nCaches = 0;
    int nFound = 0;       // found by the file's sym, the user's mark or a find log of the user's
    int nUnavailable = 0; // disabled or archived
    // grid[d][t]: d and t are (rating - 1) * 2.
    int grid[kRatingSteps][kRatingSteps] = {};
    int nFilledCells = 0;   // of the 81
    int nUnknownRating = 0; // difficulty or terrain missing, out of range or between the steps
    std::vector<CStatsCount> byType, bySize, byCountry, byState; // most first, then by name
    // The user's finds: each find log of the user's, and for a cache found
    // without one the user's mark (or the file's sym) once.
    int nFinds = 0;
    int nUndatedFinds = 0;           // counted in nFinds, in no year or month
    std::map<int, int> findsByYear;  // year: finds
    std::map<int, int> findsByMonth; // year * 100 + month: finds
    CStatsCache oldest;              // the earliest placing date
    CStatsCache farthest;            // the greatest distance from home
};

// The dates of the user's find logs on each cache of `doc` that is a row (0
// for a log without a readable date), as the cache facts keep them: kept
// while the set of files stays the same.
struct CUserFinds
{
    quint64 nSetSerial = 0; // the document's SetSerial() when read
    std::vector<int> records;
    std::vector<size_t> first; // dates [first[i], first[i + 1]) are records[i]'s
    std::vector<TimeValue> dates;
};
// Reads the cache facts where they are not read yet, too.
CUserFinds ReadUserFinds(const CWayfoldDoc& doc);

// The statistics of the caches of `doc` that are rows (a cache that several
// files hold counts once), or with `bOnlyFound` of those the user found:
// by the file's sym, the user's mark in force or a find log of the user's.
// Uses the distances the document last measured and the user's values in
// force; `finds` is what ReadUserFinds read of the same set of files.
CCacheStats ComputeCacheStats(const CWayfoldDoc& doc, const CUserFinds& finds, bool bOnlyFound);
// The same, reading the finds first.
CCacheStats ComputeCacheStats(const CWayfoldDoc& doc, bool bOnlyFound);

// The anchors of the choice at the top of the page: all caches, or only the
// ones found.
constexpr char kStatsAllAnchor[] = "stats-all";
constexpr char kStatsFoundAnchor[] = "stats-found";

// The statistics as an HTML page for the viewer, the choice of caches at
// its top as links to those anchors.
QString CacheStatsHtml(const CCacheStats& stats);

// The heading of grid step `step`: "1", "1.5", ..., "5".
QString RatingStepText(int step);

// "2026-03-05": the calendar date of a time value; empty for 0.
QString IsoDate(TimeValue t);
