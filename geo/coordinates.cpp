#include "geo/coordinates.h"

#include "common/textformat.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {

const char* Hemisphere(double value, bool isLongitude)
{
    if (value < 0)
        return isLongitude ? "W" : "S";
    return isLongitude ? "E" : "N";
}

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
    const double fraction = std::modf(value, &integral);
    double minutes = std::fabs(fraction * 60);
    double degrees = std::fabs(integral);
    // Rounded minutes of 60.000 are a full degree: "N 52  60.000" is no position.
    if (CFormat("%.3f", minutes) == QLatin1String("60.000")) {
        minutes = 0;
        degrees += 1;
    }
    return CFormat("%s %.0f%s  %.3f", Hemisphere(value, isLongitude), degrees,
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
    const bool negative = s[0] == u'S' || s[0] == u'W' || s[0] == u'-';
    qsizetype pos = IsHemisphereLetter(s[0]) ? 1 : 0; // "%c%d%lg" or "%d%lg"
    int degreesRead = 0;
    double minutesRead = 0;
    if (!ScanInt(s, pos, degreesRead) || !ScanDouble(s, pos, minutesRead))
        return false;
    const double d = std::fabs(double(degreesRead));
    const double m = std::fabs(minutesRead);
    value = (m * 0.016666666666666666 + d) * (negative ? -1.0 : 1.0);
    return true;
}

namespace {

// One half of a typed position: [letter] degrees [minutes].
bool ParsePositionHalf(QStringView half, bool isLongitude, double& value)
{
    QString text = half.trimmed().toString();
    double sign = 1;
    if (!text.isEmpty() && text[0].isLetter()) {
        const QChar letter = text[0];
        if (letter == (isLongitude ? u'W' : u'S'))
            sign = -1;
        else if (letter != (isLongitude ? u'E' : u'N'))
            return false;
        text = text.mid(1).trimmed();
    }
    const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 2)
        return false;
    double numbers[2] = {0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        qsizetype pos = 0;
        if (!ScanDouble(parts[i], pos, numbers[i]) || pos != parts[i].size())
            return false;
    }
    if (parts.size() == 2) {
        if (numbers[1] < 0 || numbers[1] >= 60 || numbers[0] != std::trunc(numbers[0]))
            return false;
        const double degrees = std::abs(numbers[0]) + numbers[1] / 60;
        numbers[0] = std::signbit(numbers[0]) ? -degrees : degrees;
    }
    if (sign < 0 && numbers[0] < 0)
        return false;
    value = sign * numbers[0];
    return std::abs(value) <= (isLongitude ? 180 : 90);
}

} // namespace

bool ParsePositionText(QStringView typed, double& lat, double& lon)
{
    QString text = typed.toString().toUpper();
    for (QChar& c : text)
        if (c == u'\u00b0' || c == u'\'' || c == u'\u2032' || c == u'\t')
            c = u' ';
    text = text.trimmed();
    qsizetype split = text.indexOf(u',');
    qsizetype rest = split + 1;
    if (split < 0) {
        // The longitude's letter starts the second half; without letters,
        // the numbers split evenly ("-35.28 149.12", "-35 16.8 149 7.7").
        split = text.indexOf(QRegularExpression(QStringLiteral("[EW]")));
        rest = split;
        if (split <= 0) {
            const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
            if (parts.size() != 2 && parts.size() != 4)
                return false;
            const qsizetype half = parts.size() / 2;
            double a = 0, b = 0;
            if (!ParsePositionHalf(parts.mid(0, half).join(u' '), false, a) ||
                !ParsePositionHalf(parts.mid(half).join(u' '), true, b))
                return false;
            lat = a;
            lon = b;
            return true;
        }
    }
    double a = 0, b = 0;
    if (!ParsePositionHalf(QStringView(text).left(split), false, a) ||
        !ParsePositionHalf(QStringView(text).mid(rest), true, b))
        return false;
    lat = a;
    lon = b;
    return true;
}
