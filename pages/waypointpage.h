#pragma once
// The page of a waypoint without a cache element: a cache's parking area or
// stage, or a plain waypoint. It shows what such a waypoint has instead of a
// cache page of empty values.

#include "pages/cachepage.h"

#include <QString>

class CWaypoint;
class CXmlNode;

// The waypoint page of `wpt` (template 65016) and the hints page of empty
// hints. `strName` is the name the waypoint was found by; `pParent`, when not
// null, the cache it belongs to, which the page names. A null `wpt` gives the
// page of empty values. `pSelf`, when not null, is the waypoint's record,
// whose "Your notes" block the page shows.
CachePage BuildWaypointPage(const CXmlNode& wpt, const QString& strName,
                            const CWaypoint* pParent = nullptr, const CWaypoint* pSelf = nullptr);

// The small picture of a waypoint kind on its page: the drawn icon of a child
// or plain waypoint for kinds 20-26, the cache page's rule (see WaypointIcon) for
// any other kind.
QString WaypointKindIcon(int nKind, const CXmlNode& wpt);
