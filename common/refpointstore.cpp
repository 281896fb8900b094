/*
 * Keeps reference points directly in the settings profile, with no copy in memory between calls.
 * Names are checked before they become part of a key, and reads take a freshly opened profile. A
 * change queues its edits on one profile object that SyncProfile then saves, so a failed save
 * reaches the caller.
 */
#include "common/refpointstore.h"

#include "common/settingsstore.h"
#include "common/textformat.h"

#include <QSettings>

namespace {

const QString kRefPoints = QStringLiteral("RefPoints");
// Has to match the key the settings store builds for an empty entry, because ReadHomePointName
// reads the same value that way.
const QString kHomeName = QStringLiteral("RefPoints/.");

QString Section(const QString& name)
{
    return kRefPoints + u'/' + name;
}

void PutCoordinates(QSettings& profile, const QString& name, double lat, double lon)
{
    // Six decimals are kept: 48.1234567 is stored as the text 48.123457.
    profile.setValue(Section(name) + QStringLiteral("/Lat"), CFormat("%f", lat));
    profile.setValue(Section(name) + QStringLiteral("/Lon"), CFormat("%f", lon));
}

bool Exists(QSettings& profile, const QString& name)
{
    profile.beginGroup(kRefPoints);
    const bool found = profile.childGroups().contains(name, Qt::CaseSensitive);
    // The group has to be closed again, since callers go on to use full keys on the same profile.
    profile.endGroup();
    return found;
}

void ScanInto(const QString& text, double& value)
{
    qsizetype pos = 0;
    ScanDouble(text, pos, value);
}

} // namespace

QStringList EnumRefPoints()
{
    auto profile = OpenProfile();
    profile->beginGroup(kRefPoints);
    return profile->childGroups();
}

QString ReadHomePointName()
{
    return GetProfileString(kRefPoints, QString(), QString());
}

bool RefPointExists(const QString& name)
{
    if (!IsValidRefPointName(name))
        return false;
    auto profile = OpenProfile();
    return Exists(*profile, name);
}

void ReadRefPoint(const QString& name, double& lat, double& lon)
{
    if (!IsValidRefPointName(name))
        return;
    ScanInto(GetProfileString(Section(name), QStringLiteral("Lat"), QStringLiteral("0")), lat);
    ScanInto(GetProfileString(Section(name), QStringLiteral("Lon"), QStringLiteral("0")), lon);
}

bool WriteRefPoint(const QString& name, double lat, double lon)
{
    if (!IsValidRefPointName(name))
        return false;
    auto profile = OpenProfile();
    PutCoordinates(*profile, name, lat, lon);
    return SyncProfile(*profile);
}

bool DeleteRefPoint(const QString& name)
{
    if (!IsValidRefPointName(name))
        return false;
    auto profile = OpenProfile();
    if (!Exists(*profile, name))
        return false;
    profile->remove(Section(name));
    return SyncProfile(*profile);
}

RefPointRename RenameRefPoint(const QString& oldName, const QString& newName, double lat,
                              double lon)
{
    if (!IsValidRefPointName(newName))
        return RefPointRename::Failed;
    auto profile = OpenProfile();
    const bool oldFound = IsValidRefPointName(oldName) && Exists(*profile, oldName);
    // Removal comes before the write, so that a rename to the same name, which only changes the
    // coordinates, does not delete the point just written.
    if (oldFound)
        profile->remove(Section(oldName));
    PutCoordinates(*profile, newName, lat, lon);
    if (oldFound && profile->value(kHomeName).toString() == oldName)
        profile->setValue(kHomeName, newName);
    if (!SyncProfile(*profile))
        return RefPointRename::Failed;
    return oldFound ? RefPointRename::Renamed : RefPointRename::OldMissing;
}
