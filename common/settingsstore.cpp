/*
 * Keeps the settings in global variables and moves them between those and a per-user QSettings
 * profile. Reads and writes of entries get their store from OpenProfile, which picks the real
 * profile or a scratch one, and writes end in SyncProfile, which tells the user of a failure. The
 * start-up read opens the profile once and hands it to the helpers that take an open one; the
 * single-entry readers open it for themselves and use the same helpers. The company name has to be
 * set before an open, since it decides which profile is meant.
 */
#include "common/settingsstore.h"

#include "common/profileformat.h"
#include "common/textformat.h"
#include "common/uiservices.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

int g_nMetrics = 0;
int g_nCoord = 0;
bool g_bExternalLinks = false;
bool g_bExternalImages = false;
int g_nPictureStoreMB = kDefaultPictureStoreMB;
bool g_bShowHints = false;
bool g_bFitToScreen = false;
double g_dHomeLat = 0.0;
QString g_strHomeName;
double g_dHomeLon = 0.0;

namespace {

QString g_strCompany = QStringLiteral("Quilmar");
const QString kApplication = QStringLiteral("Wayfold");
const QString kSettings = QStringLiteral("Settings");
const QString kRefPoints = QStringLiteral("RefPoints");

// Builds the full QSettings key. Section "RefPoints" with an empty entry gives "RefPoints/.", the
// unnamed value; section "RefPoints/Camp" with "Lat" gives "RefPoints/Camp/Lat".
QString Key(const QString& section, const QString& entry)
{
    return section + u'/' + (entry.isEmpty() ? QStringLiteral(".") : entry);
}

} // namespace

std::unique_ptr<QSettings> OpenProfile()
{
    // A FIFO, a device or a folder in the profile's place would hang the
    // read or be replaced by the first write: it is left alone, and the
    // settings live in a scratch profile of this run, which starts empty.
    // The user is told once for as long as it stays so.
    static QSet<QString> s_told;
    const QString path = ProfileFilePath(g_strCompany, kApplication);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || info.isFile()) {
        // Forgetting the path here means the user is told again if something other than a regular
        // file takes its place later in the run.
        s_told.remove(path);
        return OpenCheckedProfile(g_strCompany, kApplication);
    }
    static QTemporaryDir s_scratch;
    // The hash of the path gives each refused profile path its own scratch name, the same one at
    // every open of this run, so that settings written there are found again.
    const QString scratch =
        s_scratch.filePath(QString::number(qHash(path), 16) + QStringLiteral(".conf"));
    if (!s_told.contains(path)) {
        s_told.insert(path);
        // A scratch profile may be left from an earlier time the path was refused in this run;
        // removing it makes this one start empty too.
        QFile::remove(scratch);
        UiServices().ShowMessage(
            QStringLiteral("The settings file %1 is not a regular file; the defaults are used.")
                .arg(path));
    }
    return std::make_unique<QSettings>(scratch, QSettings::IniFormat);
}

// setValue alone changes only what QSettings holds in memory. The status is asked after the sync
// because that is when the write to disk is tried.
bool SyncProfile(QSettings& profile)
{
    profile.sync();
    if (profile.status() == QSettings::NoError)
        return true;
    UiServices().ShowMessage(
        QStringLiteral("The settings could not be saved to %1.").arg(profile.fileName()));
    return false;
}

void ResetSettingsVariables()
{
    g_nMetrics = 0;
    g_nCoord = 0;
    g_bExternalLinks = false;
    g_bExternalImages = false;
    g_bShowHints = false;
    g_bFitToScreen = false;
    g_nPictureStoreMB = kDefaultPictureStoreMB;
    g_dHomeLat = 0.0;
    g_dHomeLon = 0.0;
    g_strHomeName.clear();
}

void SetRegistryKey(const QString& company)
{
    // Only later opens are affected: the variables keep what they hold until the settings are read
    // again.
    g_strCompany = company;
}

namespace {

// The entry readers on a profile already open, so that a read of many
// entries parses the file once.
int ProfileInt(const QSettings& profile, const QString& section, const QString& entry,
               int defaultValue)
{
    const QVariant value = profile.value(Key(section, entry));
    if (!value.isValid())
        return defaultValue;
    bool ok = false;
    // The value goes through its text, since an INI file gives strings back. " 12 " reads as 12,
    // while "1.5", "abc" and 3000000000, which does not fit an int, fail the conversion and give
    // the default.
    const int n = value.toString().trimmed().toInt(&ok);
    return ok ? n : defaultValue;
}

QString ProfileString(const QSettings& profile, const QString& section, const QString& entry,
                      const QString& defaultValue)
{
    const QVariant value = profile.value(Key(section, entry));
    if (!value.isValid())
        return defaultValue;
    return value.toString();
}

void ReadHomePositionFrom(const QSettings& profile, const QString& name)
{
    if (!IsValidRefPointName(name)) {
        // No point can have this name, so its values read as their defaults.
        g_dHomeLat = 0.0;
        g_dHomeLon = 0.0;
        g_strHomeName.clear();
        return;
    }
    const QString section = kRefPoints + u'/' + name;
    // One stored coordinate is enough for the point to count as set; the other then reads as
    // "0.0". With neither stored the name is cleared and both coordinates become 0.
    const bool bStored = profile.contains(Key(section, QStringLiteral("Lat"))) ||
                         profile.contains(Key(section, QStringLiteral("Lon")));
    g_strHomeName = bStored ? name : QString();
    const QString lat =
        ProfileString(profile, section, QStringLiteral("Lat"), QStringLiteral("0.0"));
    const QString lon =
        ProfileString(profile, section, QStringLiteral("Lon"), QStringLiteral("0.0"));
    // ScanDouble moves the position along the text it reads, so it has to go back to 0 before the
    // second text.
    qsizetype pos = 0;
    ScanDouble(lat, pos, g_dHomeLat);
    pos = 0;
    ScanDouble(lon, pos, g_dHomeLon);
}

} // namespace

int GetProfileInt(const QString& section, const QString& entry, int defaultValue)
{
    // The temporary profile lives until the whole statement ends, so the reference stays good for
    // the length of the call.
    return ProfileInt(*OpenProfile(), section, entry, defaultValue);
}

QString GetProfileString(const QString& section, const QString& entry, const QString& defaultValue)
{
    return ProfileString(*OpenProfile(), section, entry, defaultValue);
}

bool WriteProfileInt(const QString& section, const QString& entry, int value)
{
    auto profile = OpenProfile();
    profile->setValue(Key(section, entry), value);
    return SyncProfile(*profile);
}

bool WriteProfileString(const QString& section, const QString& entry, const QString& value)
{
    auto profile = OpenProfile();
    profile->setValue(Key(section, entry), value);
    return SyncProfile(*profile);
}

bool IsValidRefPointName(const QString& name)
{
    // QSettings takes a slash as a group separator: a point named "A/B" would land in a group B
    // inside a group A, not in one child group of "RefPoints".
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\');
}

void ReadHomePosition(const QString& name)
{
    ReadHomePositionFrom(*OpenProfile(), name);
}

void ReadSettingsAtStartup()
{
    // This must come before OpenProfile below, which builds the profile's path from the company
    // name.
    SetRegistryKey(QStringLiteral("Quilmar"));
    const int defaultMetrics =
        QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? 1 : 0;
    // One read of the file for all of it: a profile of many reference points
    // is megabytes.
    const std::unique_ptr<QSettings> profile = OpenProfile();
    g_nMetrics = ProfileInt(*profile, kSettings, QStringLiteral("Metrics"), defaultMetrics);
    g_nCoord = ProfileInt(*profile, kSettings, QStringLiteral("Coord"), 0);
    // The inner call reads the unnamed value of "RefPoints", the home point's name. When none is
    // stored the name is empty, and the position becomes 0, 0.
    ReadHomePositionFrom(*profile, ProfileString(*profile, kRefPoints, QString(), QString()));
    g_bExternalLinks = ProfileInt(*profile, kSettings, QStringLiteral("ExternalLinks"), 0) != 0;
    g_bExternalImages = ProfileInt(*profile, kSettings, QStringLiteral("ExternalImages"), 0) != 0;
    g_bShowHints = ProfileInt(*profile, kSettings, QStringLiteral("ShowHints"), 0) != 0;
    // This flag alone defaults to 1, so without an entry it turns true here, although the variable
    // starts out false.
    g_bFitToScreen = ProfileInt(*profile, kSettings, QStringLiteral("FitToScreen"), 1) != 0;
    const int storeMB =
        ProfileInt(*profile, kSettings, QStringLiteral("PictureStoreMB"), kDefaultPictureStoreMB);
    // A stored 0 or negative size is replaced by the default of 500, so the limit read here is at
    // least 1.
    g_nPictureStoreMB = storeMB > 0 ? storeMB : kDefaultPictureStoreMB;
}

bool WriteProfileIntIfChanged(const QString& section, const QString& entry, int value, int shown)
{
    // Equal values end the test at once with true, and the profile is not even opened.
    return value == shown || WriteProfileInt(section, entry, value);
}

bool WriteProfileStringIfChanged(const QString& section, const QString& entry, const QString& value,
                                 const QString& shown)
{
    return value == shown || WriteProfileString(section, entry, value);
}

void WriteSettingsAfterOk(const SheetSettings& sheet, const SheetSettings& shown)
{
    // Compares with what the sheet showed, not with the variable, so a flag the user left alone
    // keeps its current value. For a changed flag the variable is set first and then written as 1
    // or 0.
    const auto flag = [](bool& variable, const QString& entry, bool value, bool wasShown) {
        if (value == wasShown)
            return;
        variable = value;
        WriteProfileInt(kSettings, entry, value ? 1 : 0);
    };
    flag(g_bExternalLinks, QStringLiteral("ExternalLinks"), sheet.bExternalLinks,
         shown.bExternalLinks);
    flag(g_bExternalImages, QStringLiteral("ExternalImages"), sheet.bExternalImages,
         shown.bExternalImages);
    flag(g_bShowHints, QStringLiteral("ShowHints"), sheet.bShowHints, shown.bShowHints);
    flag(g_bFitToScreen, QStringLiteral("FitToScreen"), sheet.bFitToScreen, shown.bFitToScreen);
    // A size of 0 or less is passed over, which keeps the variable positive, as the start-up read
    // does.
    if (sheet.nPictureStoreMB > 0 && sheet.nPictureStoreMB != shown.nPictureStoreMB) {
        g_nPictureStoreMB = sheet.nPictureStoreMB;
        WriteProfileInt(kSettings, QStringLiteral("PictureStoreMB"), g_nPictureStoreMB);
    }
    // -1 is what a group shows without a chosen button, for a stored value
    // it does not know: that value stays.
    if (sheet.nMetrics >= 0 && sheet.nMetrics != g_nMetrics) {
        g_nMetrics = sheet.nMetrics;
        WriteProfileInt(kSettings, QStringLiteral("Metrics"), g_nMetrics);
    }
    if (sheet.nCoord >= 0 && sheet.nCoord != shown.nCoord) {
        g_nCoord = sheet.nCoord;
        WriteProfileInt(kSettings, QStringLiteral("Coord"), g_nCoord);
    }
    WriteProfileStringIfChanged(kRefPoints, QString(), sheet.strHomeName, shown.strHomeName);
    // This goes by the name in the sheet, not the stored one, and runs even when the name was left
    // alone. It therefore picks up coordinates edited meanwhile and replaces a home position that
    // was set for the session only.
    ReadHomePosition(sheet.strHomeName);
}

qint16 ReadSortKey()
{
    // The unsigned steps keep just the low 16 bits, and the last cast reads them as signed: 65537
    // gives 1, 65535 gives -1, and a stored -1 stays -1.
    return qint16(quint16(quint32(GetProfileInt(kSettings, QStringLiteral("SortDir"), 1))));
}

void WriteSortKey(qint16 key)
{
    // Widening to int keeps the sign, so each key written here reads back unchanged in
    // ReadSortKey.
    WriteProfileInt(kSettings, QStringLiteral("SortDir"), int(key));
}
