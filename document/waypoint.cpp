#include "document/waypoint.h"

#include "geo/distance.h"

CWaypoint::CWaypoint(const QString& strName, const QString& strUrlName, int nKind, double dLat,
                     double dLon, TimeValue timePlaced, TimeValue timeLastLog)
    : m_nKind(nKind), m_nType(nKind == kKindFound ? kKindGeocache : nKind),
      m_strUrlName(strUrlName), m_dLon(dLon), m_dLat(dLat), m_strName(strName),
      m_timePlaced(timePlaced), m_timeLastLog(timeLastLog), m_bFound(nKind == kKindFound)
{
}

CWaypoint::~CWaypoint() = default;

bool CWaypoint::ComputeDistanceBearing(double dHomeLat, double dHomeLon)
{
    ::ComputeDistanceBearing(dHomeLat, dHomeLon, m_dLat, m_dLon, m_dDistance, m_dBearing);
    return true;
}
