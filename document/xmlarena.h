#pragma once
// Memory for one large parsed document. The parser's text buffer and node
// pages are taken from the system in large blocks that are faulted in as a
// whole when they are mapped, instead of one page at a time while the parser
// writes them: on a big file that faulting, not the parsing, is most of the
// cost. Large blocks ask for transparent huge pages where those are cheap
// (document/arenapages.h holds what is particular to the system).
// Everything is given back at once when the arena goes.
//
// pugixml has one process-wide pair of allocation functions; they are
// replaced once by functions that serve the arena of the parse under way (see
// Scope) and hand everything else to malloc and free.

#include <cstddef>
#include <vector>

class CXmlArena
{
public:
    // Blocks of about `chunkSize` bytes; larger requests get a block of their own.
    explicit CXmlArena(size_t chunkSize);
    ~CXmlArena();
    CXmlArena(const CXmlArena&) = delete;
    CXmlArena& operator=(const CXmlArena&) = delete;

    // 16-byte aligned memory, or nullptr when the system refuses a block.
    void* Allocate(size_t size);
    // True for memory this arena handed out.
    bool Owns(const void* p) const;

    // While a Scope lives, the parser's allocations come from its arena.
    class Scope
    {
    public:
        explicit Scope(CXmlArena* arena);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CXmlArena* m_previous;
    };

    // The arena that suits a document of `bytes` bytes, or nullptr for a small
    // one, where malloc is just as fast.
    static CXmlArena* ForDocumentSize(size_t bytes);

private:
    struct Block
    {
        char* base;
        size_t size;
        size_t used;
    };
    Block* NewBlock(size_t size);

    static constexpr size_t kNone = size_t(-1);
    std::vector<Block> m_blocks;
    size_t m_shared = kNone; // the block small requests are cut from
    size_t m_chunkSize;
    bool m_bSmallPages = false; // huge pages proved slow on this machine
};
