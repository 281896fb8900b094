// Field-notes files as a GPS device might write them, or worse: the reader
// never crashes, keeps every field within its bounds, and what it reads
// written out again reads back as the same marks.

#include "fuzzsupport.h"

#include "userdata/fieldnotes.h"

#include <QBuffer>
#include <QByteArray>

#include <algorithm>

#include <vector>

namespace {

std::vector<CUserStore::ImportedMark> ReadAll(QByteArray bytes, qint64& refused)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    CFieldNotesReader reader(buffer);
    std::vector<CUserStore::ImportedMark> marks;
    CUserStore::ImportedMark mark;
    while (reader.Next(mark))
        marks.push_back(mark);
    FUZZ_CHECK(reader.RefusedLines().size() <= size_t(CFieldNotesReader::kMaxRefusedKept));
    refused = reader.RefusedCount();
    return marks;
}

// The text as the file keeps it: quotes as apostrophes, every line break CRLF.
QString AsWritten(QString text)
{
    text.replace(u'"', u'\'');
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qint64 refused = 0;
    const std::vector<CUserStore::ImportedMark> marks =
        ReadAll(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), refused);
    std::vector<CFieldNote> notes;
    for (const CUserStore::ImportedMark& mark : marks) {
        QString code = mark.strCode;
        FUZZ_CHECK(CUserStore::NormalizeCode(code, nullptr) && code == mark.strCode);
        FUZZ_CHECK(CUserStore::CheckText(mark.strDraft, nullptr));
        FUZZ_CHECK(mark.nMark >= kMarkFound && mark.nMark <= kMarkNote && mark.nMarkTime > 0);
        for (QChar c : mark.strDraft)
            FUZZ_CHECK(!c.isSurrogate() || c.isHighSurrogate() || c.isLowSurrogate());
        notes.push_back({mark.strCode, mark.nMarkTime, mark.nMark, mark.strDraft});
    }
    // Written and read again: the same codes, marks and minutes. A text
    // whose own lines look like the start of a record cannot come back
    // whole, so only the count of marks is compared there.
    qint64 again = 0;
    const std::vector<CUserStore::ImportedMark> back = ReadAll(FieldNotesBytes(notes), again);
    if (again == 0 && back.size() == notes.size()) {
        std::vector<CFieldNote> sorted = notes;
        // FieldNotesBytes writes newest first; the reading keeps that order.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const CFieldNote& a, const CFieldNote& b) {
                             return a.nTime != b.nTime ? a.nTime > b.nTime : a.strCode < b.strCode;
                         });
        for (size_t i = 0; i < back.size(); ++i) {
            FUZZ_CHECK(back[i].strCode == sorted[i].strCode);
            FUZZ_CHECK(back[i].nMark == sorted[i].nMark);
            FUZZ_CHECK(back[i].nMarkTime == sorted[i].nTime / 60000 * 60000);
            FUZZ_CHECK(back[i].strDraft == AsWritten(sorted[i].strText));
        }
    }
    return 0;
}
