#include "document/xmlarena.h"

#include <pugixml.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace {

CXmlArena* g_pCurrent = nullptr;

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
    for (const CXmlArena* arena : LiveArenas()) {
        if (arena->Owns(p))
            return; // given back with the whole arena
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
    LiveArenas().push_back(this);
}

CXmlArena::~CXmlArena()
{
    if (g_pCurrent == this)
        g_pCurrent = nullptr;
    auto& live = LiveArenas();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    for (const Block& block : m_blocks)
        munmap(block.base, block.size);
}

CXmlArena::Block* CXmlArena::NewBlock(size_t size)
{
    const size_t page = PageSize();
    size = (size + page - 1) / page * page;
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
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
    // Blocks of a sixteenth of the file keep the unused tail small.
    return new CXmlArena(std::clamp(bytes / 16, kMin, size_t(16) << 20));
}
