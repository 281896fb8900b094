#include "common/timevalue.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>

namespace {

// One fixed-width field read like scanf "%d" limited to `width` characters:
// white space, sign, digits. No digits gives 0.
template <typename At> int Field(At at, int start, int width, int length)
{
    int end = start + width;
    if (end > length)
        end = length;
    int i = start;
    while (i < end && (at(i) == ' ' || at(i) == '\t' || at(i) == '\n' || at(i) == '\r' ||
                       at(i) == '\v' || at(i) == '\f'))
        ++i;
    bool negative = false;
    if (i < end && (at(i) == '+' || at(i) == '-'))
        negative = at(i++) == '-';
    int v = 0;
    while (i < end && at(i) >= '0' && at(i) <= '9')
        v = v * 10 + (at(i++) - '0');
    return negative ? -v : v;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

long LibraryOffsetAt(std::int64_t t)
{
    const std::time_t tt = std::time_t(t);
    std::tm tm{};
    if (!localtime_r(&tt, &tm))
        return 0;
    return tm.tm_gmtoff;
}

thread_local CLocalOffsetMemo* t_pOffsetMemo = nullptr;

long OffsetAt(std::int64_t t)
{
    return t_pOffsetMemo ? t_pOffsetMemo->OffsetAt(t) : LibraryOffsetAt(t);
}

// A memo entry is one word, so that threads sharing the memo never see half
// of another's: a mark, the instant and the offset, each biased to be
// positive. Instants and offsets outside these bounds are not remembered.
constexpr int kMemoBits = 13;
constexpr int kOffsetBits = 18;
constexpr int kInstantBits = 45;
constexpr std::int64_t kOffsetBias = std::int64_t(1) << (kOffsetBits - 1);
constexpr std::int64_t kInstantBias = std::int64_t(1) << (kInstantBits - 1);
constexpr std::uint64_t kMemoMark = std::uint64_t(1) << 63;
constexpr std::uint64_t kInstantMask = (std::uint64_t(1) << kInstantBits) - 1;
constexpr std::uint64_t kOffsetMask = (std::uint64_t(1) << kOffsetBits) - 1;
static_assert(kOffsetBits + kInstantBits + 1 == 64);

// The local-time conversion of mktime with daylight saving left to it (a
// time in the spring gap moves forward, as mktime moves it). mktime itself
// re-reads the zone file on every call when TZ is unset, which made opening a
// large file spend most of its time in the kernel.
std::int64_t LocalToTime(int year, int month, int day, int hour, int minute, int second)
{
    const std::int64_t asUtc =
        DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    const long off1 = OffsetAt(asUtc);
    const std::int64_t t1 = asUtc - off1;
    const long off2 = OffsetAt(t1);
    if (off2 == off1)
        return t1;
    const std::int64_t t2 = asUtc - off2;
    if (OffsetAt(t2) == off2)
        return t2;
    // Neither offset gives this wall time: the clock skips it. Move forward.
    return t1 > t2 ? t1 : t2;
}

bool IsLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

TimeValue FromFields(int year, int month, int day, int hour, int minute, int second)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 60) // 60: a leap second
        return 0;
    const int daysInMonth = kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
    if (day > daysInMonth)
        return 0;
    const std::int64_t t = LocalToTime(year, month, day, hour, minute, second);
    if (t < std::numeric_limits<TimeValue>::min() || t > std::numeric_limits<TimeValue>::max())
        return 0;
    return TimeValue(t);
}

template <typename At> TimeValue Parse(At at, int length)
{
    if (length <= 0)
        return 0;
    return FromFields(Field(at, 0, 4, length), Field(at, 5, 2, length), Field(at, 8, 2, length),
                      Field(at, 11, 2, length), Field(at, 14, 2, length), Field(at, 17, 2, length));
}

std::tm LocalFields(TimeValue t)
{
    const std::time_t tt = t;
    std::tm tm{};
    localtime_r(&tt, &tm);
    return tm;
}

} // namespace

CLocalOffsetMemo::CLocalOffsetMemo()
    : m_entries(new std::atomic<std::uint64_t>[size_t(1) << kMemoBits]())
{
}

CLocalOffsetMemo::~CLocalOffsetMemo() = default;

CLocalOffsetMemo::Scope::Scope(CLocalOffsetMemo& memo) : m_pPrevious(t_pOffsetMemo)
{
    t_pOffsetMemo = &memo;
}

CLocalOffsetMemo::Scope::~Scope()
{
    t_pOffsetMemo = m_pPrevious;
}

bool CLocalOffsetMemo::InUse()
{
    return t_pOffsetMemo != nullptr;
}

long CLocalOffsetMemo::OffsetAt(std::int64_t t)
{
    if (t <= -kInstantBias || t >= kInstantBias)
        return LibraryOffsetAt(t);
    const std::uint64_t instant = std::uint64_t(t + kInstantBias);
    std::atomic<std::uint64_t>& entry =
        m_entries[size_t((instant * 0x9E3779B97F4A7C15ull) >> (64 - kMemoBits))];
    const std::uint64_t seen = entry.load(std::memory_order_relaxed);
    if ((seen & kMemoMark) && ((seen >> kOffsetBits) & kInstantMask) == instant)
        return long(std::int64_t(seen & kOffsetMask) - kOffsetBias);
    const long offset = LibraryOffsetAt(t);
    if (offset > -kOffsetBias && offset < kOffsetBias)
        entry.store(kMemoMark | (instant << kOffsetBits) | std::uint64_t(offset + kOffsetBias),
                    std::memory_order_relaxed);
    return offset;
}

TimeValue ParseGpxTime(QStringView text)
{
    // Only the first 19 characters matter.
    const int length = int(qMin<qsizetype>(text.size(), 19));
    return Parse([&](int i) -> char16_t { return text[i].unicode(); }, length);
}

TimeValue ParseGpxTime(const char* utf8)
{
    if (!utf8)
        return 0;
    const int length = int(strnlen(utf8, 19));
    for (int i = 0; i < length; ++i) {
        // Field positions count characters, not bytes.
        if ((unsigned char)utf8[i] >= 0x80)
            return ParseGpxTime(QString::fromUtf8(utf8));
    }
    return Parse([&](int i) -> char16_t { return (unsigned char)utf8[i]; }, length);
}

QString FormatDate(TimeValue t)
{
    if (t == 0)
        return QString();
    const std::tm tm = LocalFields(t);
    return QLocale::system().toString(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
                                      QLocale::ShortFormat);
}

CDateTexts::CDateTexts() : m_locale(QLocale::system()) {}

CDateTexts::CDateTexts(const QLocale& locale) : m_locale(locale) {}

QString CDateTexts::Text(TimeValue t)
{
    if (t == 0)
        return QString();
    const auto known = m_byTime.constFind(t);
    if (known != m_byTime.constEnd())
        return *known;
    const std::tm tm = LocalFields(t);
    const QString text = DayText(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
    m_byTime.insert(t, text);
    return text;
}

QString CDateTexts::DayText(const QDate& date)
{
    const qint64 day = qint64(date.year()) * 10000 + date.month() * 100 + date.day();
    auto text = m_byDay.constFind(day);
    if (text == m_byDay.constEnd())
        text = m_byDay.insert(day, m_locale.toString(date, QLocale::ShortFormat));
    return *text;
}

namespace {

// Whether `format` writes only fields of a fixed number of digits for the
// dates a TimeValue can hold (years 1901 to 2038): dd, MM, yy, yyyy, quoted
// text and other characters that are not letters. Any other field (d, M, a
// month or day name) varies in length.
bool HasFixedWidthFields(const QString& format)
{
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            // Quoted text up to the next lone quote; '' is a quote itself.
            for (++i; i < format.size(); ++i) {
                if (format.at(i) == u'\'') {
                    if (i + 1 < format.size() && format.at(i + 1) == u'\'')
                        ++i;
                    else
                        break;
                }
            }
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        if (c.isLetter()) {
            const bool fixed = (c == u'd' && run == 2) || (c == u'M' && run == 2) ||
                               (c == u'y' && (run == 2 || run == 4));
            if (!fixed)
                return false;
        }
        i += run;
    }
    return true;
}

} // namespace

int CDateTexts::Length(TimeValue t)
{
    if (t == 0)
        return 0;
    if (m_nFixedLength < 0) {
        m_nFixedLength = 0;
        if (HasFixedWidthFields(m_locale.dateFormat(QLocale::ShortFormat))) {
            // The first and last local days a TimeValue reaches, and dates
            // with one- and two-digit days and months: all of one length, or
            // the format is not taken as fixed.
            static const int kProbes[][3] = {{1901, 12, 12}, {2038, 1, 20},  {2001, 1, 1},
                                             {2009, 9, 9},   {2010, 10, 10}, {2026, 12, 31}};
            int length = -1;
            for (const auto& p : kProbes) {
                const auto n =
                    int(m_locale.toString(QDate(p[0], p[1], p[2]), QLocale::ShortFormat).size());
                if (length >= 0 && n != length) {
                    length = 0;
                    break;
                }
                length = n;
            }
            m_nFixedLength = qMax(length, 0);
        }
    }
    if (m_nFixedLength > 0)
        return m_nFixedLength;
    // A zone's offset from UTC stays well within two days (the zone files'
    // limit is 26 hours), so t's local day is one of the five around its UTC
    // day; where all five texts have one length, that is t's.
    const qint64 utcDay = (qint64(t) - (t < 0 ? 86399 : 0)) / 86400;
    const int length = DayLength(utcDay - 2);
    for (qint64 day = utcDay - 1; day <= utcDay + 2; ++day)
        if (DayLength(day) != length)
            return int(Text(t).size());
    return length;
}

namespace {
// The UTC days of every TimeValue, two either side.
constexpr qint64 kFirstDay = -24856 - 2;
constexpr qint64 kLastDay = 24855 + 2;
} // namespace

int CDateTexts::DayLength(qint64 day)
{
    if (m_dayLength.empty())
        m_dayLength.assign(size_t(kLastDay - kFirstDay + 1), -1);
    qint16& known = m_dayLength[size_t(day - kFirstDay)];
    if (known < 0)
        known = qint16(qMin<qsizetype>(DayText(QDate(1970, 1, 1).addDays(day)).size(), 32767));
    return known;
}

// The locale's short time format without its seconds and the separator
// before them: some locales (C among them) put seconds in the short form.
static QString FormatWithoutSeconds(const QString& format)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            quoted = !quoted;
        } else if (!quoted && c == u's') {
            while (!out.isEmpty() && !out.back().isLetter() && out.back() != u'\'')
                out.chop(1);
            while (i + 1 < format.size() && format.at(i + 1) == u's')
                ++i;
            continue;
        }
        out += c;
    }
    return out;
}

QString FormatTime(TimeValue t)
{
    const std::tm tm = LocalFields(t);
    const QLocale locale = QLocale::system();
    return locale.toString(QTime(tm.tm_hour, tm.tm_min),
                           FormatWithoutSeconds(locale.timeFormat(QLocale::ShortFormat)));
}
