#pragma once
// What the desktop program keeps of its windows between runs, in the
// profile's "Window" section: the main window's geometry and state (its docks
// included), the list's column widths the user set, the page viewer's size
// and the recently opened files. Nothing here is a setting of the design; a
// missing or unreadable entry simply reads as "none".

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

// The profile section all of these live in.
inline constexpr char kWindowSection[] = "Window";

// A stored blob (QWidget::saveGeometry, QMainWindow::saveState), kept as
// base64 text; empty when missing or not base64.
QByteArray ReadWindowBlob(const QString& entry);
void WriteWindowBlob(const QString& entry, const QByteArray& blob);

// A text entry of the section; empty when missing.
QString ReadWindowText(const QString& entry);
void WriteWindowText(const QString& entry, const QString& text);

// The page viewer's size; an invalid size when none is stored or the entry
// is not "W,H" with both between 100 and 10000.
QSize ReadViewerSize();
void WriteViewerSize(const QSize& size);

// The widths the user gave the list's columns, by column; 0 where the user
// set none (the column is fitted to the file). `count` entries always.
std::vector<int> ReadColumnWidths(int count);
void WriteColumnWidths(const std::vector<int>& widths);

// The named filter sets, in the order they were saved: each a name (not
// empty, no two alike) and the filter bar's values as its own text. Kept in
// the profile's "Filters" section; entries without a name are dropped.
struct SavedFilter
{
    QString strName;
    QString strValues;
    bool operator==(const SavedFilter&) const = default;
};
std::vector<SavedFilter> ReadSavedFilters();
void WriteSavedFilters(const std::vector<SavedFilter>& filters);

// The recent files, most recent first, at most kRecentFileCount, no empty
// names and no repeats.
constexpr int kRecentFileCount = 10;
QStringList ReadRecentFiles();
void WriteRecentFiles(const QStringList& files);
// `files` with `path` put first (once), cut to kRecentFileCount.
QStringList WithRecentFile(const QStringList& files, const QString& path);

// An entry of the recent files stands for one file (its path) or a set of
// files opened together. The entry of `paths`: the path itself for one, an
// entry that no path can be for several; empty for none.
QString RecentEntry(const QStringList& paths);
// The files of an entry, in their order; an entry that reads as no set is a
// path of its own.
QStringList RecentEntryPaths(const QString& entry);
// The entry's text in the menu: the file's name, or "3 files: 123.zip,
// 456.zip, finds.gpx" for a set.
QString RecentEntryText(const QString& entry);
