// GPX time texts: both entry points agree, and a time value written back as
// a GPX text reads as the same value.

#include "fuzzsupport.h"

#include "common/textformat.h"
#include "common/timevalue.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <ctime>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The zone the tests use, with its daylight saving gaps and overlaps.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const TimeValue fromBytes = ParseGpxTime(bytes.constData()); // stops at a NUL
    if (!bytes.contains('\0')) {
        const TimeValue fromText = ParseGpxTime(QString::fromUtf8(bytes));
        FUZZ_CHECK(fromBytes == fromText);
    }
    if (fromBytes != 0) {
        const std::time_t t = fromBytes;
        std::tm tm{};
        FUZZ_CHECK(localtime_r(&t, &tm));
        const QString text = CFormat("%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900,
                                     tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        FUZZ_CHECK(ParseGpxTime(text) == fromBytes);
        (void)FormatDate(fromBytes);
        (void)FormatTime(fromBytes);
    }
    return 0;
}
