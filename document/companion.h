#pragma once
// Which files make up one pocket query: the main file with the caches and
// its companion, the waypoints file named like it with "-wpts" or "_wpts".
// Names are compared without regard to ASCII letter case only, as the
// program that wrote them did; other letters must match exactly.

#include <QString>
#include <QStringList>

// True when `name` ends in ".gpx", any ASCII case; folders are part of the
// name and play no part. False for the empty name.
bool HasGpxExtension(const QString& name);
// True when `name` ends in ".zip", any ASCII case.
bool HasZipExtension(const QString& name);
// True for a ".gpx" name whose name without the extension ends in "-wpts"
// or "_wpts" (any ASCII case): a waypoints file, which has no companion of
// its own.
bool IsWaypointsFileName(const QString& name);

// The index in `names` of the companion of the main file `mainName`: a name
// equal to it with "-wpts" before its ".gpx", else with "_wpts"; among
// several that match, the first in byte order (then the first in `names`).
// -1 when `mainName` is no .gpx name, is itself a waypoints file, or none
// matches.
int FindCompanionName(const QString& mainName, const QStringList& names);

// The companion of the GPX file at `mainPath` in the same folder, as a path
// in that folder: a regular file (or a link to one); a name that matches but
// is anything else is passed over. Empty when there is none or the folder
// cannot be read.
QString FindCompanionFile(const QString& mainPath);

// The members of a pocket query archive, as indices into `names` (the
// archive's members in central-directory order): the first .gpx member that
// is no waypoints file and its companion; with no such member, the first
// waypoints file alone. nMain is -1 when there is no .gpx member at all,
// nCompanion -1 when there is no companion.
struct CArchiveChoice
{
    int nMain = -1;
    int nCompanion = -1;
};
CArchiveChoice ChooseArchiveMembers(const QStringList& names);
