#pragma once
// Standard output written as UTF-8 bytes straight away: the list of tens of
// thousands of rows is never built as UTF-16 text first and converted after.

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

class CUtf8Out
{
public:
    CUtf8Out();
    CUtf8Out(const CUtf8Out&) = delete;
    CUtf8Out& operator=(const CUtf8Out&) = delete;

    // ASCII as it stands (member names, punctuation).
    void Ascii(std::string_view text) { m_bytes.append(text); }
    void Ascii(char c) { m_bytes.push_back(c); }
    // `text` as UTF-8, the bytes QString::toUtf8 gives.
    void Text(QStringView text);
    // `text` as one cell of a tab-separated row: each tab, line feed and
    // carriage return written as a space, so that the row stays one line.
    void Cell(QStringView text);
    // `text` as a JSON string: quotes and backslashes escaped, the controls
    // below U+0020 as \u00XX.
    void JsonString(QStringView text);
    void Int(qint64 value);
    // As "%.17g" in the C locale.
    void G17(double value);

    // Writes what has piled up once it is large, so that the output is
    // never held whole. Call it between rows.
    void FlushIfLarge();
    // Writes everything to standard output.
    void Flush();

private:
    // Appends `text` with each ASCII unit that `escape` wants changed
    // replaced by what it appends; true when it did it all (the text was
    // ASCII), false to leave a text with other units to the caller.
    template <typename Escape> bool AppendAscii(QStringView text, Escape escape);

    std::string m_bytes;
};
