#pragma once
// The system memory under the parse arena (document/xmlarena.h): large
// blocks, each ready for writing when it is taken. Two builds of it: pages
// mapped and faulted in at once, with transparent huge pages where they are
// cheap (arenapages_mmap.cpp, Linux, the default), and plain malloc blocks
// (arenapages_malloc.cpp, -DWAYFOLD_ARENA_MALLOC=ON, for systems without
// the first).

#include <cstddef>

// A transparent huge page: blocks of whole ones are placed on their boundary.
inline constexpr size_t kArenaHugePage = size_t(2) << 20;

// The size small blocks are rounded up to; never 0.
size_t ArenaPageSize();

// A block of `size` bytes (a multiple of ArenaPageSize()), 16-byte aligned,
// or nullptr when the system refuses it. `smallPages` is set once huge pages
// have shown to be slow on this machine, and then skips them.
void* ArenaTakeBlock(size_t size, bool& smallPages);

// Gives back a block of ArenaTakeBlock with its size; nullptr does nothing.
void ArenaGiveBlock(void* block, size_t size);
