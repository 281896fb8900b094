/*
 * Checks the shared helpers for text, numbers, types, times and settings against outside
 * references where there is one: printf, strtod, the C library's time conversion or QLocale. Table
 * tests pair a slot that fills rows with a slot that fetches one row by column name; the other
 * tests loop over generated values and report the first mismatch. Several tests change state of
 * the whole process, such as the C locale, TZ or the file size limit, and put it back for the
 * tests that follow. The settings tests each start with a TestEnv and then go through the profile
 * and the global settings variables.
 */
#include "testsupport.h"

#include "common/settingsstore.h"
#include "common/textformat.h"
#include "common/timevalue.h"
#include "common/typetable.h"

#include <QSettings>
#include <QTest>

#include <QDir>
#include <QFileInfo>

#if WAYFOLD_POSIX_TESTS
#include <sys/resource.h>
#endif

#include <locale.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace {

// printf itself under the "C" locale of this thread: what CFormat and the
// number texts are held to, digit for digit.
QString Printf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
QString Printf(const char* format, ...)
{
    // Made once and kept for the whole run, since this function is called hundreds of thousands of
    // times.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    // uselocale changes only the calling thread and overrides what setlocale set for the process.
    // The reference text therefore keeps its decimal point even while a test runs CFormat under a
    // German locale.
    const locale_t previous = uselocale(c);
    va_list ap;
    va_start(ap, format);
    // The first pass only measures. It uses up the argument list, so the list must be started
    // again before the second pass, which writes into a buffer with one byte more for the
    // terminator.
    const int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::vector<char> text(size_t(n) + 1);
    va_start(ap, format);
    std::vsnprintf(text.data(), text.size(), format, ap);
    va_end(ap);
    uselocale(previous);
    return QString::fromUtf8(text.data(), n);
}

// Restores the process's C locale when it goes.
class CLocaleScope
{
public:
    explicit CLocaleScope(const char* name)
    {
        // A null name only asks for the current locale. The text returned belongs to the C library
        // and a later setlocale may overwrite it, so it is copied before the next call.
        const char* old = std::setlocale(LC_ALL, nullptr);
        m_saved = old ? QByteArray(old) : QByteArray("C");
        // A null result means that the locale is not installed and nothing was changed. Callers
        // must ask IsSet, or their test would run under the old locale and prove nothing.
        m_bSet = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~CLocaleScope() { std::setlocale(LC_ALL, m_saved.constData()); }
    bool IsSet() const { return m_bSet; }

private:
    QByteArray m_saved;
    bool m_bSet = false;
};

} // namespace

// Qt Test runs the private slots in the order declared. For a slot with a partner of the same name
// plus _data it calls the partner first, then the slot once for each row. Renaming one of a pair
// without the other leaves QFETCH without its data.
class TestCommon : public QObject
{
    Q_OBJECT
private slots:
    void replace_data();
    void replace();
    void formatIgnoresLocale();
    void typeTexts_data();
    void typeTexts();
    void numberTexts_data();
    void numberTexts();
    void numberTextsOfAnyDouble();
    void formatMatchesPrintf_data();
    void formatMatchesPrintf();
    void fixedTextLengthBesidePowersOfTen();
    void scanDouble_data();
    void scanDouble();
    void scanDoubleMatchesStrtod();
    void scanInt_data();
    void scanInt();
    void parseGpxTime_data();
    void parseGpxTime();
    void localConversionRoundTrips_data();
    void localConversionRoundTrips();
    void offsetMemoGivesTheLibrarysTimes_data();
    void offsetMemoGivesTheLibrarysTimes();
    void formatDate();
    void dateTextsOfManyRows_data();
    void dateTextsOfManyRows();
    void dateLengthsInEveryKindOfFormat_data();
    void dateLengthsInEveryKindOfFormat();
    void freshProfile();
    void startupReadsStoredValues();
    void homePosition_data();
    void homePosition();
    void writeAfterOk();
    void writeAfterOkLeavesUnchangedMetricsUnwritten();
    void fullDiskKeepsTheProfile_data();
    void fullDiskKeepsTheProfile();
    void sortKey_data();
    void sortKey();
};

void TestCommon::replace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("count");
    // The count is the number of replacements, which the test checks beside the text.
    QTest::newRow("all") << "a$x b$x"
                         << "$x"
                         << "1"
                         << "a1 b1" << 2;
    // Matches are taken from left to right and do not share characters: "aaaa" holds "aa" at 0 and
    // at 2, so the count is 2, not the 3 places where it could start.
    QTest::newRow("no overlap") << "aaaa"
                                << "aa"
                                << "b"
                                << "bb" << 2;
    QTest::newRow("case") << "Ab ab"
                          << "ab"
                          << "x"
                          << "Ab x" << 1;
    // The replacement contains the search text. Were the inserted "aa" searched again, the count
    // would pass 1 and the loop might not end.
    QTest::newRow("not rescanned") << "ab"
                                   << "a"
                                   << "aa"
                                   << "aab" << 1;
    QTest::newRow("delete") << "[b]x[/b]"
                            << "[b]"
                            << ""
                            << "x[/b]" << 1;
    // An empty text could be found at every position; the rule is that it matches nowhere and
    // leaves the text alone.
    QTest::newRow("empty search") << "abc"
                                  << ""
                                  << "x"
                                  << "abc" << 0;
}

void TestCommon::replace()
{
    QFETCH(QString, text);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, expected);
    QFETCH(int, count);
    // Replace changes its first argument in place and returns the count, so this call has to come
    // before the comparison of the text.
    QCOMPARE(int(Replace(text, from, to)), count);
    QCOMPARE(text, expected);
}

void TestCommon::formatIgnoresLocale()
{
    // Qt sets the C locale from the environment; a German one writes commas.
    const char* old = std::setlocale(LC_ALL, nullptr);
    // A copy, because the next setlocale may overwrite the text that old points to.
    const QByteArray saved = old ? QByteArray(old) : QByteArray("C");
    QVERIFY2(std::setlocale(LC_ALL, "de_DE.UTF-8"),
             "the de_DE.UTF-8 locale is missing (the README's test command generates it)");
    // Proves that the German locale is really in force. With a decimal point here the checks below
    // would pass without testing anything.
    QCOMPARE(QByteArray(std::localeconv()->decimal_point), QByteArray(","));
    // 12.25 is exact in binary and lies halfway between 12.2 and 12.3; such ties go to the even
    // digit, hence 12.2. In the same way 99.5 without decimals becomes 100.
    QCOMPARE(CFormat("%.1f km", 12.25), QStringLiteral("12.2 km"));
    QCOMPARE(CFormat("%.f", 99.5), QStringLiteral("100"));
    QCOMPARE(CFormat("%f", 12.5), QStringLiteral("12.500000"));
    QCOMPARE(CFormat("%s %.5f", "N", 52.123456), QStringLiteral("N 52.12346"));
    double v = 0;
    // Reading must ignore the locale as well: strtod under this one would stop at the point and
    // give 12.
    QVERIFY(ScanDouble("12.500000", v));
    QCOMPARE(v, 12.5);
    std::setlocale(LC_ALL, saved.constData());
}

void TestCommon::typeTexts_data()
{
    // A text from a file, what the cache tables look up, the child waypoint
    // type it carries (null for none) and whether it names "Multi-Cache".
    QTest::addColumn<QString>("text");
    // The two QString columns treat null and empty differently. QString() in childType means that
    // the text carries no child type, while "" means that it carries one with an empty name.
    QTest::addColumn<QString>("cacheKey");
    QTest::addColumn<QString>("childType");
    QTest::addColumn<bool>("namesMulti");
    QTest::newRow("as listed") << "Multi-Cache"
                               << "Multi-Cache" << QString() << true;
    QTest::newRow("other case") << "mULTI-cache"
                                << "mULTI-cache" << QString() << true;
    QTest::newRow("white space, no-break space")
        << QString::fromUtf16(u"\t Multi-Cache\u00a0\n") << "Multi-Cache" << QString() << true;
    // The cache key drops the prefix in any case, and the white space after it. The match with the
    // type name does not drop it, so this text yields the key "Multi-Cache" and still does not
    // name that type.
    QTest::newRow("prefix") << "GEOCACHE| Multi-Cache "
                            << "Multi-Cache" << QString() << false;
    QTest::newRow("prefix alone") << " Geocache|"
                                  << "" << QString() << false;
    // The prefix counts only at the start of the trimmed text; further in it is ordinary text and
    // stays in the key.
    QTest::newRow("prefix inside") << "x Geocache|Multi-Cache"
                                   << "x Geocache|Multi-Cache" << QString() << false;
    QTest::newRow("only A-Z fold") << QString::fromUtf16(u"Multi-Cach\u00c9")
                                   << QString::fromUtf16(u"Multi-Cach\u00c9") << QString() << false;
    QTest::newRow("Kelvin sign is no k")
        << QString::fromUtf16(u"Multi-Cac\u212ae") << QString::fromUtf16(u"Multi-Cac\u212ae")
        << QString() << false;
    // A waypoint prefix stays in the cache key, which is only trimmed at the ends, while the child
    // type is the trimmed rest after the bar.
    QTest::newRow("child type") << " waypoint| Parking Area "
                                << "waypoint| Parking Area"
                                << "Parking Area" << false;
    QTest::newRow("child type, empty rest") << "Waypoint|"
                                            << "Waypoint|"
                                            << "" << false;
    QTest::newRow("empty") << ""
                           << "" << QString() << false;
}

void TestCommon::typeTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, cacheKey);
    QFETCH(QString, childType);
    QFETCH(bool, namesMulti);
    QCOMPARE(CacheTypeKey(text).toString(), cacheKey);
    const QStringView child = ChildWaypointTypeKey(text);
    // Compared on its own because QString's equality takes null and empty as the same; the next
    // comparison alone could not tell "no child type" from an empty one.
    QCOMPARE(child.isNull(), childType.isNull());
    QCOMPARE(child.toString(), childType);
    QCOMPARE(TypeTextMatches(text, u"Multi-Cache"), namesMulti);
    // White space alone does not match an empty name, although nothing is left of it after
    // trimming.
    QVERIFY(!TypeTextMatches(u"  ", u""));
}

void TestCommon::numberTexts_data()
{
    // AppendG17 and AppendFixed must give printf's digits for every value:
    // the exponent switches of %g, ties, values just beside a rounding edge,
    // and the extremes.
    QTest::addColumn<double>("value");
    // min() of a floating type is its smallest positive normal value, not its most negative one.
    // One denorm_min below it lies the largest subnormal.
    const double kMin = std::numeric_limits<double>::min();
    const double kTrue = std::numeric_limits<double>::denorm_min();
    const double kMax = std::numeric_limits<double>::max();
    // Ties go to the even digit: with no decimals 0.5 gives 0, while 1.5 and 2.5 both give 2.
    // Values such as 0.15 only look like ties. The double is slightly below 0.15 and gives 0.1
    // with one decimal, whereas the double for 0.05 is slightly above and also gives 0.1.
    const struct
    {
        const char* name;
        double value;
    } rows[] = {
        {"zero", 0.0},
        {"minus zero", -0.0},
        {"smallest subnormal", kTrue},
        {"minus smallest subnormal", -kTrue},
        {"largest subnormal", kMin - kTrue},
        {"a subnormal", 1e-320},
        {"smallest normal", kMin},
        {"largest", kMax},
        {"minus largest", -kMax},
        {"0.1", 0.1},
        {"0.1 + 0.2", 0.1 + 0.2},
        {"1/3", 1.0 / 3.0},
        {"2/3", 2.0 / 3.0},
        {"1e-4 (no exponent yet)", 1e-4},
        {"below 1e-4", std::nextafter(1e-4, 0.0)},
        {"1e-5 (exponent)", 1e-5},
        {"1e16", 1e16},
        {"below 1e17", std::nextafter(1e17, 0.0)},
        {"1e17 (exponent)", 1e17},
        {"2^53", 9007199254740992.0},
        {"2^53 + 2", 9007199254740994.0},
        {"a latitude", 52.370216},
        {"a longitude", -4.899431},
        {"a distance", 1234.5678901234567},
        {"0.5 (tie)", 0.5},
        {"1.5 (tie)", 1.5},
        {"2.5 (tie)", 2.5},
        {"-0.5 (tie)", -0.5},
        {"0.05", 0.05},
        {"0.15", 0.15},
        {"0.25 (tie)", 0.25},
        {"0.35", 0.35},
        {"999.5 (tie)", 999.5},
        {"below 999.5", std::nextafter(999.5, 0.0)},
        {"above 999.5", std::nextafter(999.5, 1e9)},
        {"99.995", 99.995},
        {"9.995", 9.995},
        {"99999.95", 99999.95},
        {"-0.4", -0.4},
        {"-0.04", -0.04},
        {"1e20", 1e20},
        {"1e22", 1e22},
        {"1e23", 1e23},
        {"123456789012345678", 123456789012345678.0},
        {"1.00000000000000005 edge", 1.0000000000000002},
        {"0.30000000000000004", 0.30000000000000004},
        {"5e-324 times 3", 3 * kTrue},
        {"2.2250738585072011e-308", 2.2250738585072011e-308},
        {"360", 360.0},
        {"359.99999999999994", std::nextafter(360.0, 0.0)},
    };
    for (const auto& row : rows)
        QTest::newRow(row.name) << row.value;
}

void TestCommon::numberTexts()
{
    QFETCH(double, value);
    QString g17;
    AppendG17(g17, value);
    // 17 significant digits are enough to tell any two doubles apart, so a wrong last digit shows
    // here.
    QCOMPARE(g17, Printf("%.17g", value));
    for (int decimals = 0; decimals <= 3; ++decimals) {
        // Starts with a character already in the string, which shows that AppendFixed adds at the
        // end and does not replace. The length check below takes this one character off again.
        QString fixed = QStringLiteral("x");
        AppendFixed(fixed, value, decimals);
        QCOMPARE(fixed, QStringLiteral("x") + Printf("%.*f", decimals, value));
        // FixedTextLength has to foresee the size of the text, sign and rounding carry included:
        // 999.5 without decimals is "1000", so 4 and not 3.
        QCOMPARE(FixedTextLength(value, decimals), int(fixed.size()) - 1);
    }
}

void TestCommon::fixedTextLengthBesidePowersOfTen()
{
    // Where rounding may carry into a new digit: just below each power of
    // ten, at the half unit of every number of decimals and beside it, and
    // at half the power, where the counted branch starts.
    int checked = 0;
    for (int k = 0; k <= 16; ++k) {
        const double power = std::pow(10.0, k);
        for (int decimals = 0; decimals <= 17; ++decimals) {
            // Half a unit of the last decimal shown, the distance below a power of ten at which
            // rounding carries. For 100 with one decimal it is 0.05: from 99.95 on the text is
            // "100.0" with 5 characters, just below it "99.9" with 4.
            const double half = 0.5 * std::pow(10.0, -decimals);
            for (double centre : {power, power - half, power / 2, power - 2 * half}) {
                // Goes three representable values down from the centre, and the loop below then
                // visits seven upward, so the centre is tested with three neighbours on each side.
                // For the centre 0, which comes from power 1 without decimals, the steps down stay
                // at 0 and the seven values start there.
                double value = centre;
                for (int step = 0; step < 3; ++step)
                    value = std::nextafter(value, 0.0);
                for (int step = 0; step < 7; ++step, value = std::nextafter(value, 1e300)) {
                    // The minus sign adds one character and must not shift the edge at which the
                    // carry happens.
                    for (double signedValue : {value, -value}) {
                        QString text;
                        AppendFixed(text, signedValue, decimals);
                        if (FixedTextLength(signedValue, decimals) != text.size())
                            QFAIL(qPrintable(QStringLiteral("%1 with %2 decimals: %3 for \"%4\"")
                                                 .arg(CFormat("%.17g", signedValue))
                                                 .arg(decimals)
                                                 .arg(FixedTextLength(signedValue, decimals))
                                                 .arg(text)));
                        ++checked;
                    }
                }
            }
        }
    }
    // 17 powers, 18 numbers of decimals, 4 centres, 7 values and 2 signs make 17136 checks. The
    // number has to be changed together with the loops, and it shows that none of them ended
    // early.
    QCOMPARE(checked, 17 * 18 * 4 * 7 * 2);
    // The supported decimals are 0 to 17. Outside that range the answer is 0, which no real text
    // has as its length, so a caller can tell it from a count.
    QCOMPARE(FixedTextLength(1.0, -1), 0);
    QCOMPARE(FixedTextLength(1.0, 18), 0);
}

void TestCommon::numberTextsOfAnyDouble()
{
    // Random bit patterns (every exponent, NaN and infinities included) and
    // random values of the sizes the list shows, against printf. A fixed
    // seed keeps a failure reproducible.
    quint64 state = 0x9E3779B97F4A7C15ull;
    // Adds a constant to the state on each call and mixes the sum by shifts and multiplications,
    // in unsigned arithmetic that wraps by definition. The same start gives the same sequence on
    // every platform, unlike a library's generator with its own seed.
    auto next = [&] {
        quint64 z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    int checked = 0;
    for (int i = 0; i < 40000; ++i) {
        const quint64 bits = next();
        double value;
        if (i % 2 == 0) {
            // Copies the bytes because reading the integer through a double pointer would break
            // the aliasing rules.
            std::memcpy(&value, &bits, sizeof value);
        } else {
            // 0 to 20,000 km with a few decimals' worth of noise.
            value = double(bits >> 11) * 0x1.0p-53 * 2e7;
            // Every second one of the ranged values (i = 1, 5, 9 and so on) is moved close to the
            // middle between two thousandths: 1234.56718 becomes 1234.567 and then 1234.5675.
            if (i % 4 == 1)
                value = std::round(value * 1000.0) / 1000.0 + 0.0005;
        }
        QString g17;
        AppendG17(g17, value);
        // Compared by hand so that the message can carry the 64 bits in hexadecimal. From them the
        // value can be rebuilt exactly, which the text of a NaN would not allow.
        if (g17 != Printf("%.17g", value))
            QFAIL(qPrintable(QStringLiteral("%.17g of bits %1: %2, printf %3")
                                 .arg(bits, 16, 16, QLatin1Char('0'))
                                 .arg(g17, Printf("%.17g", value))));
        for (int decimals : {0, 1, 2}) {
            QString fixed;
            AppendFixed(fixed, value, decimals);
            if (fixed != Printf("%.*f", decimals, value))
                QFAIL(qPrintable(QStringLiteral("%.%1f of bits %2: %3, printf %4")
                                     .arg(decimals)
                                     .arg(bits, 16, 16, QLatin1Char('0'))
                                     .arg(fixed, Printf("%.*f", decimals, value))));
            // Covers NaN and infinity too: the length has to fit whatever text AppendFixed gives
            // for them.
            if (FixedTextLength(value, decimals) != fixed.size())
                QFAIL(qPrintable(QStringLiteral("length of %.%1f of bits %2: %3, text %4")
                                     .arg(decimals)
                                     .arg(bits, 16, 16, QLatin1Char('0'))
                                     .arg(FixedTextLength(value, decimals))
                                     .arg(fixed)));
        }
        ++checked;
    }
    QCOMPARE(checked, 40000);
}

void TestCommon::formatMatchesPrintf_data()
{
    // Each format against printf in the "C" locale over values that are
    // easy to get wrong, while the process runs under a locale with a
    // decimal comma.
    QTest::addColumn<QByteArray>("format");
    // The letter chooses the type of the arguments that formatMatchesPrintf passes. A format
    // listed under the wrong letter would read its arguments with the wrong type, which is
    // undefined for printf.
    QTest::addColumn<char>("kind"); // d(ouble), i(nt), l(ong long), s(tring), c(har)
    for (const char* f : {"%f",     "%.0f",   "%.1f",    "%.2f",   "%.3f",    "%.17f",   "%.40f",
                          "%F",     "%e",     "%.0e",    "%.3E",   "%.16e",   "%g",      "%.0g",
                          "%.1g",   "%.6g",   "%.17g",   "%.30g",  "%.60g",   "%G",      "%#.0f",
                          "%#.0e",  "%+.2f",  "% .2f",   "%08.2f", "%-8.2f|", "%+08.3e", "%12g",
                          "%-12G|", "%06.3f", "%010.1f", "%+010g", "%5.1f km"})
        QTest::newRow(f) << QByteArray(f) << 'd';
    // The signed and the unsigned conversions share one list because all of them take an argument
    // of the size of int. The h and hh forms cut it down: 65536 gives 0 with %hd, and 255 gives -1
    // with %hhd.
    for (const char* f :
         {"%d",     "%5d",  "%-5d|",     "%05d", "%+d", "% d", "%.3d",  "%.0d", "%8.3d",
          "%-+6d|", "%02d", "%04d-%02d", "%x",   "%#x", "%X",  "%#08X", "%o",   "%#o",
          "%#.0o",  "%u",   "%.0u",      "%hhd", "%hd", "%hu", "%.70d"})
        QTest::newRow(f) << QByteArray(f) << 'i';
    for (const char* f : {"%lld", "%llu", "%20lld", "%-20llx|", "%+lld"})
        QTest::newRow(f) << QByteArray(f) << 'l';
    for (const char* f : {"%s", "%5s", "%-5s|", "%.2s", "%-3s", "%.0s", "<%s:%s>"})
        QTest::newRow(f) << QByteArray(f) << 's';
    // "100%%" takes no argument at all. It sits here because printf allows arguments that the
    // format does not use.
    for (const char* f : {"%c", "%3c", "%-3c|", "100%%"})
        QTest::newRow(f) << QByteArray(f) << 'c';
}

// Non-literal formats, which the table above needs; the compiler checks
// CFormat's literal ones.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#endif

void TestCommon::formatMatchesPrintf()
{
    QFETCH(QByteArray, format);
    QFETCH(char, kind);
    // Lasts for the whole function. The comparison macros return from the middle of it when they
    // fail, and the destructor then still restores the locale for the next row.
    CLocaleScope german("de_DE.UTF-8");
    QVERIFY2(german.IsSet(),
             "the de_DE.UTF-8 locale is missing (the README's test command generates it)");
    const char* f = format.constData();
    const double kTrue = std::numeric_limits<double>::denorm_min();
    const double kInf = std::numeric_limits<double>::infinity();
    std::vector<double> doubles = {0.0,
                                   -0.0,
                                   0.125,
                                   0.375,
                                   2.5,
                                   -2.5,
                                   0.5,
                                   1.5,
                                   9.995,
                                   99.995,
                                   999.5,
                                   0.05,
                                   1e-5,
                                   1e-4,
                                   123456.7,
                                   1e15,
                                   1e17,
                                   1e22,
                                   1e23,
                                   1e300,
                                   -1e300,
                                   1e-300,
                                   kTrue,
                                   -kTrue,
                                   2.2250738585072014e-308,
                                   std::numeric_limits<double>::max(),
                                   9.9999995,
                                   0.00009999995,
                                   52.370216,
                                   -4.899431,
                                   kInf,
                                   -kInf,
                                   std::nan(""),
                                   -std::nan("")};
    // This kind of shift generator must not start at 0, because shifts and exclusive-or of 0 give
    // 0 for ever. From any other start it never reaches 0.
    quint64 state = 0x2545F4914F6CDD1Dull;
    for (int i = 0; i < 300; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        double value;
        std::memcpy(&value, &state, sizeof value);
        // Odd rounds use the raw bit pattern, which may be a NaN, an infinity or of any exponent;
        // even rounds use an everyday value from 0 to below 20,000.
        doubles.push_back(i % 2 ? value : double(state >> 11) * 0x1.0p-53 * 2e4);
    }
    // Shared by the int and the long long rows. The int rows cast each value down, so the entries
    // beyond the range of int keep only their low 32 bits there: LLONG_MAX becomes -1 and
    // LLONG_MIN becomes 0.
    const std::vector<long long> integers = {
        0, 1, -1, 7, 42, -42, 255, 65535, 65536, 100000, INT_MAX, INT_MIN, LLONG_MAX, LLONG_MIN};
    switch (kind) {
    case 'd':
        for (double v : doubles)
            QCOMPARE(CFormat(f, v), Printf(f, v));
        break;
    case 'i':
        // The value is passed twice for the sake of formats with two conversions, such as
        // "%04d-%02d". Formats with one leave the second argument unused, which printf permits.
        // The string rows do the same for "<%s:%s>".
        for (long long v : integers)
            QCOMPARE(CFormat(f, int(v), int(v)), Printf(f, int(v), int(v)));
        break;
    case 'l':
        for (long long v : integers)
            QCOMPARE(CFormat(f, v), Printf(f, v));
        break;
    case 's':
        // The last text ends in a two-byte UTF-8 character. None of the listed precisions cuts it,
        // since the longest, 2, ends within "N ".
        for (const char* v : {"", "a", "abc", "abcdef", "N 52\xc2\xb0"})
            QCOMPARE(CFormat(f, v, v), Printf(f, v, v));
        break;
    case 'c':
        for (char v : {'a', ' ', '%'})
            QCOMPARE(CFormat(f, v), Printf(f, v));
        break;
    default:
        // Catches a row added with a new letter, which would otherwise pass without comparing
        // anything.
        QFAIL("unknown kind");
    }
    // What the fixed formats of the program give, edges of rounding and of
    // the exponent included; to_chars and printf both round the exact value.
    QCOMPARE(CFormat("%.2f", 0.125), QStringLiteral("0.12"));
    QCOMPARE(CFormat("%.0f", 2.5), QStringLiteral("2"));
    QCOMPARE(CFormat("%.1f", -0.0), QStringLiteral("-0.0"));
    // %g changes to an exponent below 1e-4 and from its precision upward, which is 6 when none is
    // given. The exponent has at least two digits, hence 1e-05.
    QCOMPARE(CFormat("%g %g", 1e-5, 1e17), QStringLiteral("1e-05 1e+17"));
    // Each star takes an int from the arguments before the number itself: width 6, then precision
    // 3. The double nearest to 22.2215 lies just under it, so it rounds to 22.221, which already
    // fills the six places.
    QCOMPARE(CFormat("%s %.0f\u00B0 %0*.*f'", "N", 52.0, 6, 3, 22.2215),
             QStringLiteral("N 52\u00B0 22.221'"));
}

void TestCommon::scanDouble_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    // The position just after the number, where a caller goes on reading. It counts skipped white
    // space and the sign: "  -4.9x" has 2 + 4 characters before the x.
    QTest::addColumn<int>("end");
    QTest::newRow("plain") << "52.5" << true << 52.5 << 4;
    QTest::newRow("white space and sign") << "  -4.9x" << true << -4.9 << 6;
    QTest::newRow("plus") << "+3" << true << 3.0 << 2;
    QTest::newRow("exponent") << "1.5e3" << true << 1500.0 << 5;
    // An exponent letter without digits is not part of the number, so reading stops before the e
    // at position 1.
    QTest::newRow("bare exponent letter") << "2e" << true << 2.0 << 1;
    QTest::newRow("leading point") << ".5" << true << 0.5 << 2;
    QTest::newRow("trailing point") << "7." << true << 7.0 << 2;
    // The comma ends the number whatever the locale, and the call still succeeds with 12.
    QTest::newRow("decimal comma stops") << "12,5" << true << 12.0 << 2;
    QTest::newRow("minus zero") << "-0" << true << -0.0 << 2;
    // The two ends of the range are treated differently. A value too small for a double is read as
    // a zero with its sign, and its whole text is used up; a value too large is refused.
    QTest::newRow("underflow") << "1e-400" << true << 0.0 << 6;
    QTest::newRow("minus underflow") << "-1e-400" << true << -0.0 << 7;
    QTest::newRow("underflow of a fraction") << "0.0001e-320" << true << 0.0 << 11;
    QTest::newRow("underflow of a whole part") << "123e-400" << true << 0.0 << 8;
    // The exponent itself does not fit in an integer, so its digits must not be added up without a
    // limit. The result is still the one its sign asks for: refusal here, zero in the next row.
    QTest::newRow("huge exponent") << "1e99999999999999999999" << false << 0.0 << 0;
    QTest::newRow("tiny exponent") << "-5e-99999999999999999999" << true << -0.0 << 24;
    QTest::newRow("largest") << "1.7976931348623157e308" << true
                             << std::numeric_limits<double>::max() << 22;
    QTest::newRow("above the largest") << "1.8e308" << false << 0.0 << 0;
    QTest::newRow("smallest subnormal")
        << "4.9406564584124654e-324" << true << std::numeric_limits<double>::denorm_min() << 23;
    QTest::newRow("overflow") << "1e400" << false << 0.0 << 0;
    QTest::newRow("nan") << "NaN" << false << 0.0 << 0;
    QTest::newRow("inf") << "inf" << false << 0.0 << 0;
    QTest::newRow("empty") << "" << false << 0.0 << 0;
    QTest::newRow("letters") << "abc" << false << 0.0 << 0;
    QTest::newRow("sign only") << "-" << false << 0.0 << 0;
    QTest::newRow("point only") << "." << false << 0.0 << 0;
    // Leading zeros are no significant digits and may not crowd out those that follow. The end is
    // 600 zeros plus the 4 characters of "1.25".
    QTest::newRow("long zeros") << QString(600, u'0') + QStringLiteral("1.25") << true << 1.25
                                << 604;
}

void TestCommon::scanDouble()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    QFETCH(int, end);
    // A value that no row expects, so that the failing branch can see that ScanDouble left both
    // its results untouched.
    double v = -99;
    qsizetype pos = 0;
    QCOMPARE(ScanDouble(text, pos, v), ok);
    if (ok) {
        QCOMPARE(v, value);
        // -0.0 equals 0.0 in the comparison above, so the sign has to be looked at separately for
        // the minus zero and underflow rows.
        QCOMPARE(std::signbit(v), std::signbit(value));
        QCOMPARE(int(pos), end);
        double w = -99;
        // The overload for UTF-8 text takes no position and has to agree with the one for QString.
        QVERIFY(ScanDouble(text.toUtf8().constData(), w));
        QCOMPARE(w, value);
    } else {
        QCOMPARE(v, -99.0);
        QCOMPARE(int(pos), 0);
    }
}

void TestCommon::scanDoubleMatchesStrtod()
{
    // Every number reads as the C library's strtod reads it: the edges of
    // the range, subnormals, halfway cases, long mantissas and random digits.
    const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    QVERIFY(c != locale_t(0));
    // Several of these stand on either side of a rounding edge. 2.4703282292062327e-324 lies below
    // half the smallest subnormal and gives 0, the one ending in 8 gives that subnormal.
    // 1.7976931348623158e308 still rounds to the largest double, the one ending in 9 overflows.
    // 9007199254740993 lies halfway between two doubles and goes to the even one,
    // 9007199254740992.
    QStringList texts = {"4.9406564584124654e-324",
                         "2.4703282292062327e-324",
                         "2.4703282292062328e-324",
                         "2.2250738585072011e-308",
                         "2.2250738585072014e-308",
                         "1.7976931348623157e308",
                         "1.7976931348623158e308",
                         "1.7976931348623159e308",
                         "9007199254740993",
                         "9007199254740992.5",
                         "0.1000000000000000055511151231257827",
                         "123456789012345678901234567890123456789e-20",
                         "+0.000",
                         "-1e-330",
                         "1e308",
                         "1e309",
                         "00000.5e+0001"};
    quint32 seed = 3;
    auto random = [&](int below) {
        // Unsigned, so the product wraps by definition. The low bits of such a generator repeat
        // after short periods, which is why the result is taken from the bits above the lowest
        // eight.
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % quint32(below));
    };
    for (int i = 0; i < 20000; ++i) {
        QString t = random(4) == 0 ? QStringLiteral("-") : QString();
        // Counts down to 0 inclusive and so gives 1 to 20 digits: there is always a whole part.
        // The loop after the point gives 0 to 19, so texts like "7." occur too.
        for (int d = random(20); d >= 0; --d)
            t += QChar(u'0' + random(10));
        if (random(2)) {
            t += u'.';
            for (int d = random(20); d > 0; --d)
                t += QChar(u'0' + random(10));
        }
        // Exponents from -350 to 349 reach past both ends of the range, which lets underflow and
        // overflow occur among the random texts.
        if (random(3) == 0)
            t += QStringLiteral("e%1").arg(random(700) - 350);
        texts << t;
    }
    for (const QString& text : texts) {
        const QByteArray utf8 = text.toUtf8();
        char* end = nullptr;
        const double expected = strtod_l(utf8.constData(), &end, c);
        double v = -99;
        qsizetype pos = 0;
        const bool ok = ScanDouble(text, pos, v);
        // strtod answers an overflow with infinity where ScanDouble refuses the text. No position
        // or value is defined then, so the text is done.
        if (!std::isfinite(expected)) {
            QVERIFY2(!ok, utf8.constData());
            continue;
        }
        // The position counts UTF-16 units and the pointer difference counts bytes. They can be
        // compared because these texts hold ASCII only.
        QVERIFY2(ok && pos == end - utf8.constData(), utf8.constData());
        // Comparing the bytes demands the very same double and tells -0.0 from 0.0, which == would
        // not.
        QVERIFY2(std::memcmp(&v, &expected, sizeof v) == 0, utf8.constData());
    }
    freelocale(c);
}

void TestCommon::scanInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << " 52 30" << true << 52;
    QTest::newRow("negative") << "-33" << true << -33;
    QTest::newRow("stops at point") << "52.5" << true << 52;
    QTest::newRow("none") << "x" << false << 0;
    // A number outside the range of int is refused and not cut to its low bits.
    QTest::newRow("too big") << "99999999999" << false << 0;
}

void TestCommon::scanInt()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, value);
    int v = 0;
    qsizetype pos = 0;
    QCOMPARE(ScanInt(text, pos, v), ok);
    if (ok)
        QCOMPARE(v, value);
}

void TestCommon::parseGpxTime_data()
{
    QTest::addColumn<QString>("text");
    // 0 is the answer for a text that is no valid time, so no valid row can expect it.
    QTest::addColumn<QString>("expected"); // local calendar time, or empty for 0
    QTest::newRow("zulu") << "2004-11-29T08:00:00Z"
                          << "2004-11-29 08:00:00";
    // The calendar fields are taken as local time and whatever follows the seconds is skipped, so
    // 08:00 stays 08:00 and is not moved by the eight hours.
    QTest::newRow("offset ignored") << "2004-11-29T08:00:00.0000000-08:00"
                                    << "2004-11-29 08:00:00";
    QTest::newRow("fraction") << "2004-08-25T07:00:00.0000000-07:00"
                              << "2004-08-25 07:00:00";
    QTest::newRow("date only") << "2010-03-01"
                               << "2010-03-01 00:00:00";
    // Fields may break off early: one digit is enough for the hour, and the missing minutes and
    // seconds count as 0.
    QTest::newRow("partial hour") << "2010-03-01T1"
                                  << "2010-03-01 01:00:00";
    QTest::newRow("summer time") << "2015-07-24T12:30:45"
                                 << "2015-07-24 12:30:45";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("garbage") << "yesterday"
                             << "";
    QTest::newRow("month 13") << "2004-13-01T00:00:00"
                              << "";
    QTest::newRow("30 February") << "2004-02-30T00:00:00"
                                 << "";
    QTest::newRow("29 February leap") << "2004-02-29T00:00:00"
                                      << "2004-02-29 00:00:00";
    QTest::newRow("hour 24") << "2004-01-01T24:00:00"
                             << "";
    // Second 60 is let through as a leap second and carries over through minute, hour, day and
    // year. Second 61 is refused.
    QTest::newRow("leap second") << "2016-12-31T23:59:60Z"
                                 << "2017-01-01 00:00:00";
    QTest::newRow("second 61") << "2016-12-31T23:59:61Z"
                               << "";
    // Signed 32-bit seconds run from 1901-12-13 20:45:52 to 2038-01-19 03:14:07 UTC. This row and
    // the next are far enough outside that a zone offset of up to fourteen hours cannot bring them
    // back in.
    QTest::newRow("after 2038") << "2038-01-20T00:00:00Z"
                                << "";
    QTest::newRow("before 1901") << "1901-12-13T00:00:00Z"
                                 << "";
    // Times before 1970 are negative and valid, so a caller has to test for 0 and not for a value
    // below it.
    QTest::newRow("before 1970") << "1969-07-20T20:17:00Z"
                                 << "1969-07-20 20:17:00";
}

void TestCommon::parseGpxTime()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const TimeValue t = ParseGpxTime(text);
    QCOMPARE(ParseGpxTime(text.toUtf8().constData()), t);
    if (expected.isEmpty()) {
        QCOMPARE(t, 0);
        return;
    }
    QVERIFY(t != 0);
    const std::time_t tt = t;
    std::tm tm{};
    // Goes back through the local zone of the machine, the same one that ParseGpxTime converted
    // with, so the expected texts need no fixed zone.
    localtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    QCOMPARE(QString::fromLatin1(buf), expected);
}

void TestCommon::localConversionRoundTrips_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("Berlin") << QByteArray("Europe/Berlin");
    QTest::newRow("New York") << QByteArray("America/New_York");
    QTest::newRow("Lord Howe, half-hour shift") << QByteArray("Australia/Lord_Howe");
    // The clocks here changed at midnight, so the skipped hour was the first of the day and the
    // day itself began at 01:00.
    QTest::newRow("Sao Paulo") << QByteArray("America/Sao_Paulo");
    QTest::newRow("Kolkata") << QByteArray("Asia/Kolkata");
}

void TestCommon::localConversionRoundTrips()
{
    // Every quarter hour of 2001 to 2021 (every fourth year) converts to the
    // instant whose local calendar time is the one written; a time that the
    // clock skips in spring moves forward by the skipped span, as mktime
    // moves it. A repeated autumn hour may take either instant (mktime's own
    // choice depends on what it converted before), and shows the same.
    QFETCH(QByteArray, zone);
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", zone);
    // localtime_r need not look at TZ again by itself; tzset makes the C library take up the new
    // zone.
    tzset();
    int mismatches = 0;
    QString first;
    // None of these six years is a leap year, so the 365 days of the loop below cover each of them
    // in full.
    for (int year = 2001; year <= 2021; year += 4) {
        for (int yday = 0; yday < 365; ++yday) {
            const QDate date = QDate(year, 1, 1).addDays(yday);
            for (int minutes = 0; minutes < 24 * 60; minutes += 15) {
                const QString text =
                    QString::asprintf("%04d-%02d-%02dT%02d:%02d:00", year, date.month(), date.day(),
                                      minutes / 60, minutes % 60);
                const std::time_t t = ParseGpxTime(text);
                std::tm lt{};
                localtime_r(&t, &lt);
                // Both calendar times are labelled UTC only to subtract them. In a local zone the
                // difference would itself be changed by the clock change under test.
                const QDateTime asked(date, QTime(minutes / 60, minutes % 60), Qt::UTC);
                const QDateTime shown(QDate(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday),
                                      QTime(lt.tm_hour, lt.tm_min, lt.tm_sec), Qt::UTC);
                bool ok = shown == asked;
                if (!ok) {
                    std::tm before{};
                    // Three hours earlier lies before the change, so the difference of the offsets
                    // is the span skipped. In Berlin 2021-03-28T02:30 comes back as 03:30: the
                    // offsets are 7200 and 3600 seconds, and 3600 is also the distance from asked
                    // to shown.
                    const std::time_t earlier = t - 3 * 3600;
                    localtime_r(&earlier, &before);
                    const long skipped = lt.tm_gmtoff - before.tm_gmtoff;
                    ok = skipped > 0 && asked.secsTo(shown) == skipped;
                }
                // The counter rises only for a mismatch, because && stops at a good value; the
                // first one also keeps its text for the message.
                if (!ok && mismatches++ == 0)
                    first = text;
            }
        }
    }
    // Restored before the check below, which returns on failure and would leave the zone to the
    // tests that follow. An unset variable was saved as empty and is removed again.
    qputenv("TZ", saved);
    if (saved.isEmpty())
        qunsetenv("TZ");
    tzset();
    QVERIFY2(mismatches == 0,
             qPrintable(QStringLiteral("%1 mismatches, first %2").arg(mismatches).arg(first)));
}

void TestCommon::offsetMemoGivesTheLibrarysTimes_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("Berlin") << QByteArray("Europe/Berlin");
    QTest::newRow("New York, behind UTC") << QByteArray("America/New_York");
    QTest::newRow("Lord Howe, half-hour shift") << QByteArray("Australia/Lord_Howe");
    QTest::newRow("Chatham (+12:45)") << QByteArray("Pacific/Chatham");
}

void TestCommon::offsetMemoGivesTheLibrarysTimes()
{
    // Times from 1880 (offsets of local mean time, in odd seconds) to 2100,
    // more than the memo holds, the clock changes' skipped and repeated
    // hours among them: inside a memo, asked twice and from two threads at
    // once, every value is the one the library's conversion gives.
    QFETCH(QByteArray, zone);
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", zone);
    tzset();
    std::vector<QByteArray> texts;
    // The step of 3 days, 1 hour, 7 minutes and 11 seconds makes the samples wander through all
    // hours of the day and yields some 26,000 texts. Those outside the 32-bit range are parsed to
    // 0, with the memo as without.
    for (qint64 t = -2840140800; t < 4102444800; t += 3 * 86400 + 3600 + 7 * 60 + 11)
        texts.push_back(QDateTime::fromSecsSinceEpoch(t, Qt::UTC)
                            .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                            .toLatin1());
    for (const char* text : {"2021-03-28T02:30:00", "2021-10-31T02:30:00", "2021-03-14T01:59:59",
                             "2021-03-14T02:30:00", "2021-11-07T01:30:00", "2021-04-04T01:45:00",
                             "2021-10-03T02:15:00", "1969-12-31T23:59:59", "1970-01-01T00:00:00"})
        texts.push_back(text);
    // Worked out before a Scope exists, so these are the results of the plain conversion that the
    // memo has to reproduce.
    std::vector<TimeValue> expected;
    for (const QByteArray& text : texts)
        expected.push_back(ParseGpxTime(text.constData()));
    // Both threads add to it. They only count, and the main thread compares the sum after the
    // join.
    std::atomic<int> mismatches{0};
    CLocalOffsetMemo memo;
    // Each thread opens its own Scope on the one shared memo. The second round asks again for
    // times that the first has already put through the memo, or that others have since pushed out.
    const auto check = [&] {
        const CLocalOffsetMemo::Scope scope(memo);
        if (!CLocalOffsetMemo::InUse())
            ++mismatches;
        for (int round = 0; round < 2; ++round)
            for (size_t i = 0; i < texts.size(); ++i)
                if (ParseGpxTime(texts[i].constData()) != expected[i])
                    ++mismatches;
    };
    std::thread other(check);
    check();
    // The environment belongs to the whole process, so the other thread must have finished
    // converting before TZ is put back.
    other.join();
    QVERIFY(!CLocalOffsetMemo::InUse());
    qputenv("TZ", saved);
    if (saved.isEmpty())
        qunsetenv("TZ");
    tzset();
    QCOMPARE(mismatches.load(), 0);
}

void TestCommon::formatDate()
{
    // 0 stands for "no time" and gives an empty text, not the first of January 1970.
    QCOMPARE(FormatDate(0), QString());
    const TimeValue t = ParseGpxTime(QStringLiteral("2004-08-25T07:00:00"));
    QCOMPARE(FormatDate(t), QLocale::system().toString(QDate(2004, 8, 25), QLocale::ShortFormat));
    // The tests run in the C locale, whose short time form has seconds: they
    // are left out all the same.
    QCOMPARE(FormatTime(ParseGpxTime(QStringLiteral("2004-08-25T07:05:42"))),
             QStringLiteral("07:05"));
}

void TestCommon::dateTextsOfManyRows_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("UTC") << QByteArray("UTC");
    QTest::newRow("Berlin") << QByteArray("Europe/Berlin");
    QTest::newRow("New York") << QByteArray("America/New_York");
    QTest::newRow("Chatham (+12:45)") << QByteArray("Pacific/Chatham");
    // Samoa left out 30 December 2011 when it moved across the date line, so one local date
    // follows the next but one.
    QTest::newRow("Apia (a skipped day)") << QByteArray("Pacific/Apia");
}

void TestCommon::dateTextsOfManyRows()
{
    // One CDateTexts for many values, the same value again, values either side
    // of local midnight and of daylight saving changes: always FormatDate's
    // text.
    QFETCH(QByteArray, zone);
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", zone);
    tzset();
    // Made after tzset, so that it works from the start in the zone of this row.
    CDateTexts texts;
    std::vector<TimeValue> values = {0,
                                     1,
                                     -1,
                                     86399,
                                     86400,
                                     std::numeric_limits<TimeValue>::max(),
                                     std::numeric_limits<TimeValue>::min()};
    // Steps of 3 hours, 17 minutes and 11 seconds from 2000 to late 2023 put several values into
    // each day and let them drift across midnight. Neighbours often share a date, which is where a
    // remembered text could be used too long.
    for (TimeValue t = 946684800; t < 1700000000; t += 3 * 3600 + 17 * 60 + 11)
        values.push_back(t);
    // Twice, so that the second round is answered from what the first made.
    int mismatches = 0;
    TimeValue first = 0;
    for (int round = 0; round < 2; ++round) {
        for (TimeValue t : values) {
            const QString expected = FormatDate(t);
            // Length is held to the size of the text that FormatDate gives, not to what Text
            // returned, so the two cannot be wrong together unnoticed.
            if ((texts.Text(t) != expected || texts.Length(t) != expected.size()) &&
                mismatches++ == 0)
                first = t;
        }
    }
    qputenv("TZ", saved);
    if (saved.isEmpty())
        qunsetenv("TZ");
    tzset();
    QVERIFY2(mismatches == 0,
             qPrintable(QStringLiteral("%1 mismatches, first at %2").arg(mismatches).arg(first)));
    QCOMPARE(texts.Text(0), QString());
}

void TestCommon::dateLengthsInEveryKindOfFormat_data()
{
    // Short formats of fixed width (counted without formatting) and of
    // varying width (numbers without padding, month names), in Latin and
    // other digits, digits outside the BMP included.
    QTest::addColumn<QString>("locale");
    for (const char* name : {"C", "en_US", "de_DE", "en_GB", "ja_JP", "sv_SE", "hu_HU", "ko_KR",
                             "fi_FI", "pl_PL", "ar_EG", "fa_IR", "my_MM", "bn_BD", "ccp"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestCommon::dateLengthsInEveryKindOfFormat()
{
    QFETCH(QString, locale);
    const QLocale l(locale);
    CDateTexts texts(l);
    std::vector<TimeValue> values = {0, 1, -1, std::numeric_limits<TimeValue>::max(),
                                     std::numeric_limits<TimeValue>::min()};
    // Every day of 2009 and 2010 (one- and two-digit days and months, every
    // weekday and month name), at noon UTC.
    for (TimeValue t = 1230811200; t < 1293883200; t += 86400)
        values.push_back(t);
    for (TimeValue t : values) {
        const QString expected = texts.Text(t);
        // The length counts UTF-16 units, as QString does: a digit outside the BMP takes two of
        // them.
        QCOMPARE(texts.Length(t), int(expected.size()));
    }
    // Noon UTC on 1 January 2010. It ties Text to QLocale's own short format, since the loop above
    // only compares Text with Length.
    QCOMPARE(texts.Text(1262347200), l.toString(QDate(2010, 1, 1), QLocale::ShortFormat));
}

void TestCommon::freshProfile()
{
    TestEnv env;
    ReadSettingsAtStartup();
    // The default follows the system's measurement system, and only the US one selects 1; the
    // British imperial system gets 0 like the metric one.
    const int expectedMetrics =
        QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? 1 : 0;
    QCOMPARE(g_nMetrics, expectedMetrics);
    QCOMPARE(g_nCoord, 0);
    QCOMPARE(g_bExternalLinks, false);
    QCOMPARE(g_bExternalImages, false);
    QCOMPARE(g_bShowHints, false);
    QCOMPARE(g_bFitToScreen, true);
    QCOMPARE(g_dHomeLat, 0.0);
    QCOMPARE(g_dHomeLon, 0.0);
    // Nothing is stored, so this is the default sort key.
    QCOMPARE(int(ReadSortKey()), 1);
}

void TestCommon::startupReadsStoredValues()
{
    TestEnv env;
    {
        // The block ends before the settings are read because QSettings writes out its pending
        // values when it is destroyed.
        const std::unique_ptr<QSettings> p = TestProfile();
        p->setValue("Settings/Metrics", 2);
        p->setValue("Settings/Coord", 1);
        p->setValue("Settings/ExternalLinks", 1);
        p->setValue("Settings/ExternalImages", 1);
        p->setValue("Settings/ShowHints", 1);
        p->setValue("Settings/FitToScreen", 0);
        // The key "." holds the name of the home point, and that name is the group in which its
        // Lat and Lon are looked up.
        p->setValue("RefPoints/.", "Bahnhof");
        p->setValue("RefPoints/Bahnhof/Lat", "52.500000");
        p->setValue("RefPoints/Bahnhof/Lon", "-1.250000");
    }
    ReadSettingsAtStartup();
    QCOMPARE(g_nMetrics, 2);
    QCOMPARE(g_nCoord, 1);
    QVERIFY(g_bExternalLinks && g_bExternalImages && g_bShowHints && !g_bFitToScreen);
    QCOMPARE(g_dHomeLat, 52.5);
    QCOMPARE(g_dHomeLon, -1.25);
}

void TestCommon::homePosition_data()
{
    QTest::addColumn<QString>("lat");
    QTest::addColumn<QString>("lon");
    QTest::addColumn<double>("expectedLat");
    QTest::addColumn<double>("expectedLon");
    QTest::newRow("stored") << "12.500000"
                            << "7.25" << 12.5 << 7.25;
    QTest::newRow("decimal comma") << "12,5"
                                   << "-3,75" << 12.0 << -3.0;
    // A text that does not start with a number leaves the variable as it was, here at the 1.5 and
    // 2.5 set by the test.
    QTest::newRow("not a number keeps old value") << "abc"
                                                  << "x1" << 1.5 << 2.5;
    QTest::newRow("white space and exponent") << "  5e1"
                                              << "-1E-1" << 50.0 << -0.1;
}

void TestCommon::homePosition()
{
    QFETCH(QString, lat);
    QFETCH(QString, lon);
    QFETCH(double, expectedLat);
    QFETCH(double, expectedLon);
    TestEnv env;
    WriteProfileString("RefPoints/Home", "Lat", lat);
    WriteProfileString("RefPoints/Home", "Lon", lon);
    // Differs from 0.0 and from what the other rows expect, so that a value kept and a value read
    // can be told apart.
    g_dHomeLat = 1.5;
    g_dHomeLon = 2.5;
    ReadHomePosition("Home");
    QCOMPARE(g_dHomeLat, expectedLat);
    QCOMPARE(g_dHomeLon, expectedLon);

    // A point that is gone, and no point at all, give 0.0, 0.0.
    ReadHomePosition("Gone");
    QCOMPARE(g_dHomeLat, 0.0);
    QCOMPARE(g_dHomeLon, 0.0);
    // Set again because the call before left 0.0, which would hide an empty name that changes
    // nothing.
    g_dHomeLat = 1.5;
    ReadHomePosition(QString());
    QCOMPARE(g_dHomeLat, 0.0);
}

void TestCommon::writeAfterOk()
{
    TestEnv env;
    ReadSettingsAtStartup();
    // The point has to be stored before the sheet is applied: the sheet carries only its name, and
    // the position is read from the profile.
    WriteProfileString("RefPoints/Work", "Lat", "48.1");
    WriteProfileString("RefPoints/Work", "Lon", "11.5");
    SheetSettings sheet;
    sheet.bExternalLinks = true;
    sheet.bExternalImages = false;
    sheet.bShowHints = true;
    sheet.bFitToScreen = false;
    sheet.nMetrics = 2;
    sheet.nCoord = 1;
    sheet.strHomeName = "Work";
    // Against a sheet that showed the defaults.
    WriteSettingsAfterOk(sheet, SheetSettings());
    QCOMPARE(g_nMetrics, 2);
    QCOMPARE(g_nCoord, 1);
    QCOMPARE(g_dHomeLat, 48.1);
    QCOMPARE(g_dHomeLon, 11.5);
    const std::unique_ptr<QSettings> p = TestProfile();
    QCOMPARE(p->value("Settings/ExternalLinks").toInt(), 1);
    QCOMPARE(p->value("Settings/ExternalImages").toInt(), 0);
    QCOMPARE(p->value("Settings/ShowHints").toInt(), 1);
    QCOMPARE(p->value("Settings/FitToScreen").toInt(), 0);
    QCOMPARE(p->value("Settings/Metrics").toInt(), 2);
    QCOMPARE(p->value("Settings/Coord").toInt(), 1);
    QCOMPARE(p->value("RefPoints/.").toString(), QStringLiteral("Work"));

    // The next start reads back what was written.
    ResetSettingsVariables();
    ReadSettingsAtStartup();
    QCOMPARE(g_nMetrics, 2);
    QCOMPARE(g_dHomeLat, 48.1);
    QVERIFY(g_bShowHints && !g_bFitToScreen);
}

void TestCommon::writeAfterOkLeavesUnchangedMetricsUnwritten()
{
    // Units equal to the current ones are not written, nor is anything
    // equal to what the sheet showed; a change is.
    TestEnv env;
    g_nMetrics = 0;
    SheetSettings shown;
    // A copy of what was shown with one field changed, so exactly one key may appear in the
    // profile.
    SheetSettings sheet = shown;
    sheet.bShowHints = true;
    WriteSettingsAfterOk(sheet, shown);
    // The full list of keys is compared, so a needless write of any other setting fails the test.
    QCOMPARE(TestProfile()->allKeys(), QStringList{"Settings/ShowHints"});
    QVERIFY(g_bShowHints);
}

void TestCommon::fullDiskKeepsTheProfile_data()
{
    // How far files may grow past the profile's present size; the new text
    // needs about 510 bytes more.
    QTest::addColumn<int>("room");
    QTest::newRow("almost none") << 8;
    QTest::newRow("a fifth") << 100;
    QTest::newRow("two fifths") << 200;
    QTest::newRow("most") << 450;
}

void TestCommon::fullDiskKeepsTheProfile()
{
#if WAYFOLD_POSIX_TESTS
    QFETCH(int, room);
    // A write that does not fit on the disk leaves the profile as it was and
    // says so; it never replaces the file with a cut one.
    TestEnv env;
    WriteProfileString("RefPoints", "", "Home");
    WriteProfileString("RefPoints/Home", "Lat", "52.500000");
    WriteProfileString("RefPoints/Home", "Lon", "13.400000");
    WriteProfileInt("Settings", "Metrics", 2);
    const QString file = TestProfile()->fileName();
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    // The exact bytes, both to compare with afterwards and to work out the limit from their
    // number.
    const QByteArray before = in.readAll();
    in.close();
    QVERIFY(before.contains("Lat=52.500000"));

    // Files may grow only a little past the profile's present size, as on a
    // nearly full disk (the limit stops root too). A partly written file is
    // the case QSettings alone reports as saved.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard one stays, so the process may raise the soft limit
    // again without special rights.
    small.rlim_cur = rlim_t(before.size() + room);
    setrlimit(RLIMIT_FSIZE, &small);
    const bool written = WriteProfileString("Settings", "Note", QString(500, u'x'));
    // Lifted before the first check, since a check that fails returns at once and would leave
    // every later write under the limit.
    setrlimit(RLIMIT_FSIZE, &saved);

    QVERIFY(!written);
    const QStringList messages = env.TakeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.front().startsWith("The settings could not be saved"));
    QVERIFY(in.open(QIODevice::ReadOnly));
    QCOMPARE(in.readAll(), before);
    // The directory holds the profile and nothing else: no temporary file from the failed save
    // stays behind, hidden ones included.
    QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(file).fileName()});
    // Reads through the profile functions, because a good file on disk does not yet show that they
    // still answer with the stored values.
    QCOMPARE(GetProfileString("RefPoints/Home", "Lat", ""), QStringLiteral("52.500000"));
    QCOMPARE(GetProfileInt("Settings", "Metrics", 0), 2);

    // With room again the same write goes through.
    QVERIFY(WriteProfileString("Settings", "Note", QString(500, u'x')));
    QCOMPARE(GetProfileString("Settings", "Note", ""), QString(500, u'x'));
#else
    QSKIP("needs POSIX resource limits");
#endif
}

void TestCommon::sortKey_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("key");
    QTest::newRow("descending placed") << "-5" << -5;
    // The stored number is cut to a signed 16-bit value: 70000 - 65536 = 4464, and 65535 becomes
    // 65535 - 65536 = -1.
    QTest::newRow("low 16 bits") << "70000" << 4464;
    QTest::newRow("wraps negative") << "65535" << -1;
    // A text that is no number gives the same key as a profile without one.
    QTest::newRow("not a number") << "abc" << 1;
}

void TestCommon::sortKey()
{
    QFETCH(QString, stored);
    QFETCH(int, key);
    TestEnv env;
    WriteProfileString("Settings", "SortDir", stored);
    QCOMPARE(int(ReadSortKey()), key);
    WriteSortKey(-4);
    // The default of 1 passed here differs from -4, so a key that was not written would show.
    QCOMPARE(GetProfileInt("Settings", "SortDir", 1), -4);
}

// Supplies a main with a QCoreApplication, so the tests run without a display. The class is
// declared in a source file, so the output of moc for it has to be included below.
QTEST_GUILESS_MAIN(TestCommon)
#include "tst_common.moc"
