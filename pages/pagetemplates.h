#pragma once
// The HTML templates every page is made from, built into the program and
// looked up by their resource numbers.

#include <QString>

constexpr int kTemplateCacheHead = 65008; // cache page, first half
constexpr int kTemplateCacheBody = 65009; // cache page, second half
constexpr int kTemplateLogsHeading = 65010;
constexpr int kTemplateLogEntry = 65011;
constexpr int kTemplateTravelBugsHeading = 65012;
constexpr int kTemplateTravelBug = 65013;
constexpr int kTemplateInfoPage = 65014;
constexpr int kTemplateHintsPage = 65015;
// The page of a waypoint that is not a cache (a parking area, a plain point).
constexpr int kTemplateWaypointPage = 65016;
// A cache's waypoints on its page: the heading, then one entry per waypoint.
constexpr int kTemplateWaypointsHeading = 65017;
constexpr int kTemplateChildWaypoint = 65018;
// A waypoint past the first ones as one line of the compact list that
// follows them.
constexpr int kTemplateChildWaypointLine = 65019;

// The template of that number; the empty text for a number without one.
QString LoadPageTemplate(int number);
