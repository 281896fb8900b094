#pragma once
// The two coordinate notations: decimal degrees ("N 52.12346") and degrees
// with decimal minutes ("N 52  30.000", two blanks before the minutes).

#include <QString>
#include <QStringView>

// Notation 0 decimal degrees (the degree-sign flag is ignored), 1 degrees and
// minutes; any other notation gives the empty text. The hemisphere letter
// follows the sign alone: S or W below zero, N or E otherwise (-0 included).
QString FormatCoordinate(double value, int notation, bool isLongitude, bool degreeSign);
// "%s %.5f" of the letter and |value|.
QString FormatDecimalDegrees(double value, bool isLongitude);
// "%s %.0f%s %06.3f": letter, whole degrees, "°" when asked, one blank,
// minutes with two integer digits ("E 149° 07.798"). Minutes that round to
// 60.000 are carried into the degrees ("N 53 00.000").
QString FormatDegreesMinutes(double value, bool isLongitude, bool degreeSign);

// Reads a typed coordinate in the notation; writes `value` only on success.
// Upper-cases the text and drops leading white space first. Fails for empty
// or blank text, and for text that lacks the number(s) of its notation
// (such as "N", "N 52" in degrees and minutes, "abc"). Notations other than 0
// and 1 fail.
bool ParseCoordinate(QStringView text, int notation, double& value);
// A leading N/S/E/W letter sets the sign (S and W negative, whatever sign
// follows); otherwise the number is taken as typed.
bool ParseDecimalDegrees(QStringView text, double& value);
// Degrees and minutes ("S 33 51.5", "-33 51.5", "E 149 07.798", with one
// blank or more); only the first character sets the sign.
bool ParseDegreesMinutes(QStringView text, double& value);

// A typed position, latitude then longitude, in either notation and with or
// without hemisphere letters, degree signs and a comma between the two:
// "S 35.2809, E 149.1234", "-35.2809 149.1234", "S 35° 16.854 E 149° 07.798",
// "S35 16.854, E149 07.798". Writes both only when each part reads wholly,
// a latitude's letter is N or S and a longitude's E or W, the minutes lie
// below 60, and the values lie within -90..90 and -180..180.
bool ParsePositionText(QStringView text, double& lat, double& lon);
// A position typed by hand, in either notation whatever the setting: decimal
// degrees ("S 35.2809", "-35.2809") or whole degrees and decimal minutes ("S
// 35° 16.854", "S35 16.854", minutes below 60), with an optional hemisphere
// letter (N or S for a latitude, E or W for a longitude; any letter case) or
// sign in front, and optional degree and minute marks. Writes `value` only
// when the whole text is one such position within -90..90 (latitude) or
// -180..180 (longitude); empty, blank and any other text fail.
bool ParseTypedCoordinate(QStringView text, bool isLongitude, double& value);
