#pragma once
// A text of a record (its name, its title) in the space of a QString: up to
// eleven UTF-16 units stand in the object itself, a longer text is a QString
// (shared, as the one it was made from). Most names are codes of a few
// letters, and a file of a million waypoints would otherwise hold a million
// small heap blocks for them. Read it as a QStringView; make a QString of it
// only where one is kept.

#include <QString>
#include <QStringView>

#include <cstring>
#include <new>

class CRecordText
{
public:
    CRecordText() noexcept { SetInline(0); }
    explicit CRecordText(QStringView text) { Assign(text); }
    // A text too long to stand inline shares the QString's data.
    CRecordText(const QString& text)
    {
        if (text.size() <= kInline)
            Assign(text);
        else
            new (m_bytes) QString(text);
    }
    CRecordText(const CRecordText& other)
    {
        if (other.IsInline())
            std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        else
            new (m_bytes) QString(other.Shared());
    }
    CRecordText(CRecordText&& other) noexcept
    {
        // A QString moves by its bytes as well: it holds no pointer to itself.
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        other.SetInline(0);
    }
    CRecordText& operator=(const CRecordText& other)
    {
        if (this != &other) {
            CRecordText copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    CRecordText& operator=(CRecordText&& other) noexcept
    {
        if (this != &other) {
            Free();
            std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
            other.SetInline(0);
        }
        return *this;
    }
    ~CRecordText() { Free(); }

    QStringView View() const noexcept
    {
        if (IsInline())
            return QStringView(reinterpret_cast<const char16_t*>(m_bytes), InlineSize());
        return QStringView(Shared());
    }
    operator QStringView() const noexcept { return View(); }
    const QChar* constData() const noexcept { return View().data(); }
    QString toString() const { return IsInline() ? View().toString() : Shared(); }
    QByteArray toUtf8() const { return View().toUtf8(); }
    QString trimmed() const { return View().trimmed().toString(); }
    QString toHtmlEscaped() const { return toString().toHtmlEscaped(); }
    int compare(QStringView other, Qt::CaseSensitivity cs = Qt::CaseSensitive) const noexcept
    {
        return View().compare(other, cs);
    }
    bool isEmpty() const noexcept { return size() == 0; }
    qsizetype size() const noexcept { return IsInline() ? InlineSize() : Shared().size(); }

    friend bool operator==(const CRecordText& a, const CRecordText& b) noexcept
    {
        return a.View() == b.View();
    }
    friend bool operator==(const CRecordText& a, QStringView b) noexcept { return a.View() == b; }
    friend bool operator==(const CRecordText& a, const QString& b) noexcept
    {
        return a.View() == QStringView(b);
    }
    friend bool operator==(const CRecordText& a, const char16_t* b) noexcept
    {
        return a.View() == QStringView(b);
    }
    friend bool operator==(const CRecordText& a, QLatin1StringView b) noexcept
    {
        return a.View() == b;
    }

private:
    static constexpr qsizetype kInline = 11;
    static constexpr unsigned char kInlineFlag = 0x80;
    // Either the inline units in bytes 0..21 and their count, with
    // kInlineFlag, in byte 23; or a QString, whose last bytes are its
    // length: on a little-endian machine byte 23 is the length's highest,
    // which no length a QString can have sets.
    alignas(QString) unsigned char m_bytes[sizeof(QString)];

    bool IsInline() const noexcept { return (m_bytes[23] & kInlineFlag) != 0; }
    qsizetype InlineSize() const noexcept { return m_bytes[23] & ~kInlineFlag; }
    void SetInline(qsizetype size) noexcept
    {
        m_bytes[23] = static_cast<unsigned char>(kInlineFlag | size);
    }
    const QString& Shared() const noexcept
    {
        return *std::launder(reinterpret_cast<const QString*>(m_bytes));
    }
    void Assign(QStringView text)
    {
        const qsizetype size = text.size();
        if (size > kInline) {
            new (m_bytes) QString(text.toString());
            return;
        }
        if (size > 0)
            std::memcpy(m_bytes, text.utf16(), size_t(size) * sizeof(char16_t));
        SetInline(size);
    }
    void Free() noexcept
    {
        if (!IsInline())
            std::launder(reinterpret_cast<QString*>(m_bytes))->~QString();
    }
};

static_assert(sizeof(QString) == 24 && Q_BYTE_ORDER == Q_LITTLE_ENDIAN,
              "CRecordText lays a QString's length over its flag byte");
