#include "common/profileformat.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QIODevice>
#include <QMutex>
#include <QStandardPaths>
#include <QTemporaryFile>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#if defined(Q_OS_LINUX)

// Both directions go through Qt's own INI reader and writer, so the file
// stays exactly what the native format reads and writes.

// Parses INI text with Qt's reader, from a copy in memory, so that reading
// works even when the disk is full and the write that follows can fail safely.
bool ParseProfile(const QByteArray& bytes, QSettings::SettingsMap& map)
{
    const int fd = memfd_create("wayfold-profile", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += n;
    }
    bool ok = false;
    const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    // Without /proc the path names nothing, and an absent file would read as
    // an empty profile; that must be a failed read, never an empty one.
    if (QFileInfo(path).size() == bytes.size()) {
        QSettings ini(path, QSettings::IniFormat);
        ok = ini.status() == QSettings::NoError;
        if (ok) {
            for (const QString& key : ini.allKeys())
                map.insert(key, ini.value(key));
        }
    }
    ::close(fd);
    return ok;
}

bool ReadProfile(QIODevice& device, QSettings::SettingsMap& map)
{
    // Every open of the profile reads the file; most find it as the last one
    // left it. A profile of a hundred thousand reference points is megabytes,
    // a quarter of a second to parse, so the last parse is kept by its bytes.
    static QMutex s_mutex;
    static QByteArray s_lastBytes;
    static QSettings::SettingsMap s_lastMap;
    const QByteArray bytes = device.readAll();
    const QMutexLocker locker(&s_mutex);
    if (!s_lastBytes.isNull() && bytes == s_lastBytes) {
        map = s_lastMap;
        return true;
    }
    QSettings::SettingsMap parsed;
    if (!ParseProfile(bytes, parsed))
        return false;
    s_lastBytes = bytes;
    s_lastMap = parsed;
    map = parsed;
    return true;
}

// True when `bytes` reads back as exactly `map`: the file write under
// QSettings reports success for a file cut short by a full disk.
bool ReadsBackAs(const QByteArray& bytes, const QSettings::SettingsMap& map)
{
    QSettings::SettingsMap back;
    if (!ParseProfile(bytes, back) || back.size() != map.size())
        return false;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const auto found = back.constFind(it.key());
        if (found == back.cend() || found.value().toString() != it.value().toString())
            return false;
    }
    return true;
}

bool WriteProfile(QIODevice& device, const QSettings::SettingsMap& map)
{
    // The text is made in a scratch file beside the profile, on the same disk.
    auto* target = qobject_cast<QFileDevice*>(&device);
    const QString folder = target ? QFileInfo(target->fileName()).absolutePath() : QDir::tempPath();
    QByteArray bytes;
    {
        QTemporaryFile scratch(folder + QStringLiteral("/.wayfold-XXXXXX.conf"));
        if (!scratch.open())
            return false;
        scratch.close();
        {
            QSettings ini(scratch.fileName(), QSettings::IniFormat);
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                ini.setValue(it.key(), it.value());
            ini.sync();
            if (ini.status() != QSettings::NoError)
                return false;
        }
        // QSettings replaced the scratch file under its name; read what is there.
        QFile written(scratch.fileName());
        if (!written.open(QIODevice::ReadOnly))
            return false;
        bytes = written.readAll();
        QFile::remove(scratch.fileName() + QStringLiteral(".lock"));
    }
    // A false answer makes QSettings drop the new file and keep the old one.
    if (!ReadsBackAs(bytes, map) || device.write(bytes) != bytes.size())
        return false;
    if (!target)
        return true;
    // Every byte must be in the file, not only reported written.
    return target->flush() && target->error() == QFileDevice::NoError &&
           target->size() == bytes.size();
}

QSettings::Format CheckedFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("conf"), ReadProfile, WriteProfile);
    return format;
}

#endif

} // namespace

std::unique_ptr<QSettings> OpenCheckedProfile(const QString& organization,
                                              const QString& application)
{
#if defined(Q_OS_LINUX)
    auto checked = std::make_unique<QSettings>(CheckedFormat(), QSettings::UserScope, organization,
                                               application);
    if (checked->status() == QSettings::NoError)
        return checked;
#endif
    // The process's default format: the native store, unless the process
    // chose INI files (a test run keeps off the registry so).
    return std::make_unique<QSettings>(QSettings::defaultFormat(), QSettings::UserScope,
                                       organization, application);
}

QString ProfileFilePath(const QString& organization, const QString& application)
{
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    Q_UNUSED(organization);
    Q_UNUSED(application);
    return QString();
#else
    // Where QSettings keeps the native user profile: $XDG_CONFIG_HOME, or
    // ~/.config without it.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
           organization + u'/' + application + QStringLiteral(".conf");
#endif
}

bool ProfileFileReads(const QString& path)
{
    // Only a regular file is read here: anything else is the settings
    // store's own concern.
    if (!QFileInfo(path).isFile())
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Qt keeps what it parsed of a file by its name for the whole process,
    // and would answer from there; a copy under a name of its own is
    // parsed afresh.
    QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/wayfold-profile-XXXXXX.conf"));
    if (!copy.open() || copy.write(file.readAll()) < 0 || !copy.flush())
        return false;
    return QSettings(copy.fileName(), QSettings::IniFormat).status() == QSettings::NoError;
}
