#pragma once
// The storage format of the settings profile. On Windows it is the registry.
// Elsewhere it is the INI file QSettings reads and writes natively, in the
// same place and the same syntax, but its writing checks that every byte
// reached the disk before the new file replaces the old one: QSettings on its
// own commits a file whose last write failed (a full disk), and the profile
// would be cut short.

#include <QSettings>

#include <memory>

// The profile of `organization` and `application` for the current user. When
// the file cannot be read through the checked format, the native format is
// used for that access, so that no write ever starts from a profile that was
// not read.
std::unique_ptr<QSettings> OpenCheckedProfile(const QString& organization,
                                              const QString& application);

// The file that holds the profile of `organization` and `application` for
// the current user, found without opening it; empty where the profile is no
// file (the registry).
QString ProfileFilePath(const QString& organization, const QString& application);

// False when the profile file at `path` is there but does not read as a
// profile (for instance when it holds something else altogether); true when
// it reads, when there is no such file, and where the profile is no file.
bool ProfileFileReads(const QString& path);
