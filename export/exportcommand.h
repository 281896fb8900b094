#pragma once
// The "Export..." command: asks where to write the open file's waypoints and
// in which form, then writes them.

#include <QString>

#include <vector>

class CWayfoldDoc;
struct CGpxExportOptions;

// Shows the save dialog titled "Export" in the user's documents folder with
// the types "Pocket Street (*.psp)" and "Text (*.txt)" (default extension
// "psp"; the dialog asks before replacing a file). The first type writes the
// pushpin file; the second is answered with ".txt not supported (yet)" and
// writes nothing. A cancelled dialog does nothing. Returns what happened for
// the status bar, "Exported 1,428 waypoints to FILE", after a file was
// written; empty otherwise.
QString RunExportCommand(const CWayfoldDoc& doc);

// "Export GPX...": the save dialog titled "Export GPX" in the user's
// documents folder, its two types choosing whether the child waypoints follow
// the caches or go into the "-wpts" file beside it; then the GPX file of the
// records `shown` (the list's rows, in its order) with `options` (whose
// bWaypointsFile the dialog sets). A cancelled dialog does nothing; a failed
// write says "Export failed: ..." and keeps what was there.
void RunGpxExportCommand(const CWayfoldDoc& doc, const std::vector<int>& shown,
                         CGpxExportOptions options);
