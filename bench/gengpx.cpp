// wayfold-gengpx: writes a large pocket-query-style GPX file for load and
// sort benchmarks.
//
//   wayfold-gengpx COUNT OUT.gpx [SEED]
//
// The output depends only on COUNT and SEED: the generator has its own
// random number generator and its own range mapping (the standard
// distributions differ between library implementations), and it formats
// numbers itself or in the C locale, which it never changes. Sizes follow
// real pocket queries: a long description of 1 to 4 KB of entity-escaped
// HTML, 3 to 10 logs of 100 to 800 characters with bracket markup, a hint,
// up to 3 travel bugs, so 10,000 caches come to about 60 MB.
//
// Standard library only, so that it builds and runs without Qt.

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// ------------------------------------------------------------------ random

// splitmix64: small, fast and fully defined, so every platform writes the
// same bytes for the same seed.
class Rng
{
public:
    // Equal seeds give equal sequences, which is what lets WriteHeader and main walk through the
    // same positions independently.
    explicit Rng(std::uint64_t seed) : m_state(seed) {}

    // The state itself only counts upwards by a fixed odd step, and the shifts and multiplications
    // scramble a copy of it. Because the step is odd, the state passes through all 2^64 values
    // before it repeats. The arithmetic relies on unsigned wrap-around, so the types must stay
    // unsigned and 64 bits wide.
    std::uint64_t Next()
    {
        // Advances the stored state and copies it in one step; the mixing below must work on the
        // copy, or the counter sequence would be lost.
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, n); n > 0. The modulo bias is far below what matters here.
    std::uint64_t Below(std::uint64_t n) { return Next() % n; }

    // Uniform in [lo, hi], both included.
    int Range(int lo, int hi)
    {
        // For lo 6 and hi 16 this asks Below for 0 to 10 and returns 6 to 16. hi must not be
        // smaller than lo: one smaller would make the divisor in Below zero.
        return lo + static_cast<int>(Below(static_cast<std::uint64_t>(hi - lo + 1)));
    }

    // Uniform in [0, 1).
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

    // Takes one draw whatever p is. Since Unit stays below 1, p = 1 is certain and p = 0 is
    // impossible.
    bool Chance(double p) { return Unit() < p; }

    // Returns a reference into the caller's table, so the table must outlive the result; the pools
    // here are constants at namespace scope. An entry listed twice is picked twice as often.
    template <typename T, std::size_t N> const T& Pick(const std::array<T, N>& items)
    {
        return items[Below(N)];
    }

private:
    // The whole state of the generator. Functions take Rng by reference for this reason: a copy
    // would replay the same numbers instead of moving the shared sequence on.
    std::uint64_t m_state;
};

// Picks an index by integer weights.
template <std::size_t N> std::size_t PickWeighted(Rng& rng, const std::array<int, N>& weights)
{
    // The weights need not add up to 100, but their sum must be above zero, as it becomes the
    // divisor in Below.
    int total = 0;
    for (int w : weights)
        total += w;
    int r = static_cast<int>(rng.Below(static_cast<std::uint64_t>(total)));
    // Walks the weights, taking each one off r until r falls inside one. With weights 65, 20, 10,
    // 5 and r = 70, the first step leaves 5, which is below 20, so index 1 is returned.
    for (std::size_t i = 0; i < N; ++i) {
        if (r < weights[i])
            return i;
        r -= weights[i];
    }
    // Not reached while no weight is negative, because r starts below their sum; it gives the
    // function a valid index on every path.
    return N - 1;
}

// ------------------------------------------------------------------ text pools

struct CacheType
{
    // Written to the file without escaping, so it must not contain & or <. The text "Event" in a
    // name also matters: WriteCache and PickLogType search for it to choose the time form and the
    // log types.
    std::string_view name;
    std::string_view container; // empty: pick a physical container
    // Share relative to the sum over the table, which is 950: the first entry's 520 comes to about
    // 55 percent of the caches.
    int weight;
};

// Every type the list knows, plus a few it does not (they keep the kind of
// their symbol).
constexpr std::array<CacheType, 13> kCacheTypes{{
    {"Traditional Cache", "", 520},
    {"Multi-Cache", "", 120},
    {"Unknown Cache", "", 120},
    {"Letterbox Hybrid", "", 30},
    {"Earthcache", "Virtual", 40},
    {"Virtual Cache", "Virtual", 25},
    {"Webcam Cache", "Virtual", 15},
    {"Event Cache", "Other", 40},
    {"Cache In Trash Out Event", "Other", 10},
    {"Locationless (Reverse) Cache", "Virtual", 8},
    {"Wherigo Cache", "", 12},
    {"Mega-Event Cache", "Other", 4},
    {"Multi-cache", "", 6},
}};

// Runs parallel to kContainerWeights; an entry added or moved here needs the same change there.
constexpr std::array<std::string_view, 6> kContainers{"Micro", "Small", "Regular",
                                                      "Large", "Other", "Not chosen"};
// Adds up to 100, so each weight reads as a percentage of the caches whose type leaves the
// container open.
constexpr std::array<int, 6> kContainerWeights{40, 30, 20, 3, 4, 3};

// Used for both difficulty and terrain. The values 1 to 2.5 appear twice, so each has a chance of
// 2 in 13 against 1 in 13 for the higher ones.
constexpr std::array<std::string_view, 13> kDifficulties{"1",   "1.5", "2", "2.5", "3", "3.5", "4",
                                                         "4.5", "5",   "1", "1.5", "2", "2.5"};

// A centre for cache positions, together with the place names that WriteCache writes for the
// caches around it.
struct Town
{
    std::string_view name;
    double lat, lon;
    // WriteCache compares country with the exact text "Czech Republic" to choose Czech cache
    // names. Both fields are written without escaping.
    std::string_view country, state;
};

// Centres the caches cluster around: a region of southern Germany, Austria
// and Bohemia, 300 km across.
constexpr std::array<Town, 16> kTowns{{
    {"Wendelsreut", 48.9151, 13.3901, "Germany", "Bayern"},
    {"Oberreut", 48.9412, 13.2873, "Germany", "Bayern"},
    {"Hüttenbach", 48.8236, 13.5511, "Germany", "Bayern"},
    {"Kohlstätt", 49.1184, 12.9612, "Germany", "Bayern"},
    {"Moosham an der Ilz", 48.6925, 13.4120, "Germany", "Bayern"},
    {"Steinwies", 49.3127, 12.4158, "Germany", "Bayern"},
    {"Altenfurt", 48.4833, 12.1011, "Germany", "Bayern"},
    {"Lindenhardt am Regen", 49.0522, 12.6310, "Germany", "Bayern"},
    {"Horní Sklenářov", 48.9575, 13.5463, "Czech Republic", "Jihočeský kraj"},
    {"Nová Pila", 49.0913, 13.8432, "Czech Republic", "Jihočeský kraj"},
    {"Dolní Lhota u Klatov", 49.3720, 13.2254, "Czech Republic", "Plzeňský kraj"},
    {"Bukovec", 48.7904, 14.1988, "Czech Republic", "Jihočeský kraj"},
    {"Schwarzenreith", 48.5121, 13.9015, "Austria", "Oberösterreich"},
    {"Haslach am Hang", 48.6217, 14.1820, "Austria", "Oberösterreich"},
    {"Seewalchen im Mühlviertel", 48.3840, 14.4477, "Austria", "Oberösterreich"},
    {"Eichberg", 48.2416, 12.7530, "Germany", "Bayern"},
}};

constexpr std::array<std::string_view, 32> kPlaces{
    "Brunnen",     "Kapelle",         "Mühle",          "Brücke",     "Aussicht",  "Quelle",
    "Wegkreuz",    "Glashütte",       "Köhlerplatz",    "Hohlweg",    "Biberdamm", "Moor",
    "Gipfelkreuz", "Bahnhof",         "Marktplatz",     "Linde",      "Schule",    "Friedhofsmauer",
    "Wasserrad",   "Steinbruch",      "Waldspielplatz", "Grenzstein", "Bank",      "Weiher",
    "Kirchturm",   "Schwammerlplatz", "Stadl",          "Felsen",     "Kreuzweg",  "Sägewerk",
    "Burgruine",   "Holzsteg"};

// Complete names in themselves: CacheName puts no twist in front of them, as it does with kPlaces.
constexpr std::array<std::string_view, 12> kPlacesCs{
    "Stará pila", "Hraniční kámen", "Kaple",   "Studánka",    "Vyhlídka", "Rašeliniště",
    "Most",       "Mlýn",           "Sklárna", "Lesní cesta", "Křížek",   "Zřícenina"};

// The trailing spaces belong to the entries, because CacheName appends the place directly after
// them.
constexpr std::array<std::string_view, 14> kNameTwists{"Die alte ",      "Rund um die ",
                                                       "Blick zur ",     "Hinter der ",
                                                       "An der ",        "Zur ",
                                                       "Unter der ",     "Die verwunschene ",
                                                       "Geheimnis der ", "Kinderrunde: ",
                                                       "Nachtcache: ",   "Rätsel der ",
                                                       "Bei der ",       ""};

// Each entry brings its own leading space. They put an ampersand and several scripts into names,
// so a cache name has to go through AppendEscaped.
constexpr std::array<std::string_view, 6> kNameOddities{" & Co.",      " 🦔", " – 桜の小径",
                                                        " (Οδύσσεια)", " #2",   " – Teil 3"};

// Serves cache owners and log finders alike, so the same user can turn up in both roles, with the
// same id from UserId. Some names contain an ampersand and need escaping.
constexpr std::array<std::string_view, 40> kOwners{
    "Wendelwichtel",   "Glasbläser Sepp",  "Kohlberg-Kati",
    "Moorgeist",       "Der Nachtwächter", "Familie Brunnhuber",
    "Hraničář",        "petr.sumava",      "Waldschrat77",
    "sakura_fan",      "Νίκος Π.",         "Resis Enkel",
    "GeoDackel",       "blaue.Stunde",     "Hirschkäfer",
    "Der Grenzgänger", "Jana & Tomáš",     "tanuki_hiro",
    "Moosmutzel",      "Team Igelfreunde", "Schwammerlsucher",
    "Ilztaler",        "Luchs & Lynx",     "Mühlviertler",
    "Bergfex_Toni",    "Die Wegwarte",     "Regentropfen",
    "Dreiländereck",   "kačenka",          "Šumavák",
    "Falkenauge",      "Team Rucksack",    "Waldläufer",
    "Stempelfee",      "Glühwürmchen",     "GPS-Oma",
    "Dosenfischer",    "Moorhuhn",         "Oachkatzl",
    "Igel im Nebel"};

// Each is 3 to 5 ASCII characters in one pair of brackets, so Rot13 leaves it alone and LogText
// can use it for small steps when topping up a short text.
constexpr std::array<std::string_view, 20> kSmileys{
    "[:)]", "[:D]", "[8D]", "[:I]",  "[:P]",  "[}:)]", "[;)]", "[:o)]", "[B)]", "[8]",
    "[:(]", "[8)]", "[:O]", "[:(!]", "[xx(]", "[|)]",  "[:X]", "[^]",   "[V]",  "[?]"};

// Mixes languages and scripts, so bytes and characters differ; LogText measures these by
// CharCount.
constexpr std::array<std::string_view, 48> kLogSentences{
    "Schnell gefunden, danke fürs Legen!",
    "Nach kurzer Suche lag die Dose in meiner Hand.",
    "Heute mit der ganzen Familie unterwegs gewesen.",
    "Das Versteck ist wirklich gut gemacht.",
    "Die Muggel am Spielplatz haben uns kaum bemerkt.",
    "Logbuch ist fast voll, ein neues wäre bald fällig.",
    "Was für ein schöner Ort, den hätte ich ohne den Cache nie gesehen.",
    "Im Nebel war die Aussicht leider nicht so toll.",
    "Der Hint hat am Ende geholfen.",
    "Bei strömendem Regen gefunden und schnell wieder versteckt.",
    "Mein Hund war schneller als ich.",
    "TB mitgenommen, er reist bald weiter Richtung Süden.",
    "Die Dose ist etwas feucht, der Logstreifen aber noch lesbar.",
    "Ein Klassiker in der Gegend.",
    "Leider keine Tauschgegenstände mehr drin.",
    "Zuerst an der falschen Stelle gesucht.",
    "Found it quickly on a lovely morning walk.",
    "Great hide, thanks for bringing us here!",
    "We were on holiday in the Bavarian Forest and picked this one up on the way.",
    "The container is in good shape, the log is dry.",
    "Took a while, but the hint pointed us in the right direction.",
    "Beautiful view from up here, well worth the climb.",
    "Traded a small toy for a keyring.",
    "Signed the log and left a travel bug.",
    "Krásné místo, díky za keš!",
    "Našli jsme rychle, logbook je v pořádku.",
    "Cestou na výlet jsme se zastavili a keš byla na místě.",
    "Díky za ukázání tohoto místa.",
    "Ευχαριστούμε για το κρυφό!",
    "Πολύ όμορφη διαδρομή.",
    "楽しかったです。ありがとう！",
    "見つけました！",
    "Die Kinder waren begeistert und wollen gleich den nächsten suchen.",
    "Am Abend mit Stirnlampe gesucht, das war spannend.",
    "Hier war ich schon als Kind beim Schlittenfahren.",
    "Die Stationen waren gut zu finden, nur das Final hat gedauert.",
    "Zweiter Anlauf, diesmal mit Erfolg.",
    "Der Deckel klemmt etwas.",
    "Auf der Rückfahrt noch schnell mitgenommen.",
    "Wir haben hier auch gleich ein Picknick gemacht.",
    "Wunderschöne Runde durch den Wald.",
    "Die Rätsel waren knackig, aber fair.",
    "Mit Rad und Anhänger gut erreichbar.",
    "Nasse Füße gab es gratis dazu.",
    "Der Biber hat sich leider nicht gezeigt.",
    "Viele Grüße aus dem Mühlviertel!",
    "Danke für die Arbeit mit Dose und Listing.",
    "Cache ist in Ordnung, alles wieder gut versteckt."};

// Every word must be non-empty, as Sentence reads its first byte. An ASCII first letter is needed
// for the capital at the start of a sentence.
constexpr std::array<std::string_view, 32> kWords{
    "der", "Wald",   "alte",   "Weg",    "führt",  "entlang", "der",  "Wendel",
    "bis", "zur",    "Mühle",  "und",    "weiter", "hinauf",  "zum",  "Gipfel",
    "wo",  "früher", "Köhler", "lebten", "Glas",   "wurde",   "hier", "geblasen",
    "die", "Häuser", "stehen", "noch",   "heute",  "am",      "Bach", "Moos"};

constexpr std::array<std::string_view, 24> kHints{"Magnetisch",
                                                  "Unter der flachen Granitplatte",
                                                  "Im Wurzelteller",
                                                  "Hinter dem Wegkreuz, unter Moos",
                                                  "Kniehöhe, links",
                                                  "Im Holzstapel",
                                                  "Fahrplan",
                                                  "Laterne",
                                                  "Nicht im Baum, sondern daneben",
                                                  "Pod kořenem smrku",
                                                  "Ve zdi",
                                                  "In the stone wall",
                                                  "Under the bench",
                                                  "Zaunpfahl Nr. 7",
                                                  "Der Schwammerl ist keiner",
                                                  "Final: unter der Wurzel, links vom Zaun",
                                                  "Hohler Ast",
                                                  "Stein auf Stein",
                                                  "Bei den drei Birken",
                                                  "Nanos sind klein!",
                                                  "Wasserrad",
                                                  "Bodenhöhe",
                                                  "Hinter dem Schild",
                                                  "Eichhörnchenkobel"};

constexpr std::array<std::string_view, 20> kBugNames{"Koffer-Karl reist um die Welt",
                                                     "Šumava Geocoin 2011",
                                                     "Glasherz auf Wanderschaft",
                                                     "Plüschfrosch Quaki",
                                                     "Hanami TB 花見",
                                                     "Ευτυχισμένο ταξίδι",
                                                     "Rubber Duck Around the World",
                                                     "Irrlicht-Geocoin",
                                                     "Gespenst Bruno",
                                                     "Event-Maskottchen Wendi",
                                                     "Der kleine Igel",
                                                     "Bayerwald-Coin",
                                                     "Ostsee oder Alpen?",
                                                     "Travelling Teddy",
                                                     "Dreiländer-Schnecke",
                                                     "Geocoin Mühlviertel 2012",
                                                     "Blauer Bus",
                                                     "Wanderschuh",
                                                     "Hirschkäfer on Tour",
                                                     "Kačenka cestovatelka"};

struct AttributeDef
{
    int id;
    // Written without escaping, so & and < must stay out of it.
    std::string_view name;
};

// WriteAttributes steps through this table five entries at a time, so its size must share no
// factor with 5. With 18 entries up to six picks are distinct; with 20 the fifth pick would return
// to the first.
constexpr std::array<AttributeDef, 18> kAttributes{{
    {1, "Dogs"},
    {6, "Recommended for kids"},
    {7, "Takes less than an hour"},
    {8, "Scenic view"},
    {9, "Significant hike"},
    {11, "May require wading"},
    {13, "Available at all times"},
    {14, "Recommended at night"},
    {15, "Available during winter"},
    {19, "Ticks"},
    {24, "Wheelchair accessible"},
    {25, "Parking available"},
    {26, "Public transportation"},
    {27, "Drinking water nearby"},
    {30, "Picnic tables nearby"},
    {32, "Bicycles"},
    {41, "Stroller accessible"},
    {47, "Field puzzle"},
}};

// ------------------------------------------------------------------ formatting

void AppendEscaped(std::string& out, std::string_view text, bool attribute = false)
{
    // Works byte by byte, which is correct for UTF-8: the bytes of a multi-byte character are all
    // 0x80 or above and cannot be mistaken for one of the markup characters.
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            // A double quote ends an attribute value but is ordinary in element text, where it
            // falls through and is copied. EscapedSize counts on that.
            if (attribute) {
                out += "&quot;";
                break;
            }
            [[fallthrough]];
        default:
            out += c;
        }
    }
}

// Uses to_chars, which ignores the locale. The longest long long takes 20 characters with its
// sign, so the 24 bytes suffice and the error code needs no check.
void AppendInt(std::string& out, long long value)
{
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    out.append(buf, end);
}

// A coordinate as pocket queries print it: at most six decimals, trailing
// zeros dropped.
void AppendCoordinate(std::string& out, double value)
{
    char buf[32];
    // Rounds to six decimals without regard to the locale, so the decimal separator is a point
    // everywhere. A coordinate needs at most 11 characters, well within the buffer.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    (void)ec;
    std::string_view s(buf, static_cast<std::size_t>(end - buf));
    // Zeros may be dropped only after a decimal point; without this test a whole number such as
    // 100 would shrink to 1. The point also stops the loop, so the view cannot run empty.
    if (s.find('.') != std::string_view::npos) {
        while (s.back() == '0')
            s.remove_suffix(1);
        // A whole value leaves a bare point behind: 0.000000 becomes "0." and then "0", as in the
        // bounds of an empty file.
        if (s.back() == '.')
            s.remove_suffix(1);
    }
    out += s;
}

// Writes exactly two digits, 7 as "07". The value must lie between 0 and 99, as anything else
// gives characters that are not digits.
void AppendTwo(std::string& out, int v)
{
    out += static_cast<char>('0' + v / 10);
    out += static_cast<char>('0' + v % 10);
}

// Civil date from a day count since 1970-01-01 (Howard Hinnant's algorithm).
struct Date
{
    // Month and day count from 1, as they are printed.
    int year, month, day;
};

// Counts in years that begin on 1 March, so that a leap day comes last and month lengths follow
// one formula. Day 0 traces as era 4, year 369 of the era, day 306 of that year and month index
// 10, which gives 1970-01-01.
Date DateFromDays(long days)
{
    days += 719468;
    // An era is 400 years, or 146097 days, after which the calendar repeats. The adjustment for
    // negative values makes the division round down instead of towards zero.
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long doe = days - era * 146097;
    // The year within the era, 0 to 399. The three corrections take out the leap days, so that a
    // plain division by 365 is exact.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month index with March as 0 and February as 11; the line for month below turns 10 into
    // January and 11 into February.
    const long mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year that started before them, so the civil
    // year is one higher.
    return {static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

// The inverse of DateFromDays, with the same March-based years and eras. 2001-05-01 is year 1 of
// era 5 and day 61 of that year, so 730485 + 426 - 719468 gives 11443.
long DaysFromDate(int y, int m, int d)
{
    // January and February are counted with the year before, matching the month shift in doy,
    // where March is 0 and January 10.
    y -= m <= 2 ? 1 : 0;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The time forms real files carry: "Z" with and without fractional
// seconds, the old seven-digit fraction with a Pacific offset, and no zone.
enum class TimeForm
{
    Zulu,
    ZuluFraction,
    Pacific,
    NoZone
};

// Day 11443 at 7:00:00 in the Zulu form gives "2001-05-01T07:00:00Z". rng is drawn from only for
// the fraction, so the chosen form decides whether the sequence moves on.
void AppendTime(std::string& out, long days, int hour, int minute, int second, TimeForm form,
                Rng& rng)
{
    const Date d = DateFromDays(days);
    AppendInt(out, d.year);
    out += '-';
    AppendTwo(out, d.month);
    out += '-';
    AppendTwo(out, d.day);
    out += 'T';
    AppendTwo(out, hour);
    out += ':';
    AppendTwo(out, minute);
    out += ':';
    AppendTwo(out, second);
    switch (form) {
    case TimeForm::Zulu:
        out += 'Z';
        break;
    case TimeForm::ZuluFraction:
        out += '.';
        // Starting at 100 keeps the fraction at three digits, as AppendInt writes no leading
        // zeros.
        AppendInt(out, rng.Range(100, 999));
        out += 'Z';
        break;
    case TimeForm::Pacific:
        out += ".0000000";
        // The offset follows whole months, April to October against the rest, and not the exact
        // days on which the clocks change.
        out += d.month >= 4 && d.month <= 10 ? "-07:00" : "-08:00";
        break;
    case TimeForm::NoZone:
        break;
    }
}

// Waypoint and travel bug codes as the listing site numbers them: the prefix
// and the id in hexadecimal below 65536, above that the id plus 411120 in
// base 31.
std::string Code(std::string_view prefix, long long id)
{
    // Leaves out I, L, O, S and U, which makes 31 digits. The first 16 are the ordinary
    // hexadecimal ones, so the same table serves both bases.
    static constexpr std::string_view kDigits = "0123456789ABCDEFGHJKMNPQRTVWXYZ";
    const long long base = id < 0x10000 ? 16 : 31;
    std::string digits;
    // Digits come out lowest first, hence the insertion at the front. 65535 gives FFFF, and 65536
    // becomes 476656, which is 16 times 31 cubed and gives G000, so longer codes carry on where
    // the hexadecimal ones stop. An id of 0 would give the prefix alone.
    for (long long n = id < 0x10000 ? id : id + 411120; n > 0; n /= base)
        digits.insert(digits.begin(), kDigits[static_cast<std::size_t>(n % base)]);
    return std::string(prefix) + digits;
}

// Writes 128 random bits as 32 hexadecimal digits grouped 8-4-4-4-12, at the cost of exactly two
// draws.
void AppendGuid(std::string& out, Rng& rng)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const std::uint64_t a = rng.Next(), b = rng.Next();
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            out += '-';
        // Digits 0 to 15 come from the first draw and 16 to 31 from the second, each taken from
        // its lowest four bits upwards.
        const std::uint64_t word = i < 16 ? a : b;
        out += kHex[(word >> ((i % 16) * 4)) & 15];
    }
}

// ROT13 outside bracket codes, as the listing site encodes a log.
std::string Rot13(std::string_view text)
{
    std::string out(text);
    // True between an opening and a closing bracket, so "[b]Found[/b]" becomes "[b]Sbhaq[/b]" and
    // the markup still works. Only ASCII letters change, which leaves UTF-8 sequences whole and
    // the length as it was.
    bool inCode = false;
    for (char& c : out) {
        if (c == '[')
            inCode = true;
        else if (c == ']')
            inCode = false;
        else if (!inCode && c >= 'a' && c <= 'z')
            c = static_cast<char>('a' + (c - 'a' + 13) % 26);
        else if (!inCode && c >= 'A' && c <= 'Z')
            c = static_cast<char>('A' + (c - 'A' + 13) % 26);
    }
    return out;
}

// A user's id from the user's name (FNV-1a), so a name keeps its id across
// the file; the standard library's hash differs between implementations.
long long UserId(std::string_view name)
{
    // Kept in 32 unsigned bits so that the multiplication wraps alike everywhere. The cast to
    // unsigned char in the loop matters for names outside ASCII: where char is signed, their bytes
    // would otherwise extend to different values.
    std::uint32_t h = 2166136261u;
    for (char c : name)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    // Ids run from 100000 to 5099999. Nothing checks that two names get different ids.
    return 100000 + static_cast<long long>(h % 5000000u);
}

// ------------------------------------------------------------------ content

std::string CacheName(Rng& rng, bool czech, int serial)
{
    // The name is returned as plain text, so whoever writes it into the file must escape it.
    std::string name;
    if (czech) {
        name = rng.Pick(kPlacesCs);
    } else {
        name = rng.Pick(kNameTwists);
        name += rng.Pick(kPlaces);
    }
    if (rng.Chance(0.15)) {
        name += " #";
        // Gives 1 to 9 from the cache's place in the file, not from a draw: serial 17 gives " #9".
        AppendInt(name, 1 + serial % 9);
    }
    if (rng.Chance(0.03))
        name += rng.Pick(kNameOddities);
    return name;
}

// Returns 6 to 16 random words with a capital and a closing mark. The trailing space is part of
// the result, so that sentences can be appended to one another directly.
std::string Sentence(Rng& rng)
{
    std::string s;
    const int words = rng.Range(6, 16);
    for (int i = 0; i < words; ++i) {
        std::string_view w = rng.Pick(kWords);
        if (i == 0) {
            // Subtracting 32 turns an ASCII small letter into its capital, w (119) into W (87);
            // words that already start with a capital pass unchanged.
            s += static_cast<char>(w[0] >= 'a' && w[0] <= 'z' ? w[0] - 32 : w[0]);
            s += w.substr(1);
        } else {
            s += ' ';
            s += w;
        }
    }
    s += rng.Chance(0.8) ? ". " : "! ";
    return s;
}

// Bytes that text takes once entity-escaped.
std::size_t EscapedSize(std::string_view text)
{
    // Must agree with AppendEscaped for element text, quotes counting as one byte: "a<b&c" comes
    // to 1 + 4 + 1 + 5 + 1 = 12. If the two drift apart, the size limits of LongDescription no
    // longer hold for the file.
    std::size_t size = 0;
    for (char c : text)
        size += c == '<' || c == '>' ? 4 : c == '&' ? 5 : 1;
    return size;
}

// Limits in bytes after escaping, which is how the text stands in the file; a raw "<p>" counts as
// 9.
constexpr std::size_t kDescriptionMin = 1024, kDescriptionMax = 4096;

// Raw HTML of a long description whose escaped form is targetBytes long or a
// little more, but never more than kDescriptionMax.
std::string LongDescription(Rng& rng, std::size_t targetBytes, std::string_view town)
{
    // Built as raw HTML and escaped once by the caller. Sizes are tracked in escaped bytes all
    // along, so the returned string is itself shorter than the size it was measured by.
    std::string html = "<p>Willkommen in ";
    html += town;
    html += "!</p>\n";
    std::size_t escapedSize = EscapedSize(html);
    int station = 0;
    while (escapedSize < targetBytes) {
        std::string block;
        // The weights add up to 100: paragraphs, lists, numbered stations, pictures and a fixed
        // link paragraph, in that order.
        const std::size_t kind = PickWeighted(rng, std::array<int, 5>{60, 12, 10, 8, 10});
        if (kind == 0) {
            block += "<p>";
            for (int i = rng.Range(2, 5); i > 0; --i)
                block += Sentence(rng);
            block += "</p>\n";
        } else if (kind == 1) {
            block += "<ul>\n";
            for (int i = rng.Range(2, 4); i > 0; --i) {
                block += "<li>";
                block += Sentence(rng);
                block += "</li>\n";
            }
            block += "</ul>\n";
        } else if (kind == 2) {
            block += "<p><strong>Station ";
            // Stations are numbered from 1 within each description. No number is skipped, because
            // a block that does not fit also ends the loop.
            AppendInt(block, ++station);
            block += ":</strong> ";
            block += Sentence(rng);
            block += "<br />\nN 48° 5A.BCD E 013° 2E.FGH</p>\n";
        } else if (kind == 3) {
            block += "<p><img src=\"http://www.example.org/bilder/";
            AppendInt(block, static_cast<long long>(rng.Below(100000)));
            block += ".jpg\" width=\"320\" height=\"240\" alt=\"Bild\" /></p>\n";
        } else {
            // The ampersand is already an HTML entity here, so the file carries it escaped twice,
            // as &amp;amp;. A reader that undoes the XML level gets valid HTML back.
            block += "<p>Kaffee &amp; Kuchen gibt es im Ort, mehr dazu auf "
                     "<a href=\"http://www.example.org/ort\">der Seite der Gemeinde</a>.</p>\n";
        }
        const std::size_t blockSize = EscapedSize(block);
        // Checked before appending, so the limit holds without cutting a block in the middle of a
        // tag. At 3900 bytes a block of 300 would reach 4200, so it is dropped and the text ends
        // there, which can be below the target.
        if (escapedSize + blockSize > kDescriptionMax)
            break;
        html += block;
        escapedSize += blockSize;
    }
    return html;
}

// Characters (code points) of UTF-8 text.
std::size_t CharCount(std::string_view text)
{
    // Counts every byte except UTF-8 continuation bytes, which have the form 10xxxxxx: "Mühle" has
    // 6 bytes and counts 5. The text must be valid UTF-8.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Limits in characters of the unescaped text, unlike those of the description, which are escaped
// bytes.
constexpr std::size_t kLogMin = 100, kLogMax = 800;

// A log text of targetChars characters or a little more, never fewer than
// kLogMin nor more than kLogMax.
std::string LogText(Rng& rng, std::size_t targetChars)
{
    std::string text;
    std::size_t chars = 0;
    while (chars < targetChars) {
        std::string piece;
        // The weights add up to 100, so 62 in 100 pieces are plain sentences; the case numbers
        // below are positions in this list.
        const std::size_t kind = PickWeighted(rng, std::array<int, 8>{62, 12, 6, 5, 4, 4, 4, 3});
        switch (kind) {
        case 0:
            piece += rng.Pick(kLogSentences);
            break;
        case 1:
            piece += rng.Pick(kSmileys);
            break;
        case 2:
            piece += "[b]";
            piece += rng.Pick(kLogSentences);
            piece += "[/b]";
            break;
        case 3:
            piece += "[i]";
            piece += rng.Pick(kLogSentences);
            piece += "[/i]";
            break;
        case 4:
            piece += "\n";
            break;
        case 5:
            piece += "[br]";
            break;
        case 6:
            piece += "[url=http://www.example.org/foto/";
            AppendInt(piece, static_cast<long long>(rng.Below(1000000)));
            piece += ".jpg]Foto[/url]";
            break;
        default:
            piece += "[quote]";
            piece += rng.Pick(kLogSentences);
            piece += "[/quote]";
            break;
        }
        // Separates pieces by a space, except after a newline, where the next line would otherwise
        // start with one.
        if (kind != 4)
            piece += ' ';
        const std::size_t pieceChars = CharCount(piece);
        // Leaves out a whole piece rather than cutting it, so that no bracket code is left without
        // its closing half.
        if (chars + pieceChars > kLogMax)
            break;
        text += piece;
        chars += pieceChars;
    }
    // This trimming does not update chars, which is why the loop after it counts the text afresh.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n'))
        text.pop_back();
    // A long sentence that did not fit may leave the text short of the
    // minimum; smileys are one code each.
    while (CharCount(text) < kLogMin) {
        // Trimming can also cause the shortfall: 100 characters that end in a space become 99, and
        // a space with a four-character smiley brings them to 104. A round adds 4 to 6 characters,
        // so the result stays far from kLogMax.
        text += ' ';
        text += rng.Pick(kSmileys);
    }
    return text;
}

struct LogType
{
    // Copied into the file without escaping, so it must not contain & or <.
    std::string_view name;
    int weight;
};

// The weights add up to 980, which makes the first type about 65 percent of the draws. The types
// for events, webcams and publishing are not listed, as PickLogType and WriteLogs supply them
// directly.
constexpr std::array<LogType, 9> kLogTypes{{
    {"Found it", 640},
    {"Didn't find it", 110},
    {"Write note", 110},
    {"Needs Maintenance", 40},
    {"Owner Maintenance", 30},
    {"Needs Archived", 10},
    {"Temporarily Disable Listing", 15},
    {"Enable Listing", 15},
    {"Post Reviewer Note", 10},
}};

// The returned view points to a string literal and stays valid for the whole run.
std::string_view PickLogType(Rng& rng, std::string_view cacheType)
{
    const bool event = cacheType.find("Event") != std::string_view::npos;
    // The second draw is made only when the first fails, so the shares are 70, 21 and 9 percent.
    // Events do not reach the general table, so none of them is logged as found.
    if (event)
        return rng.Chance(0.7) ? "Attended" : rng.Chance(0.7) ? "Will Attend" : "Write note";
    // The draw is made for webcam caches alone; the 30 percent that fail it go on to the general
    // table.
    if (cacheType == "Webcam Cache" && rng.Chance(0.7))
        return "Webcam Photo Taken";
    // Copies the weights out of the table into the plain array that PickWeighted takes.
    std::array<int, kLogTypes.size()> weights{};
    for (std::size_t i = 0; i < kLogTypes.size(); ++i)
        weights[i] = kLogTypes[i].weight;
    return kLogTypes[PickWeighted(rng, weights)].name;
}

// Time forms by era: old caches carry the Pacific offset, newer ones Z.
TimeForm PlacedForm(Rng& rng, long days)
{
    // Either side of the date costs one draw, so the choice of era does not shift the random
    // sequence.
    if (days < DaysFromDate(2007, 1, 1))
        return rng.Chance(0.8) ? TimeForm::Pacific : TimeForm::Zulu;
    return rng.Chance(0.85) ? TimeForm::Zulu : TimeForm::NoZone;
}

// ------------------------------------------------------------------ writer

class Output
{
public:
    // Borrows the file and does not close it. The reserve leaves 64 KiB above the flush mark for
    // the cache that crosses it, so the buffer seldom has to be moved; a larger one simply makes
    // it grow.
    explicit Output(std::FILE* file) : m_file(file) { m_buffer.reserve(kFlushAt + 65536); }

    // Writers append straight to this string. Nothing reaches the file until a flush, and there is
    // no destructor to do it, so the owner must call Flush at the end.
    std::string& Buffer() { return m_buffer; }

    // Returns true without writing while the buffer is below the mark. It is called between
    // caches, so the buffer can run past the mark by one record.
    bool FlushIfFull() { return m_buffer.size() < kFlushAt || Flush(); }

    // An empty buffer counts as success. After a short write it returns false and keeps the
    // buffer, although part of it may already have been written, so the call must not simply be
    // repeated.
    bool Flush()
    {
        if (!m_buffer.empty() &&
            std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size())
            return false;
        m_buffer.clear();
        return true;
    }

private:
    static constexpr std::size_t kFlushAt = 1 << 20;
    // Not owned: main opens the file and closes it after the last flush.
    std::FILE* m_file;
    std::string m_buffer;
};

struct Position
{
    double lat, lon;
    // Index into kTowns, kept so that WriteCache can write the country, state and town that go
    // with the coordinates.
    std::size_t town;
};

// Positions come from their own generator so that the header's bounds can be
// computed in a first pass without generating any text.
Position NextPosition(Rng& rng)
{
    // Uses seven draws each time: one for the town and three for each offset. The pass for the
    // bounds and the pass that writes the caches agree because both go through this function.
    Position p{};
    p.town = rng.Below(kTowns.size());
    // A rough bell shape around the town, up to about 15 km out.
    const double dy = (rng.Unit() + rng.Unit() + rng.Unit() - 1.5) * 0.09;
    // The three draws average 1.5, so the offset is centred and reaches 0.21 degrees either way,
    // against 0.135 for latitude. The larger factor makes up for degrees of longitude being
    // shorter at these latitudes.
    const double dx = (rng.Unit() + rng.Unit() + rng.Unit() - 1.5) * 0.14;
    p.lat = kTowns[p.town].lat + dy;
    p.lon = kTowns[p.town].lon + dx;
    return p;
}

// Combined with the seed to start the position generator away from the one for the content.
// WriteHeader and main must both apply it, or the bounds would describe other positions than those
// written.
constexpr std::uint64_t kPositionStream = 0x5EED0F9051710115ull;

void WriteHeader(std::string& out, long count, std::uint64_t seed)
{
    // A generator of its own, started afresh, replays the positions that main will draw later. The
    // bounds thus come before the caches in the file without any position being stored.
    Rng positions(seed ^ kPositionStream);
    // The extremes start the wrong way round, so the first position replaces all four.
    double minLat = 90, maxLat = -90, minLon = 180, maxLon = -180;
    for (long i = 0; i < count; ++i) {
        const Position p = NextPosition(positions);
        minLat = std::min(minLat, p.lat);
        maxLat = std::max(maxLat, p.lat);
        minLon = std::min(minLon, p.lon);
        maxLon = std::max(maxLon, p.lon);
    }
    // Without a cache the reversed starting values would remain and end up in the file.
    if (count == 0)
        minLat = maxLat = minLon = maxLon = 0;

    out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<gpx xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "version=\"1.0\" creator=\"Groundspeak Pocket Query\" "
           "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/0 "
           "http://www.topografix.com/GPX/1/0/gpx.xsd http://www.groundspeak.com/cache/1/0/1 "
           "http://www.groundspeak.com/cache/1/0/1/cache.xsd\" "
           "xmlns=\"http://www.topografix.com/GPX/1/0\">\n"
           "  <name>Benchmark ";
    AppendInt(out, count);
    out += " caches, seed ";
    AppendInt(out, static_cast<long long>(seed));
    out += "</name>\n"
           "  <desc>Geocache file generated by Groundspeak</desc>\n"
           "  <author>Groundspeak</author>\n"
           "  <email>contact@groundspeak.com</email>\n"
           "  <time>2012-09-21T04:37:18.6131372Z</time>\n"
           "  <keywords>cache, geocache, groundspeak</keywords>\n"
           "  <bounds minlat=\"";
    // The bounds are rounded by the same function as the caches' own coordinates, so they equal
    // the outermost values printed in the file.
    AppendCoordinate(out, minLat);
    out += "\" minlon=\"";
    AppendCoordinate(out, minLon);
    out += "\" maxlat=\"";
    AppendCoordinate(out, maxLat);
    out += "\" maxlon=\"";
    AppendCoordinate(out, maxLon);
    out += "\" />\n";
}

// The file's date is 2012-09-21; caches are placed from 2001 on and logged
// up to the day before it.
long FirstDay()
{
    return DaysFromDate(2001, 5, 1);
}
long LastDay()
{
    return DaysFromDate(2012, 9, 20);
}

void WriteAttributes(std::string& out, Rng& rng)
{
    // Three caches in ten have no attributes; the others have 1 to 6.
    const int attributes = rng.Chance(0.3) ? 0 : rng.Range(1, 6);
    if (attributes == 0) {
        out += "      <groundspeak:attributes />\n";
    } else {
        out += "      <groundspeak:attributes>\n";
        std::size_t next = rng.Below(kAttributes.size());
        for (int i = 0; i < attributes; ++i) {
            // Steps of 5 around a table of 18 keep a cache from listing an attribute twice: from
            // 16 the picks are 16, 3, 8, 13, 0 and 5.
            const AttributeDef& a =
                kAttributes[(next + static_cast<std::size_t>(i) * 5) % kAttributes.size()];
            out += "        <groundspeak:attribute id=\"";
            AppendInt(out, a.id);
            out += "\" inc=\"";
            out += rng.Chance(0.85) ? '1' : '0';
            out += "\">";
            out += a.name;
            out += "</groundspeak:attribute>\n";
        }
        out += "      </groundspeak:attributes>\n";
    }
}

// 3 to 10 logs, newest first, between the placed day and the file's date.
void WriteLogs(std::string& out, Rng& rng, std::string_view cacheType, const Position& pos,
               long placedDay)
{
    const long firstDay = FirstDay();
    const long lastDay = LastDay();
    out += "      <groundspeak:logs>\n";
    // The product of two draws is below 1, so this adds 0 to 6, with small numbers the most
    // frequent: 0.5 and 0.6 give 2.1 and so five logs.
    const int logs = 3 + static_cast<int>(7 * rng.Unit() * rng.Unit());
    // The newest log falls in the last quarter of the time since placing: 400 days after placing,
    // it lies 0 to 99 days before the last day. The minimum of 1 keeps the divisor above zero for
    // caches placed in the last few days.
    long day = lastDay - static_cast<long>(rng.Below(
                             static_cast<std::uint64_t>(std::max(1L, (lastDay - placedDay) / 4))));
    for (int i = 0; i < logs; ++i) {
        // The oldest log is sometimes the reviewer's, as in real files.
        const bool publish = i == logs - 1 && rng.Chance(0.25);
        // A publishing log skips PickLogType and its draws.
        const std::string_view logType = publish ? "Publish Listing" : PickLogType(rng, cacheType);
        const std::string_view finder = rng.Pick(kOwners);
        const bool encoded = rng.Chance(0.01);
        out += "        <groundspeak:log id=\"";
        // Every day has its own block of 65000 ids, so a log of a later day has a higher id: day
        // 100 covers 7500000 to 7564999. Within a day the order is random.
        AppendInt(out,
                  1000000 + (day - firstDay) * 65000LL + static_cast<long long>(rng.Below(65000)));
        out += "\">\n          <groundspeak:date>";
        const std::size_t form = PickWeighted(rng, std::array<int, 4>{70, 15, 10, 5});
        if (form == 0)
            AppendTime(out, day, 19, 0, 0, TimeForm::Zulu, rng);
        else if (form == 1)
            AppendTime(out, day, 7, 0, 0, TimeForm::Zulu, rng);
        else if (form == 2)
            AppendTime(out, day, rng.Range(0, 23), rng.Range(0, 59), rng.Range(0, 59),
                       TimeForm::ZuluFraction, rng);
        else
            AppendTime(out, day, 8, 0, 0, TimeForm::Pacific, rng);
        out += "</groundspeak:date>\n          <groundspeak:type>";
        out += logType;
        out += "</groundspeak:type>\n          <groundspeak:finder id=\"";
        AppendInt(out, UserId(finder));
        out += "\">";
        AppendEscaped(out, finder);
        out += "</groundspeak:finder>\n          <groundspeak:text encoded=\"";
        out += encoded ? "True" : "False";
        out += "\">";
        const double v = rng.Unit();
        // Squaring the draw favours short logs: 0.5 gives a target of 100 + 700 / 4 = 275
        // characters.
        const std::string text =
            LogText(rng, kLogMin + static_cast<std::size_t>((kLogMax - kLogMin) * v * v));
        // The encoding must come before the escaping; the other way round, the letters of &amp;
        // would be rotated as well and the XML would be broken.
        AppendEscaped(out, encoded ? Rot13(text) : text);
        out += "</groundspeak:text>\n";
        if (rng.Chance(0.03)) {
            out += "          <groundspeak:log_wpt lat=\"";
            // Moves the point by at most 0.001 degrees of latitude, about 110 metres, from the
            // cache.
            AppendCoordinate(out, pos.lat + (rng.Unit() - 0.5) * 0.002);
            out += "\" lon=\"";
            AppendCoordinate(out, pos.lon + (rng.Unit() - 0.5) * 0.003);
            out += "\" />\n";
        }
        out += "        </groundspeak:log>\n";
        // Goes back 1 to 60 days for the next log, which keeps the newest first. The limit stops
        // at the placed day, so several of the oldest logs can share it.
        day = std::max(placedDay, day - 1 - static_cast<long>(rng.Below(60)));
    }
    out += "      </groundspeak:logs>\n";
}

void WriteTravelBugs(std::string& out, Rng& rng)
{
    // The index picked is itself the number of bugs, 0 to 3.
    const std::size_t bugs = PickWeighted(rng, std::array<int, 4>{65, 20, 10, 5});
    if (bugs == 0) {
        out += "      <groundspeak:travelbugs />\n";
    } else {
        out += "      <groundspeak:travelbugs>\n";
        for (std::size_t i = 0; i < bugs; ++i) {
            // These ids lie above 65535, so their codes are in base 31: 1000000 gives TB1GBC0.
            // Repeats are possible and are not checked for.
            const long long bugId = 1000000 + static_cast<long long>(rng.Below(3000000));
            out += "        <groundspeak:travelbug id=\"";
            AppendInt(out, bugId);
            out += "\" ref=\"";
            out += Code("TB", bugId);
            out += "\">\n          <groundspeak:name>";
            AppendEscaped(out, rng.Pick(kBugNames));
            out += "</groundspeak:name>\n        </groundspeak:travelbug>\n";
        }
        out += "      </groundspeak:travelbugs>\n";
    }
}

// Writes cache number serial of count. Placed days rise through the file from
// 2001 to 2012, and the ids with them, as on the listing site.
void WriteCache(std::string& out, Rng& rng, const Position& pos, long serial, long count,
                long long& cacheId)
{
    // All content comes from one random sequence in the order of the statements below. A draw
    // added, removed or moved changes everything after it in the file, except the positions, which
    // have their own generator.
    const long firstDay = FirstDay();
    const long lastDay = LastDay();

    std::array<int, kCacheTypes.size()> typeWeights{};
    for (std::size_t i = 0; i < kCacheTypes.size(); ++i)
        typeWeights[i] = kCacheTypes[i].weight;
    const CacheType& type = kCacheTypes[PickWeighted(rng, typeWeights)];
    const Town& town = kTowns[pos.town];
    const bool czech = town.country == "Czech Republic";

    // Raises the caller's running id by 1 to 300, so ids and the codes made from them are unique
    // and ascending through the file.
    cacheId += 1 + static_cast<long long>(rng.Below(300));
    const long span = lastDay - 1 - firstDay;
    // Spreads the days evenly by serial: number 5000 of 10000 falls 2079 days after the first, on
    // 2007-01-09. The product is taken in double because it could exceed a 32-bit long.
    const long placedDay =
        firstDay + static_cast<long>(static_cast<double>(span) * static_cast<double>(serial) /
                                     static_cast<double>(std::max(1L, count)));
    const bool found = rng.Chance(0.2);
    const bool archived = rng.Chance(0.01);
    // An archived cache is not available either, and skips the second draw.
    const bool available = !archived && !rng.Chance(0.03);

    const std::string code = Code("GC", cacheId);
    const std::string name = CacheName(rng, czech, static_cast<int>(serial));
    const std::string_view owner = rng.Pick(kOwners);
    const std::string_view difficulty = rng.Pick(kDifficulties);
    const std::string_view terrain = rng.Pick(kDifficulties);
    // A fixed container is taken as it is and costs no draw.
    const std::string_view container =
        type.container.empty() ? kContainers[PickWeighted(rng, kContainerWeights)] : type.container;

    out += "  <wpt lat=\"";
    AppendCoordinate(out, pos.lat);
    out += "\" lon=\"";
    AppendCoordinate(out, pos.lon);
    out += "\">\n    <time>";
    const bool event = type.name.find("Event") != std::string_view::npos;
    // Events get midnight without a zone, and PlacedForm is then not drawn; other caches get 7:00
    // in a form that suits their age.
    AppendTime(out, placedDay, event ? 0 : 7, 0, 0,
               event ? TimeForm::NoZone : PlacedForm(rng, placedDay), rng);
    out += "</time>\n    <name>";
    out += code;
    out += "</name>\n    <desc>";
    // Name and owner can contain an ampersand and are escaped wherever they appear, while the type
    // and the ratings come from tables without markup characters.
    AppendEscaped(out, name);
    out += " by ";
    AppendEscaped(out, owner);
    out += ", ";
    out += type.name;
    out += " (";
    out += difficulty;
    out += '/';
    out += terrain;
    out += ")</desc>\n    <url>http://www.geocaching.com/seek/cache_details.aspx?guid=";
    AppendGuid(out, rng);
    out += "</url>\n    <urlname>";
    AppendEscaped(out, name);
    out += "</urlname>\n    <sym>";
    out += found ? "Geocache Found" : "Geocache";
    out += "</sym>\n    <type>Geocache|";
    out += type.name;
    out += "</type>\n    <groundspeak:cache id=\"";
    AppendInt(out, cacheId);
    out += "\" available=\"";
    out += available ? "True" : "False";
    out += "\" archived=\"";
    out += archived ? "True" : "False";
    // The root element does not declare the groundspeak prefix, so each cache must do so here for
    // the elements inside it to be well formed.
    out += "\" xmlns:groundspeak=\"http://www.groundspeak.com/cache/1/0/1\">\n      "
           "<groundspeak:name>";
    AppendEscaped(out, name);
    out += "</groundspeak:name>\n      <groundspeak:placed_by>";
    AppendEscaped(out, owner);
    out += "</groundspeak:placed_by>\n      <groundspeak:owner id=\"";
    AppendInt(out, UserId(owner));
    out += "\">";
    AppendEscaped(out, owner);
    out += "</groundspeak:owner>\n      <groundspeak:type>";
    out += type.name;
    out += "</groundspeak:type>\n      <groundspeak:container>";
    out += container;
    out += "</groundspeak:container>\n";

    WriteAttributes(out, rng);
    out += "      <groundspeak:difficulty>";
    out += difficulty;
    out += "</groundspeak:difficulty>\n      <groundspeak:terrain>";
    out += terrain;
    out += "</groundspeak:terrain>\n      <groundspeak:country>";
    out += town.country;
    out += "</groundspeak:country>\n      <groundspeak:state>";
    out += town.state;
    out += "</groundspeak:state>\n      <groundspeak:short_description html=\"True\">";
    // One cache in five keeps the element empty.
    if (rng.Chance(0.8))
        AppendEscaped(out, Sentence(rng));
    out += "</groundspeak:short_description>\n      <groundspeak:long_description html=\"True\">";
    // Skewed towards the short end, as real listings are.
    const double u = rng.Unit();
    const auto descriptionSpan = static_cast<double>(kDescriptionMax - kDescriptionMin);
    // The cube of the draw favours short texts: 0.5 gives a target of 1024 + 3072 / 8 = 1408
    // bytes. The draw is below 1, so the target stays under the maximum.
    AppendEscaped(out, LongDescription(rng,
                                       kDescriptionMin +
                                           static_cast<std::size_t>(descriptionSpan * u * u * u),
                                       town.name));
    out += "</groundspeak:long_description>\n";
    if (rng.Chance(0.85)) {
        out += "      <groundspeak:encoded_hints>";
        AppendEscaped(out, rng.Pick(kHints));
        out += "</groundspeak:encoded_hints>\n";
    } else {
        out += "      <groundspeak:encoded_hints></groundspeak:encoded_hints>\n";
    }

    WriteLogs(out, rng, type.name, pos, placedDay);
    WriteTravelBugs(out, rng);
    out += "    </groundspeak:cache>\n  </wpt>\n";
}

// Accepts plain decimal digits alone: from_chars takes no spaces and, for an unsigned type, no
// sign, and the test against end refuses a rest as in "1e3". value may be changed even when the
// limit makes the result false, so use it only after true.
bool ParseNumber(const char* text, unsigned long long limit, unsigned long long& value)
{
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && ptr == end && ptr != text && value <= limit;
}

// Returns the exit code for wrong arguments, 2, so that main can return it directly; failures to
// open or write the file give 1.
int Usage()
{
    std::fputs("usage: wayfold-gengpx COUNT OUT.gpx [SEED]\n"
               "  writes a pocket-query-style GPX file of COUNT caches (0 to 10000000);\n"
               "  the same COUNT and SEED (default 1) always give the same file\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4)
        return Usage();
    unsigned long long count = 0, seed = 1;
    if (!ParseNumber(argv[1], 10000000, count))
        return Usage();
    // The limit admits every 64-bit seed; a number too large for the type is refused by from_chars
    // itself.
    if (argc == 4 && !ParseNumber(argv[3], ~0ull, seed))
        return Usage();

    // Opened only after the arguments have been checked, as this empties an existing file. Binary
    // mode keeps newlines as they are, so the bytes do not depend on the platform.
    std::FILE* file = std::fopen(argv[2], "wb");
    if (!file) {
        std::fprintf(stderr, "wayfold-gengpx: cannot write %s: %s\n", argv[2],
                     std::strerror(errno));
        return 1;
    }

    Output out(file);
    WriteHeader(out.Buffer(), static_cast<long>(count), seed);
    // Starts from the seed alone, apart from the position generator, so the content does not
    // depend on how many draws a position takes.
    Rng rng(seed);
    Rng positions(seed ^ kPositionStream);
    // Running id shared by all caches through WriteCache. The first ones get hexadecimal codes,
    // and after roughly 300 caches the ids pass 65535 and change to base 31. At ten million caches
    // they can exceed 32 bits.
    long long cacheId = 20000;
    bool ok = true;
    for (unsigned long long i = 0; i < count && ok; ++i) {
        WriteCache(out.Buffer(), rng, NextPosition(positions), static_cast<long>(i),
                   static_cast<long>(count), cacheId);
        // Writes at most once per cache and ends the loop on the first failure.
        ok = out.FlushIfFull();
    }
    out.Buffer() += "</gpx>\n";
    // Whatever has gathered since the last flush, for a small COUNT the whole file, is written
    // here.
    ok = ok && out.Flush();
    // The close stands first so that it runs even after a failed write. Its result counts too,
    // since data still held by the C library can fail to reach the disk at this point.
    ok = (std::fclose(file) == 0) && ok;
    if (!ok) {
        // The incomplete file stays where it is; the exit code tells the caller not to use it.
        std::fprintf(stderr, "wayfold-gengpx: writing %s failed\n", argv[2]);
        return 1;
    }
    return 0;
}
