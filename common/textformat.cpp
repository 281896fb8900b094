#include "common/textformat.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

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

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// What CFormat writes, on the stack until it outgrows it.
class CFormatBuffer
{
public:
    void Append(const char* p, size_t n)
    {
        if (n == 0)
            return; // `p` may be null then
        if (m_size + n > m_capacity)
            Grow(n);
        std::memcpy(m_data + m_size, p, n);
        m_size += n;
    }
    void Append(char c, size_t count = 1)
    {
        if (m_size + count > m_capacity)
            Grow(count);
        std::memset(m_data + m_size, c, count);
        m_size += count;
    }
    QString ToString() const { return QString::fromUtf8(m_data, qsizetype(m_size)); }

private:
    void Grow(size_t more)
    {
        m_big.resize(std::max(m_size + more, 2 * m_capacity));
        if (m_data == m_small)
            std::memcpy(m_big.data(), m_small, m_size);
        m_data = m_big.data();
        m_capacity = m_big.size();
    }

    char m_small[256];
    char* m_data = m_small;
    size_t m_size = 0;
    size_t m_capacity = sizeof m_small;
    std::string m_big;
};

struct Conversion
{
    bool bLeft = false, bPlus = false, bSpace = false, bAlternate = false, bZero = false;
    size_t width = 0;
    int precision = -1; // none given
};

// `body` (digits, a point, an exponent) after `prefix` (a sign, "0x"), padded
// to the width: zeros between the two when asked, spaces otherwise.
void AppendPadded(CFormatBuffer& out, const Conversion& conv, const char* prefix,
                  size_t prefixLength, const char* body, size_t bodyLength, bool zeroPad)
{
    const size_t length = prefixLength + bodyLength;
    const size_t pad = conv.width > length ? conv.width - length : 0;
    if (pad > 0 && !conv.bLeft && !zeroPad)
        out.Append(' ', pad);
    out.Append(prefix, prefixLength);
    if (pad > 0 && !conv.bLeft && zeroPad)
        out.Append('0', pad);
    out.Append(body, bodyLength);
    if (pad > 0 && conv.bLeft)
        out.Append(' ', pad);
}

void AppendInteger(CFormatBuffer& out, const Conversion& conv, char conversion,
                   unsigned long long magnitude, bool negative)
{
    const int base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
    char digits[24]; // 2^64 has 22 octal digits
    const auto r = std::to_chars(digits, digits + sizeof digits, magnitude, base);
    size_t count = size_t(r.ptr - digits);
    if (conv.precision == 0 && magnitude == 0)
        count = 0;
    if (conversion == 'X')
        for (size_t i = 0; i < count; ++i)
            digits[i] = char(std::toupper((unsigned char)digits[i]));
    const size_t minimum = conv.precision > 0 ? size_t(conv.precision) : 0;
    size_t zeros = minimum > count ? minimum - count : 0;
    // "%#o" makes the first digit a zero.
    if (conversion == 'o' && conv.bAlternate && zeros == 0 && (count == 0 || digits[0] != '0'))
        zeros = 1;
    char prefix[2];
    size_t prefixLength = 0;
    if (conversion == 'd' || conversion == 'i') {
        if (negative)
            prefix[prefixLength++] = '-';
        else if (conv.bPlus)
            prefix[prefixLength++] = '+';
        else if (conv.bSpace)
            prefix[prefixLength++] = ' ';
    } else if ((conversion == 'x' || conversion == 'X') && conv.bAlternate && magnitude != 0) {
        prefix[prefixLength++] = '0';
        prefix[prefixLength++] = conversion;
    }
    // A precision turns the zero flag off for integers; the zero flag's
    // zeros go where the precision's would.
    const size_t length = prefixLength + zeros + count;
    if (conv.bZero && !conv.bLeft && conv.precision < 0 && conv.width > length)
        zeros += conv.width - length;
    const size_t pad =
        conv.width > prefixLength + zeros + count ? conv.width - (prefixLength + zeros + count) : 0;
    if (!conv.bLeft)
        out.Append(' ', pad);
    out.Append(prefix, prefixLength);
    out.Append('0', zeros);
    out.Append(digits, count);
    if (conv.bLeft)
        out.Append(' ', pad);
}

// The exponent of the text of `value` rounded to `significant` digits (a
// carry may raise it, however many digits are asked for).
int DecimalExponent(double value, int significant)
{
    // A digit, a point, the digits asked for and "e-308".
    char small[64];
    std::string big;
    const size_t need = size_t(significant) + 8;
    char* buf = small;
    if (need > sizeof small) {
        big.resize(need);
        buf = big.data();
    }
    const auto r =
        std::to_chars(buf, buf + need, value, std::chars_format::scientific, significant - 1);
    const char* e = std::find(buf, r.ptr, 'e');
    int exponent = 0;
    if (e != r.ptr)
        std::from_chars(e + (e + 1 < r.ptr && e[1] == '+' ? 2 : 1), r.ptr, exponent);
    return exponent;
}

void AppendFloating(CFormatBuffer& out, const Conversion& conv, char conversion, double value)
{
    const bool upper = conversion == 'F' || conversion == 'E' || conversion == 'G';
    const char lower = char(std::tolower((unsigned char)conversion));
    char prefix[1];
    size_t prefixLength = 0;
    if (std::signbit(value))
        prefix[prefixLength++] = '-';
    else if (conv.bPlus)
        prefix[prefixLength++] = '+';
    else if (conv.bSpace)
        prefix[prefixLength++] = ' ';
    const double magnitude = std::fabs(value);
    if (!std::isfinite(magnitude)) {
        const char* text =
            std::isnan(magnitude) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        AppendPadded(out, conv, prefix, prefixLength, text, 3, false);
        return;
    }
    const int precision = conv.precision < 0 ? 6 : conv.precision;
    // 1.8e308 has 309 integer digits; the precision may ask for many more.
    char small[400];
    std::string big;
    const size_t need = size_t(precision) + 330;
    char* buf = small;
    if (need > sizeof small) {
        big.resize(need);
        buf = big.data();
    }
    // to_chars with a precision is printf's conversion in the C locale: like
    // glibc it rounds the exact binary value, so the digits are the same.
    std::to_chars_result r{};
    bool trimZeros = false;
    if (lower == 'f') {
        r = std::to_chars(buf, buf + need, magnitude, std::chars_format::fixed, precision);
    } else if (lower == 'e') {
        r = std::to_chars(buf, buf + need, magnitude, std::chars_format::scientific, precision);
    } else {
        // %g: %e or %f by the exponent of the rounded value, with that many
        // significant digits, trailing zeros dropped unless '#'.
        const int significant = precision == 0 ? 1 : precision;
        const int exponent = magnitude == 0 ? 0 : DecimalExponent(magnitude, significant);
        if (exponent < -4 || exponent >= significant)
            r = std::to_chars(buf, buf + need, magnitude, std::chars_format::scientific,
                              significant - 1);
        else
            r = std::to_chars(buf, buf + need, magnitude, std::chars_format::fixed,
                              significant - 1 - exponent);
        trimZeros = !conv.bAlternate;
    }
    char* end = r.ptr;
    char* const exponentAt = std::find(buf, end, 'e');
    char* const point = std::find(buf, exponentAt, '.');
    if (trimZeros && point != exponentAt) {
        char* keep = exponentAt;
        while (keep > point + 1 && keep[-1] == '0')
            --keep;
        if (keep == point + 1)
            keep = point;
        end = std::copy(exponentAt, end, keep);
    } else if (conv.bAlternate && point == exponentAt) {
        // '#' keeps the point even without decimals.
        std::copy_backward(exponentAt, end, end + 1);
        *exponentAt = '.';
        ++end;
    }
    if (upper)
        for (char* p = buf; p != end; ++p)
            if (*p == 'e')
                *p = 'E';
    AppendPadded(out, conv, prefix, prefixLength, buf, size_t(end - buf),
                 conv.bZero && !conv.bLeft);
}

void AppendText(CFormatBuffer& out, const Conversion& conv, const char* text)
{
    // glibc's text for a null pointer, where the precision leaves room for it.
    if (!text)
        text = conv.precision < 0 || conv.precision >= 6 ? "(null)" : "";
    const size_t length = conv.precision < 0
                              ? std::strlen(text)
                              : size_t(std::find(text, text + conv.precision, '\0') - text);
    AppendPadded(out, conv, nullptr, 0, text, length, false);
}

} // namespace

QString CFormat(const char* format, ...)
{
    // printf's conversions written here, so that no locale can turn a point
    // into a comma: the digits of numbers come from to_chars, which knows
    // no locale.
    CFormatBuffer out;
    va_list ap;
    va_start(ap, format);
    const char* p = format;
    while (*p) {
        const char* text = p;
        while (*p && *p != '%')
            ++p;
        if (p != text)
            out.Append(text, size_t(p - text));
        if (!*p)
            break;
        ++p;
        if (*p == '%') {
            out.Append('%');
            ++p;
            continue;
        }
        Conversion conv;
        for (;; ++p) {
            if (*p == '-')
                conv.bLeft = true;
            else if (*p == '+')
                conv.bPlus = true;
            else if (*p == ' ')
                conv.bSpace = true;
            else if (*p == '#')
                conv.bAlternate = true;
            else if (*p == '0')
                conv.bZero = true;
            else
                break;
        }
        if (*p == '*') {
            const int width = va_arg(ap, int);
            if (width < 0)
                conv.bLeft = true;
            conv.width = size_t(width < 0 ? -(long long)width : width);
            ++p;
        } else {
            while (IsAsciiDigit(*p))
                conv.width = conv.width * 10 + size_t(*p++ - '0');
        }
        if (*p == '.') {
            ++p;
            conv.precision = 0;
            if (*p == '*') {
                conv.precision = va_arg(ap, int);
                if (conv.precision < 0)
                    conv.precision = -1;
                ++p;
            } else {
                while (IsAsciiDigit(*p))
                    conv.precision = std::min(conv.precision * 10 + (*p++ - '0'), 100000);
            }
        }
        int longs = 0;  // l, ll (and j, z, t, the same width here)
        int shorts = 0; // h, hh
        bool longDouble = false;
        for (;; ++p) {
            if (*p == 'l')
                ++longs;
            else if (*p == 'h')
                ++shorts;
            else if (*p == 'j' || *p == 'z' || *p == 't' || *p == 'q')
                longs = 2;
            else if (*p == 'L')
                longDouble = true;
            else
                break;
        }
        const char conversion = *p;
        if (conversion)
            ++p;
        switch (conversion) {
        case 'd':
        case 'i': {
            long long v = longs >= 2   ? va_arg(ap, long long)
                          : longs == 1 ? (long long)va_arg(ap, long)
                                       : (long long)va_arg(ap, int);
            if (shorts == 1)
                v = (short)v;
            else if (shorts >= 2)
                v = (signed char)v;
            const unsigned long long magnitude =
                v < 0 ? 0ull - (unsigned long long)v : (unsigned long long)v;
            AppendInteger(out, conv, conversion, magnitude, v < 0);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            unsigned long long v = longs >= 2   ? va_arg(ap, unsigned long long)
                                   : longs == 1 ? (unsigned long long)va_arg(ap, unsigned long)
                                                : (unsigned long long)va_arg(ap, unsigned);
            if (shorts == 1)
                v = (unsigned short)v;
            else if (shorts >= 2)
                v = (unsigned char)v;
            AppendInteger(out, conv, conversion, v, false);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            AppendFloating(out, conv, conversion,
                           longDouble ? double(va_arg(ap, long double)) : va_arg(ap, double));
            break;
        case 'c': {
            if (longs > 0) {
                (void)va_arg(ap, wint_t); // wide characters: not written
                break;
            }
            const char c = char(va_arg(ap, int));
            AppendPadded(out, conv, nullptr, 0, &c, 1, false);
            break;
        }
        case 's':
            if (longs > 0) {
                (void)va_arg(ap, const wchar_t*);
                break;
            }
            AppendText(out, conv, va_arg(ap, const char*));
            break;
        case 'p': {
            const void* pointer = va_arg(ap, const void*);
            if (!pointer) {
                AppendText(out, Conversion{conv.bLeft, false, false, false, false, conv.width},
                           "(nil)");
                break;
            }
            Conversion hex = conv;
            hex.bAlternate = true;
            AppendInteger(out, hex, 'x', (unsigned long long)(uintptr_t)pointer, false);
            break;
        }
        case 'a':
        case 'A':
            (void)va_arg(ap, double); // hexadecimal floating point: not written
            break;
        case 'n':
            (void)va_arg(ap, int*); // never written through
            break;
        default:
            // An unknown conversion, or the format ends within one.
            break;
        }
    }
    va_end(ap);
    return out.ToString();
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

// For a number from_chars found out of range (digits with an optional point
// and exponent, no sign): true when it is too small for a double rather than
// too large, by the decimal exponent of its first significant digit.
bool RoundsToZero(const char* begin, const char* end)
{
    const char* e = std::find(begin, end, 'e');
    long long exponent = 0;
    const char* x = e < end ? e + 1 : end;
    bool negativeExponent = false;
    if (x < end && (*x == '+' || *x == '-'))
        negativeExponent = *x++ == '-';
    for (; x < end; ++x)
        exponent = std::min<long long>(exponent * 10 + (*x - '0'), 1000000000);
    if (negativeExponent)
        exponent = -exponent;
    // The decimal exponent of the first significant digit. Leading zeros
    // were dropped on the way in, so a whole part other than "0" starts with
    // it; otherwise it follows the zeros after the point.
    const char* point = std::find(begin, e, '.');
    long long magnitude;
    if (point > begin && !(point - begin == 1 && *begin == '0')) {
        magnitude = exponent + (point - begin) - 1;
    } else {
        const char* digit = point + 1;
        while (digit < e && *digit == '0')
            ++digit;
        magnitude = exponent - (digit - point);
    }
    return magnitude < 0;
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
    // from_chars rounds correctly, as strtod does, and knows no locale. It
    // takes no '+', and it refuses a number beyond the finite doubles or one
    // that rounds to zero without being zero: the first is refused here too,
    // the second reads as zero of its sign, as strtod has it.
    double v = 0;
    const char* first = buf[0] == '+' ? buf + 1 : buf;
    const std::from_chars_result r = std::from_chars(first, buf + n, v);
    if (r.ptr != buf + n)
        return false;
    if (r.ec == std::errc::result_out_of_range) {
        const bool negative = buf[0] == '-';
        if (!RoundsToZero(first + (negative ? 1 : 0), buf + n))
            return false;
        v = negative ? -0.0 : 0.0;
    } else if (r.ec != std::errc() || !std::isfinite(v)) {
        return false;
    }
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
