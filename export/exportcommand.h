#pragma once
// The "Export..." command: asks where to write the open file's waypoints and
// in which form, then writes them.

class CWayfoldDoc;

// Shows the save dialog titled "Export" in the user's documents folder with
// the types "Pocket Street (*.psp)" and "Text (*.txt)" (default extension
// "psp"; the dialog asks before replacing a file). The first type writes the
// pushpin file; the second is answered with ".txt not supported (yet)" and
// writes nothing. A cancelled dialog does nothing.
void RunExportCommand(const CWayfoldDoc& doc);
