#pragma once
// Text helpers shared by every layer: the replace-all of the page builder and
// the number formats and scans, always in the C conventions.
//
// Qt sets the C library's locale from the environment, after which printf and
// strtod write and read decimal commas in many locales. Nothing in this
// program may depend on that, so every number that a format writes or reads
// passes through these functions.

#include <QString>
#include <QStringView>

// Replaces every occurrence of `from` by `to`, left to right, without overlap,
// case-sensitively; inserted text is not searched again. An empty `from`
// changes nothing. Returns the number of replacements.
qsizetype Replace(QString& text, const QString& from, const QString& to);

// printf-style formatting with the C conventions (a point, never a comma),
// whatever the locale, written without the C library: the conversions d i u
// o x X c s p f F e E g G and %%, with printf's flags, width, precision and
// length modifiers, give glibc's text. "%s" takes UTF-8 bytes. Wide
// characters and strings (%lc, %ls), %a and %n take their argument and
// write nothing; a long double is written as a double; "%#g" keeps the
// digits C asks for where glibc drops some after a rounding carry
// ("1.00e+03", not "1.e+03").
QString CFormat(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// A count with a comma between each three digits ("1,428"), whatever the
// locale; a negative count reads as 0.
QString GroupedCount(int count);

// The text of CFormat("%.17g", value) (17 significant digits, trailing zeros
// dropped, an exponent below 1e-4 and from 1e17), appended to `out` without
// going through printf. Infinities and NaN give printf's "inf", "-inf", "nan"
// and "-nan".
void AppendG17(QString& out, double value);
// The text of CFormat("%.*f", decimals, value) for 0 <= decimals <= 17,
// appended to `out`; other decimals append nothing.
void AppendFixed(QString& out, double value, int decimals);
// The length of the text AppendFixed appends, mostly without making it (so
// that a column can be measured without formatting every row); 0 for the
// decimals AppendFixed refuses.
int FixedTextLength(double value, int decimals);

// scanf "%lg"/"%lf" of the text from `pos`: skips leading white space, then
// reads an optional sign, digits with an optional point and fraction, and an
// optional exponent; stops at the first character that does not fit. On
// success writes `value`, moves `pos` past the number and returns true. Fails
// (changing nothing) when no digits are found, and also for a number that
// does not fit a finite double (such as 1e400); "inf" and "nan" are not
// numbers here. A number too small for a double reads as zero of its sign.
bool ScanDouble(QStringView text, qsizetype& pos, double& value);
bool ScanDouble(const char* text, double& value); // UTF-8 / ASCII text, from its start

// scanf "%d": white space, optional sign, decimal digits. Fails (changing
// nothing) without digits or when the number does not fit an int.
bool ScanInt(QStringView text, qsizetype& pos, int& value);

// The text with &, <, > and double quotes written as character entities, so
// that it shows as written in HTML text and in attribute values.
QString HtmlEscape(const QString& text);

// A name from outside (a file, an archive member, a companion) as it may be
// shown in a page, a title or a menu: every control character (U+0000 to
// U+001F, U+007F to U+009F, a tab too) becomes U+FFFD, so that it can
// neither end the text early nor turn into a line break or a menu's shortcut
// column, and still shows that something was there. The empty name stays
// empty.
QString PrintableName(const QString& name);
