#pragma once
// The records of a document, by value, in blocks of a fixed number: one
// allocation per block rather than one per record, and a record keeps its
// address while records are appended (a block never moves). Removing
// records from the middle moves the ones after them down.

#include "document/waypoint.h"

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

class CWaypointStore
{
public:
    CWaypointStore() = default;
    CWaypointStore(const CWaypointStore&) = delete;
    CWaypointStore& operator=(const CWaypointStore&) = delete;
    CWaypointStore(CWaypointStore&& other) noexcept
        : m_blocks(std::move(other.m_blocks)), m_nSize(other.m_nSize)
    {
        other.m_nSize = 0;
    }
    CWaypointStore& operator=(CWaypointStore&& other) noexcept
    {
        if (this != &other) {
            clear();
            m_blocks = std::move(other.m_blocks);
            m_nSize = other.m_nSize;
            other.m_nSize = 0;
        }
        return *this;
    }
    ~CWaypointStore() { clear(); }

    size_t size() const { return m_nSize; }
    bool empty() const { return m_nSize == 0; }
    CWaypoint& operator[](size_t index) const
    {
        return m_blocks[index / kBlock].get()[index % kBlock];
    }
    CWaypoint& back() const { return (*this)[m_nSize - 1]; }

    template <typename... Args> CWaypoint& emplace_back(Args&&... args)
    {
        if (m_nSize == m_blocks.size() * kBlock)
            m_blocks.push_back(Block(static_cast<CWaypoint*>(
                ::operator new(kBlock * sizeof(CWaypoint), std::align_val_t(alignof(CWaypoint))))));
        CWaypoint* slot = &m_blocks[m_nSize / kBlock].get()[m_nSize % kBlock];
        new (slot) CWaypoint(std::forward<Args>(args)...);
        ++m_nSize;
        return *slot;
    }
    // Moves the records of `other` to the end, leaving it empty.
    void Append(CWaypointStore&& other)
    {
        if (m_nSize % kBlock == 0) {
            // Whole blocks change hands; only the last may be part full.
            m_blocks.resize(m_nSize / kBlock);
            for (Block& block : other.m_blocks)
                m_blocks.push_back(std::move(block));
            m_nSize += other.m_nSize;
            other.m_blocks.clear();
            other.m_nSize = 0;
            return;
        }
        for (size_t i = 0; i < other.m_nSize; ++i)
            emplace_back(std::move(other[i]));
        other.clear();
    }
    // Drops records [begin, end), moving the later ones down.
    void erase(size_t begin, size_t end)
    {
        if (begin >= end)
            return;
        size_t to = begin;
        for (size_t from = end; from < m_nSize; ++from, ++to)
            (*this)[to] = std::move((*this)[from]);
        resize(to);
    }
    // Drops the records from `count` on.
    void resize(size_t count)
    {
        while (m_nSize > count)
            (*this)[--m_nSize].~CWaypoint();
        m_blocks.resize((m_nSize + kBlock - 1) / kBlock);
    }
    void clear() { resize(0); }

private:
    static constexpr size_t kBlock = 1024;
    struct FreeBlock
    {
        void operator()(CWaypoint* block) const
        {
            ::operator delete(block, std::align_val_t(alignof(CWaypoint)));
        }
    };
    using Block = std::unique_ptr<CWaypoint, FreeBlock>;
    std::vector<Block> m_blocks;
    size_t m_nSize = 0;
};
