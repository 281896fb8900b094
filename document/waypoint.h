#pragma once
// One waypoint of the open file, as the list, the home commands and the export
// read it.

#include "common/timevalue.h"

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
};

class CWaypoint
{
public:
    CWaypoint(const QString& strName, const QString& strUrlName, int nKind, double dLat,
              double dLon, TimeValue timePlaced, TimeValue timeLastLog);
    virtual ~CWaypoint();

    // Writes m_dDistance from the reference position and, when the latitudes
    // differ, m_dBearing. Always succeeds.
    bool ComputeDistanceBearing(double dHomeLat, double dHomeLon);

    qint32 m_nKind;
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
};
