#pragma once
// The commands that take the caches outside the program: the GPX file for
// devices, print and PDF, pictures kept for offline use. All of them work on
// the rows the list shows.

class CMainFrame;
class CWayfoldDoc;

// Puts "Export GPX..." (and the other commands of this kind) into the
// frame's "File" menu before "Information...", and the picture command into
// its "Tools" menu, each an action with an object name for the tests.
void AddOutsideCommands(CMainFrame& frame, CWayfoldDoc& doc);

// "Keep Pictures Offline...": the web pictures the shown caches' descriptions
// name, fetched into the picture store once the user has said yes to how
// many from how many hosts; then how it went. Says so when there are none.
void RunKeepPicturesCommand(CMainFrame& frame, const CWayfoldDoc& doc);
