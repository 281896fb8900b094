/*
 * Collects output as UTF-8 in one buffer and writes it to standard output in large blocks. The
 * append methods only add to the buffer; bytes leave it in Flush, which FlushIfLarge calls once
 * kFlushBytes are reached, so the remainder needs a final Flush.
 */
#include "cli/utf8out.h"

#include "common/textformat.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

constexpr size_t kFlushBytes = size_t(1) << 20;

void CellEscape(std::string& out, char c)
{
    out.push_back(c == '\t' || c == '\n' || c == '\r' ? ' ' : c);
}

void JsonEscape(std::string& out, char c)
{
    // The bytes of non-ASCII characters are 0x80 and above, negative where char is signed. The
    // cast below keeps them from passing as control characters.
    if (c == '"') {
        out.append("\\\"", 2);
    } else if (c == '\\') {
        out.append("\\\\", 2);
    } else if (static_cast<unsigned char>(c) < 0x20) {
        static const char kHex[] = "0123456789abcdef";
        const char escaped[6] = {'\\', 'u', '0', '0', kHex[(c >> 4) & 0xf], kHex[c & 0xf]};
        out.append(escaped, 6);
    } else {
        out.push_back(c);
    }
}

} // namespace

CUtf8Out::CUtf8Out()
{
    // The extra 64 KiB lets a row overshoot the threshold without the buffer having to grow.
    m_bytes.reserve(kFlushBytes + 65536);
}

template <typename Escape> bool CUtf8Out::AppendAscii(QStringView text, Escape escape)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    // The whole text is checked before anything is appended, so false leaves the buffer unchanged
    // and the caller can start over with toUtf8().
    for (qsizetype i = 0; i < size; ++i) {
        if (units[i] >= 0x80)
            return false;
    }
    for (qsizetype i = 0; i < size; ++i)
        escape(m_bytes, char(units[i]));
    return true;
}

void CUtf8Out::Text(QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    m_bytes.append(utf8.constData(), size_t(utf8.size()));
}

void CUtf8Out::Cell(QStringView text)
{
    // The characters replaced are ASCII, which UTF-8 writes as themselves
    // and never inside another character's bytes: replacing them in the
    // bytes is replacing them in the text.
    if (AppendAscii(text, CellEscape))
        return;
    for (const char c : text.toUtf8())
        CellEscape(m_bytes, c);
}

void CUtf8Out::JsonString(QStringView text)
{
    m_bytes.push_back('"');
    if (!AppendAscii(text, JsonEscape)) {
        for (const char c : text.toUtf8())
            JsonEscape(m_bytes, c);
    }
    m_bytes.push_back('"');
}

void CUtf8Out::Int(qint64 value)
{
    // The longest qint64, -9223372036854775808, takes 20 characters.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    m_bytes.append(buf, size_t(r.ptr - buf));
}

void CUtf8Out::G17(double value)
{
    // The digits of AppendG17, which the other commands' JSON writes.
    if (!std::isfinite(value)) {
        QString text;
        AppendG17(text, value);
        const QByteArray latin1 = text.toLatin1();
        m_bytes.append(latin1.constData(), size_t(latin1.size()));
        return;
    }
    char buf[40];
    // Seventeen significant digits are enough to read back the same double.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 17);
    m_bytes.append(buf, size_t(r.ptr - buf));
}

void CUtf8Out::FlushIfLarge()
{
    if (m_bytes.size() >= kFlushBytes)
        Flush();
}

void CUtf8Out::Flush()
{
    std::fwrite(m_bytes.data(), 1, m_bytes.size(), stdout);
    m_bytes.clear(); // keeps its room for the next rows
}
