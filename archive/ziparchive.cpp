/*
 * Loads the unpacking module at run time and stands between it and the caller, judging a member by
 * what the archive declares before unpacking any of it. Open() has the module's factory make a
 * reader, which fills the member list and the archive size that Check() goes by. Both Read()
 * overloads pass through Check() first, then turn the reader's outcome into a ReadResult. After a
 * failed Open() the member list is empty, so Check() refuses every index before the missing reader
 * could be used.
 */
#include "archive/ziparchive.h"

#include "archive/zipreader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>
#include <string>

namespace {

constexpr quint16 kFlagEncrypted = 0x0001;
constexpr quint16 kMethodStored = 0;
constexpr quint16 kMethodDeflated = 8;

// More than the size bound, or more than kMaxRatio times the packed size
// (worked out without a product that could overflow).
bool PastBound(quint64 size, quint64 packed)
{
    // The quotient rounded up: at a ratio of 200, 1000 bytes need at least 5 packed bytes and 1001
    // need 6. An empty member needs none.
    const quint64 leastPacked =
        size / CZipArchive::kMaxRatio + (size % CZipArchive::kMaxRatio != 0 ? 1 : 0);
    return size > CZipArchive::kMaxMemberSize || packed < leastPacked;
}

struct ZipModule
{
    WayfoldZipReaderFactory make = nullptr;
    QString problem;
};

// Where the module lies: among the package's helper programs once
// installed, in the build tree while it is built and tested.
std::vector<std::string> ModuleCandidates()
{
    std::vector<std::string> paths;
    char self[4096];
    // readlink() writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string folder(self, size_t(n));
        // Keeps the trailing slash: "/usr/bin/x" becomes "/usr/bin/".
        folder.erase(folder.rfind('/') + 1);
        paths.push_back(folder + "../" WAYFOLD_ZIP_MODULE_RELATIVE);
    }
    paths.push_back(WAYFOLD_ZIP_MODULE_BUILT);
    return paths;
}

// Loading is tried once per process, and its outcome, failure included, holds for every later
// call.
const ZipModule& Module()
{
    static ZipModule module;
    static std::once_flag once;
    std::call_once(once, [] {
        QString why;
        for (const std::string& path : ModuleCandidates()) {
            if (::access(path.c_str(), R_OK) != 0)
                continue;
            // RTLD_NOW makes an unresolved symbol fail here, not in the middle of a read. After
            // success the handle stays open, because the factory and the readers' code live in the
            // module.
            void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                why = QString::fromLocal8Bit(::dlerror());
                continue;
            }
            module.make =
                reinterpret_cast<WayfoldZipReaderFactory>(::dlsym(handle, WAYFOLD_ZIP_FACTORY));
            if (module.make)
                return;
            why = QString::fromLocal8Bit(::dlerror());
        }
        // An unreadable candidate leaves no reason behind; otherwise the last failure is the one
        // reported.
        module.problem = why.isEmpty()
                             ? QStringLiteral("the archive module is not installed")
                             : QStringLiteral("the archive module cannot be loaded (%1)").arg(why);
    });
    return module;
}

} // namespace

CZipArchive::CZipArchive(QIODevice* device) : m_pDevice(device) {}

CZipArchive::~CZipArchive() = default;

QString CZipArchive::ModuleProblem()
{
    return Module().problem;
}

bool CZipArchive::Open()
{
    m_members.clear();
    // The old reader goes before a new one is made on the same device.
    m_reader.reset();
    const ZipModule& module = Module();
    if (!module.make)
        return false;
    m_reader.reset(module.make(m_pDevice));
    if (!m_reader->Open(m_members, m_nArchiveSize)) {
        m_members.clear();
        m_reader.reset();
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
    switch (m_reader->Read(index, member, buffer)) {
    case CZipReader::DataResult::Ok:
        return ReadResult::Ok;
    case CZipReader::DataResult::Damaged:
        return ReadResult::Damaged;
    case CZipReader::DataResult::Longer:
        // The true size is at least one byte more than declared. With 5 packed bytes and 1000
        // declared, 1001 breaks the ratio and gives TooLarge; with 6 packed bytes it gives
        // Damaged. Check() has bounded nSize, so the sum cannot overflow.
        return PastBound(member.nSize + 1, member.nPackedSize) ? ReadResult::TooLarge
                                                               : ReadResult::Damaged;
    }
    return ReadResult::Damaged;
}

CZipArchive::ReadResult CZipArchive::Read(int index, QByteArray& bytes) const
{
    bytes.clear();
    const ReadResult check = Check(index);
    if (check != ReadResult::Ok)
        return check;
    // Allocated only after Check() has capped the size. The bytes can start uninitialized because
    // they are handed over only on Ok, when the reader has filled them all.
    QByteArray out(qsizetype(m_members[size_t(index)].nSize), Qt::Uninitialized);
    const ReadResult result = Read(index, out.data());
    if (result == ReadResult::Ok)
        bytes = std::move(out);
    return result;
}
