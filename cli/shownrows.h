#pragma once
// The files of a gpx or pdf run and the rows the list would show of them.

#include "export/gpxexport.h"

#include <QStringList>

#include <memory>
#include <vector>

class CWayfoldDoc;
struct CRowFilter;

struct CShownRows
{
    std::unique_ptr<CWayfoldDoc> doc;
    std::vector<CExportRow> rows; // the shown rows in the list's order
    QStringList openFiles;        // every file read, companions included
};

// Opens the paths of `files` as one set (with companions unless `bCompanion`
// is false) and keeps the rows `filter` shows, in the stored sort order.
// False when any file could not be loaded (its message is on standard
// error).
bool OpenShownRows(const QStringList& files, bool bCompanion, const CRowFilter& filter,
                   CShownRows& shown);
