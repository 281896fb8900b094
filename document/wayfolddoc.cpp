#include "document/wayfolddoc.h"

#include "common/settingsstore.h"

CWayfoldDoc::CWayfoldDoc() = default;
CWayfoldDoc::~CWayfoldDoc() = default;

CWaypoint* CWayfoldDoc::AddWaypoint(const QString& strName, const QString& strUrlName, int nKind,
                                    double dLat, double dLon, TimeValue timePlaced,
                                    TimeValue timeLastLog)
{
    m_waypoints.push_back(std::make_unique<CWaypoint>(strName, strUrlName, nKind, dLat, dLon,
                                                      timePlaced, timeLastLog));
    return m_waypoints.back().get();
}

void CWayfoldDoc::ComputeDistances(double dLat, double dLon)
{
    for (const auto& waypoint : m_waypoints)
        waypoint->ComputeDistanceBearing(dLat, dLon);
}

void CWayfoldDoc::DeleteWaypoints()
{
    m_waypoints.clear();
    m_waypoints.shrink_to_fit();
}

bool CWayfoldDoc::OnOpenDocument(const QString& strPath)
{
    DeleteWaypoints();
    LoadGpx(strPath);
    ComputeDistances(g_dHomeLat, g_dHomeLon);
    return true;
}

bool CWayfoldDoc::OnOpenDocumentBytes(const QString& strPath, const QByteArray& bytes)
{
    DeleteWaypoints();
    LoadGpxBytes(strPath, bytes);
    ComputeDistances(g_dHomeLat, g_dHomeLon);
    return true;
}
