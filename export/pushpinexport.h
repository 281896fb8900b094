#pragma once
// The pushpin file of the map program: a 32-byte header, then one record per
// waypoint in record order, little-endian throughout.

#include <QByteArray>
#include <QString>

class CWayfoldDoc;

// The largest number of records the header's 16-bit count can hold.
constexpr int kMaxPushpins = 65535;

// Writes every waypoint of `doc` to `strPath`, replacing the file only once
// it is completely written. Above 8192 waypoints it shows "Attempt to write
// too many waypoints" and goes on. Above kMaxPushpins, or when the file cannot
// be created or written, it shows a message naming the file and the reason,
// writes nothing and returns false; an existing file is then left as it was.
// Record identifiers continue a counter kept for the whole run.
bool ExportPushpins(const CWayfoldDoc& doc, const QString& strPath);

// True when a file written through QSaveFile may take the place of what is
// at `strPath`: nothing, or a regular file or a symbolic link to one (whose
// target is then written). False for a FIFO, a device or a folder, or a link
// to one of them: the renamed file would replace it. An empty path is
// true: the writer fails on it.
bool IsReplaceableFile(const QString& strPath);

// The symbol code of a waypoint kind (taken modulo 32).
int PushpinSymbol(int nKind);
// The quadrant code of a position in degrees: 4 for the southern half plus 0
// to 3 by the longitude's quarter.
int PushpinQuadrant(double dLat, double dLon);
// Degrees to radians as the file has always held them: (d * pi) * (1/180);
// 0.0 where that is not finite (NaN, an infinity, or beyond about 5.7e307).
double PushpinRadians(double dDegrees);
// A text field: one length byte, then that many UTF-16 code units, little-
// endian. Longer texts are cut to 255 units without splitting a surrogate pair.
QByteArray PushpinTextField(QStringView strText);
