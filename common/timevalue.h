#pragma once
// The time value of the waypoint records and pages: a signed 32-bit count of
// seconds since 1970-01-01 00:00 UTC, made from calendar fields by the local-
// time conversion, so that the file's calendar digits come back unchanged
// when shown as a local date. 0 means "no date".

#include <QDate>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

using TimeValue = std::int32_t;

// Reads year, month, day, hour, minute and second at the fixed positions
// 0, 5, 8, 11, 14 and 17 of a GPX time text (lengths 4, 2, 2, 2, 2, 2), each
// like scanf "%d" within its field, and ignores everything else (fractions,
// zones). A field beyond the end of the text is cut to what exists; a field
// without digits is 0. Returns 0 for an empty text, for fields that are not a
// real calendar time (month 13, 30 February, hour 24, ...) and for a time that
// does not fit the signed 32-bit value.
TimeValue ParseGpxTime(QStringView text);
TimeValue ParseGpxTime(const char* utf8); // the same for UTF-8 bytes; null reads as empty

// Remembers, for the threads inside a Scope of it, the zone offsets that the
// local-time conversion looks up. Opening files converts tens of thousands
// of times, most of them on a few dates, and the C library takes a lock for
// each lookup that threads reading files side by side queue for. Only exact
// instants are remembered, so every result is the library's; the zone is
// taken not to change while one lives (the library itself reads it again
// only when asked to). Any number of threads may share one.
class CLocalOffsetMemo
{
public:
    CLocalOffsetMemo();
    ~CLocalOffsetMemo();
    CLocalOffsetMemo(const CLocalOffsetMemo&) = delete;
    CLocalOffsetMemo& operator=(const CLocalOffsetMemo&) = delete;

    // The conversions of the calling thread use `memo` while this lives.
    class Scope
    {
    public:
        explicit Scope(CLocalOffsetMemo& memo);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CLocalOffsetMemo* m_pPrevious;
    };
    // Whether the calling thread is inside a Scope.
    static bool InUse();

    // The zone's offset from UTC at `t`, in seconds, as localtime_r gives it.
    long OffsetAt(std::int64_t t);

private:
    std::unique_ptr<std::atomic<std::uint64_t>[]> m_entries;
};

// Short date of the system locale for a local time value; empty for 0.
QString FormatDate(TimeValue t);

// FormatDate's texts for many time values in a row, as the list makes them:
// the system locale is taken once, when the object is made, and each distinct
// time value and each distinct day is formatted once. Use one object for one
// batch of texts; a locale or time zone changed meanwhile is not seen.
class CDateTexts
{
public:
    CDateTexts();
    // The texts of `locale`'s short date format instead of the system's.
    explicit CDateTexts(const QLocale& locale);
    // The same text as FormatDate(t).
    QString Text(TimeValue t);
    // Text(t).size(). Where the locale's short format gives every date of
    // the time values' years the same length (two-digit days and months,
    // years of two or four digits), without converting or formatting t;
    // otherwise mostly from the lengths of the days around t, each day
    // formatted once, and only near a change of length by t's own text.
    int Length(TimeValue t);

private:
    // The short date text of `date`, made once per day.
    QString DayText(const QDate& date);
    // The length of the short date text of `day` (days since 1970-01-01).
    int DayLength(qint64 day);

    QLocale m_locale;
    int m_nFixedLength = -1;         // -1 not known yet, 0 the length varies
    std::vector<qint16> m_dayLength; // by day from kFirstDay; -1 not known yet
    QHash<TimeValue, QString> m_byTime;
    QHash<qint64, QString> m_byDay; // year * 10000 + month * 100 + day
};

// Local time of day without seconds in the system locale's short time format.
// There is no special case for 0.
QString FormatTime(TimeValue t);
