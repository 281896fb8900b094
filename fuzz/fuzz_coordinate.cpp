// Typed coordinates in both notations, and positions typed in either: the
// parsers never write on failure, never give a number that is not finite, and
// read the formatter's own text back to the value it came from.

#include "fuzzsupport.h"

#include "common/textformat.h"
#include "geo/coordinates.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The formatters write 5 decimals of degrees or 3 of minutes.
constexpr double kTolerance[2] = {0.5e-5 + 1e-12, 0.5e-3 / 60 + 1e-12};

void CheckNotation(const QString& text, int notation)
{
    const double sentinel = 12345.678;
    double value = sentinel;
    const bool ok = ParseCoordinate(text, notation, value);
    if (!ok) {
        FUZZ_CHECK(value == sentinel);
        return;
    }
    FUZZ_CHECK(std::isfinite(value));
    FUZZ_CHECK(!text.trimmed().isEmpty());

    for (int isLongitude = 0; isLongitude < 2; ++isLongitude) {
        (void)FormatCoordinate(value, notation, isLongitude, true);
        // Only values a position can have go back and forth: degrees must
        // fit the integer the minutes notation reads.
        if (std::fabs(value) > 180)
            continue;
        const QString shown = FormatCoordinate(value, notation, isLongitude, false);
        double back = sentinel;
        FUZZ_CHECK(ParseCoordinate(shown, notation, back));
        FUZZ_CHECK(std::fabs(back - value) <= kTolerance[notation]);
    }
}

// A position typed on "Home pos", in either notation: on success it lies
// in its range, and what the formatter shows of it reads back the same.
void CheckTyped(const QString& text, bool isLongitude)
{
    const double sentinel = 12345.678;
    double value = sentinel;
    if (!ParseTypedCoordinate(text, isLongitude, value)) {
        FUZZ_CHECK(value == sentinel);
        return;
    }
    FUZZ_CHECK(std::isfinite(value) && std::fabs(value) <= (isLongitude ? 180 : 90));
    for (int notation = 0; notation < 2; ++notation) {
        double back = sentinel;
        FUZZ_CHECK(ParseTypedCoordinate(FormatCoordinate(value, notation, isLongitude, true),
                                        isLongitude, back));
        FUZZ_CHECK(std::fabs(back - value) <= kTolerance[notation]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    CheckNotation(text, 0);
    CheckNotation(text, 1);
    CheckTyped(text, false);
    CheckTyped(text, true);
    double untouched = 1.0;
    FUZZ_CHECK(!ParseCoordinate(text, 2, untouched) && untouched == 1.0);

    // The scanner reads the same number from UTF-8 bytes and from text.
    if (!bytes.contains('\0')) {
        const QByteArray terminated(bytes.constData(), bytes.size());
        double fromBytes = 0, fromText = 0;
        qsizetype pos = 0;
        const bool a = ScanDouble(terminated.constData(), fromBytes);
        const bool b = ScanDouble(text, pos, fromText);
        // Non-ASCII bytes decode to other characters, but none of them is
        // part of a number, so only the ASCII prefix matters to both.
        FUZZ_CHECK(a == b);
        if (a)
            FUZZ_CHECK(std::memcmp(&fromBytes, &fromText, sizeof(double)) == 0);
    }
    return 0;
}
