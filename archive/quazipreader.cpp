// The archive module: the members of a .zip archive through QuaZip. Built
// as wayfold-zip.so and loaded by CZipArchive when an archive is read.

#include "archive/zipreader.h"

#include <QIODevice>

#include <quazip.h>
#include <quazipfileinfo.h>
#include <unzip.h>

#include <algorithm>
#include <memory>

namespace {

// Read in slices, so that no single call of the unpacker is asked for more
// than its length type holds.
constexpr quint64 kReadSlice = quint64(1) << 20;

class CQuaZipReader final : public CZipReader
{
public:
    explicit CQuaZipReader(QIODevice* device) : m_zip(device) {}
    ~CQuaZipReader() override
    {
        if (m_zip.isOpen())
            m_zip.close();
    }

    bool Open(std::vector<CZipMember>& members, quint64& archiveSize) override
    {
        members.clear();
        m_positions.clear();
        if (!m_zip.getIoDevice() || m_zip.getIoDevice()->isSequential())
            return false;
        // The device stays open for the caller; only the archive is closed.
        m_zip.setAutoClose(false);
        if (!m_zip.open(QuaZip::mdUnzip))
            return false;
        archiveSize = quint64(std::max<qint64>(0, m_zip.getIoDevice()->size()));
        unzFile unz = m_zip.getUnzFile();
        for (bool more = m_zip.goToFirstFile(); more; more = m_zip.goToNextFile()) {
            QuaZipFileInfo64 info;
            unz64_file_pos position{};
            if (!m_zip.getCurrentFileInfo(&info) || unzGetFilePos64(unz, &position) != UNZ_OK)
                return Fail(members);
            members.push_back(
                {info.name, info.compressedSize, info.uncompressedSize, info.flags, info.method});
            m_positions.push_back(position);
        }
        // A directory that ends before its declared number of entries is
        // damaged.
        if (m_zip.getZipError() != UNZ_OK)
            return Fail(members);
        return true;
    }

    DataResult Read(int index, const CZipMember& member, char* buffer) override
    {
        if (index < 0 || size_t(index) >= m_positions.size())
            return DataResult::Damaged;
        unzFile unz = m_zip.getUnzFile();
        unz64_file_pos position = m_positions[size_t(index)];
        if (unzGoToFilePos64(unz, &position) != UNZ_OK || unzOpenCurrentFile(unz) != UNZ_OK)
            return DataResult::Damaged;

        DataResult result = DataResult::Ok;
        quint64 got = 0;
        while (got < member.nSize) {
            const unsigned slice = unsigned(std::min(kReadSlice, member.nSize - got));
            const int n = unzReadCurrentFile(unz, buffer + got, slice);
            if (n <= 0) {
                result = DataResult::Damaged; // ends early, or the data is broken
                break;
            }
            got += quint64(n);
        }
        if (result == DataResult::Ok) {
            // The unpacker never hands out more than the declared size;
            // should anything follow all the same, the member is larger
            // than it says.
            char extra = 0;
            const int n = unzReadCurrentFile(unz, &extra, 1);
            if (n > 0)
                result = DataResult::Longer;
            else if (n < 0)
                result = DataResult::Damaged;
        }
        // Closing checks the checksum once the whole member has been read.
        const int closed = unzCloseCurrentFile(unz);
        if (result == DataResult::Ok && closed != UNZ_OK)
            result = DataResult::Damaged;
        return result;
    }

private:
    bool Fail(std::vector<CZipMember>& members)
    {
        members.clear();
        m_positions.clear();
        m_zip.close();
        return false;
    }

    QuaZip m_zip;
    // Where each member's entry sits in the central directory, so that a
    // member is found again without walking the directory.
    std::vector<unz64_file_pos> m_positions;
};

} // namespace

extern "C" Q_DECL_EXPORT CZipReader* WayfoldNewZipReader(QIODevice* device)
{
    return new CQuaZipReader(device);
}
