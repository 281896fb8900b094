/*
 * Works out a waypoint's kind by matching texts against two tables. CKindFinder gathers the sym
 * and own type while the children are visited, and KindOf then weighs them against the cache
 * element. Kind and Type both go through KindOf and differ only in how they pass on a found sym.
 * The texts must therefore be added before either is asked. WaypointKind runs the whole sequence
 * for one element.
 */
#include "document/waypointkind.h"

#include "common/typetable.h"
#include "document/cacheelement.h"
#include "document/waypoint.h"
#include "document/xmldom.h"

#include <QString>

namespace {

// Compared in this order; the first match sets the kind.
const TypeRow<int> kTypeKinds[] = {
    {u"Webcam Cache", kKindWebcam},
    {u"Letterbox Hybrid", kKindLetterbox},
    {u"Multi-Cache", kKindMulti},
    {u"Locationless (Reverse) Cache", kKindLocationless},
    {u"Virtual Cache", kKindVirtual},
    {u"Unknown Cache", kKindUnknown},
    {u"Event Cache", kKindEvent},
    {u"Cache In Trash Out Event", kKindCito},
    {u"Earthcache", kKindEarthcache},
    {u"Wherigo Cache", kKindWherigo},
    {u"Mega-Event Cache", kKindMegaEvent},
    {u"Giga-Event Cache", kKindGigaEvent},
    {u"Lab Cache", kKindLab},
    {u"Adventure Lab", kKindLab},
    {u"Community Celebration Event", kKindCommunityEvent},
    {u"Geocaching HQ Celebration", kKindCommunityEvent},
    {u"Geocaching HQ Block Party", kKindCommunityEvent},
    {u"Groundspeak Block Party", kKindCommunityEvent},
    {u"Lost and Found Event Cache", kKindCommunityEvent},
    {u"GPS Adventures Exhibit", kKindHeadquarters},
    {u"Geocaching HQ", kKindHeadquarters},
    {u"Groundspeak HQ", kKindHeadquarters},
    {u"Project APE Cache", kKindProjectApe},
};

// The child waypoint kinds, which a sym names as well as a "Waypoint|" type.
const TypeRow<int> kChildKinds[] = {
    {u"Parking Area", kKindParking},
    {u"Virtual Stage", kKindVirtualStage},
    {u"Question to Answer", kKindVirtualStage},
    {u"Physical Stage", kKindPhysicalStage},
    {u"Stages of a Multicache", kKindPhysicalStage},
    {u"Final Location", kKindFinal},
    {u"Reference Point", kKindReference},
    {u"Trailhead", kKindTrailhead},
    {u"Trail Head", kKindTrailhead},
};

// The kind of the first row that `text` names, or -1.
template <size_t N> int FindKind(const TypeRow<int> (&table)[N], QStringView text)
{
    const int* kind = LookupType(table, text);
    return kind ? *kind : -1;
}

// The kind a sym text names: a cache, a found cache or a child waypoint; -1
// for any other text.
int SymKind(QStringView sym)
{
    if (TypeTextMatches(sym, u"Geocache"))
        return kKindGeocache;
    if (TypeTextMatches(sym, u"Geocache Found"))
        return kKindFound;
    return FindKind(kChildKinds, sym);
}

} // namespace

void CKindFinder::AddSym(QStringView sym)
{
    // Kind 0 is a real result, so only -1 means that nothing was named. "Parking Area" followed by
    // an unknown text leaves 20; followed by "Geocache Found" it becomes 1.
    const int kind = SymKind(sym);
    if (kind >= 0)
        m_nNamedKind = kind;
}

void CKindFinder::SetOwnType(QString type)
{
    m_strOwnType = std::move(type);
}

int CKindFinder::Kind(const CXmlNode& cache) const
{
    // A null cache is fine here: selecting from a null node gives a null node.
    return Kind(cache, cache.SelectSingleNode("groundspeak:type"));
}

int CKindFinder::Kind(const CXmlNode& cache, const CXmlNode& cacheType) const
{
    return Kind(bool(cache), cache ? cacheType.Text() : QString());
}

int CKindFinder::Type(const CXmlNode& cache, const CXmlNode& cacheType) const
{
    return Type(bool(cache), cache ? cacheType.Text() : QString());
}

int CKindFinder::Kind(bool hasCache, const QString& cacheType) const
{
    return KindOf(m_nNamedKind, hasCache, cacheType);
}

int CKindFinder::Type(bool hasCache, const QString& cacheType) const
{
    // Turning 1 into 0 lets the cache type be looked up, which KindOf skips for a found one. A
    // found "Multi-Cache" thus has Kind 1 but Type 2.
    return KindOf(m_nNamedKind == kKindFound ? kKindGeocache : m_nNamedKind, hasCache, cacheType);
}

int CKindFinder::KindOf(int named, bool hasCache, const QString& cacheType) const
{
    int kind = named;
    if (kind < 0) {
        const QStringView childType = ChildWaypointTypeKey(m_strOwnType);
        // An own type that no row names gives -1 again, so the fallback below still applies.
        if (!childType.isNull())
            kind = FindKind(kChildKinds, childType);
    }
    if (kind < 0)
        kind = hasCache ? kKindGeocache : kKindPlain;
    // The cache type outranks a child kind too: a "Parking Area" sym beside a cache of type
    // "Multi-Cache" gives 2, not 20.
    if (kind != kKindFound && hasCache) {
        const int typeKind = FindKind(kTypeKinds, CacheTypeKey(cacheType));
        // A cache type in no row leaves the kind as it stands, which is 0 when neither sym nor own
        // type named one.
        if (typeKind >= 0)
            kind = typeKind;
    }
    return kind;
}

int WaypointKind(const CXmlNode& wpt)
{
    CKindFinder finder;
    bool hasOwnType = false;
    for (CXmlNode child = wpt.FirstChild(); child; child = child.NextSibling()) {
        // Only the local name is compared, so a namespace prefix on the child makes no difference.
        if (child.BaseNameIs("sym")) {
            finder.AddSym(child.Text());
        } else if (!hasOwnType && child.BaseNameIs("type")) {
            finder.SetOwnType(child.Text());
            // Set even if the text names no child kind, so a later type child can't take its
            // place.
            hasOwnType = true;
        }
    }
    return finder.Kind(CacheElement(wpt));
}
