#pragma once
// What the cache page and the waypoint page show alike about a wpt.

#include <QString>

class CXmlNode;

// Latitude and longitude in the current notation, with the degree sign, three
// non-breaking spaces apart. Empty when either text holds no number: showing
// 0/0 would put the waypoint somewhere it is not.
QString PositionText(const char* lat, const char* lon);

// The text of the first node `pattern` selects from `node`; empty when none.
QString ChildElementText(const CXmlNode& node, const char* pattern);

// The wpt's url: its "url" child's text or, when it has no such child (GPX
// 1.1), the "href" of its first "link" child; empty when neither. Not escaped.
QString WaypointUrl(const CXmlNode& wpt);

// The small picture of the cache page's rule: "cacheopen" for a found cache (sym
// "Geocache Found", trimmed, ASCII-caseless), "cache" for anything else.
QString WaypointIcon(const CXmlNode& wpt);
