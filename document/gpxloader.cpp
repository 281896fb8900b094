// The GPX loader: one record per wpt element, with only what the list needs.
// The cache and information pages query the kept DOM themselves.

#include "document/wayfolddoc.h"

#include "document/cacheelement.h"

#include "common/textformat.h"
#include "common/typetable.h"
#include "common/uiservices.h"

#include <cstring>
#include <new>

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

double ReadCoordinateAttribute(const CXmlNode& wpt, const char* name)
{
    // "%lf": leading white space, the number, anything after it ignored. A
    // missing or non-numeric value gives 0.0.
    double value = 0.0;
    if (!ScanDouble(wpt.AttributeValue(name), value))
        return 0.0;
    return value;
}

bool IsText(const pugi::xml_node& node)
{
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// The text of a waypoint's child, as the DOM gives it, but without the text of
// any waypoint nested inside: each waypoint keeps its own texts. Where names
// held whole waypoints, every name would otherwise hold all the names below
// it, and a file of one megabyte would need gigabytes.
QByteArray OwnTextUtf8(const CXmlNode& child)
{
    const pugi::xml_node top = child.RawNode();
    QByteArray out;
    pugi::xml_node current = top.first_child();
    while (current) {
        if (IsText(current))
            out += current.value();
        const bool nestedWaypoint =
            current.type() == pugi::node_element && std::strcmp(current.name(), "wpt") == 0;
        if (current.first_child() && !nestedWaypoint) {
            current = current.first_child();
            continue;
        }
        while (current != top && !current.next_sibling())
            current = current.parent();
        if (current == top)
            break;
        current = current.next_sibling();
    }
    return out;
}

QString OwnText(const CXmlNode& child)
{
    // The usual child holds one text node and nothing else.
    const pugi::xml_node first = child.RawNode().first_child();
    if (first && !first.next_sibling() && IsText(first))
        return QString::fromUtf8(first.value());
    return QString::fromUtf8(OwnTextUtf8(child));
}

// The cache element's flags as pocket queries write them ("True"/"False");
// letter case and white space around the value do not matter.
bool IsUnavailable(const CXmlNode& cache)
{
    if (!cache)
        return false;
    const auto flagIs = [&](const char* name, const char* value) {
        return QByteArray(cache.AttributeValue(name))
                   .trimmed()
                   .compare(value, Qt::CaseInsensitive) == 0;
    };
    return flagIs("available", "false") || flagIs("archived", "true");
}

} // namespace

bool CWayfoldDoc::LoadGpx(const QString& strPath)
{
    return LoadWith(strPath, [&](CXmlDocument& xml) { return xml.Load(strPath); });
}

bool CWayfoldDoc::LoadGpxBytes(const QString& strPath, const QByteArray& bytes)
{
    return LoadWith(strPath, [&](CXmlDocument& xml) { return xml.LoadBytes(bytes); });
}

bool CWayfoldDoc::LoadWith(const QString& strPath,
                           const std::function<CXmlDocument::LoadResult(CXmlDocument&)>& load)
{
    m_strFilePath = strPath;
    m_pXmlDoc.reset();
    m_pXmlDoc.reset(new (std::nothrow) CXmlDocument);
    if (!m_pXmlDoc) {
        UiServices().ShowMessage(QStringLiteral("Create XMLDOM failed"));
        return false;
    }
    switch (load(*m_pXmlDoc)) {
    case CXmlDocument::LoadResult::Failed:
        UiServices().ShowMessage(QStringLiteral("Load failed"));
        return false;
    case CXmlDocument::LoadResult::NoDocumentElement:
        UiServices().ShowMessage(QStringLiteral("File was empty"));
        return false;
    case CXmlDocument::LoadResult::Ok:
        break;
    }
    return ReadWaypoints();
}

bool CWayfoldDoc::ReadWaypoints()
{
    if (!m_pXmlDoc->DocumentElement()) {
        UiServices().ShowMessage(QStringLiteral("File was empty"));
        return false;
    }
    const CXmlNodeList wpts = m_pXmlDoc->Root().SelectNodes("//wpt");
    const int count = wpts.Length();
    m_waypoints.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const CXmlNode wpt = wpts.Item(i);
        // Every waypoint starts from fresh values: nothing is carried over
        // from the one before it.
        QString name;
        QString urlName;
        bool hasUrlName = false;
        int symKind = -1;
        QString ownType;
        bool hasOwnType = false;
        CXmlNode link;
        TimeValue placed = 0;
        TimeValue lastLog = 0;
        const double lat = ReadCoordinateAttribute(wpt, "lat");
        const double lon = ReadCoordinateAttribute(wpt, "lon");

        for (CXmlNode child = wpt.FirstChild(); child; child = child.NextSibling()) {
            if (child.BaseNameIs("name")) {
                name = OwnText(child);
            } else if (child.BaseNameIs("urlname")) {
                urlName = OwnText(child);
                hasUrlName = true;
            } else if (child.BaseNameIs("sym")) {
                // A sym that names no kind leaves the kind an earlier one gave.
                const int k = SymKind(OwnText(child));
                if (k >= 0)
                    symKind = k;
            } else if (child.BaseNameIs("time")) {
                placed = ParseGpxTime(OwnTextUtf8(child).constData());
            } else if (!hasOwnType && child.BaseNameIs("type")) {
                ownType = OwnText(child);
                hasOwnType = true;
            } else if (!link && child.BaseNameIs("link")) {
                link = child;
            }
        }
        // GPX 1.1 keeps the title in the link's text.
        if (!hasUrlName && link) {
            for (CXmlNode part = link.FirstChild(); part; part = part.NextSibling()) {
                if (part.BaseNameIs("text")) {
                    urlName = OwnText(part);
                    break;
                }
            }
        }

        const CXmlNode cache = CacheElement(wpt);
        if (symKind < 0 && hasOwnType) {
            const QStringView childType = ChildWaypointTypeKey(ownType);
            if (!childType.isNull())
                symKind = FindKind(kChildKinds, childType);
        }
        int kind = symKind >= 0 ? symKind : cache ? kKindGeocache : kKindPlain;

        if (kind != kKindFound && cache) {
            const QString type = cache.SelectSingleNode("groundspeak:type").Text();
            const int typeKind = FindKind(kTypeKinds, CacheTypeKey(type));
            if (typeKind >= 0)
                kind = typeKind;
        }

        const CXmlNode logs = cache.SelectSingleNode("groundspeak:logs");
        if (logs.HasChildNodes())
            lastLog = ParseGpxTime(
                logs.SelectSingleNode("groundspeak:log/groundspeak:date").TextUtf8().constData());

        CWaypoint* pWaypoint = AddWaypoint(name, urlName, kind, lat, lon, placed, lastLog);
        pWaypoint->m_bUnavailable = IsUnavailable(cache);
    }
    return true;
}
