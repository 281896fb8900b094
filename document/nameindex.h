#pragma once
// The document's name index: a name's UTF-8 text -> the first record that
// has it. Every name of every record is an entry (text, record), in record
// order, so that the index can be made again without the records when some
// of them go; an open-addressing table of 32-bit entry numbers finds the
// first entry of a text. About 24 bytes a name, where a node-based hash map
// spends twice that and an allocation each. The texts are views: they lie in
// the DOMs and the scans' name pools, which live as long as the records do.

#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// Texts appended one after another in blocks that never move, so that views
// of them stay valid while more come.
class CTextPool
{
public:
    // A copy of `text` in the pool.
    std::string_view Add(std::string_view text);

private:
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_nUsed = 0; // in the last block
    size_t m_nSize = 0; // of the last block
};

class CNameIndex
{
public:
    // One name of one record. `text` is not copied.
    struct Entry
    {
        const char* text;
        quint32 length;
        qint32 record;
        std::string_view Text() const { return std::string_view(text, length); }
    };

    // Makes room for `count` names in all without growing again.
    void Reserve(size_t count);
    // Adds a name of `record`, which is no earlier than any record added
    // before; a text that is in already keeps its first record.
    void Add(std::string_view text, int record);
    // Adds `entries` (in record order, no earlier than any before), their
    // records moved on by `offset`; without a copy when the index is empty.
    void AddAll(std::vector<Entry>&& entries, int offset);
    // The first record of `text`, or -1.
    int Find(std::string_view text) const;
    // Drops the names of records from `record` on.
    void DropFrom(int record);
    // Drops the names of records [begin, end); the later records' numbers
    // move down by end - begin.
    void RemoveRecords(int begin, int end);
    void Clear();
    size_t Size() const { return m_entries.size(); }
    // The entries in the order they were added.
    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    static quint32 Hash(std::string_view text);
    // The slot holding `text`, or the empty slot where it would go.
    size_t Slot(std::string_view text, quint32 hash) const;
    // The table anew for all entries, each text's first entry in it.
    void Rehash(size_t slots);

    std::vector<Entry> m_entries;
    // Entry number plus one per slot, 0 for an empty slot; a power of two
    // in size, at most half as many slots full as there are entries.
    std::vector<quint32> m_slots;
};
