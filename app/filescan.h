#pragma once
// Finding the GPX files a user keeps: .gpx and .xml files and .zip pocket
// queries under a folder,
// looked for in its subfolders too, within bounds so that a huge or looping
// tree never holds the program up.

#include <QString>
#include <QStringList>

#include <functional>

struct CFileScanLimits
{
    int nMaxDepth = 8;       // subfolder levels below the root
    int nMaxFiles = 2000;    // files listed at most
    int nMaxFolders = 20000; // folders looked into at most
};

// Absolute paths of the files ending in .gpx, .xml or .zip (any letter case) under
// `root`, sorted case-insensitively. Hidden folders and links to folders are
// not entered. `progress`, when given, is called with the number of folders
// looked into so far and returns false to stop early. An empty or missing
// root gives nothing.
QStringList ScanGpxFiles(const QString& root, const CFileScanLimits& limits = CFileScanLimits(),
                         const std::function<bool(int)>& progress = {});
