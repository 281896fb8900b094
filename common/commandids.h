#pragma once
// Command identifiers shared by the menus, the accelerators and the handlers
// of every window. The numbers are the program's own; the page viewer's menu
// and the main frame's menu reach the same handlers through them.

constexpr int kIdSettings = 32771;     // "Settings..."
constexpr int kIdSetHomeTemp = 32776;  // distances from the held waypoint
constexpr int kIdSetHomePerm = 32777;  // the held waypoint becomes home
constexpr int kIdExport = 32778;       // "Export..."
constexpr int kIdInformation = 32785;  // "Information..."
constexpr int kIdSetHomeAgain = 32786; // distances from home again
// Taking the caches outside; numbers of this program's own.
constexpr int kIdExportGpx = 32800;    // "Export GPX..."
constexpr int kIdPrint = 32801;        // "Print..."
constexpr int kIdExportPdf = 32802;    // "Export PDF..."
constexpr int kIdKeepPictures = 32803; // "Keep Pictures Offline..."
constexpr int kIdFileAddFiles = 32840; // "Add Files...": more files into the open set
constexpr int kIdStatistics = 32841;   // "Statistics..."

constexpr int kIdFileNew = 57600;
constexpr int kIdFileOpen = 57601;
constexpr int kIdFileSave = 57603;
constexpr int kIdEditCopy = 57634;
constexpr int kIdEditCut = 57635;
constexpr int kIdEditPaste = 57637;
constexpr int kIdEditUndo = 57643;
constexpr int kIdAppAbout = 57664; // "About Wayfold..."
constexpr int kIdAppExit = 57665;  // "Exit"
