#pragma once
// The information page of the open file: its name, the description, date and
// author it declares, and its number of waypoints.

#include <QString>

class CWayfoldDoc;

// The page's HTML. Before any file is open, or for a file that could not be
// read, the queries find nothing: empty texts and "0" waypoints. A file
// without a readable "gpx/time" shows no date and no time.
QString BuildInformationPage(const CWayfoldDoc& doc);
