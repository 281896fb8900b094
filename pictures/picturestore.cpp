/*
 * Maps each picture address to one file in a flat folder and keeps the folder's total size within
 * a limit the caller passes. FileOf derives the file name from the address alone, so Contains,
 * Bytes and Put find the same file without an index. Put keeps a running total in m_nKnownBytes
 * and calls Trim only when that total passes the limit; Trim lists the folder again and so
 * corrects the total.
 */
#include "pictures/picturestore.h"

#include "common/settingsstore.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

namespace {
// Picture files carry this ending; anything else in the folder is left alone.
const QString kSuffix = QStringLiteral(".pic");
} // namespace

CPictureStore::CPictureStore(const QString& strFolder) : m_strFolder(strFolder) {}

QString CPictureStore::DefaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Quilmar/Wayfold/pictures");
}

qint64 CPictureStore::CapFromSettings()
{
    const int megabytes = g_nPictureStoreMB > 0 ? g_nPictureStoreMB : kDefaultPictureStoreMB;
    // Widened before multiplying: 5000 MB is 5,242,880,000 bytes, more than a 32-bit int holds.
    return qint64(megabytes) * 1024 * 1024;
}

QString CPictureStore::FileOf(const QUrl& url) const
{
    // Changing this encoding or the hash would leave kept files unreachable by address, though
    // still counted by their suffix.
    const QByteArray key = url.toEncoded(QUrl::FullyEncoded);
    return m_strFolder + u'/' +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex()) +
           kSuffix;
}

bool CPictureStore::Contains(const QUrl& url) const
{
    return url.isValid() && QFileInfo(FileOf(url)).isFile();
}

QByteArray CPictureStore::Bytes(const QUrl& url) const
{
    if (!url.isValid())
        return {};
    QFile file(FileOf(url));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QImage CPictureStore::Image(const QUrl& url) const
{
    const QByteArray bytes = Bytes(url);
    // Bytes that cannot be decoded give a null image too.
    return bytes.isEmpty() ? QImage() : QImage::fromData(bytes);
}

bool CPictureStore::Put(const QUrl& url, const QByteArray& bytes, qint64 capBytes)
{
    if (!url.isValid() || bytes.isEmpty() || bytes.size() > capBytes)
        return false;
    if (!QDir().mkpath(m_strFolder))
        return false;
    // Counted before the write, or the new file would enter the total twice.
    if (m_nKnownBytes < 0)
        m_nKnownBytes = TotalBytes();
    const QString path = FileOf(url);
    // Must be read before commit replaces the file; a missing file has size 0.
    const qint64 replaced = QFileInfo(path).size();
    // Writes to a temporary file until commit, so a failed write leaves the old picture whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return false;
    m_nKnownBytes += bytes.size() - replaced;
    // Room for the new one at the cost of the oldest others.
    if (m_nKnownBytes > capBytes)
        Trim(capBytes);
    return true;
}

int CPictureStore::Trim(qint64 capBytes)
{
    QDir dir(m_strFolder);
    QFileInfoList files = dir.entryInfoList({u'*' + kSuffix}, QDir::Files);
    qint64 total = 0;
    for (const QFileInfo& f : files)
        total += f.size();
    m_nKnownBytes = total;
    if (total <= capBytes)
        return 0;
    // Oldest first; the same time by name, so that the order is fixed.
    std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime ta = a.lastModified(), tb = b.lastModified();
        return ta != tb ? ta < tb : a.fileName() < b.fileName();
    });
    int dropped = 0;
    for (const QFileInfo& f : files) {
        if (total <= capBytes)
            break;
        // A file that cannot be removed stays in the total, and the next oldest is tried.
        if (QFile::remove(f.filePath())) {
            total -= f.size();
            ++dropped;
        }
    }
    m_nKnownBytes = total;
    return dropped;
}

qint64 CPictureStore::TotalBytes() const
{
    qint64 total = 0;
    for (const QFileInfo& f : QDir(m_strFolder).entryInfoList({u'*' + kSuffix}, QDir::Files))
        total += f.size();
    return total;
}

int CPictureStore::Count() const
{
    return int(QDir(m_strFolder).entryList({u'*' + kSuffix}, QDir::Files).size());
}
