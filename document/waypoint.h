#pragma once
// One waypoint of the open file, as the list, the home commands and the export
// read it.

#include "common/timevalue.h"
#include "document/cachefacts.h"

#include <QString>

// Waypoint kinds, the index of the row's icon and the pushpin symbol.
enum WaypointKind
{
    kKindGeocache = 0,
    kKindFound = 1,
    kKindMulti = 2,
    kKindWebcam = 3,
    kKindUnknown = 4,
    kKindEvent = 5,
    kKindUnused6 = 6, // never made by the loader
    kKindCito = 7,
    kKindLetterbox = 8,
    kKindVirtual = 9,
    kKindLocationless = 10,
    kKindEarthcache = 11,
    kKindWherigo = 12,
    kKindMegaEvent = 13,
    kKindGigaEvent = 14,
    kKindLab = 15,
    kKindCommunityEvent = 16, // celebration and block party events
    kKindHeadquarters = 17,   // headquarters and its exhibits
    kKindProjectApe = 18,
    kKindUnused19 = 19, // never made by the loader; a blank cell of the strip
    // Child waypoints of a cache, from their sym or their "Waypoint|" type.
    kKindParking = 20,
    kKindVirtualStage = 21,
    kKindPhysicalStage = 22,
    kKindFinal = 23,
    kKindReference = 24,
    kKindTrailhead = 25,
    // A waypoint that is neither a cache nor a known child waypoint.
    kKindPlain = 26,
};

// Number of kinds, and of cells in the list's icon strip.
constexpr int kKindCount = 27;

class CWaypoint
{
public:
    // A kind of 1 (found) gives type 0 and the found flag; the loader sets
    // the type and the flag it read itself.
    CWaypoint(const QString& strName, const QString& strUrlName, int nKind, double dLat,
              double dLon, TimeValue timePlaced, TimeValue timeLastLog);
    virtual ~CWaypoint();

    // Writes m_dDistance from the reference position and, when the latitudes
    // differ, m_dBearing. Always succeeds.
    bool ComputeDistanceBearing(double dHomeLat, double dHomeLon);

    // The designed kind: 1 for any found cache, which shows the found icon.
    qint32 m_nKind;
    // The kind without that rule: a found multi is still a multi (0, 2-26,
    // never 1). The list's kind filter goes by it.
    qint32 m_nType;
    double m_dBearing = 0;
    QString m_strUrlName;
    double m_dLon;
    double m_dLat;
    double m_dDistance = 0;
    QString m_strName;
    TimeValue m_timePlaced;
    TimeValue m_timeLastLog;
    // The cache element says the cache is not available ("available" is
    // False) or archived ("archived" is True). False for plain waypoints.
    bool m_bUnavailable = false;
    // The waypoint's sym says the user found it ("Geocache Found").
    bool m_bFound;
    // Difficulty, terrain, size, owner, logs and so on; the defaults (no
    // values) for plain waypoints.
    CacheFacts m_facts;
    // The name of the file the record came from (without its folder).
    QString m_strFile;
};
