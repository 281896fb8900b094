#pragma once
// The store's rows in the form an open joins them to its records: the values
// in one block (which the records then point into, so that none is copied),
// the codes in one pool, and a hash on the code that ignores ASCII case and
// is looked up with a record's name as it stands, without folding a copy.

#include "document/uservalues.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

class CUserRowTable
{
public:
    CUserRowTable();
    ~CUserRowTable();
    CUserRowTable(CUserRowTable&&) noexcept;
    CUserRowTable& operator=(CUserRowTable&&) noexcept;

    // Adds the row of `code` with the parts (UserPart bits) the store set;
    // the parts it never set are kept at their defaults. A code equal to
    // one added before (ASCII case ignored) takes that one's place.
    void Add(QStringView code, const CUserValues& values, unsigned parts);
    bool IsEmpty() const { return m_nCount == 0; }
    // The row of `code`, -1 when there is none.
    int Find(QStringView code) const;
    // The values of `row` with only the parts the store set.
    const CUserValues& Values(int row) const { return (*m_pValues)[size_t(row)]; }
    unsigned Parts(int row) const { return m_parts[size_t(row)]; }
    // Hands the block of values over, for the document to keep while its
    // records point into it; the table is empty afterwards.
    std::unique_ptr<CUserValuesBlock> TakeValues();

private:
    struct Slot
    {
        quint32 nHash;
        quint32 nRow; // row + 1; 0 for a free slot
    };
    void Grow();
    QStringView Code(int row) const;

    std::unique_ptr<CUserValuesBlock> m_pValues;
    std::vector<unsigned char> m_parts;
    std::u16string m_codes;            // every code, one after the other
    std::vector<quint32> m_codeStarts; // row r's code is [starts[r], starts[r + 1])
    std::vector<Slot> m_slots;         // a power of 2 long, at most half of them used
    int m_nCount = 0;                  // rows found by their codes
};

// Whether two codes are the same, ASCII letters compared without regard to case.
bool SameUserCode(QStringView a, QStringView b);
