#include "userdata/userapply.h"

#include "document/wayfolddoc.h"

namespace {

void Apply(CWayfoldDoc& doc, CWaypoint& waypoint, const CUserRow* row)
{
    if (waypoint.ApplyUserValues(row ? &row->values : nullptr, row ? row->Parts() : 0))
        waypoint.ComputeDistanceBearing(doc.OriginLat(), doc.OriginLon());
}

} // namespace

void ApplyUserRows(CWayfoldDoc& doc, const QHash<QString, CUserRow>& rows)
{
    const int count = doc.GetWaypointCount();
    for (int i = 0; i < count; ++i) {
        CWaypoint& waypoint = *doc.GetWaypoint(i);
        const CUserRow* row = nullptr;
        if (!rows.isEmpty()) {
            const auto found = rows.constFind(UserCodeKey(waypoint.m_strName.View().trimmed()));
            if (found != rows.constEnd())
                row = &found.value();
        }
        if (row || waypoint.m_pUser || waypoint.m_pFileValues)
            Apply(doc, waypoint, row);
    }
}

std::vector<int> ApplyUserRow(CWayfoldDoc& doc, const QString& code, const CUserRow* row)
{
    std::vector<int> touched;
    const QString key = UserCodeKey(code.trimmed());
    const int count = doc.GetWaypointCount();
    for (int i = 0; i < count; ++i) {
        CWaypoint& waypoint = *doc.GetWaypoint(i);
        if (waypoint.m_strName.size() < key.size() ||
            UserCodeKey(waypoint.m_strName.View().trimmed()) != key)
            continue;
        Apply(doc, waypoint, row);
        touched.push_back(i);
    }
    return touched;
}

CUserRowsPrefetch::CUserRowsPrefetch(const QString& path)
    : m_rows(std::async(std::launch::async, [path] {
          CUserStore store;
          store.OpenForReading(path);
          return store.ReadAll();
      }))
{
}

CUserRowsPrefetch::~CUserRowsPrefetch()
{
    if (m_rows.valid())
        m_rows.wait();
}

QHash<QString, CUserRow> CUserRowsPrefetch::Take()
{
    return m_rows.valid() ? m_rows.get() : QHash<QString, CUserRow>();
}
