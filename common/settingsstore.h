#pragma once
// The settings variables every layer reads, and the per-user profile they are
// kept in (QSettings in native format, organisation "Quilmar", application
// "Wayfold": the registry on Windows, an INI file under the XDG config folder
// on Linux). Sections are groups, entries keys; the unnamed value of a
// section is the key "." inside it, and a reference point is a child group of
// "RefPoints" holding the string keys "Lat" and "Lon".

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

class QSettings;

extern int g_nMetrics;         // distance units: 0 metric, 1 statute, 2 nautical
extern int g_nCoord;           // 0 decimal degrees, 1 degrees and decimal minutes
extern bool g_bExternalLinks;  // links that leave the page may be opened
extern bool g_bExternalImages; // pictures with a network address may be fetched
extern bool g_bShowHints;      // hints on the cache page instead of behind a link
extern bool g_bFitToScreen;    // the viewer lays pages out at the window width
// The most the pictures kept for offline use may take, in megabytes.
extern int g_nPictureStoreMB;
constexpr int kDefaultPictureStoreMB = 500;
extern double g_dHomeLat;
extern double g_dHomeLon;
// What the home position is: the home point's name, or a waypoint's after
// "Set new Home"; empty while no home position is set (no point named, or
// the named one is not stored) and distances are measured from 0, 0.
extern QString g_strHomeName;

// Puts every variable back to its value before the profile is read.
void ResetSettingsVariables();

// The company key that names the profile; the start-up read sets "Quilmar".
void SetRegistryKey(const QString& company);

// Profile entries. An empty entry addresses the section's unnamed value. A
// missing entry, and an integer entry that does not hold a whole number that
// fits 32 bits, read as the default.
int GetProfileInt(const QString& section, const QString& entry, int defaultValue);
QString GetProfileString(const QString& section, const QString& entry, const QString& defaultValue);
bool WriteProfileInt(const QString& section, const QString& entry, int value);
bool WriteProfileString(const QString& section, const QString& entry, const QString& value);

// The profile itself, for operations on whole sections (the reference
// points); every other caller uses the entry functions above.
std::unique_ptr<QSettings> OpenProfile();
// Writes the profile's pending changes to disk in one replacement of the
// file; on failure shows "The settings could not be saved to ..." and
// returns false.
bool SyncProfile(QSettings& profile);

// Reads the reference point `name`'s "Lat" and "Lon" (default "0.0" each)
// into the home position like scanf "%lg"; a text that does not begin with a
// number leaves that variable as it was. An empty name, or one that cannot
// name a point, gives 0.0, 0.0.
void ReadHomePosition(const QString& name);

// The start-up read, in its fixed order: company key, Metrics, Coord, the home
// point's name and position, then the four viewer flags. "Metrics" defaults
// to 1 where the system locale measures in U.S. units, else 0.
void ReadSettingsAtStartup();

// What the settings sheet holds when it is closed with OK.
struct SheetSettings
{
    bool bExternalLinks = false;
    bool bExternalImages = false;
    bool bShowHints = false;
    bool bFitToScreen = true;
    int nPictureStoreMB = kDefaultPictureStoreMB;
    int nMetrics = 0;
    int nCoord = 0;
    QString strHomeName;
};

// The settings sheet's rule for every entry it holds: OK writes an entry only
// when the user changed it in this sheet, that is when `value` differs from
// `shown`, what the sheet showed when it opened. An entry left alone stays as
// stored, whatever another window or program wrote meanwhile. True when
// nothing needed writing or the write succeeded.
bool WriteProfileIntIfChanged(const QString& section, const QString& entry, int value, int shown);
bool WriteProfileStringIfChanged(const QString& section, const QString& entry, const QString& value,
                                 const QString& shown);

// Sets and writes the settings after an OK, in the fixed order: the four
// flags, "Metrics" only when it differs from g_nMetrics, "Coord", the home
// point's name, each of these others only when it differs from `shown` (see
// WriteProfileIntIfChanged); a unit or notation of -1 (no button chosen)
// leaves its entry and variable as they are. Then the home position is read
// back from the sheet's home point. The caller recomputes the distances.
void WriteSettingsAfterOk(const SheetSettings& sheet, const SheetSettings& shown);

// The list's stored sort key: "Settings"/"SortDir", default 1, cut to its low
// 16 bits and read as signed.
qint16 ReadSortKey();
void WriteSortKey(qint16 key);

// True when `name` can name a reference point in the profile: not empty and
// without the key separators "/" and "\".
bool IsValidRefPointName(const QString& name);
