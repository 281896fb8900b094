#pragma once
// What the archive module (wayfold-zip.so, QuaZip and zlib) offers the core.
// It is loaded the first time an archive is read, so that a program that
// never opens one never loads QuaZip and the Qt libraries it brings.

#include <QString>
#include <QtGlobal>

#include <vector>

class QIODevice;

// One member as the archive's central directory declares it.
struct CZipMember
{
    QString strName; // as stored, folders included ("pq/1234.gpx")
    quint64 nPackedSize = 0;
    quint64 nSize = 0; // declared unpacked size
    quint16 nFlags = 0;
    quint16 nMethod = 0;
};

class CZipReader
{
public:
    // What reading a member's data gave; the core judges the sizes.
    enum class DataResult
    {
        Ok,
        Damaged, // unreadable data, a wrong checksum, ends before its size
        Longer,  // more data than the declared size
    };

    virtual ~CZipReader() = default;
    // Reads the central directory into `members` (in its order) and the
    // archive's size into `archiveSize`; false, with `members` empty, for
    // anything that is not a readable zip archive.
    virtual bool Open(std::vector<CZipMember>& members, quint64& archiveSize) = 0;
    // Unpacks member `index`, declared `member`, into `buffer` of exactly
    // its declared size. Called only for a member the core has checked.
    virtual DataResult Read(int index, const CZipMember& member, char* buffer) = 0;
};

// The module's one entry point: a reader of `device` (the caller's, which
// must outlive it), owned by the caller. Never null.
extern "C" {
using WayfoldZipReaderFactory = CZipReader* (*)(QIODevice* device);
}
#define WAYFOLD_ZIP_FACTORY "WayfoldNewZipReader"
