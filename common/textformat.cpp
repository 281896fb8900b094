#include "common/textformat.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

qsizetype Replace(QString& text, const QString& from, const QString& to)
{
    if (from.isEmpty())
        return 0;
    // QString::count counts overlapping matches; the replace does not overlap.
    qsizetype count = 0;
    for (qsizetype i = text.indexOf(from); i >= 0; i = text.indexOf(from, i + from.size()))
        ++count;
    if (count > 0)
        text.replace(from, to, Qt::CaseSensitive);
    return count;
}

namespace {
locale_t CLocale();
}

QString CFormat(const char* format, ...)
{
    // The C library's printf, for its exact decimal rounding (12.25 with "%.1f"
    // is 12.2), run under the "C" locale for this thread only.
    const locale_t previous = uselocale(CLocale());
    char small[256];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(small, sizeof small, format, ap);
    va_end(ap);
    QString result;
    if (n >= 0 && size_t(n) < sizeof small) {
        result = QString::fromUtf8(small, n);
    } else if (n >= 0) {
        QByteArray big(n + 1, Qt::Uninitialized);
        va_start(ap, format);
        std::vsnprintf(big.data(), size_t(n) + 1, format, ap);
        va_end(ap);
        result = QString::fromUtf8(big.constData(), n);
    }
    uselocale(previous);
    return result;
}

namespace {

// Latin-1 digits appended as they are: no UTF-8 decoding on the way.
void AppendAscii(QString& out, const char* begin, const char* end)
{
    out.append(QLatin1StringView(begin, end - begin));
}

} // namespace

void AppendG17(QString& out, double value)
{
    // to_chars with a precision is defined as printf's conversion in the C
    // locale, and like glibc's printf it rounds the exact binary value, so
    // the digits are the same; printf's own texts stay for the non-finite.
    if (!std::isfinite(value)) {
        out += CFormat("%.17g", value);
        return;
    }
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 17);
    AppendAscii(out, buf, r.ptr);
}

void AppendFixed(QString& out, double value, int decimals)
{
    if (decimals < 0 || decimals > 17)
        return;
    if (!std::isfinite(value)) {
        out += CFormat("%.*f", decimals, value);
        return;
    }
    // 1.8e308 has 309 integer digits.
    char buf[340];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) {
        out += CFormat("%.*f", decimals, value);
        return;
    }
    AppendAscii(out, buf, r.ptr);
}

int FixedTextLength(double value, int decimals)
{
    if (decimals < 0 || decimals > 17)
        return 0;
    static const double kUnit[18] = {1e0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,
                                     1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17};
    const double magnitude = std::fabs(value);
    // Below 1e15 the integer part is exact in a uint64. Rounding moves the
    // value by at most half a unit of the last decimal, so it adds a digit
    // only that close below a power of ten: only there is the text made. The
    // difference is exact (Sterbenz) from half the power up.
    if (std::isfinite(value) && magnitude < 1e15) {
        const auto whole = std::uint64_t(magnitude);
        int digits = 1;
        std::uint64_t power = 10;
        while (whole >= power) {
            ++digits;
            power *= 10;
        }
        const double next = double(power);
        if (magnitude < next / 2 || next - magnitude > kUnit[decimals])
            return (std::signbit(value) ? 1 : 0) + digits + (decimals > 0 ? decimals + 1 : 0);
    }
    QString text;
    AppendFixed(text, value, decimals);
    return int(text.size());
}

namespace {

bool IsSpace(char16_t c)
{
    // The characters C's isspace accepts in the "C" locale.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

locale_t CLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
    return loc;
}

// Finds the longest scanf-style floating-point number at `pos` (after white
// space) and converts it. `at(i)` returns the character at i or 0 past the end.
template <typename At> bool ScanDoubleImpl(At at, qsizetype& pos, double& value)
{
    qsizetype i = pos;
    while (IsSpace(at(i)))
        ++i;
    char buf[512];
    size_t n = 0;
    bool overlong = false;
    auto put = [&](char16_t c) {
        if (n < sizeof buf - 1)
            buf[n++] = char(c);
        else
            overlong = true;
    };
    if (at(i) == u'+' || at(i) == u'-')
        put(at(i++));
    size_t digits = 0;
    // Leading zeros carry no value; skipping them keeps long inputs in the buffer.
    while (at(i) == u'0' && IsDigit(at(i + 1))) {
        ++i;
        ++digits;
    }
    while (IsDigit(at(i))) {
        put(at(i++));
        ++digits;
    }
    if (at(i) == u'.') {
        put(at(i++));
        while (IsDigit(at(i))) {
            put(at(i++));
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (at(i) == u'e' || at(i) == u'E') {
        qsizetype j = i + 1;
        if (at(j) == u'+' || at(j) == u'-')
            ++j;
        if (IsDigit(at(j))) {
            put(u'e');
            for (qsizetype k = i + 1; k < j; ++k)
                put(at(k));
            i = j;
            while (IsDigit(at(i)))
                put(at(i++));
        }
    }
    if (overlong) {
        // More digits than any double needs: extremely long inputs are refused
        // rather than silently misread.
        return false;
    }
    buf[n] = '\0';
    // Both round correctly, so they give the same double; from_chars is
    // several times faster. It takes no '+' and reports results beyond the
    // range of finite, normal-or-subnormal doubles, which strtod turns into
    // infinity or zero: those go through strtod.
    double v = 0;
    const char* first = buf[0] == '+' ? buf + 1 : buf;
    const std::from_chars_result fast = std::from_chars(first, buf + n, v);
    if (fast.ec != std::errc() || fast.ptr != buf + n) {
        errno = 0;
        char* end = nullptr;
        v = strtod_l(buf, &end, CLocale());
        if (end == buf)
            return false;
    }
    if (!std::isfinite(v))
        return false;
    value = v;
    pos = i;
    return true;
}

} // namespace

bool ScanDouble(QStringView text, qsizetype& pos, double& value)
{
    const qsizetype size = text.size();
    auto at = [&](qsizetype i) -> char16_t { return i < size ? text[i].unicode() : 0; };
    return ScanDoubleImpl(at, pos, value);
}

bool ScanDouble(const char* text, double& value)
{
    if (!text)
        return false;
    // Stops at the terminating zero like at the end of a view.
    auto at = [&](qsizetype i) -> char16_t { return (unsigned char)text[i]; };
    // Never read past the terminator: every step tests the current character
    // before looking at the next one, and 0 matches nothing.
    qsizetype pos = 0;
    return ScanDoubleImpl(at, pos, value);
}

bool ScanInt(QStringView text, qsizetype& pos, int& value)
{
    qsizetype i = pos;
    const qsizetype size = text.size();
    while (i < size && IsSpace(text[i].unicode()))
        ++i;
    bool negative = false;
    if (i < size && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    if (i >= size || !IsDigit(text[i].unicode()))
        return false;
    long long v = 0;
    while (i < size && IsDigit(text[i].unicode())) {
        v = v * 10 + (text[i].unicode() - u'0');
        if (v > (long long)INT_MAX + 1)
            return false;
        ++i;
    }
    if (negative)
        v = -v;
    if (v > INT_MAX || v < INT_MIN)
        return false;
    value = int(v);
    pos = i;
    return true;
}

QString PrintableName(const QString& name)
{
    QString out = name;
    for (QChar& c : out)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f))
            c = QChar::ReplacementCharacter;
    return out;
}

QString HtmlEscape(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString GroupedCount(int count)
{
    QString digits = CFormat("%d", count < 0 ? 0 : count);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u',');
    return digits;
}
