#include "document/xmlarena.h"

#include <pugixml.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

// The arena of the parse under way in this thread: a document may be loaded
// on a worker thread while another thread uses the parser for queries, whose
// memory must not come from that arena.
thread_local CXmlArena* g_pCurrent = nullptr;

// Guards the list of arenas and each arena's list of blocks, which a free on
// any thread reads.
std::mutex& ArenaListMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<CXmlArena*>& LiveArenas()
{
    static std::vector<CXmlArena*> arenas;
    return arenas;
}

void* ArenaAllocate(size_t size)
{
    if (g_pCurrent) {
        if (void* p = g_pCurrent->Allocate(size))
            return p;
    }
    return std::malloc(size);
}

void ArenaDeallocate(void* p)
{
    if (!p)
        return;
    {
        const std::lock_guard<std::mutex> lock(ArenaListMutex());
        for (const CXmlArena* arena : LiveArenas()) {
            if (arena->Owns(p))
                return; // given back with the whole arena
        }
    }
    std::free(p);
}

void InstallHooks()
{
    static const bool installed = [] {
        pugi::set_memory_management_functions(ArenaAllocate, ArenaDeallocate);
        return true;
    }();
    (void)installed;
}

size_t PageSize()
{
    static const size_t size = size_t(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
    return size;
}

} // namespace

CXmlArena::CXmlArena(size_t chunkSize) : m_chunkSize(chunkSize)
{
    InstallHooks();
    const std::lock_guard<std::mutex> lock(ArenaListMutex());
    LiveArenas().push_back(this);
}

CXmlArena::~CXmlArena()
{
    if (g_pCurrent == this)
        g_pCurrent = nullptr;
    {
        const std::lock_guard<std::mutex> lock(ArenaListMutex());
        auto& live = LiveArenas();
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
    }
    for (const Block& block : m_blocks)
        munmap(block.base, block.size);
}

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

// Huge pages are populated a few at a time, and each step is timed. Where one
// costs more than small pages would (about half a millisecond per MiB), huge
// pages are not cheap here: on virtual machines that hand freed memory back to
// the host, a fresh huge page is faulted in by the host as well, several
// times slower than the small pages the kernel finds already backed. The rest
// of the arena then takes small pages.
constexpr size_t kProbeBytes = 4 * kHugePage;
constexpr double kSlowMsPerMiB = 1.0;

// Anonymous memory of `size` bytes (a multiple of the page size), every page
// already faulted in for writing, or nullptr. Blocks of whole huge pages are
// placed on a huge page boundary and asked to be backed by transparent huge
// pages, then populated: a 2 MiB page is cleared and mapped at once where 512
// small ones would fault one by one. Where the kernel knows neither request,
// the block is mapped again with MAP_POPULATE. `smallPages` is set once huge
// pages have shown to be slow, and then skips them.
void* MapPopulated(size_t size, bool& smallPages)
{
#if defined(MADV_HUGEPAGE) && defined(MADV_POPULATE_WRITE)
    if (!smallPages && size % kHugePage == 0) {
        const size_t span = size + kHugePage;
        void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return nullptr;
        char* const start = static_cast<char*>(p);
        char* const aligned = reinterpret_cast<char*>(
            (reinterpret_cast<uintptr_t>(start) + kHugePage - 1) & ~uintptr_t(kHugePage - 1));
        // Give back what lies before and after the aligned block.
        if (aligned > start)
            munmap(start, size_t(aligned - start));
        const size_t tail = size_t(start + span - (aligned + size));
        if (tail > 0)
            munmap(aligned + size, tail);
        madvise(aligned, size, MADV_HUGEPAGE);
        // In pieces, each timed, so that a change to small pages comes as soon
        // as huge ones turn slow.
        for (size_t done = 0; done < size;) {
            const size_t piece = std::min(size - done, kProbeBytes);
            const auto t0 = std::chrono::steady_clock::now();
            if (madvise(aligned + done, piece, MADV_POPULATE_WRITE) != 0)
                break;
            done += piece;
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count();
            if (ms > kSlowMsPerMiB * double(piece >> 20)) {
                smallPages = true;
                if (done < size) {
                    madvise(aligned + done, size - done, MADV_NOHUGEPAGE);
                    // A refusal leaves the rest to fault in as it is written.
                    madvise(aligned + done, size - done, MADV_POPULATE_WRITE);
                }
                return aligned;
            }
            if (done == size)
                return aligned;
        }
        const int error = errno;
        munmap(aligned, size);
        if (error == ENOMEM)
            return nullptr;
    }
#endif
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

} // namespace

CXmlArena::Block* CXmlArena::NewBlock(size_t size)
{
    // Large blocks are whole huge pages; the rest whole small pages.
    const size_t unit = size >= kHugePage ? kHugePage : PageSize();
    size = (size + unit - 1) / unit * unit;
    void* p = MapPopulated(size, m_bSmallPages);
    if (!p)
        return nullptr;
    const std::lock_guard<std::mutex> lock(ArenaListMutex());
    m_blocks.push_back({static_cast<char*>(p), size, 0});
    return &m_blocks.back();
}

void* CXmlArena::Allocate(size_t size)
{
    size = (std::max<size_t>(size, 1) + 15) & ~size_t(15);
    if (size > m_chunkSize / 2) {
        Block* own = NewBlock(size);
        if (!own)
            return nullptr;
        own->used = own->size;
        return own->base;
    }
    if (m_shared == kNone || m_blocks[m_shared].size - m_blocks[m_shared].used < size) {
        if (!NewBlock(m_chunkSize))
            return nullptr;
        m_shared = m_blocks.size() - 1;
    }
    Block& block = m_blocks[m_shared];
    void* p = block.base + block.used;
    block.used += size;
    return p;
}

bool CXmlArena::Owns(const void* p) const
{
    const char* c = static_cast<const char*>(p);
    for (const Block& block : m_blocks) {
        if (c >= block.base && c < block.base + block.size)
            return true;
    }
    return false;
}

CXmlArena::Scope::Scope(CXmlArena* arena) : m_previous(g_pCurrent)
{
    InstallHooks();
    g_pCurrent = arena;
}

CXmlArena::Scope::~Scope()
{
    g_pCurrent = m_previous;
}

CXmlArena* CXmlArena::ForDocumentSize(size_t bytes)
{
    constexpr size_t kMin = size_t(1) << 20;
    if (bytes < kMin)
        return nullptr;
    // Blocks of a sixteenth of the file keep the unused tail small; from
    // 2 MiB on they are whole huge pages, so that none is rounded up.
    size_t chunk = std::clamp(bytes / 16, kMin, size_t(16) << 20);
    if (chunk >= kHugePage)
        chunk = chunk / kHugePage * kHugePage;
    return new CXmlArena(chunk);
}
