#include "document/arenapages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

namespace {

constexpr size_t kHugePage = kArenaHugePage;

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

size_t ArenaPageSize()
{
    static const size_t size = size_t(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
    return size;
}

void* ArenaTakeBlock(size_t size, bool& smallPages)
{
    return MapPopulated(size, smallPages);
}

void ArenaGiveBlock(void* block, size_t size)
{
    if (block)
        munmap(block, size);
}
