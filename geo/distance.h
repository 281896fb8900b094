#pragma once
// Great-circle distance and initial bearing on a sphere, and their texts.
// The constants are the exact doubles the shown digits depend on; they are
// not to be replaced by textbook values computed at run time.

#include <QString>

constexpr double kDegToRad = 0.0174532925199433;
constexpr double kRadToDeg = 57.29577951308231;
constexpr double kEarthRadius = 6366197.72367581; // 2e7/pi: a 10,000 km quarter meridian
constexpr double kPoleLimit = 89.99999999;

// Distance in metres from the home position to the waypoint, always written,
// and the bearing in degrees clockwise from north in [0, 360], written only
// when the two latitudes (pulled back from the poles) differ; otherwise
// `bearing` keeps its value. Both acos arguments are clamped to [-1, 1], so a
// point measured from itself has distance 0 and never NaN.
void ComputeDistanceBearing(double homeLat, double homeLon, double lat, double lon,
                            double& distance, double& bearing);

// The distance text in the unit system `g_nMetrics` (read at each call):
// "999 m", "1.0 km", "100 km", "984 ft", "0.2 mi", "19 mi", "9.99 nm", ... An
// unknown unit system gives the empty text.
QString FormatDistance(double metres);
// FormatDistance(metres).size(), mostly without making the text.
int DistanceTextLength(double metres);

// Two-character compass text of a bearing in [0, 360]: "N ", "NE", "E ", ...
// A bearing outside that range gives the empty text.
QString FormatBearing(double degrees);
// FormatBearing(degrees).size() without making the text: 2, or 0.
int BearingTextLength(double degrees);
