#include "archive/ziparchive.h"

#include <QIODevice>

#include <quazip.h>
#include <quazipfileinfo.h>
#include <unzip.h>

#include <algorithm>

namespace {

constexpr quint16 kFlagEncrypted = 0x0001;
constexpr quint16 kMethodStored = 0;
constexpr quint16 kMethodDeflated = 8;
// Read in slices, so that no single call of the unpacker is asked for more
// than its length type holds.
constexpr quint64 kReadSlice = quint64(1) << 20;

// More than the size bound, or more than kMaxRatio times the packed size
// (worked out without a product that could overflow).
bool PastBound(quint64 size, quint64 packed)
{
    const quint64 leastPacked =
        size / CZipArchive::kMaxRatio + (size % CZipArchive::kMaxRatio != 0 ? 1 : 0);
    return size > CZipArchive::kMaxMemberSize || packed < leastPacked;
}

} // namespace

CZipArchive::CZipArchive(QIODevice* device) : m_zip(std::make_unique<QuaZip>(device)) {}

CZipArchive::~CZipArchive()
{
    if (m_zip->isOpen())
        m_zip->close();
}

bool CZipArchive::Open()
{
    m_members.clear();
    m_positions.clear();
    if (!m_zip->getIoDevice() || m_zip->getIoDevice()->isSequential())
        return false;
    // The device stays open for the caller; only the archive is closed.
    m_zip->setAutoClose(false);
    if (!m_zip->open(QuaZip::mdUnzip))
        return false;
    m_nArchiveSize = quint64(std::max<qint64>(0, m_zip->getIoDevice()->size()));
    unzFile unz = m_zip->getUnzFile();
    for (bool more = m_zip->goToFirstFile(); more; more = m_zip->goToNextFile()) {
        QuaZipFileInfo64 info;
        unz64_file_pos position{};
        if (!m_zip->getCurrentFileInfo(&info) || unzGetFilePos64(unz, &position) != UNZ_OK) {
            m_members.clear();
            m_positions.clear();
            m_zip->close();
            return false;
        }
        m_members.push_back(
            {info.name, info.compressedSize, info.uncompressedSize, info.flags, info.method});
        m_positions.push_back({position.pos_in_zip_directory, position.num_of_file});
    }
    // A directory that ends before its declared number of entries is damaged.
    if (m_zip->getZipError() != UNZ_OK) {
        m_members.clear();
        m_positions.clear();
        m_zip->close();
        return false;
    }
    return true;
}

CZipArchive::ReadResult CZipArchive::Check(int index) const
{
    if (index < 0 || size_t(index) >= m_members.size())
        return ReadResult::Damaged;
    const CZipMember& member = m_members[size_t(index)];
    if (member.nFlags & kFlagEncrypted)
        return ReadResult::Encrypted;
    if (member.nMethod != kMethodStored && member.nMethod != kMethodDeflated)
        return ReadResult::UnsupportedMethod;
    // No member's data is larger than the archive that holds it; without
    // this check a few bytes claiming a large packed size would pass the
    // ratio bound and have a gigabyte set aside for them.
    if (member.nPackedSize > m_nArchiveSize)
        return ReadResult::Damaged;
    if (PastBound(member.nSize, member.nPackedSize))
        return ReadResult::TooLarge;
    // A stored member is its packed bytes.
    if (member.nMethod == kMethodStored && member.nSize != member.nPackedSize)
        return ReadResult::Damaged;
    return ReadResult::Ok;
}

CZipArchive::ReadResult CZipArchive::Read(int index, char* buffer) const
{
    const ReadResult check = Check(index);
    if (check != ReadResult::Ok)
        return check;
    const CZipMember& member = m_members[size_t(index)];
    unzFile unz = m_zip->getUnzFile();
    unz64_file_pos position{m_positions[size_t(index)].nDirectoryOffset,
                            m_positions[size_t(index)].nFileNumber};
    if (unzGoToFilePos64(unz, &position) != UNZ_OK || unzOpenCurrentFile(unz) != UNZ_OK)
        return ReadResult::Damaged;

    ReadResult result = ReadResult::Ok;
    quint64 got = 0;
    while (got < member.nSize) {
        const unsigned slice = unsigned(std::min(kReadSlice, member.nSize - got));
        const int n = unzReadCurrentFile(unz, buffer + got, slice);
        if (n <= 0) {
            result = ReadResult::Damaged; // ends early, or the data is broken
            break;
        }
        got += quint64(n);
    }
    if (result == ReadResult::Ok) {
        // The unpacker never hands out more than the declared size; should
        // anything follow all the same, the member is larger than it says.
        char extra = 0;
        const int n = unzReadCurrentFile(unz, &extra, 1);
        if (n > 0)
            result =
                PastBound(got + 1, member.nPackedSize) ? ReadResult::TooLarge : ReadResult::Damaged;
        else if (n < 0)
            result = ReadResult::Damaged;
    }
    // Closing checks the checksum once the whole member has been read.
    const int closed = unzCloseCurrentFile(unz);
    if (result == ReadResult::Ok && closed != UNZ_OK)
        result = ReadResult::Damaged;
    return result;
}

CZipArchive::ReadResult CZipArchive::Read(int index, QByteArray& bytes) const
{
    bytes.clear();
    const ReadResult check = Check(index);
    if (check != ReadResult::Ok)
        return check;
    QByteArray out(qsizetype(m_members[size_t(index)].nSize), Qt::Uninitialized);
    const ReadResult result = Read(index, out.data());
    if (result == ReadResult::Ok)
        bytes = std::move(out);
    return result;
}
