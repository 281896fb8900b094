#pragma once
// The pictures of cache descriptions kept for use without a network: one
// file per address in a folder of the user's cache, within a size the user
// sets; when more would not fit, the oldest kept pictures go first. Reading
// a kept picture never makes a request.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>

class CPictureStore
{
public:
    // A store in `strFolder` (made when the first picture is kept).
    explicit CPictureStore(const QString& strFolder);

    // ~/.cache/Quilmar/Wayfold/pictures, in the user's cache location.
    static QString DefaultFolder();
    // The size the user set, in bytes: the setting in megabytes (500 when
    // unset or not a positive number).
    static qint64 CapFromSettings();

    const QString& Folder() const { return m_strFolder; }
    // Whether a picture of `url` is kept; false for an invalid address.
    bool Contains(const QUrl& url) const;
    // The kept bytes, or empty.
    QByteArray Bytes(const QUrl& url) const;
    // The kept picture decoded, or a null image.
    QImage Image(const QUrl& url) const;
    // Keeps `bytes` for `url`, replacing what was kept for it, then drops the
    // oldest pictures until the store is within `capBytes`. False, keeping
    // nothing new, for empty bytes, bytes larger than the cap, or a file that
    // could not be written.
    bool Put(const QUrl& url, const QByteArray& bytes, qint64 capBytes);
    // Drops the oldest pictures (by the time they were kept) until the store
    // holds at most `capBytes`; returns how many went.
    int Trim(qint64 capBytes);
    // The bytes and the number of pictures kept.
    qint64 TotalBytes() const;
    int Count() const;

    // The file that holds (or would hold) `url`'s picture: a hash of the
    // address, so that no address can name a path.
    QString FileOf(const QUrl& url) const;

private:
    QString m_strFolder;
    // What the folder holds as far as this object knows, so that keeping
    // many pictures does not list the folder for each; -1 until counted.
    qint64 m_nKnownBytes = -1;
};
