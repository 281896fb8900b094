#pragma once
// The one document: the records of the open GPX file in file order, its parsed
// DOM (the pages query it again) and the file's path. It is never modified
// and never saved.

#include "document/waypoint.h"
#include "document/xmldom.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CWayfoldDoc
{
public:
    CWayfoldDoc();
    ~CWayfoldDoc();
    CWayfoldDoc(const CWayfoldDoc&) = delete;
    CWayfoldDoc& operator=(const CWayfoldDoc&) = delete;

    int GetWaypointCount() const { return int(m_waypoints.size()); }
    // The record at `index`; callers keep 0 <= index < count.
    CWaypoint* GetWaypoint(int index) const { return m_waypoints[size_t(index)].get(); }
    // Appends a record with distance and bearing 0 and returns it.
    CWaypoint* AddWaypoint(const QString& strName, const QString& strUrlName, int nKind,
                           double dLat, double dLon, TimeValue timePlaced, TimeValue timeLastLog);
    // Distance and bearing of every record from the reference position, in
    // index order.
    void ComputeDistances(double dLat, double dLon);

    // The open: drops the old records, loads the file, measures every record
    // from the home position. Always reports success; a file that cannot be
    // read leaves no records after its message has been shown.
    bool OnOpenDocument(const QString& strPath);
    // The same for bytes in memory, with `strPath` as the file's name.
    bool OnOpenDocumentBytes(const QString& strPath, const QByteArray& bytes);
    // The new-document command changes nothing.
    bool OnNewDocument() { return true; }
    // The loader proper: false after showing "Load failed" or "File was empty".
    bool LoadGpx(const QString& strPath);
    bool LoadGpxBytes(const QString& strPath, const QByteArray& bytes);

    const CXmlDocument* XmlDocument() const { return m_pXmlDoc.get(); }

    std::unique_ptr<CXmlDocument> m_pXmlDoc;
    QString m_strFilePath;

private:
    void DeleteWaypoints();
    bool LoadWith(const QString& strPath,
                  const std::function<CXmlDocument::LoadResult(CXmlDocument&)>& load);
    bool ReadWaypoints();

    std::vector<std::unique_ptr<CWaypoint>> m_waypoints;
};
