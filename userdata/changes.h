#pragma once
// The store's memory of each open, and what changed since: per cache code,
// what an open saw of it (when, in which file, available or archived, where,
// D/T, type, size, title, owner, its logs), compared with the previous open
// that held the code. The program and wayfold-cli both go through here.

#include "userdata/userstore.h"

#include "common/timevalue.h"
#include "document/changestate.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <limits>
#include <memory>
#include <vector>

class CWayfoldDoc;

// What one open saw of one cache.
struct CSeenCache
{
    QString strCode; // as the file writes it
    bool bAvailable = true;
    bool bArchived = false;
    double dLat = 0; // the listing's position, never a corrected one
    double dLon = 0;
    float fDifficulty = std::numeric_limits<float>::quiet_NaN(); // NaN: none or out of range
    float fTerrain = std::numeric_limits<float>::quiet_NaN();
    QString strType;      // groundspeak:type, trimmed
    QString strContainer; // the size's name; empty for none
    QString strTitle;
    QString strOwner;
    int nLogs = 0;
    TimeValue newestLog = 0; // the date of the newest log; 0 for none
    QStringList newestTypes; // the types of the newest five logs, newest first
};

// One log of a cache as the open read it: new logs are counted from these.
struct CSeenLog
{
    TimeValue date; // 0 without a readable date
    QString strType;
};

// What one open saw of one file.
struct CSeenFile
{
    QString strFile;                // its name, without the folder
    qint64 nQuery = -1;             // a pocket query's number (PocketQueryNumber); -1 for none
    QString strIdentity;            // the same copy of the file opened again has the same one
    std::vector<CSeenCache> caches; // one per code, in record order
    std::vector<std::vector<CSeenLog>> logs; // per cache, newest first (never stored)
    // The source's path as opened, and per record of its main file the
    // cache that record is (an index into `caches`; a second record of one
    // code points to the first), -1 for a waypoint: the states go back to
    // the records of another open of the same files without a lookup by
    // code.
    QString strPath;
    std::vector<int> recordCaches;
};

// A sighting the store remembers: the cache as an open saw it.
struct CSeenRow
{
    CSeenCache cache;
    qint64 nTime = 0; // when that open was made, ms UTC
    QString strFile;
    qint64 nQuery = -1;
};

// A code that the previous copy of a query held and the open one lacks.
struct CGoneCache
{
    QString strCode;
    QString strTitle; // as last seen
    qint64 nTime = 0; // when it was last seen, ms UTC
};

struct CGoneFile
{
    QString strFile; // the open copy's name
    qint64 nQuery = -1;
    std::vector<CGoneCache> caches; // by code
};

// The leading digits of a file name ("12345678.gpx", "1234567_Weekly.zip")
// as a pocket query's number; -1 for a name that starts with no digit (or
// more than 18 of them).
qint64 PocketQueryNumber(QStringView fileName);

// What the open of `doc` saw: one entry per source that was read, holding
// its caches (records with a cache element, each code once). Reads the
// records' cache facts where they are not read yet.
std::vector<CSeenFile> SeenFiles(const CWayfoldDoc& doc);

// The state of `now` against `before` (null: never seen), `logs` being its
// logs newest first.
CChangeState CompareSeen(const CSeenCache& now, const std::vector<CSeenLog>& logs,
                         const CSeenRow* before);

// The open compared with the store.
struct CChangesResult
{
    QHash<QString, CChangeState> states; // by UserCodeKey
    // Per file compared, the state of each of its caches (as `caches`).
    std::vector<std::vector<CChangeState>> fileStates;
    std::vector<CGoneFile> gone; // the files that lost codes
    // The newest open compared with, ms UTC; 0 when no code was seen before.
    qint64 nSince = 0;
    int nNew = 0;
    int nDisabled = 0;
    int nArchived = 0;
    int nWithNewLogs = 0;
    int nCaches = 0;
    bool bCompared = false; // false when the store could not be read
};

// Compares `files` with the sightings of `store` made before `nBefore` (ms
// UTC; 0 for any time). The same copies of the files opened before are
// never compared with themselves, so opening them again shows the same
// changes. A store that cannot be read gives bCompared false and no states.
CChangesResult CompareWithStore(const CUserStore& store, const std::vector<CSeenFile>& files,
                                qint64 nBefore = 0);

// Gives every cache record of `doc` its state (m_pChange) from `result`;
// with bCompared false every state is cleared. With the `files` compared,
// made by another open of the same files, the states go to the records by
// their place in each file; the records of a file that differs are looked up
// by code.
void ApplyChanges(CWayfoldDoc& doc, const CChangesResult& result);
void ApplyChanges(CWayfoldDoc& doc, const std::vector<CSeenFile>& files,
                  const CChangesResult& result);

// The states of `result` made ready, off the GUI thread, for the records of
// another open of the same `files`: per file, per record of its main file,
// the state to hand over (null for a waypoint).
struct CPreparedChanges
{
    QStringList paths;
    std::vector<std::vector<std::unique_ptr<CChangeState>>> records;
};
CPreparedChanges PrepareChanges(const std::vector<CSeenFile>& files, const CChangesResult& result);
// Hands the prepared states to the records of `doc` when its files are the
// ones prepared for (same paths, same records), without a lookup or an
// allocation per record; false, changing nothing, otherwise.
bool AdoptChanges(CWayfoldDoc& doc, CPreparedChanges& prepared);

// "Since 26 Dec 2026: 12 new, 3 disabled, 1 archived, 40 with new logs":
// the counts that are not 0; "Since 26 Dec 2026: no changes" when all are;
// "12 new (nothing remembered from before)" when no code was seen before.
// Empty when nothing was compared or there are no caches.
QString ChangesStatusText(const CChangesResult& result);
// The date as the status bar writes it, "26 Dec 2026", in local time.
QString SinceDateText(qint64 nTime);

// The Information page's block "No longer in this query": per file that
// lost codes, its name and the codes with their last seen title and date,
// escaped; empty when no file lost any.
QString GoneCachesHtml(const std::vector<CGoneFile>& gone);
// `page` with `block` before its closing body tag (at its end without one).
QString InsertBeforeBodyEnd(const QString& page, const QString& block);
