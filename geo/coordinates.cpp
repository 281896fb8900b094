/*
 * Writes latitudes and longitudes as text and reads typed ones back. FormatCoordinate and
 * ParseCoordinate choose a routine by notation, and the two notation parsers read numbers from the
 * front of the text and ignore what follows them. ParsePositionText takes a stricter path: it
 * splits the text into two halves and hands each to ParseTypedCoordinate, which must match the
 * whole half and checks letter and range. The parsers write their results only on success.
 */
#include "geo/coordinates.h"

#include "common/textformat.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {

// The letter comes from the unrounded value, so -0.000001 is written "S 0.00000". NaN is not below
// zero and gets N or E.
const char* Hemisphere(double value, bool isLongitude)
{
    if (value < 0)
        return isLongitude ? "W" : "S";
    return isLongitude ? "E" : "N";
}

// Trailing white space stays; the parsers that use this do not look past their last number.
QString Normalise(QStringView text)
{
    QString s = text.toString().toUpper();
    qsizetype i = 0;
    while (i < s.size() && s[i].isSpace())
        ++i;
    return s.mid(i);
}

bool IsHemisphereLetter(QChar c)
{
    return c == u'N' || c == u'S' || c == u'E' || c == u'W';
}

} // namespace

QString FormatCoordinate(double value, int notation, bool isLongitude, bool degreeSign)
{
    switch (notation) {
    case 0:
        return FormatDecimalDegrees(value, isLongitude);
    case 1:
        return FormatDegreesMinutes(value, isLongitude, degreeSign);
    default:
        return QString();
    }
}

QString FormatDecimalDegrees(double value, bool isLongitude)
{
    return CFormat("%s %.5f", Hemisphere(value, isLongitude), std::fabs(value));
}

QString FormatDegreesMinutes(double value, bool isLongitude, bool degreeSign)
{
    double integral = 0;
    // modf gives both parts the sign of the value, hence the two fabs calls: -35.2809 splits into
    // -35 and -0.2809, which become 35 degrees and 16.854 minutes.
    const double fraction = std::modf(value, &integral);
    double minutes = std::fabs(fraction * 60);
    double degrees = std::fabs(integral);
    // Rounded minutes of 60.000 are a full degree: "N 52  60.000" is no position.
    if (CFormat("%.3f", minutes) == QLatin1String("60.000")) {
        minutes = 0;
        degrees += 1;
    }
    // As geocaching listings print them: one blank, and minutes of two
    // integer digits ("E 149° 07.798"), so that the columns of a list line up.
    return CFormat("%s %.0f%s %06.3f", Hemisphere(value, isLongitude), degrees,
                   degreeSign ? "\xC2\xB0" : "", minutes);
}

bool ParseCoordinate(QStringView text, int notation, double& value)
{
    switch (notation) {
    case 0:
        return ParseDecimalDegrees(text, value);
    case 1:
        return ParseDegreesMinutes(text, value);
    default:
        return false;
    }
}

bool ParseDecimalDegrees(QStringView text, double& value)
{
    const QString s = Normalise(text);
    if (s.isEmpty())
        return false;
    qsizetype pos = 0;
    double number = 0;
    if (IsHemisphereLetter(s[0])) {
        pos = 1; // "%c%lg"
        if (!ScanDouble(s, pos, number))
            return false;
        // The letter overrides a typed sign: "N -35.5" gives 35.5 and "S -35.5" gives -35.5.
        value = (s[0] == u'N' || s[0] == u'E') ? std::fabs(number) : -std::fabs(number);
        return true;
    }
    if (!ScanDouble(s, pos, number)) // "%lg"
        return false;
    value = number;
    return true;
}

bool ParseDegreesMinutes(QStringView text, double& value)
{
    const QString s = Normalise(text);
    if (s.isEmpty())
        return false;
    // The sign is taken from the text because an integer cannot hold -0: "-0 30" reads 0 degrees
    // but must give -0.5.
    const bool negative = s[0] == u'S' || s[0] == u'W' || s[0] == u'-';
    qsizetype pos = IsHemisphereLetter(s[0]) ? 1 : 0; // "%c%d%lg" or "%d%lg"
    int degreesRead = 0;
    double minutesRead = 0;
    // Both scans share pos, so the minutes are read from where the degrees ended.
    if (!ScanInt(s, pos, degreesRead) || !ScanDouble(s, pos, minutesRead))
        return false;
    const double d = std::fabs(double(degreesRead));
    const double m = std::fabs(minutesRead);
    // Magnitudes are added before the sign is applied, so "S 33 51.5" gives -(33 + 0.858333).
    // Neither part is checked against a range here.
    value = (m * 0.016666666666666666 + d) * (negative ? -1.0 : 1.0);
    return true;
}

bool ParseTypedCoordinate(QStringView text, bool isLongitude, double& value)
{
    // Letter or sign, degrees, an optional degree mark, then optional
    // minutes with an optional minute mark; white space anywhere between.
    static const QRegularExpression kForm(
        QStringLiteral("^\\s*([NSEW+-]?)\\s*(\\d+(?:\\.\\d*)?)\\s*\u00B0?\\s*(?:(\\d+(?:\\.\\d*)?)"
                       "\\s*['\u2032]?)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = kForm.match(text);
    if (!match.hasMatch())
        return false;
    // A missing sign counts as plus. The pattern ignores case, so the letter is upper-cased for
    // the comparisons below.
    const QChar sign =
        match.capturedView(1).isEmpty() ? u'+' : match.capturedView(1).at(0).toUpper();
    // Plus and minus fit either axis; only a letter can contradict it.
    if ((isLongitude && (sign == u'N' || sign == u'S')) ||
        (!isLongitude && (sign == u'E' || sign == u'W')))
        return false;
    const QString degreesText = match.captured(2);
    const QString minutesText = match.captured(3);
    double degrees = 0, minutes = 0;
    qsizetype pos = 0;
    // The pattern admits any number of digits, but the scan can still refuse a number, so its
    // success and end are checked too.
    if (!ScanDouble(degreesText, pos, degrees) || pos != degreesText.size())
        return false;
    if (!minutesText.isEmpty()) {
        pos = 0;
        // Minutes go with whole degrees only: "35.5 10" is no position.
        if (degreesText.contains(u'.') || !ScanDouble(minutesText, pos, minutes) ||
            pos != minutesText.size() || minutes >= 60)
            return false;
    }
    const double magnitude = degrees + minutes / 60.0;
    // The limit applies to the sum: a latitude of "90 0.5" is refused although its degrees alone
    // would pass.
    if (!std::isfinite(magnitude) || magnitude > (isLongitude ? 180.0 : 90.0))
        return false;
    value = (sign == u'S' || sign == u'W' || sign == u'-') ? -magnitude : magnitude;
    return true;
}

bool ParsePositionText(QStringView typed, double& lat, double& lon)
{
    // Upper-casing lets the search for E or W below find small letters as well.
    const QString text = typed.toString().toUpper().trimmed();
    QString first, second;
    qsizetype split = text.indexOf(u',');
    if (split >= 0) {
        first = text.left(split);
        second = text.mid(split + 1);
    } else if ((split = text.indexOf(QRegularExpression(QStringLiteral("[EW]")))) > 0) {
        // The longitude's letter starts the second half.
        first = text.left(split);
        // The letter stays with the second half, so its axis is checked there. A text that opens
        // with E or W is not split here, as the index must be above 0.
        second = text.mid(split);
    } else {
        // Without letters the numbers split evenly ("-35.28 149.12",
        // "-35 16.8 149 7.7").
        const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
        // Three parts could be divided in two ways, so they are refused.
        if (parts.size() != 2 && parts.size() != 4)
            return false;
        first = parts.mid(0, parts.size() / 2).join(u' ');
        second = parts.mid(parts.size() / 2).join(u' ');
    }
    // Read into temporaries, so that a bad longitude leaves the caller's latitude untouched as
    // well.
    double a = 0, b = 0;
    if (!ParseTypedCoordinate(first, false, a) || !ParseTypedCoordinate(second, true, b))
        return false;
    lat = a;
    lon = b;
    return true;
}
