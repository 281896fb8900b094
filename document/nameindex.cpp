/*
 * Copies name texts into blocks that stay put, and finds the first record of a text through an
 * open-addressing table laid over a vector of entries. Adding appends an entry and claims a slot
 * if its text has none yet; lookup probes onward from the text's hash. The entries are what
 * counts: growth and removal rebuild the table from them. Names must come in record order, since
 * the earliest entry of a text wins.
 */
#include "document/nameindex.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

std::string_view CTextPool::Add(std::string_view text)
{
    constexpr size_t kBlock = 64 * 1024;
    if (text.empty())
        return std::string_view();
    // A text must lie in one piece, so one that does not fit abandons the rest of the last block;
    // a text of 100000 bytes gets a block of exactly that size.
    if (m_blocks.empty() || m_nSize - m_nUsed < text.size()) {
        m_nSize = std::max(kBlock, text.size());
        m_blocks.push_back(std::make_unique<char[]>(m_nSize));
        m_nUsed = 0;
    }
    char* at = m_blocks.back().get() + m_nUsed;
    std::memcpy(at, text.data(), text.size());
    m_nUsed += text.size();
    return std::string_view(at, text.size());
}

quint32 CNameIndex::Hash(std::string_view text)
{
    // FNV-1a: names are short, and it spreads codes that differ in their
    // last letters.
    quint32 hash = 2166136261u;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

// Needs a table whose size is a power of two, or the mask would miss slots, and at least one empty
// slot, or the search for an absent text would not end. With 16 slots, hash 31 starts at slot 15
// and goes on at slot 0.
size_t CNameIndex::Slot(std::string_view text, quint32 hash) const
{
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const quint32 held = m_slots[slot];
        if (held == 0)
            return slot;
        const Entry& entry = m_entries[held - 1];
        if (entry.length == text.size() &&
            (text.empty() || std::memcmp(entry.text, text.data(), text.size()) == 0))
            return slot;
    }
}

void CNameIndex::Rehash(size_t slots)
{
    m_slots.assign(slots, 0);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const std::string_view text = m_entries[i].Text();
        const size_t slot = Slot(text, Hash(text));
        if (m_slots[slot] == 0)
            m_slots[slot] = quint32(i + 1);
    }
}

void CNameIndex::Reserve(size_t count)
{
    // Files of a set come one after another: growing by at least half keeps
    // the copies linear in the names.
    if (count > m_entries.capacity())
        m_entries.reserve(std::max(count, m_entries.capacity() + m_entries.capacity() / 2));
    size_t slots = 16;
    while (slots < count * 2)
        slots *= 2;
    if (slots > m_slots.size())
        Rehash(slots);
}

void CNameIndex::Add(std::string_view text, int record)
{
    if (text.size() > 0xFFFFFFFFu || m_entries.size() >= 0x7FFFFFFFu)
        throw std::length_error("name index");
    // Grows past half full: 16 slots take eight names, and the ninth doubles them. This comes
    // before the push, so Rehash does not see the new entry.
    if ((m_entries.size() + 1) * 2 > m_slots.size())
        Rehash(std::max<size_t>(16, m_slots.size() * 2));
    m_entries.push_back(Entry{text.data(), quint32(text.size()), qint32(record)});
    const size_t slot = Slot(text, Hash(text));
    // A repeated text stays as an entry without a slot, so that a rebuild can find it once the
    // first one is gone.
    if (m_slots[slot] == 0)
        m_slots[slot] = quint32(m_entries.size());
}

void CNameIndex::AddAll(std::vector<Entry>&& entries, int offset)
{
    if (!m_entries.empty()) {
        Reserve(m_entries.size() + entries.size());
        for (const Entry& entry : entries)
            Add(entry.Text(), entry.record + offset);
        return;
    }
    if (entries.size() >= 0x7FFFFFFFu)
        throw std::length_error("name index");
    m_entries = std::move(entries);
    for (Entry& entry : m_entries)
        entry.record += offset;
    size_t slots = 16;
    while (slots < m_entries.size() * 2)
        slots *= 2;
    Rehash(slots);
}

int CNameIndex::Find(std::string_view text) const
{
    if (m_slots.empty() || text.size() > 0xFFFFFFFFu)
        return -1;
    const quint32 held = m_slots[Slot(text, Hash(text))];
    return held == 0 ? -1 : m_entries[held - 1].record;
}

void CNameIndex::DropFrom(int record)
{
    RemoveRecords(record, std::numeric_limits<int>::max());
}

void CNameIndex::RemoveRecords(int begin, int end)
{
    const auto kept = std::remove_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
        return entry.record >= begin && entry.record < end;
    });
    if (kept == m_entries.end())
        return;
    m_entries.erase(kept, m_entries.end());
    for (Entry& entry : m_entries)
        if (entry.record >= end)
            entry.record -= end - begin;
    // Erasing shifted the entry numbers that the slots hold.
    Rehash(m_slots.size());
}

void CNameIndex::Clear()
{
    m_entries = {};
    m_slots = {};
}
