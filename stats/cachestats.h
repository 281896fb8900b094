#pragma once
// The statistics of the open caches: totals, the difficulty and terrain
// grid, counts by type, size, country and state, the user's finds by year
// and month, the oldest cache and the one farthest from home. One routine
// makes them for the program's page and for `wayfold-cli stats`.

#include "common/timevalue.h"

#include <QString>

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
    double dDistance = 0;  // from home, as the list measured it
    QString strDistance;   // and as its Distance column shows it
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
    int nUndatedFinds = 0;            // counted in nFinds, in no year or month
    std::map<int, int> findsByYear;   // year: finds
    std::map<int, int> findsByMonth;  // year * 100 + month: finds
    CStatsCache oldest;               // the earliest placing date
    CStatsCache farthest;             // the greatest distance from home
};

// The account name a file's author gives ("Account \"NAME\" From ..."),
// whose logs are the user's own; empty when the text names none.
QString AccountFromAuthor(const QString& author);

// The statistics of the caches of `doc` that are rows (a cache that several
// files hold counts once), or with `bOnlyFound` of those the user found.
// Reads the cache facts where they are not read yet. Uses the distances the
// document last measured and the user's values in force.
CCacheStats ComputeCacheStats(const CWayfoldDoc& doc, bool bOnlyFound);

// The statistics as an HTML page for the viewer.
QString CacheStatsHtml(const CCacheStats& stats);

// "2026-03-05": the calendar date of a time value; empty for 0.
QString IsoDate(TimeValue t);
