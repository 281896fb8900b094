#pragma once
// What the user knows about one waypoint code beyond its listing: a mark
// (found, didn't find, a note) with its time and draft text, a personal
// note, corrected coordinates and a flag. A file may bring some of these
// itself (a GSAK extension); the user's store overrides them part by part.

#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

enum UserMark
{
    kMarkNone = 0,
    kMarkFound = 1,
    kMarkDidNotFind = 2,
    kMarkNote = 3,
};

struct CUserValues
{
    int nMark = kMarkNone;
    // When the mark was made, in milliseconds since 1970-01-01 00:00 UTC;
    // 0 when the mark has no time (a file's "didn't find").
    qint64 nMarkTime = 0;
    QString strDraft;
    QString strNote;
    bool bFlag = false;
    bool bCorrected = false;
    double dCorrectedLat = 0;
    double dCorrectedLon = 0;

    // True when no part holds anything worth showing.
    bool IsEmpty() const
    {
        return nMark == kMarkNone && strDraft.isEmpty() && strNote.isEmpty() && !bFlag &&
               !bCorrected;
    }
    bool operator==(const CUserValues&) const = default;
};

// The values in force of many records, made in one piece (one read of the
// store): records point into it rather than holding copies of their own.
using CUserValuesBlock = std::vector<CUserValues>;

// The blocks a document's records point into. A large block holds a string
// or two per row, so the blocks that go are freed on a thread of their own
// rather than in the middle of the open that replaced them.
class CUserValueBlocks
{
public:
    CUserValueBlocks() = default;
    ~CUserValueBlocks() { Release(); }
    CUserValueBlocks(CUserValueBlocks&& other) noexcept : m_blocks(std::move(other.m_blocks))
    {
        other.m_blocks.clear();
    }
    CUserValueBlocks& operator=(CUserValueBlocks&& other) noexcept;
    CUserValueBlocks(const CUserValueBlocks&) = delete;
    CUserValueBlocks& operator=(const CUserValueBlocks&) = delete;

    void Add(std::unique_ptr<const CUserValuesBlock> block);
    // Takes over the blocks of `other`.
    void Append(CUserValueBlocks&& other);
    // Lets every block go: no record points into them any more.
    void Release();

private:
    std::vector<std::unique_ptr<const CUserValuesBlock>> m_blocks;
};

// The parts of the user's data a store row sets on its own.
enum UserPart : unsigned
{
    kPartMark = 1,      // mark, its time and draft
    kPartNote = 2,      // personal note
    kPartCorrected = 4, // corrected coordinates (or their absence)
    kPartFlag = 8,
};

// `file` (null: nothing) with the parts of `stored` named in `parts` over it.
CUserValues MergeUserValues(const CUserValues* file, const CUserValues& stored, unsigned parts);

// "Found it", "Didn't find it", "Write note" (the field-notes and log type
// texts); empty for kMarkNone or any other number.
QString UserMarkText(int mark);
