#pragma once
// The reference points in the profile: one child group of "RefPoints" per
// point, named as the user typed it, holding the strings "Lat" and "Lon"
// (decimal degrees written "%f"). The unnamed value of "RefPoints" names the
// home point. Every operation opens the profile, works and syncs it at once,
// so the settings file is replaced whole or not at all.

#include <QString>
#include <QStringList>

// The stored points' names, whatever their length; empty when the section is
// missing.
QStringList EnumRefPoints();

// The name of the home point, read whole; empty when none is stored.
QString ReadHomePointName();

// True when a point of exactly this name is stored.
bool RefPointExists(const QString& name);

// Reads the point's "Lat" and "Lon" (a missing value reads as "0") like scanf
// "%lg" into `lat` and `lon`; a text that does not begin with a number leaves
// that value as it was. Does nothing for a name that cannot name a point.
void ReadRefPoint(const QString& name, double& lat, double& lon);

// Writes "Lat" and then "Lon" with "%f", creating the point when missing. False
// for a name that cannot name a point (nothing written) and when the profile
// could not be saved (after the store's message).
bool WriteRefPoint(const QString& name, double lat, double lon);

// Removes the point with its values. False when no such point is stored, for
// a name that cannot name a point, and when the profile could not be saved.
bool DeleteRefPoint(const QString& name);

// What a rename did to the store.
enum class RefPointRename
{
    Failed,     // nothing changed (invalid name, or the profile could not be saved)
    Renamed,    // the old point is gone and the new one written
    OldMissing, // there was no old point; the new one was written
};

// Renames `oldName` to `newName` with the coordinates `lat`, `lon` ("%f"): the
// old point is removed, the new one written over any point of that name,
// and when the old point was the home point the home point's name follows,
// so the home position survives the rename. All of it reaches the file in
// one write or not at all.
RefPointRename RenameRefPoint(const QString& oldName, const QString& newName, double lat,
                              double lon);
