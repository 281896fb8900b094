/*
 * Walks the folder tree with a queue instead of recursion: each folder read adds its matching
 * files to the result and its subfolders to the end of the queue. The walk ends when the queue or
 * one of the limits runs out, or when the callback says stop; what was found up to then is still
 * sorted and returned.
 */
#include "app/filescan.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>
#include <vector>

QStringList ScanGpxFiles(const QString& root, const CFileScanLimits& limits,
                         const std::function<bool(int)>& progress)
{
    QStringList files;
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return files;
    const QStringList patterns = {QStringLiteral("*.gpx"), QStringLiteral("*.xml"),
                                  QStringLiteral("*.zip")};
    // Breadth first, so the bounds cut off the deepest folders first.
    std::vector<std::pair<QString, int>> pending{{QFileInfo(root).absoluteFilePath(), 0}};
    int folders = 0;
    for (size_t next = 0; next < pending.size() && folders < limits.nMaxFolders; ++next) {
        // A copy, not a reference: emplace_back below may move the vector's storage while path and
        // depth are in use.
        const auto [path, depth] = pending[next];
        ++folders;
        // The count already includes the folder about to be read.
        if (progress && !progress(folders))
            break;
        QDir dir(path);
        const QFileInfoList found =
            dir.entryInfoList(patterns, QDir::Files | QDir::Readable, QDir::Name);
        for (const QFileInfo& file : found) {
            if (files.size() >= limits.nMaxFiles)
                break;
            files << file.absoluteFilePath();
        }
        if (files.size() >= limits.nMaxFiles)
            break;
        // The root has depth 0. With nMaxDepth 8, a folder eight levels down still has its files
        // listed, but its subfolders are not queued.
        if (depth >= limits.nMaxDepth)
            continue;
        // Leaving out links keeps a link to a parent folder from sending the walk round in
        // circles.
        const QFileInfoList subfolders =
            dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
        for (const QFileInfo& sub : subfolders)
            pending.emplace_back(sub.absoluteFilePath(), depth + 1);
    }
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return files;
}
