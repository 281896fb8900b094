// Log markup: smileys, tags and link codes of any text. The link conversion
// is checked against the plain statement of its rule, run the slow way.

#include "fuzzsupport.h"

#include "pages/pagebuilder.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace {

// Each "[url=" from the left turns the first "]" after it into ">" and
// becomes "<a href=", searching the whole text again for every code.
QString ReferenceLinks(QString text)
{
    text.replace(QStringLiteral("[URL="), QStringLiteral("[url="));
    for (;;) {
        const qsizetype p = text.indexOf(QStringLiteral("[url="));
        if (p < 0)
            break;
        const qsizetype q = text.indexOf(u']', p);
        if (q >= 0)
            text[q] = u'>';
        text.replace(p, 5, QStringLiteral("<a href="));
    }
    text.replace(QStringLiteral("[/url]"), QStringLiteral("</a>"));
    text.replace(QStringLiteral("[/URL]"), QStringLiteral("</a>"));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const CPageBuilder builder;
    const QString html = builder.ConvertMarkup(text);
    // Every code is a bracketed word: text without a bracket stays as it is.
    if (!text.contains(u'['))
        FUZZ_CHECK(html == text);
    // The longest picture tag stands for a three-character code.
    FUZZ_CHECK(html.size() <= 20 * text.size());
    FUZZ_CHECK(builder.ConvertLinks(text) == ReferenceLinks(text));
    return 0;
}
