/*
 * Joins stored rows to records through an open-addressing hash table with linear probing. Add
 * appends the values and the code, then points a slot at the new row; Find walks the same slots
 * from the same start. Rows are never removed singly, so a free slot ends a search. TakeValues
 * hands the values to the document and starts the table afresh.
 */
#include "userdata/userrowtable.h"

namespace {

// 'A' is 65 and becomes 97, 'a'; letters outside ASCII stay different from each other.
char16_t Folded(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// FNV-1a over the UTF-16 units with ASCII letters folded, as UserCodeKey
// folds them.
quint32 FoldedHash(QStringView code)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const QChar c : code)
        hash = (hash ^ Folded(c.unicode())) * 0x100000001b3ULL;
    return quint32(hash ^ (hash >> 32));
}

} // namespace

bool SameUserCode(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (Folded(a[i].unicode()) != Folded(b[i].unicode()))
            return false;
    return true;
}

CUserRowTable::CUserRowTable() : m_pValues(std::make_unique<CUserValuesBlock>()), m_codeStarts{0} {}

CUserRowTable::~CUserRowTable() = default;
CUserRowTable::CUserRowTable(CUserRowTable&&) noexcept = default;
CUserRowTable& CUserRowTable::operator=(CUserRowTable&&) noexcept = default;

QStringView CUserRowTable::Code(int row) const
{
    const quint32 begin = m_codeStarts[size_t(row)];
    return QStringView(m_codes.data() + begin, qsizetype(m_codeStarts[size_t(row) + 1] - begin));
}

// A repeated code leaves its older row in the block, but no slot leads there any more.
void CUserRowTable::Add(QStringView code, const CUserValues& values, unsigned parts)
{
    const quint32 row = quint32(m_pValues->size());
    m_pValues->push_back(MergeUserValues(nullptr, values, parts));
    m_parts.push_back((unsigned char)parts);
    m_codes.append(reinterpret_cast<const char16_t*>(code.utf16()), size_t(code.size()));
    m_codeStarts.push_back(quint32(m_codes.size()));
    // Grown before probing, so a free slot exists and the loops end. With 64 slots the 33rd code
    // doubles them, as 33 * 2 > 64.
    if (size_t(m_nCount + 1) * 2 > m_slots.size())
        Grow();
    const quint32 hash = FoldedHash(code);
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = m_slots[i];
        if (slot.nRow == 0) {
            slot = {hash, row + 1};
            ++m_nCount;
            return;
        }
        if (slot.nHash == hash && SameUserCode(Code(int(slot.nRow - 1)), code)) {
            slot.nRow = row + 1;
            return;
        }
    }
}

void CUserRowTable::Grow()
{
    std::vector<Slot> old(m_slots.empty() ? 64 : m_slots.size() * 2, Slot{0, 0});
    old.swap(m_slots);
    const size_t mask = m_slots.size() - 1;
    // Slots move by their kept hash, so no code is read again.
    for (const Slot& slot : old) {
        if (slot.nRow == 0)
            continue;
        size_t i = slot.nHash & mask;
        while (m_slots[i].nRow != 0)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}

int CUserRowTable::Find(QStringView code) const
{
    if (m_slots.empty())
        return -1;
    const quint32 hash = FoldedHash(code);
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (slot.nRow == 0)
            return -1;
        if (slot.nHash == hash && SameUserCode(Code(int(slot.nRow - 1)), code))
            return int(slot.nRow - 1);
    }
}

std::unique_ptr<CUserValuesBlock> CUserRowTable::TakeValues()
{
    std::unique_ptr<CUserValuesBlock> values = std::move(m_pValues);
    *this = CUserRowTable();
    return values;
}
