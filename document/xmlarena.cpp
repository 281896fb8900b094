#include "document/xmlarena.h"

#include "document/arenapages.h"

#include <pugixml.hpp>

#include <algorithm>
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
        ArenaGiveBlock(block.base, block.size);
}

namespace {

constexpr size_t kHugePage = kArenaHugePage;

} // namespace

CXmlArena::Block* CXmlArena::NewBlock(size_t size)
{
    // Large blocks are whole huge pages; the rest whole small pages.
    const size_t unit = size >= kHugePage ? kHugePage : ArenaPageSize();
    size = (size + unit - 1) / unit * unit;
    void* p = ArenaTakeBlock(size, m_bSmallPages);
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
