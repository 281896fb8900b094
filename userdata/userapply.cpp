/*
 * Joins the user's stored rows to a document's waypoints by their trimmed codes. A whole table is
 * applied in one pass over the records, and the document then takes over the block of values they
 * may point into; a single row goes to every record with its code, and the touched indexes are
 * returned. CUserRowsPrefetch reads the table on another thread, and Take waits for it and hands
 * it over.
 */
#include "userdata/userapply.h"

#include "document/wayfolddoc.h"

namespace {

// How many records ahead of its turn a record, and then its name, are asked
// for: the join of a large document waits on memory far more than it computes.
constexpr int kAheadRecord = 16;
constexpr int kAheadName = 8;

void Apply(CWayfoldDoc& doc, CWaypoint& waypoint, const CUserRow* row)
{
    if (waypoint.ApplyUserValues(row ? &row->values : nullptr, row ? row->Parts() : 0))
        waypoint.ComputeDistanceBearing(doc.OriginLat(), doc.OriginLon());
}

} // namespace

void ApplyUserRows(CWayfoldDoc& doc, CUserRowTable rows)
{
    const int count = doc.GetWaypointCount();
    for (int i = 0; i < count; ++i) {
        if (i + kAheadRecord < count) {
            const CWaypoint* ahead = doc.GetWaypoint(i + kAheadRecord);
            __builtin_prefetch(&ahead->m_dLat);
            __builtin_prefetch(&ahead->m_strName);
            __builtin_prefetch(&ahead->m_pUser);
        }
        if (i + kAheadName < count)
            __builtin_prefetch(doc.GetWaypoint(i + kAheadName)->m_strName.constData());
        CWaypoint& waypoint = *doc.GetWaypoint(i);
        const int row = rows.IsEmpty() ? -1 : rows.Find(QStringView(waypoint.m_strName).trimmed());
        bool moved = false;
        // Here the record is given the address of the table's values, so these must stay in place
        // until the document takes them after the loop.
        if (row >= 0 && !waypoint.m_pFileValues)
            moved = waypoint.UseUserValues(&rows.Values(row));
        else if (row >= 0)
            moved = waypoint.ApplyUserValues(&rows.Values(row), rows.Parts(row));
        else if (waypoint.m_pUser || waypoint.m_pFileValues)
            moved = waypoint.ApplyUserValues(nullptr, 0);
        if (moved)
            waypoint.ComputeDistanceBearing(doc.OriginLat(), doc.OriginLon());
    }
    // Every record points into this block now, or into values of its own.
    doc.KeepUserValues(rows.TakeValues(), true);
}

std::vector<int> ApplyUserRow(CWayfoldDoc& doc, const QString& code, const CUserRow* row)
{
    std::vector<int> touched;
    const QStringView key = QStringView(code).trimmed();
    const int count = doc.GetWaypointCount();
    for (int i = 0; i < count; ++i) {
        CWaypoint& waypoint = *doc.GetWaypoint(i);
        // Trimming can only shorten a name, so one already shorter than the key is passed over
        // without a full comparison.
        if (waypoint.m_strName.size() < key.size() ||
            !SameUserCode(QStringView(waypoint.m_strName).trimmed(), key))
            continue;
        Apply(doc, waypoint, row);
        touched.push_back(i);
    }
    return touched;
}

CUserRowsPrefetch::CUserRowsPrefetch(const QString& path)
    : m_rows(std::async(std::launch::async, [path] {
          // The store is opened, read and closed within the task, as a Qt SQL connection belongs
          // to the thread that made it.
          CUserStore store;
          store.OpenForReading(path);
          return store.ReadTable();
      }))
{
}

CUserRowsPrefetch::~CUserRowsPrefetch()
{
    if (m_rows.valid())
        m_rows.wait();
}

// get() leaves the future invalid, so a second call returns an empty table.
CUserRowTable CUserRowsPrefetch::Take()
{
    return m_rows.valid() ? m_rows.get() : CUserRowTable();
}
