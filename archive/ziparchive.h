#pragma once
// Reading the members of a .zip archive into memory, never onto disk. An
// archive is outside data: a few kilobytes may claim or unpack to gigabytes,
// so every member is checked against a bound on the sizes the archive
// declares and again while it is unpacked. The unpacking itself is the
// archive module's (archive/zipreader.h), loaded when the first archive is
// read.

#include "archive/zipreader.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class QIODevice;

class CZipArchive
{
public:
    // Members larger than this, or more than kMaxRatio times their packed
    // size, are refused.
    static constexpr quint64 kMaxMemberSize = quint64(1) << 30;
    static constexpr quint64 kMaxRatio = 200;

    enum class ReadResult
    {
        Ok,
        TooLarge,          // past the size or ratio bound, declared or while unpacking
        Encrypted,         // any encrypted member: there is no password to ask for
        UnsupportedMethod, // neither stored nor deflated
        Damaged            // unreadable data, a wrong checksum, sizes that do not hold
    };

    // `device` stays the caller's and must outlive the archive; it needs
    // random access. Nothing is read before Open().
    explicit CZipArchive(QIODevice* device);
    ~CZipArchive();
    CZipArchive(const CZipArchive&) = delete;
    CZipArchive& operator=(const CZipArchive&) = delete;

    // Reads the central directory. False for anything that is not a readable
    // zip archive (another kind of file, a truncated or damaged directory),
    // and when the archive module cannot be loaded (ModuleProblem() says
    // why); the archive then has no members.
    bool Open();
    // Why the archive module cannot be loaded (it is loaded on the first
    // call); empty once it is.
    static QString ModuleProblem();

    // The members in central-directory order; empty before a successful Open().
    const std::vector<CZipMember>& Members() const { return m_members; }

    // Whether member `index` may be read at all, judged on what the archive
    // declares; Damaged for an index out of range.
    ReadResult Check(int index) const;
    // Unpacks member `index` into `buffer`, which holds exactly its declared
    // size (Members()[index].nSize) bytes. Anything but Ok leaves the buffer's
    // content undefined.
    ReadResult Read(int index, char* buffer) const;
    // The same into a byte array of its own; empty unless Ok.
    ReadResult Read(int index, QByteArray& bytes) const;

private:
    QIODevice* m_pDevice;
    std::unique_ptr<CZipReader> m_reader; // made by Open()
    std::vector<CZipMember> m_members;
    quint64 m_nArchiveSize = 0;
};
