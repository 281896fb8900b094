/*
 * Checks the results of the geo functions: distances and bearings, their texts, coordinate
 * parsing, the Web Mercator projection, tile addresses, the scale bar, pin clusters and the route
 * index. Slots with a _data partner run once per table row; the others sweep through values or
 * build their own input. The formatter's output is fed back into both parsers, and the route index
 * is compared with a plain measurement of each segment. The cluster tests place their pins with
 * the same UnitX and UnitY that the projection tests check. Generated input starts from fixed
 * seeds, so a failing run can be repeated.
 */
#include "testsupport.h"

#include "common/settingsstore.h"
#include "geo/coordinates.h"
#include "geo/distance.h"
#include "geo/mercator.h"
#include "geo/pinclusters.h"
#include "geo/routeindex.h"

#include <QTest>

#include <cmath>
#include <random>

// Qt Test finds the tests through the private slots, so a new test must be declared here as well
// as defined. A slot ending in _data is not run as a test of its own; it supplies the rows for its
// partner.
class TestGeo : public QObject
{
    Q_OBJECT
private slots:
    void distanceToSegment_data();
    void distanceToSegment();
    void routeIndexMatchesEverySegment();
    void distanceBearing_data();
    void distanceBearing();
    void bearingKeptOnSameLatitude();
    void formatDistance_data();
    void formatDistance();
    void formatBearing_data();
    void formatBearing();
    void formatCoordinate_data();
    void formatCoordinate();
    void parseCoordinate_data();
    void parseCoordinate();
    void parseTypedCoordinate_data();
    void parseTypedCoordinate();
    void formattedTextsReadBack();
    void projection_data();
    void projection();
    void projectionRoundTrip();
    void tileUrl_data();
    void tileUrl();
    void scaleBar_data();
    void scaleBar();
    void clusters_data();
    void clusters();
    void clustersNeverOverlap_data();
    void clustersNeverOverlap();
    void hitTest();
};

// A distance or bearing of -1 means that the row does not compare that value. The two pole rows
// compare neither and only ask for finite numbers, since a bearing at a pole has no useful
// meaning.
void TestGeo::distanceBearing_data()
{
    QTest::addColumn<double>("homeLat");
    QTest::addColumn<double>("homeLon");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("distance"); // to 0.01 m
    QTest::addColumn<double>("bearing");  // to 0.01 degree
    QTest::newRow("north-east") << 52.0 << 5.0 << 52.5 << 5.5 << 65139.79 << 31.28;
    QTest::newRow("south-west") << 52.0 << 5.0 << 51.5 << 4.5 << -1.0 << 211.96;
    QTest::newRow("north-west") << 52.0 << 5.0 << 52.1 << 4.9 << -1.0 << 328.45;
    // The 0.001 degree of longitude is less than 70 m sideways, which adds only about 2 cm to the
    // length of one degree.
    QTest::newRow("one degree north") << 52.0 << 5.0 << 53.0 << 5.001 << 111111.13 << -1.0;
    // North comes out as 360 and not as 0; FormatBearing has to accept both, as its own table
    // shows.
    QTest::newRow("due north is 360") << 10.0 << 20.0 << 11.0 << 20.0 << -1.0 << 360.0;
    QTest::newRow("due south") << 10.0 << 20.0 << 9.0 << 20.0 << -1.0 << 180.0;
    QTest::newRow("pole home") << 90.0 << 0.0 << 89.0 << 0.0 << -1.0 << -1.0;
    QTest::newRow("pole waypoint") << -89.5 << 0.0 << -90.0 << 10.0 << -1.0 << -1.0;
}

void TestGeo::distanceBearing()
{
    QFETCH(double, homeLat);
    QFETCH(double, homeLon);
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(double, distance);
    QFETCH(double, bearing);
    // Both outputs start with finite values because the function may leave the bearing as it was.
    double d = -1, b = -1;
    ComputeDistanceBearing(homeLat, homeLon, lat, lon, d, b);
    QVERIFY(std::isfinite(d) && std::isfinite(b));
    // QCOMPARE lets doubles differ by only about one part in 10^12, so the result is first rounded
    // to the two decimals the table holds.
    if (distance >= 0)
        QCOMPARE(std::round(d * 100) / 100, distance);
    if (bearing >= 0)
        QCOMPARE(std::round(b * 100) / 100, bearing);
}

// The bearing is an in-out value: when both latitudes are equal the function leaves the caller's
// number alone. A caller must therefore set it beforehand and can't take it as fresh afterwards.
void TestGeo::bearingKeptOnSameLatitude()
{
    // The same point: no NaN, distance 0, the bearing untouched.
    double d = -1, b = 123.0;
    // 123 is an arbitrary mark. Finding it again afterwards shows that the bearing was not
    // written.
    ComputeDistanceBearing(47.123456789, 8.987654321, 47.123456789, 8.987654321, d, b);
    QCOMPARE(d, 0.0);
    QCOMPARE(b, 123.0);
    // Due east on the same parallel: the distance changes, the bearing does not.
    ComputeDistanceBearing(52.0, 5.0, 52.0, 6.0, d, b);
    // One degree of longitude at 52 degrees north is about 111.1 km * cos(52) = 68.4 km, which
    // lies between these bounds.
    QVERIFY(d > 68000 && d < 69000);
    QCOMPARE(b, 123.0);
    // Nearly identical points whose cosine rounds past 1 still give numbers.
    for (double lat = -80; lat <= 80; lat += 7.3) {
        // A shift of 1e-12 degree is still larger than the spacing of doubles at these latitudes,
        // so the two points really differ and the equal-latitude case is not what runs here.
        b = 7;
        ComputeDistanceBearing(lat, 13.37, lat + 1e-12, 13.37, d, b);
        QVERIFY(std::isfinite(d));
        QVERIFY(std::isfinite(b));
    }
}

// Units are 0 for metres and kilometres, 1 for feet and miles, 2 for nautical miles; other values
// give an empty text. The rows sit on both sides of each change of unit or of decimals.
void TestGeo::formatDistance_data()
{
    QTest::addColumn<int>("metrics");
    QTest::addColumn<double>("metres");
    QTest::addColumn<QString>("text");
    QTest::newRow("m") << 0 << 999.4 << "999 m";
    // The unit is chosen from the unrounded value. 999.6 is below 1000, so it stays in metres
    // although it prints as 1000.
    QTest::newRow("m rounds to 1000") << 0 << 999.6 << "1000 m";
    QTest::newRow("km") << 0 << 1000.0 << "1.0 km";
    // The number of decimals is also chosen before rounding: 99.999 km is below 100, keeps its one
    // decimal and prints as 100.0.
    QTest::newRow("km below 100") << 0 << 99999.0 << "100.0 km";
    QTest::newRow("whole km") << 0 << 100000.0 << "100 km";
    QTest::newRow("65 km") << 0 << 65139.79 << "65.1 km";
    QTest::newRow("111 km") << 0 << 111111.13 << "111 km";
    // 300 m is 984.3 ft and 305 m is 1000.7 ft, so the change from feet to miles lies between
    // these two rows.
    QTest::newRow("ft") << 1 << 300.0 << "984 ft";
    QTest::newRow("0.2 mi") << 1 << 305.0 << "0.2 mi";
    // 30480 m is exactly 100000 ft, or 18.94 miles. It still shows a decimal, while one metre more
    // is shown in whole miles.
    QTest::newRow("just under whole miles") << 1 << 30480.0 << "18.9 mi";
    QTest::newRow("whole miles") << 1 << 30481.0 << "19 mi";
    QTest::newRow("40 mi") << 1 << 65139.79 << "40 mi";
    QTest::newRow("69 mi") << 1 << 111111.13 << "69 mi";
    // 18500 / 1852 is 9.989 and gets two decimals; from 10 on there is one decimal, and from 100
    // on there is none.
    QTest::newRow("nm two decimals") << 2 << 18500.0 << "9.99 nm";
    QTest::newRow("nm one decimal") << 2 << 18520.0 << "10.0 nm";
    QTest::newRow("nm whole") << 2 << 185200.0 << "100 nm";
    QTest::newRow("35.2 nm") << 2 << 65139.79 << "35.2 nm";
    QTest::newRow("60.0 nm") << 2 << 111111.13 << "60.0 nm";
    QTest::newRow("zero") << 0 << 0.0 << "0 m";
    // Halves round to even, as printf rounds them.
    QTest::newRow("half a metre") << 0 << 0.5 << "0 m";
    QTest::newRow("a metre and a half") << 0 << 1.5 << "2 m";
    QTest::newRow("two and a half metres") << 0 << 2.5 << "2 m";
    // The tie between 999 and 1000 goes to the even 1000, still in metres because 999.5 itself is
    // below 1000.
    QTest::newRow("999.5 m") << 0 << 999.5 << "1000 m";
    // 1.25 is exact in binary, so this is a true tie and goes to the even digit, 1.2. 1.35 in the
    // next row has no exact double; the nearest one lies slightly above and rounds to 1.4.
    QTest::newRow("1250 m") << 0 << 1250.0 << "1.2 km";
    QTest::newRow("1350 m") << 0 << 1350.0 << "1.4 km";
    QTest::newRow("unknown units") << 3 << 1000.0 << "";
    QTest::newRow("negative units") << -1 << 1000.0 << "";
}

void TestGeo::formatDistance()
{
    QFETCH(int, metrics);
    QFETCH(double, metres);
    QFETCH(QString, text);
    TestEnv env;
    // FormatDistance takes its unit from this global and not from an argument. It is set after env
    // is built, so the setup can't replace the row's value.
    g_nMetrics = metrics;
    QCOMPARE(FormatDistance(metres), text);
}

// Eight sectors of 45 degrees are centred on the compass points, so each begins 22.5 degrees
// before its point: 31.28 lies between 22.5 and 67.5 and gives NE. North covers both ends of the
// circle, from 337.5 up and below 22.5. One-letter names carry a trailing blank to make all names
// two characters wide.
void TestGeo::formatBearing_data()
{
    QTest::addColumn<double>("bearing");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0.0 << "N ";
    QTest::newRow("22.4999") << 22.4999 << "N ";
    QTest::newRow("22.5") << 22.5 << "NE";
    QTest::newRow("31.28") << 31.28 << "NE";
    QTest::newRow("90") << 90.0 << "E ";
    QTest::newRow("135") << 135.0 << "SE";
    QTest::newRow("180") << 180.0 << "S ";
    QTest::newRow("211.96") << 211.96 << "SW";
    QTest::newRow("270") << 270.0 << "W ";
    QTest::newRow("328.45") << 328.45 << "NW";
    QTest::newRow("337.5") << 337.5 << "N ";
    QTest::newRow("360") << 360.0 << "N ";
    QTest::newRow("negative") << -30.0 << "";
}

void TestGeo::formatBearing()
{
    QFETCH(double, bearing);
    QFETCH(QString, text);
    QCOMPARE(FormatBearing(bearing), text);
}

// Notation 0 prints degrees with five decimals, 1 prints whole degrees and minutes with three
// decimals, and another value gives an empty text. The longitude flag only chooses between N/S and
// E/W. The degree sign appears in notation 1 alone; the first row asks for it in notation 0 and
// gets none.
void TestGeo::formatCoordinate_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("notation");
    QTest::addColumn<bool>("longitude");
    QTest::addColumn<bool>("degreeSign");
    QTest::addColumn<QString>("text");
    QTest::newRow("dd lat") << 52.123456 << 0 << false << true << "N 52.12346";
    QTest::newRow("dd lon west") << -4.9 << 0 << true << false << "W 4.90000";
    QTest::newRow("dd zero") << 0.0 << 0 << false << false << "N 0.00000";
    // Minus zero is not less than zero, so it takes the letter of the positive side.
    QTest::newRow("dd minus zero") << -0.0 << 0 << true << false << "E 0.00000";
    // The letter follows the sign of the unrounded value, so a tiny negative number prints S in
    // front of zeros.
    QTest::newRow("dd tiny negative") << -0.000004 << 0 << false << false << "S 0.00000";
    QTest::newRow("dm degree sign") << 52.5 << 1 << false << true << "N 52\u00B0 30.000";
    QTest::newRow("dm plain") << 52.5 << 1 << false << false << "N 52 30.000";
    QTest::newRow("dm south") << -33.858333333333334 << 1 << false << false << "S 33 51.500";
    QTest::newRow("dm east") << 4.9 << 1 << true << false << "E 4 54.000";
    QTest::newRow("dm zero") << 0.0 << 1 << false << false << "N 0 00.000";
    // The fraction is 59.999994 minutes, which rounds to 60.000. It must carry into the degrees,
    // since a text such as "52 60.000" would be wrong.
    QTest::newRow("dm carries 60") << 52.9999999 << 1 << false << false << "N 53 00.000";
    QTest::newRow("dm carries west") << -122.999999 << 1 << true << false << "W 123 00.000";
    QTest::newRow("dm 59.9995 rounds up") << 10.99999917 << 1 << false << false << "N 11 00.000";
    // 0.9999833 * 60 is 59.998998, which rounds to 59.999 and must not carry.
    QTest::newRow("dm just below") << 10.9999833 << 1 << false << false << "N 10 59.999";
    // Minutes below ten as geocaching listings print them.
    QTest::newRow("dm minutes below ten")
        << 149.1299666666667 << 1 << true << true << "E 149\u00B0 07.798";
    QTest::newRow("dm whole and a few minutes")
        << 48.083333333333336 << 1 << false << true << "N 48\u00B0 05.000";
    // With zero whole degrees the letter is the only thing that still tells west from east.
    QTest::newRow("dm minutes below one") << -0.0083333333333 << 1 << true << false << "W 0 00.500";
    QTest::newRow("other notation") << 1.0 << 2 << false << false << "";
}

void TestGeo::formatCoordinate()
{
    QFETCH(double, value);
    QFETCH(int, notation);
    QFETCH(bool, longitude);
    QFETCH(bool, degreeSign);
    QFETCH(QString, text);
    QCOMPARE(FormatCoordinate(value, notation, longitude, degreeSign), text);
}

// The caller names the notation here, and the parser checks neither the range nor whether the
// letter suits the field. A letter decides the sign by itself, and a minus behind it is ignored.
void TestGeo::parseCoordinate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("notation");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("dd lower case") << "n 52.5" << 0 << true << 52.5;
    QTest::newRow("dd west") << "W 4.9" << 0 << true << -4.9;
    QTest::newRow("dd minus") << "-4.9" << 0 << true << -4.9;
    // The function isn't told which axis it reads, so E counts as a positive number in a latitude
    // field too.
    QTest::newRow("dd east in any field") << "E 4.9" << 0 << true << 4.9;
    QTest::newRow("dd letter ignores sign") << "N -52.5" << 0 << true << 52.5;
    QTest::newRow("dd south") << "  s12" << 0 << true << -12.0;
    QTest::newRow("dd empty") << "" << 0 << false << 0.0;
    QTest::newRow("dd blank") << "   " << 0 << false << 0.0;
    QTest::newRow("dd letter only") << "N" << 0 << false << 0.0;
    QTest::newRow("dd letters") << "abc" << 0 << false << 0.0;
    QTest::newRow("dm south") << "S 33 51.5" << 1 << true << -33.858333333333334;
    QTest::newRow("dm lower") << "s33 51.500" << 1 << true << -33.858333333333334;
    QTest::newRow("dm minus") << "-33 51.5" << 1 << true << -33.858333333333334;
    QTest::newRow("dm plain") << "52 30.000" << 1 << true << 52.5;
    QTest::newRow("dm formatter output") << "N 52 30.000" << 1 << true << 52.5;
    // Both forms of minutes below ten, and the two blanks of earlier texts.
    QTest::newRow("dm two-digit minutes")
        << "E 149 07.798" << 1 << true << (7.798 * 0.016666666666666666 + 149);
    QTest::newRow("dm one-digit minutes, two blanks")
        << "E 149  7.798" << 1 << true << (7.798 * 0.016666666666666666 + 149);
    QTest::newRow("dm whole minutes") << "N 52 30" << 1 << true << 52.5;
    QTest::newRow("dm sign after letter ignored") << "N -52 30" << 1 << true << 52.5;
    // In notation 1 the text after the whole degrees is taken as minutes, so "52.5" becomes 52
    // degrees and 0.5 minutes, about 52.00833, and not 52 and a half degrees.
    QTest::newRow("dm decimal degrees read as minutes")
        << "52.5" << 1 << true << (0.5 * 0.016666666666666666 + 52);
    QTest::newRow("dm no minutes") << "N 52" << 1 << false << 0.0;
    // The degree sign is refused here, though ParseTypedCoordinate reads it. Text meant for this
    // parser has to be formatted without the sign.
    QTest::newRow("dm degree sign") << "N 52\u00B030.5" << 1 << false << 0.0;
    QTest::newRow("dm letter only") << "N" << 1 << false << 0.0;
    QTest::newRow("dm empty") << "" << 1 << false << 0.0;
    QTest::newRow("other notation") << "52" << 5 << false << 0.0;
}

void TestGeo::parseCoordinate()
{
    QFETCH(QString, text);
    QFETCH(int, notation);
    QFETCH(bool, ok);
    QFETCH(double, value);
    // 999 lies outside the range of coordinates. Finding it unchanged after a refused text shows
    // that a failed parse leaves the caller's value alone.
    double v = 999;
    QCOMPARE(ParseCoordinate(text, notation, v), ok);
    QCOMPARE(v, ok ? value : 999.0);
}

// This parser works out the notation from the text and is told the axis instead. It is stricter
// than ParseCoordinate: the letter must fit the axis, the value must be in range, and
// contradictory input is refused instead of being partly ignored.
void TestGeo::parseTypedCoordinate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("longitude");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("plus sign") << "+52.5" << false << true << 52.5;
    QTest::newRow("minute mark") << "n 52 30'" << false << true << 52.5;
    QTest::newRow("pole") << "S 90" << false << true << -90.0;
    // The limit itself is allowed, 180 for a longitude and 90 for a latitude; the next row is
    // refused for being 0.0001 degree beyond it.
    QTest::newRow("antimeridian") << "W 180 0" << true << true << -180.0;
    QTest::newRow("past the antimeridian") << "E 180.0001" << true << false << 0.0;
    // A fraction in the degrees together with minutes would state the same part twice, so the text
    // is refused.
    QTest::newRow("fraction of a degree and minutes") << "N 52.5 10" << false << false << 0.0;
    // ParseCoordinate would ignore the minus behind the letter; here a letter and a sign together
    // are an error.
    QTest::newRow("two signs") << "S -35" << false << false << 0.0;
    QTest::newRow("letter behind") << "35.5 S" << false << false << 0.0;
    QTest::newRow("longitude letter on a latitude") << "E 35" << false << false << 0.0;
    QTest::newRow("decimal comma") << "N 52,5" << false << false << 0.0;
    QTest::newRow("blank") << "  " << false << false << 0.0;
}

void TestGeo::parseTypedCoordinate()
{
    QFETCH(QString, text);
    QFETCH(bool, longitude);
    QFETCH(bool, ok);
    QFETCH(double, value);
    double v = 999;
    QCOMPARE(ParseTypedCoordinate(text, longitude, v), ok);
    QCOMPARE(v, ok ? value : 999.0);
}

void TestGeo::formattedTextsReadBack()
{
    // What the formatter writes into an edit field must read back within the
    // rounding of its decimals, in both notations.
    for (double v = -179.987654; v < 180; v += 3.3333337) {
        for (int notation = 0; notation < 2; ++notation) {
            for (bool lon : {false, true}) {
                // The degree sign is left out because ParseCoordinate refuses it. Latitude letters
                // are used even for values beyond 90, which works since that parser has no range
                // check.
                const QString text = FormatCoordinate(v, notation, lon, false);
                double back = 999;
                QVERIFY2(ParseCoordinate(text, notation, back), qPrintable(text));
                // Half of the last printed digit: 0.00001 / 2 degree for notation 0, and 0.001 / 2
                // minute, divided by 60 to get degrees, for notation 1. The extra 1e-12 below
                // covers floating-point error.
                const double tolerance = notation == 0 ? 0.000005 : 0.0005 / 60;
                QVERIFY2(std::fabs(back - v) <= tolerance + 1e-12, qPrintable(text));
                // A typed position reads what any field or page shows.
                if (std::fabs(v) > (lon ? 180 : 90))
                    continue;
                // Only values within the axis range get here, since ParseTypedCoordinate refuses
                // the others. Texts with and without the degree sign must both read back without
                // the notation being passed.
                for (bool sign : {false, true}) {
                    const QString shown = FormatCoordinate(v, notation, lon, sign);
                    back = 999;
                    QVERIFY2(ParseTypedCoordinate(shown, lon, back), qPrintable(shown));
                    QVERIFY2(std::fabs(back - v) <= tolerance + 1e-12, qPrintable(shown));
                }
            }
        }
    }
}

// World positions are pixels from the north-west corner of a square map that is 256 pixels wide at
// zoom 0 and doubles with each level. Dividing by 256 gives the tile, and the remainder is the
// offset inside it.
void TestGeo::projection_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<double>("worldX");
    QTest::addColumn<double>("worldY");
    QTest::addColumn<int>("tileX");
    QTest::addColumn<int>("tileY");
    QTest::addColumn<double>("offX");
    QTest::addColumn<double>("offY");
    // 0/0 is a real place, the middle of the world, not "no position".
    QTest::newRow("0/0 zoom 0") << 0.0 << 0.0 << 0 << 128.0 << 128.0 << 0 << 0 << 128.0 << 128.0;
    QTest::newRow("0/0 zoom 1") << 0.0 << 0.0 << 1 << 256.0 << 256.0 << 1 << 1 << 0.0 << 0.0;
    // The world is 256 * 2^19 = 134217728 pixels wide; half of that is 67108864, which starts tile
    // 262144.
    QTest::newRow("0/0 zoom 19") << 0.0 << 0.0 << 19 << 67108864.0 << 67108864.0 << 262144 << 262144
                                 << 0.0 << 0.0;
    // The tiles of two cities as the tile servers number them.
    QTest::newRow("Berlin zoom 10") << 52.52 << 13.405 << 10 << 140833.22311 << 85971.47767 << 550
                                    << 335 << 33.22311 << 211.47767;
    QTest::newRow("Sydney zoom 12") << -33.8688 << 151.2093 << 12 << 964717.00821 << 629242.33267
                                    << 3768 << 2457 << 109.00821 << 250.33267;
    QTest::newRow("northern limit")
        << 85.05112878 << -180.0 << 2 << 0.0 << 0.0 << 0 << 0 << 0.0 << 0.0;
    // Mercator runs to infinity at the pole, so the latitude is held at the map's edge and y stays
    // 0. A longitude of -90 is a quarter of the 1024 pixels, hence x = 256 and tile 1.
    QTest::newRow("north pole clamped")
        << 90.0 << -90.0 << 2 << 256.0 << 0.0 << 1 << 0 << 0.0 << 0.0;
    // The last row holds the southern edge itself.
    QTest::newRow("south pole clamped")
        << -90.0 << 90.0 << 2 << 768.0 << 1024.0 << 3 << 3 << 0.0 << 256.0;
    // 180 degrees east is the same meridian as 180 west and takes the left edge, so x stays below
    // the world's width.
    QTest::newRow("antimeridian east")
        << 0.0 << 180.0 << 3 << 0.0 << 1024.0 << 0 << 4 << 0.0 << 0.0;
    QTest::newRow("just west of it")
        << 0.0 << 179.9999 << 3 << 2047.9994311 << 1024.0 << 7 << 4 << 255.9994311 << 0.0;
    QTest::newRow("just east of it")
        << 0.0 << -179.9999 << 3 << 0.0005689 << 1024.0 << 0 << 4 << 0.0005689 << 0.0;
    // 190 degrees east equals 170 west, 10 degrees from the left edge: 10 / 360 * 512 = 14.22
    // pixels.
    QTest::newRow("past it wraps")
        << 0.0 << 190.0 << 1 << 14.2222222 << 256.0 << 0 << 1 << 14.2222222 << 0.0;
}

void TestGeo::projection()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(int, zoom);
    QFETCH(double, worldX);
    QFETCH(double, worldY);
    QFETCH(int, tileX);
    QFETCH(int, tileY);
    QFETCH(double, offX);
    QFETCH(double, offY);
    // UnitX and UnitY give a fraction of the world that doesn't depend on zoom; WorldSize turns it
    // into pixels of one level.
    const double x = UnitX(lon) * WorldSize(zoom);
    const double y = UnitY(lat) * WorldSize(zoom);
    QVERIFY2(std::fabs(x - worldX) < 0.05, qPrintable(QString::number(x, 'f', 7)));
    QVERIFY2(std::fabs(y - worldY) < 0.05, qPrintable(QString::number(y, 'f', 7)));
    const TileAddress tile = TileAt(x, y, zoom);
    QCOMPARE(tile.nX, tileX);
    QCOMPARE(tile.nY, tileY);
    QVERIFY2(std::fabs(tile.dOffX - offX) < 0.05, qPrintable(QString::number(tile.dOffX, 'f', 7)));
    QVERIFY2(std::fabs(tile.dOffY - offY) < 0.05, qPrintable(QString::number(tile.dOffY, 'f', 7)));
    QVERIFY(tile.dOffX >= 0 && tile.dOffX < kTileSize);
    // An offset must stay strictly below the tile size. The southern edge expects 256.0 in the
    // table, which a value just below it meets within the tolerance of 0.05.
    QVERIFY(tile.dOffY >= 0 && tile.dOffY < kTileSize);
}

void TestGeo::projectionRoundTrip()
{
    // 1e-9 degree is about a tenth of a millimetre on the ground.
    for (double lat : {-85.0, -33.8688, 0.0, 1e-9, 52.52, 85.0})
        QVERIFY(std::fabs(LatOfUnitY(UnitY(lat)) - lat) < 1e-9);
    for (double lon : {-180.0, -0.5, 0.0, 13.405, 179.999})
        QVERIFY(std::fabs(LonOfUnitX(UnitX(lon)) - lon) < 1e-9);
    // Values that aren't finite stay recognisable as NaN and are not clamped to a place on the
    // map. The cluster test relies on this for its pin without a position.
    QVERIFY(std::isnan(UnitX(std::nan(""))));
    QVERIFY(std::isnan(UnitX(INFINITY)));
    QVERIFY(std::isnan(UnitY(std::nan(""))));
    // Hostile values stay inside the world.
    for (double lon : {1e308, -1e308, 540.0, -720.0})
        QVERIFY(UnitX(lon) >= 0 && UnitX(lon) < 1);
    // Latitudes are clamped where longitudes wrap: an enormous one ends on the northern edge 0 or
    // the southern edge 1.
    QCOMPARE(UnitY(1e308), 0.0);
    QCOMPARE(UnitY(-1e308), 1.0);
    // Zoom 2 has four columns, 0 to 3, so the one left of 0 is 3 and the one right of 3 is 0.
    QCOMPARE(WrapTileX(-1, 2), 3);
    QCOMPARE(WrapTileX(4, 2), 0);
    // Rows counted from the south are the mirror of those counted from the north: with eight rows
    // at zoom 3, row 0 becomes 7 - 0 = 7.
    QCOMPARE(TmsRow(0, 3), 7);
    QCOMPARE(TmsRow(7, 3), 0);
    // A level beyond the maximum gets the size of the maximum level, so an excessive zoom can't
    // make the world any larger.
    QCOMPARE(WorldSize(25), WorldSize(kMaxMapZoom));
}

// A template can be fetched when it has an http or https scheme in either case, names a host and
// holds no placeholder that stays unfilled. Expansion is separate and also works on templates that
// are refused.
void TestGeo::tileUrl_data()
{
    QTest::addColumn<QString>("templ");
    QTest::addColumn<QString>("expanded");
    QTest::addColumn<bool>("fetchable");
    QTest::newRow("default") << "https://tile.openstreetmap.org/{z}/{x}/{y}.png"
                             << "https://tile.openstreetmap.org/12/2200/1343.png" << true;
    QTest::newRow("http, repeated") << "http://t.example/{z}-{z}/{y}/{x}"
                                    << "http://t.example/12-12/1343/2200" << true;
    QTest::newRow("upper-case scheme") << "HTTPS://t.example/{z}"
                                       << "HTTPS://t.example/12" << true;
    QTest::newRow("no placeholders") << "https://t.example/tile.png"
                                     << "https://t.example/tile.png" << true;
    // Unknown placeholders are copied as they stand, and the leftover braces make the template
    // unfit to fetch.
    QTest::newRow("unknown kept") << "https://t.example/{s}/{z}"
                                  << "https://t.example/{s}/12" << false;
    QTest::newRow("file") << "file:///tmp/{z}/{x}/{y}.png"
                          << "file:///tmp/12/2200/1343.png" << false;
    QTest::newRow("ftp") << "ftp://t.example/{z}"
                         << "ftp://t.example/12" << false;
    QTest::newRow("relative") << "tiles/{z}/{x}/{y}.png"
                              << "tiles/12/2200/1343.png" << false;
    QTest::newRow("no host") << "https:///{z}"
                             << "https:///12" << false;
    QTest::newRow("empty") << ""
                           << "" << false;
}

void TestGeo::tileUrl()
{
    QFETCH(QString, templ);
    QFETCH(QString, expanded);
    QFETCH(bool, fetchable);
    QCOMPARE(ExpandTileUrl(templ, 12, 2200, 1343), expanded);
    // The question is asked about the template and not the expanded text, so a setting can be
    // judged before a tile is known.
    QCOMPARE(IsFetchableTileUrl(templ), fetchable);
}

// The bar takes the longest round length that fits into maxPixels. At 1 metre per pixel, 160
// pixels allow 160 m, so 100 m is chosen and drawn 100 pixels wide. Unknown units and unusable
// scales give width 0 and no text.
void TestGeo::scaleBar_data()
{
    QTest::addColumn<double>("metresPerPixel");
    QTest::addColumn<int>("maxPixels");
    QTest::addColumn<int>("metrics");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QString>("text");
    QTest::newRow("metres") << 1.0 << 160 << 0 << 100 << "100 m";
    // 1 km fills exactly the 100 pixels allowed, so a length that just fits is accepted.
    QTest::newRow("kilometres") << 10.0 << 100 << 0 << 100 << "1 km";
    QTest::newRow("5 km") << 40.0 << 160 << 0 << 125 << "5 km";
    // 160 m is about 525 ft, so 500 ft fits; that is 152.4 m and rounds to 152 pixels.
    QTest::newRow("feet") << 1.0 << 160 << 1 << 152 << "500 ft";
    // 160 pixels cover 8000 m, a little less than 5 miles, so the choice falls back to 2 miles:
    // 3219 / 50 is 64 pixels.
    QTest::newRow("miles") << 50.0 << 160 << 1 << 64 << "2 mi";
    QTest::newRow("nautical miles") << 100.0 << 160 << 2 << 93 << "5 nm";
    QTest::newRow("a fraction of a nautical mile") << 1.0 << 160 << 2 << 93 << "0.05 nm";
    QTest::newRow("unknown units") << 1.0 << 160 << 3 << 0 << "";
    QTest::newRow("no scale") << 0.0 << 160 << 0 << 0 << "";
    QTest::newRow("not finite") << double(INFINITY) << 160 << 0 << 0 << "";
}

void TestGeo::scaleBar()
{
    QFETCH(double, metresPerPixel);
    QFETCH(int, maxPixels);
    QFETCH(int, metrics);
    QFETCH(int, pixels);
    QFETCH(QString, text);
    const ScaleBar bar = ChooseScaleBar(metresPerPixel, maxPixels, metrics);
    QCOMPARE(bar.strText, text);
    QCOMPARE(bar.nPixels, pixels);
    QVERIFY(bar.nPixels <= maxPixels);
}

namespace {
// Positions are stored as fractions of the world, so one list of pins serves all zoom levels. A
// NaN latitude passes through UnitY and marks a pin without a position.
MapPin Pin(int record, double lat, double lon)
{
    MapPin pin;
    pin.nRecord = record;
    pin.dX = UnitX(lon);
    pin.dY = UnitY(lat);
    return pin;
}

// Icons of 16 pixels and discs as wide as a bold 10-pixel count needs.
ClusterSizes Sizes()
{
    // The index into discRadius is the number of digits of the count: a cluster of 2 has radius
    // 10, one of 1000 has radius 16.
    ClusterSizes sizes;
    sizes.dPinRadius = 8;
    sizes.discRadius = {0, 10, 11, 13, 16, 19, 22, 25, 28, 31, 34};
    sizes.dGap = 2;
    return sizes;
}
} // namespace

// The close pair is 0.0009 degree apart in latitude, about 34 pixels at zoom 15 but only 2 at zoom
// 11. The third pin is a degree away: about 38 pixels at zoom 5, and 2 at zoom 1, where everything
// merges. Icons with a radius of 8 overlap below 16 pixels.
void TestGeo::clusters_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QList<int>>("counts");
    // Two caches about 100 m apart and one 111 km away.
    QTest::newRow("zoom 5: the close two cluster") << 5 << QList<int>{2, 1};
    QTest::newRow("zoom 11: still overlapping") << 11 << QList<int>{2, 1};
    QTest::newRow("zoom 15: all apart") << 15 << QList<int>{1, 1, 1};
    QTest::newRow("zoom 1: everything") << 1 << QList<int>{3};
}

void TestGeo::clusters()
{
    QFETCH(int, zoom);
    QFETCH(QList<int>, counts);
    const std::vector<MapPin> pins = {Pin(0, 52.5, 13.4), Pin(1, 52.5009, 13.4), Pin(2, 53.5, 13.4),
                                      Pin(3, std::nan(""), 13.4)};
    CPinClusters clusters;
    clusters.Build(pins, zoom, Sizes());
    QList<int> got;
    int members = 0;
    for (const PinCluster& c : clusters.Clusters()) {
        got << c.nCount;
        // The index comes from the element's address, so Clusters() must hand out the same vector
        // on each call and not a copy.
        members += int(clusters.Members(int(&c - clusters.Clusters().data())).size());
    }
    QCOMPARE(got, counts);
    // The pin without a position is in none.
    QCOMPARE(members, 3);
    // The cluster sits at its members' mean.
    const PinCluster& first = clusters.Clusters().front();
    const double size = WorldSize(zoom);
    // A lone first pin is averaged with itself, which gives its own position and lets one formula
    // serve both cases.
    const double meanY = (pins[0].dY + (first.nCount > 1 ? pins[1].dY : pins[0].dY)) / 2 * size;
    // The row with a single cluster is left out because it has three members, while meanY covers
    // only two.
    if (counts.size() > 1)
        QVERIFY(std::fabs(first.dY - meanY) < 1e-6);
}

void TestGeo::clustersNeverOverlap_data()
{
    QTest::addColumn<int>("zoom");
    for (int zoom : {2, 6, 9, 12, 15, 18})
        QTest::addRow("zoom %d", zoom) << zoom;
}

void TestGeo::clustersNeverOverlap()
{
    // Dense knots inside a thinner field: merging two clusters moves and
    // grows the disc, which may then cover a third.
    QFETCH(int, zoom);
    std::vector<MapPin> pins;
    quint32 state = 12345;
    // A linear congruential generator: the unsigned product wraps at 2^32 by definition, and the
    // upper 24 bits divided by 2^24 give a number from 0 up to but not including 1. The sequence
    // is therefore the same on each platform.
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / double(1 << 24);
    };
    for (int i = 0; i < 4000; ++i) {
        const bool knot = i % 3 == 0;
        // Each third pin falls into a square of 0.01 degree, the rest into a field of 2 by 3
        // degrees. At middle zooms the crowded spot forms large discs among single pins.
        const double lat = 49 + (knot ? 0.3 + 0.01 * next() : 2 * next());
        const double lon = 12 + (knot ? 0.7 + 0.01 * next() : 3 * next());
        pins.push_back(Pin(i, lat, lon));
    }
    const ClusterSizes sizes = Sizes();
    CPinClusters clusters;
    clusters.Build(pins, zoom, sizes);
    const std::vector<PinCluster>& all = clusters.Clusters();
    int members = 0;
    for (size_t a = 0; a < all.size(); ++a) {
        members += all[a].nCount;
        // The stored count and the member list must agree, or a label would show a number
        // different from what the cluster holds.
        QCOMPARE(int(clusters.Members(int(a)).size()), all[a].nCount);
        // Clusters are ordered by their first pin, and strictly, so no two of them begin with the
        // same one.
        if (a > 0)
            QVERIFY(all[a - 1].nFirst < all[a].nFirst);
        for (size_t b = a + 1; b < all.size(); ++b) {
            const double apart = std::hypot(all[a].dX - all[b].dX, all[a].dY - all[b].dY);
            // Discs may touch but not overlap: the centres must be at least the sum of both radii
            // apart. The gap in the sizes is not demanded here.
            const double need = sizes.RadiusOf(all[a].nCount) + sizes.RadiusOf(all[b].nCount);
            if (apart < need)
                QFAIL(qPrintable(QString("clusters of %1 and %2 are %3 px apart")
                                     .arg(all[a].nCount)
                                     .arg(all[b].nCount)
                                     .arg(apart)));
        }
    }
    // The counts add up to the number of pins, as they must when each pin is in exactly one
    // cluster.
    QCOMPARE(members, int(pins.size()));
}

void TestGeo::hitTest()
{
    const std::vector<MapPin> pins = {Pin(0, 52.5, 13.4), Pin(1, 52.5009, 13.4),
                                      Pin(2, 53.5, 13.4)};
    CPinClusters clusters;
    clusters.Build(pins, 15, Sizes());
    const double size = WorldSize(15);
    for (int i = 0; i < 3; ++i) {
        const double x = pins[size_t(i)].dX * size, y = pins[size_t(i)].dY * size;
        // The point is 6 pixels off in both directions, sqrt(72) = 8.5 from the pin and so within
        // the 10 allowed. The nearest other pin is some 34 pixels away and can't be mistaken for
        // it.
        const int hit = clusters.HitTest(x + 6, y - 6, 10);
        QVERIFY(hit >= 0);
        QCOMPARE(clusters.Clusters()[size_t(hit)].nFirst, i);
        // 11 pixels exceed the limit of 10, and a miss is reported as -1.
        QCOMPARE(clusters.HitTest(x + 11, y, 10), -1);
    }
    QCOMPARE(clusters.HitTest(std::nan(""), 0, 10), -1);
    CPinClusters none;
    none.Build({}, 3, Sizes());
    QCOMPARE(none.HitTest(0, 0, 10), -1);

    // A disc of 1000 (radius 16) with a lone pin 30 pixels east of it: the
    // disc is hit anywhere on it, even where the pin's centre is nearer.
    std::vector<MapPin> crowd(1000, MapPin{0, 0, 1000 / size, 1000 / size});
    // Dividing by the world size makes these plain pixel positions at zoom 15: the crowd at 1000
    // and the lone pin at 1030. The radii 16 and 8 add up to 24, less than the 30 between them, so
    // they stay two clusters.
    crowd.push_back(MapPin{1, 0, 1030 / size, 1000 / size});
    CPinClusters wide;
    wide.Build(crowd, 15, Sizes());
    QCOMPARE(int(wide.Clusters().size()), 2);
    const ClusterSizes sizes = Sizes();
    QCOMPARE(wide.HitTest(1014, 1000, 10, &sizes), 0);
    // The disc's centre is 15.5 pixels away and the pin's only 14.5, yet the point lies inside the
    // disc's radius of 16 and outside the pin's reach.
    QCOMPARE(wide.HitTest(1015.5, 1000, 10, &sizes), 0);
    // 22 pixels from the disc's centre is outside it, while the pin is only 8 away.
    QCOMPARE(wide.HitTest(1022, 1000, 10, &sizes), 1);
    // 17 pixels below the centre is just outside the radius of 16, so the disc is missed.
    QCOMPARE(wide.HitTest(1000, 1017, 10, &sizes), -1);
    // Without sizes only the distance of 10 counts. The centres are 14 and 16 pixels away, so the
    // same point now hits nothing.
    QCOMPARE(wide.HitTest(1014, 1000, 10), -1);
    // Every pin on its own when nothing is to be grouped.
    CPinClusters apart;
    // Default sizes switch grouping off. At zoom 0 the three pins lie within about two pixels of
    // each other and still stay separate.
    apart.Build(pins, 0, ClusterSizes());
    QCOMPARE(int(apart.Clusters().size()), 3);
}

// The guiless main starts only a core application, which is enough because no test here needs a
// window or fonts.
QTEST_GUILESS_MAIN(TestGeo)
void TestGeo::distanceToSegment_data()
{
    // GeoPoint takes the latitude first, so {0, 0.5} lies on the equator at half a degree east.
    QTest::addColumn<GeoPoint>("p");
    QTest::addColumn<GeoPoint>("a");
    QTest::addColumn<GeoPoint>("b");
    QTest::addColumn<double>("metres");
    // Along the equator one degree is kEarthRadius * kDegToRad metres.
    const double degree = kEarthRadius * kDegToRad;
    QTest::newRow("on the segment") << GeoPoint{0, 0.5} << GeoPoint{0, 0} << GeoPoint{0, 1} << 0.0;
    QTest::newRow("beside it: the foot")
        << GeoPoint{0.01, 0.5} << GeoPoint{0, 0} << GeoPoint{0, 1} << 0.01 * degree;
    // The nearest point is held within the segment. Measured against the endless line through a
    // and b, the distance would be 0.
    QTest::newRow("beyond an end: the end")
        << GeoPoint{0, 1.5} << GeoPoint{0, 0} << GeoPoint{0, 1} << 0.5 * degree;
    QTest::newRow("before the start")
        << GeoPoint{0, -0.25} << GeoPoint{0, 0} << GeoPoint{0, 1} << 0.25 * degree;
    // Both ends are the same, so there is no direction to project on, and the distance to that one
    // point is the answer.
    QTest::newRow("a segment of one point")
        << GeoPoint{1, 0} << GeoPoint{0, 0} << GeoPoint{0, 0} << degree;
    // The segment takes the short way over 180 degrees. Followed the long way round, it would
    // leave p half a degree from its ends.
    QTest::newRow("across the antimeridian")
        << GeoPoint{0, 180} << GeoPoint{0, 179.5} << GeoPoint{0, -179.5} << 0.0;
}

void TestGeo::distanceToSegment()
{
    QFETCH(GeoPoint, p);
    QFETCH(GeoPoint, a);
    QFETCH(GeoPoint, b);
    QFETCH(double, metres);
    QVERIFY2(std::abs(DistanceToSegment(p, a, b) - metres) < 0.01,
             qPrintable(QString::number(DistanceToSegment(p, a, b), 'f', 3)));
}

void TestGeo::routeIndexMatchesEverySegment()
{
    // The grid must find exactly what measuring every segment finds: long
    // segments, near the poles, across the antimeridian, one-point lines.
    std::mt19937 random(7);
    // One generator supplies both the lines and the test points, so adding or removing a draw
    // changes all the input after it.
    std::uniform_real_distribution<double> unit(0, 1);
    for (double radius : {50.0, 1000.0, 250000.0}) {
        std::vector<std::vector<GeoPoint>> lines;
        for (int l = 0; l < 6; ++l) {
            std::vector<GeoPoint> line;
            double lat = -80 + 160 * unit(random), lon = -180 + 360 * unit(random);
            // The first line is a single point; the others get 2 to 41 points, as unit stays below
            // 1.
            const int points = l == 0 ? 1 : 2 + int(40 * unit(random));
            // Points of the second line lie up to 20 degrees apart on each axis, giving segments
            // that span many cells of the grid. The others move by at most 0.025 degree.
            const double step = l == 1 ? 40 : 0.05;
            for (int i = 0; i < points; ++i) {
                // Only the stored copy is clamped, since the running latitude may wander past the
                // pole. The longitude needs one correction at most, as a step is never longer than
                // 20 degrees.
                line.push_back({std::clamp(lat, -89.9, 89.9), lon});
                lat += step * (unit(random) - 0.5);
                lon += step * (unit(random) - 0.5);
                if (lon > 180)
                    lon -= 360;
                if (lon < -180)
                    lon += 360;
            }
            lines.push_back(line);
        }
        // Close to the pole 120 degrees of longitude are only a short way, so a line can be near
        // points whose longitude is far off.
        lines.push_back({{89.95, 0}, {89.95, 120}});
        lines.push_back({{10, 179.99}, {10.01, -179.99}});
        // This line ends just before the antimeridian without crossing it, but its surroundings
        // reach over to the other side.
        lines.push_back({{-20, 179.9995}, {-20.001, 179.9999}});
        const CRouteIndex index(lines, radius);
        int near = 0;
        for (int n = 0; n < 4000; ++n) {
            // Points near the lines' points, and anywhere.
            GeoPoint p;
            if (n % 2) {
                // With nine lines, an odd number, the odd values of n still visit each line in
                // turn.
                const auto& line = lines[size_t(n) % lines.size()];
                const GeoPoint& q = line[size_t(n / 2) % line.size()];
                // The shift is at most 0.01 degree, roughly 1.1 km north or south, so with the
                // smaller radii some points land inside and some outside.
                p = {std::clamp(q.dLat + 0.02 * (unit(random) - 0.5), -90.0, 90.0),
                     std::clamp(q.dLon + 0.02 * (unit(random) - 0.5), -180.0, 180.0)};
            } else {
                p = {-90 + 180 * unit(random), -180 + 360 * unit(random)};
            }
            // The reference answer measures each segment until one is within the radius. The last
            // point is paired with itself, which lets a one-point line count and changes nothing
            // for longer ones.
            bool expected = false;
            for (const auto& line : lines)
                for (size_t i = 0; i < line.size() && !expected; ++i)
                    expected = DistanceToSegment(p, line[i],
                                                 line[i + 1 < line.size() ? i + 1 : i]) <= radius;
            QCOMPARE(index.Near(p), expected);
            near += expected ? 1 : 0;
        }
        // At least one point must have been near for each radius, or an index that always says no
        // could pass.
        QVERIFY(near > 0);
    }
    // Near the antimeridian, from its other side.
    QVERIFY(CRouteIndex({{{-20, 179.9995}, {-20.001, 179.9999}}}, 1000).Near({-20, -179.9999}));
    // A radius of 0 finds nothing, not even a point that lies on the line itself.
    QVERIFY(!CRouteIndex({{{1, 1}, {2, 2}}}, 0).Near({1, 1}));
    // A line without points is accepted and is near nothing.
    QVERIFY(!CRouteIndex({{}}, 100).Near({1, 1}));
}

#include "tst_geo.moc"
