#include "document/nameindex.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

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
    const size_t mask = slots - 1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        size_t slot = Hash(m_entries[i].Text()) & mask;
        while (m_slots[slot] != 0)
            slot = (slot + 1) & mask;
        m_slots[slot] = quint32(i + 1);
    }
}

void CNameIndex::Reserve(size_t count)
{
    m_entries.reserve(count);
    size_t slots = 16;
    while (slots < count * 2)
        slots *= 2;
    if (slots > m_slots.size())
        Rehash(slots);
}

bool CNameIndex::TryAdd(std::string_view text, int record)
{
    if (text.size() > 0xFFFFFFFFu || m_entries.size() >= 0x7FFFFFFFu)
        throw std::length_error("name index");
    if ((m_entries.size() + 1) * 2 > m_slots.size())
        Rehash(std::max<size_t>(16, m_slots.size() * 2));
    const quint32 hash = Hash(text);
    const size_t slot = Slot(text, hash);
    if (m_slots[slot] != 0)
        return false;
    m_entries.push_back(Entry{text.data(), quint32(text.size()), qint32(record)});
    m_slots[slot] = quint32(m_entries.size());
    return true;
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
    const auto end = std::remove_if(m_entries.begin(), m_entries.end(),
                                    [&](const Entry& entry) { return entry.record >= record; });
    if (end == m_entries.end())
        return;
    m_entries.erase(end, m_entries.end());
    Rehash(m_slots.size());
}

void CNameIndex::Clear()
{
    m_entries = {};
    m_slots = {};
}
