#include "list/rowfilter.h"

#include "common/textformat.h"
#include "document/uservalues.h"
#include "document/waypoint.h"
#include "geo/coordinates.h"
#include "geo/distance.h"
#include "geo/routeindex.h"

#include <cmath>

#include <atomic>

namespace {

// Indexed by kind; an empty name is a number without a kind of its own.
const char16_t* const kKindNames[kLastNamedKind + 1] = {
    u"Traditional",
    u"Found",
    u"Multi",
    u"Webcam",
    u"Unknown",
    u"Event",
    u"",
    u"Cache In Trash Out",
    u"Letterbox",
    u"Virtual",
    u"Locationless",
    u"EarthCache",
    u"Wherigo",
    u"Mega-Event",
    u"Giga-Event",
    u"Lab",
    u"Community Celebration",
    u"HQ",
    u"Project APE",
    u"",
    u"Parking",
    u"Virtual Stage",
    u"Physical Stage",
    u"Final",
    u"Reference",
    u"Trailhead",
    u"Waypoint",
};

// The separator of name and description in a search key. Folding drops
// every control character, so no folded search text contains it.
constexpr char16_t kKeySeparator = 1;

char16_t FoldOne(char16_t c)
{
    QChar ch = QChar(c).toCaseFolded();
    // Follow canonical decompositions down to the base letter ("ǘ" -> "ü" ->
    // "u"); width and font variants map to their plain letter.
    for (int depth = 0; depth < 4; ++depth) {
        const QChar::Decomposition tag = ch.decompositionTag();
        if (tag == QChar::NoDecomposition)
            break;
        const QString parts = ch.decomposition();
        if (parts.isEmpty())
            break;
        if (tag != QChar::Canonical && parts.size() != 1)
            break;
        ch = parts.at(0).toCaseFolded();
    }
    switch (ch.unicode()) {
    // Letters whose stroke or slash is not a separate mark.
    case u'ł':
        return u'l';
    case u'ø':
        return u'o';
    case u'đ':
        return u'd';
    case u'ħ':
        return u'h';
    case u'ı':
        return u'i';
    case u'ŧ':
        return u't';
    default:
        break;
    }
    if (ch.category() == QChar::Mark_NonSpacing || ch.category() == QChar::Other_Control ||
        ch.category() == QChar::Other_Format)
        return 0;
    return ch.unicode();
}

// The folded unit of each UTF-16 code unit, plus 1 (0: not worked out yet),
// filled as units are met: working out all 65,536 at once would cost the
// first search of a run more than the search itself. Atomic, so that the
// command-line tool and the program may fold on any thread.
std::atomic<quint32> g_foldCache[65536];

char16_t FoldUnit(char16_t c)
{
    if (c < 0x80) {
        // Plain ASCII: letters to lower case, controls dropped.
        if (c >= u'A' && c <= u'Z')
            return char16_t(c + (u'a' - u'A'));
        return c < 0x20 || c == 0x7f ? char16_t(0) : c;
    }
    std::atomic<quint32>& slot = g_foldCache[c];
    quint32 known = slot.load(std::memory_order_relaxed);
    if (!known) {
        const char16_t folded = (c >= 0xd800 && c < 0xe000) ? c : FoldOne(c);
        known = quint32(folded) + 1;
        slot.store(known, std::memory_order_relaxed);
    }
    return char16_t(known - 1);
}

// The one letter that folds to two: "ß" (and its capital) is searched as
// "ss", so that "strasse" finds "Straße" and "Straße" finds "Strasse".
bool IsSharpS(char16_t c)
{
    return c == 0x00df || c == 0x1e9e;
}

qsizetype SharpSCount(QStringView text)
{
    qsizetype count = 0;
    for (QChar c : text)
        count += IsSharpS(c.unicode()) ? 1 : 0;
    return count;
}

// Writes the folded units of `text` at `write`, which has room for
// text.size() + SharpSCount(text) units; returns the end.
QChar* WriteFolded(QChar* write, QStringView text)
{
    for (QChar c : text) {
        if (IsSharpS(c.unicode())) {
            *write++ = QLatin1Char('s');
            *write++ = QLatin1Char('s');
            continue;
        }
        const char16_t folded = FoldUnit(c.unicode());
        if (folded)
            *write++ = QChar(folded);
    }
    return write;
}

void AppendFolded(QString& out, QStringView text)
{
    const qsizetype start = out.size();
    out.resize(start + text.size() + SharpSCount(text));
    QChar* write = WriteFolded(out.data() + start, text);
    out.resize(write - out.constData());
}

} // namespace

QString KindName(int kind)
{
    if (kind >= 0 && kind <= kLastNamedKind && *kKindNames[kind])
        return QString::fromUtf16(kKindNames[kind]);
    return CFormat("Kind %d", kind);
}

int KindFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    qsizetype pos = 0;
    int number = -1;
    if (ScanInt(trimmed, pos, number) && pos == trimmed.size())
        return number >= 0 && number <= kLastNamedKind ? number : -1;
    for (int kind = 0; kind <= kLastNamedKind; ++kind)
        if (*kKindNames[kind] &&
            trimmed.compare(QStringView(kKindNames[kind]), Qt::CaseInsensitive) == 0)
            return kind;
    return -1;
}

QString FoldForSearch(QStringView text)
{
    QString out;
    out.reserve(text.size());
    AppendFolded(out, text);
    return out;
}

bool CRowFilter::ShowsAll() const
{
    return strText.isEmpty() && nKind < 0 && !bHideFound && !bHideUnavailable && !bChangesOnly &&
           !HasMore();
}

bool CRowFilter::HasMore() const
{
    return !(kinds.empty() && dDifficultyMin <= 1 && dDifficultyMax >= 5 && dTerrainMin <= 1 &&
             dTerrainMax >= 5 && (nSizes & kAllSizes) == kAllSizes && strOwner.isEmpty() &&
             !timePlacedAfter && !timePlacedBefore && !timeLastFoundBefore && !bCorrectedOnly &&
             !bFlaggedOnly && !bNear && !pRoute);
}

double ParseRadius(QStringView text, double bareUnitMetres)
{
    const QStringView trimmed = text.trimmed();
    qsizetype pos = 0;
    double value = 0;
    if (!ScanDouble(trimmed, pos, value))
        return -1;
    const QStringView unit = trimmed.mid(pos).trimmed();
    // The factors of the distance texts, so that "1 mi" is what the list shows as 1 mi.
    static const struct
    {
        const char16_t* name;
        double metres;
    } kUnits[] = {
        {u"m", 1.0},
        {u"km", 1000.0},
        {u"ft", 1.0 / 3.280839895013123},
        {u"mi", 1.0 / (3.280839895013123 * 0.0001893939393939394)},
        {u"nm", 1.0 / 0.0005399999859600004},
    };
    double factor = unit.isEmpty() ? bareUnitMetres : 0;
    for (const auto& u : kUnits)
        if (unit.compare(QStringView(u.name), Qt::CaseInsensitive) == 0)
            factor = u.metres;
    const double metres = value * factor;
    return factor > 0 && metres > 0 && std::isfinite(metres) ? metres : -1;
}

bool ParsePosition(QStringView text, double& lat, double& lon)
{
    const QStringView t = text.trimmed();
    // "LAT, LON", or the longitude from its hemisphere letter on.
    qsizetype at = t.indexOf(u',');
    qsizetype skip = 1;
    if (at < 0) {
        skip = 0;
        for (qsizetype i = 1; i < t.size() && at < 0; ++i)
            if (QStringView(u"EeWw").contains(t[i]))
                at = i;
    }
    if (at <= 0)
        return false;
    double a = 0, b = 0;
    if (!ParseTypedCoordinate(t.left(at).trimmed(), false, a) ||
        !ParseTypedCoordinate(t.mid(at + skip).trimmed(), true, b))
        return false;
    lat = a;
    lon = b;
    return true;
}

TimeValue ParseDay(QStringView text)
{
    const QStringView t = text.trimmed();
    if (t.size() != 10 || t[4] != u'-' || t[7] != u'-')
        return 0;
    for (qsizetype i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!t[i].isDigit() || t[i].unicode() > u'9')
            return 0;
    return ParseGpxTime(t);
}

QString ShownRowsText(int shown, int total)
{
    const QString noun = total == 1 ? QStringLiteral(" waypoint") : QStringLiteral(" waypoints");
    if (shown < total)
        return QStringLiteral("Showing ") + GroupedCount(shown) + QStringLiteral(" of ") +
               GroupedCount(total) + noun;
    return GroupedCount(total) + noun;
}

QString SearchKey(const CWaypoint& waypoint)
{
    // One allocation: folding makes a text longer only by its "ß".
    QString key(waypoint.m_strName.size() + SharpSCount(waypoint.m_strName) +
                    waypoint.m_strUrlName.size() + SharpSCount(waypoint.m_strUrlName) + 1,
                Qt::Uninitialized);
    QChar* write = WriteFolded(key.data(), waypoint.m_strName);
    *write++ = QChar(kKeySeparator);
    write = WriteFolded(write, waypoint.m_strUrlName);
    key.truncate(write - key.constData());
    return key;
}

CRowTest::CRowTest(const CRowFilter& filter)
    : m_filter(filter), m_strNeedle(FoldForSearch(filter.strText)),
      m_strOwnerNeedle(FoldForSearch(filter.strOwner))
{
    m_bMore = filter.HasMore();
    if (!filter.kinds.empty()) {
        m_kinds.assign(kKindCount, false);
        for (int kind : filter.kinds)
            if (kind >= 0 && kind < kKindCount)
                m_kinds[size_t(kind)] = true;
    }
}

namespace {
// A rating within [min, max]; no rating only while the range is all of 1..5.
bool RatingIn(float rating, double min, double max)
{
    if (std::isnan(rating))
        return min <= 1 && max >= 5;
    return rating >= min && rating <= max;
}
} // namespace

bool CRowTest::AcceptsMore(const CWaypoint& w) const
{
    const CRowFilter& f = m_filter;
    // By type, as the kind list: a found multi is a multi; kind 1 stands
    // for the found caches of every type.
    if (!m_kinds.empty() &&
        !((w.m_nType >= 0 && w.m_nType < kKindCount && m_kinds[size_t(w.m_nType)]) ||
          (m_kinds[kKindFound] && w.IsFound())))
        return false;
    if (!RatingIn(w.Facts().fDifficulty, f.dDifficultyMin, f.dDifficultyMax) ||
        !RatingIn(w.Facts().fTerrain, f.dTerrainMin, f.dTerrainMax))
        return false;
    if ((f.nSizes & kAllSizes) != kAllSizes &&
        (w.Facts().nSize < 0 || !(f.nSizes & (1u << w.Facts().nSize))))
        return false;
    if (!m_strOwnerNeedle.isEmpty() &&
        !FoldForSearch(w.Facts().strOwner).contains(m_strOwnerNeedle))
        return false;
    if (f.timePlacedAfter && (!w.m_timePlaced || w.m_timePlaced < f.timePlacedAfter))
        return false;
    if (f.timePlacedBefore && (!w.m_timePlaced || w.m_timePlaced >= f.timePlacedBefore))
        return false;
    if (f.timeLastFoundBefore && w.Facts().timeLastFound &&
        w.Facts().timeLastFound >= f.timeLastFoundBefore)
        return false;
    if (f.bCorrectedOnly && !(w.m_pUser && w.m_pUser->bCorrected))
        return false;
    if (f.bFlaggedOnly && !(w.m_pUser && w.m_pUser->bFlag))
        return false;
    if (f.bNear) {
        double distance = 0, bearing = 0;
        ComputeDistanceBearing(f.dNearLat, f.dNearLon, w.m_dLat, w.m_dLon, distance, bearing);
        if (!(distance <= f.dNearRadius))
            return false;
    }
    if (f.pRoute && !f.pRoute->Near({w.m_dLat, w.m_dLon}))
        return false;
    return true;
}

bool CRowTest::Accepts(const CWaypoint& waypoint, QStringView searchKey) const
{
    if (m_bMore && !AcceptsMore(waypoint))
        return false;
    // Found is no type of its own: kind 1 asked for (`--kind found`) keeps
    // the found caches of every type.
    if (m_filter.nKind >= 0 &&
        (m_filter.nKind == kKindFound ? !waypoint.IsFound() : waypoint.m_nType != m_filter.nKind))
        return false;
    if (m_filter.bHideFound && waypoint.IsFound())
        return false;
    if (m_filter.bHideUnavailable && waypoint.m_bUnavailable)
        return false;
    if (m_filter.bChangesOnly && !(waypoint.m_pChange && !waypoint.m_pChange->IsUnchanged()))
        return false;
    return m_strNeedle.isEmpty() || searchKey.contains(m_strNeedle);
}

bool CRowTest::Accepts(const CWaypoint& waypoint) const
{
    return Accepts(waypoint, NeedsSearchKey() ? SearchKey(waypoint) : QString());
}
