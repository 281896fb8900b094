#pragma once
// The information page of the open file: its name (with the archive member
// and the companion it came with), the description, date and author the main
// file declares, and the number of waypoints listed.

#include <QString>

class CWayfoldDoc;

// The page's HTML. Before any file is open, or for a file that could not be
// read, the queries find nothing: empty texts and "0" waypoints. A file
// without a readable "gpx/time" shows no date and no time.
// With several files open, each file that was read has a block of its own
// (its name, description, date, author, caches and waypoints), then come the
// totals of the list (each cache once) and the files that could not be read.
QString BuildInformationPage(const CWayfoldDoc& doc);
