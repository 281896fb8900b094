// The viewer's scan for the points where a page may be imported in pieces,
// on any text: it stays inside the page, ends, and gives points in order,
// each piece as long as asked and opening with a paragraph.

#include "fuzzsupport.h"

#include "viewer/pagepieces.h"

#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // A small piece size finds every point the text has.
    for (const qsizetype piece : {qsizetype(1), qsizetype(64)}) {
        const QList<CPageSplit> splits = PageSplitPoints(text, piece);
        qsizetype last = 0;
        for (const CPageSplit& split : splits) {
            FUZZ_CHECK(split.nEnd > last);
            FUZZ_CHECK(split.nEnd <= split.nStart);
            FUZZ_CHECK(split.nStart - last >= piece);
            FUZZ_CHECK(split.nStart < text.size() && text[split.nStart] == u'<');
            // A piece opens with a paragraph (its name may be quoted).
            qsizetype name = split.nStart + 1;
            while (name < text.size() && text[name].isSpace())
                ++name;
            if (name < text.size() && (text[name] == u'"' || text[name] == u'\''))
                ++name;
            FUZZ_CHECK(name < text.size() && text[name].toLower() == u'p');
            last = split.nStart;
        }
    }
    return 0;
}
