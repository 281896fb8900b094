#include "document/arenapages.h"

#include <cstdlib>

// Plain heap blocks: malloc aligns for any type, 16 bytes on the systems we
// build for, and the pages fault in as the parser writes them.

size_t ArenaPageSize()
{
    return 4096;
}

void* ArenaTakeBlock(size_t size, bool&)
{
    return std::malloc(size);
}

void ArenaGiveBlock(void* block, size_t)
{
    std::free(block);
}
