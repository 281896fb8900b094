// Number texts against the C library itself: CFormat writes what printf
// writes in the "C" locale for any flags, width, precision and value, and
// ScanDouble reads what strtod reads, while the process runs under a locale
// with a decimal comma.
//
// Input: a conversion (flags, width, precision, conversion letter) from the
// first bytes, then the value's bits; the whole input is also scanned as a
// number text.

#include "fuzzsupport.h"

#include "common/textformat.h"

#include <QByteArray>
#include <QString>

#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <vector>

namespace {

locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

QString Printf(const char* format, ...)
{
    const locale_t previous = uselocale(CLocale());
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::vector<char> text(size_t(n) + 1);
    va_start(ap, format);
    std::vsnprintf(text.data(), text.size(), format, ap);
    va_end(ap);
    uselocale(previous);
    return QString::fromUtf8(text.data(), n);
}

// Formats from the input are the point of this target.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#endif

void CheckFormat(const uint8_t* data, size_t size)
{
    if (size < 12)
        return;
    const uint8_t flags = data[0];
    QByteArray format = "%";
    if (flags & 1)
        format += '-';
    if (flags & 2)
        format += '+';
    if (flags & 4)
        format += ' ';
    if (flags & 8)
        format += '0';
    // '#' with g differs where glibc drops digits after a rounding carry.
    const char kConversions[] = "diuoxXfFeEgGsc";
    const char conversion = kConversions[data[3] % (sizeof kConversions - 1)];
    const bool floating = std::strchr("fFeEgG", conversion) != nullptr;
    if ((flags & 16) && conversion != 'g' && conversion != 'G')
        format += '#';
    if (data[1] % 4)
        format += QByteArray::number(data[1] % 48);
    if (data[2] % 3)
        format += '.' + QByteArray::number(data[2] % (floating ? 60 : 30));
    const bool wide = (flags & 32) && std::strchr("diuoxX", conversion);
    if (wide)
        format += "ll";
    format += conversion;
    const char* f = format.constData();
    uint64_t bits;
    std::memcpy(&bits, data + 4, sizeof bits);
    if (floating) {
        double value;
        std::memcpy(&value, &bits, sizeof value);
        FUZZ_CHECK(CFormat(f, value) == Printf(f, value));
    } else if (conversion == 's') {
        const QByteArray text(reinterpret_cast<const char*>(data + 12), qsizetype(size - 12));
        const QByteArray nul = text.left(text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0'));
        FUZZ_CHECK(CFormat(f, nul.constData()) == Printf(f, nul.constData()));
    } else if (conversion == 'c') {
        FUZZ_CHECK(CFormat(f, int(bits & 0x7f)) == Printf(f, int(bits & 0x7f)));
    } else if (wide) {
        const long long value = (long long)bits;
        FUZZ_CHECK(CFormat(f, value) == Printf(f, value));
    } else {
        const int value = int(uint32_t(bits));
        FUZZ_CHECK(CFormat(f, value) == Printf(f, value));
    }
}

// The input as a number text: success, value and end exactly as strtod has
// them (strtod's infinities are refused here, and "inf", "nan" and hex are
// not numbers).
void CheckScan(const uint8_t* data, size_t size)
{
    QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    text = text.left(text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0'));
    for (char& c : text)
        c &= 0x7f;
    if (text.isEmpty())
        return;
    const QString view = QString::fromLatin1(text);
    double value = 12345.678;
    qsizetype pos = 0;
    const bool ok = ScanDouble(view, pos, value);
    double other = 12345.678;
    FUZZ_CHECK(ScanDouble(text.constData(), other) == ok);
    // strtod's own grammar, without what scanf's %lg leaves out.
    const char* start = text.constData();
    while (*start == ' ' || (*start >= '\t' && *start <= '\r'))
        ++start;
    const char* digits = start + (*start == '+' || *start == '-');
    const bool special = *digits == 'i' || *digits == 'I' || *digits == 'n' || *digits == 'N' ||
                         (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'));
    if (special)
        return;
    char* end = nullptr;
    const double expected = strtod_l(text.constData(), &end, CLocale());
    if (end == text.constData() || !std::isfinite(expected)) {
        // No number, or one too large: refused, nothing written.
        FUZZ_CHECK(!ok && value == 12345.678 && pos == 0);
        return;
    }
    if (!ok) {
        // Only a text longer than any double needs is refused.
        FUZZ_CHECK(end - text.constData() > 400);
        return;
    }
    FUZZ_CHECK(pos == end - text.constData());
    FUZZ_CHECK(std::memcmp(&value, &expected, sizeof value) == 0);
    FUZZ_CHECK(std::memcmp(&other, &expected, sizeof other) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    (void)german;
    CheckFormat(data, size);
    CheckScan(data, size);
    return 0;
}
