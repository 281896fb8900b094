// The GPX loader: one record per wpt element, with only what the list needs.
// The cache and information pages query the kept DOM themselves.

#include "document/wayfolddoc.h"

#include "document/cacheelement.h"
#include "document/cachefacts.h"
#include "document/leanscan.h"
#include "document/waypointkind.h"

#include "common/filecheck.h"
#include "common/textformat.h"
#include "common/uiservices.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace {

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

bool IsAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Whether `value`, trimmed of white space at both ends, is `lower` in any
// ASCII letter case, as a trimmed caseless QByteArray compare has it; without
// making a copy of the value for every waypoint.
bool FlagValueIs(const char* value, const char* lower)
{
    while (IsAsciiSpace(*value))
        ++value;
    size_t length = std::strlen(value);
    while (length > 0 && IsAsciiSpace(value[length - 1]))
        --length;
    if (length != std::strlen(lower))
        return false;
    for (size_t i = 0; i < length; ++i) {
        const char c = value[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != lower[i])
            return false;
    }
    return true;
}

// The cache element's flags as pocket queries write them ("True"/"False");
// letter case and white space around the value do not matter.
bool IsUnavailable(const CXmlNode& cache)
{
    if (!cache)
        return false;
    return FlagValueIs(cache.AttributeValue("available"), "false") ||
           FlagValueIs(cache.AttributeValue("archived"), "true");
}

} // namespace

void CWayfoldDoc::IndexName(const pugi::xml_node& child, int record)
{
    // `child` is an element named "name" (no prefix). Exactly what
    // "//wpt[name=$n]" finds first: such a child whose text equals the name;
    // the first record in record order wins, which is document order, main
    // file first. A name of one text node (or none) goes into the hash; one
    // with more in it is compared when a page is asked for, without making
    // its whole text: it may hold whole waypoints with their names, over and
    // over.
    const pugi::xml_node first = child.first_child();
    if (first && (first.next_sibling() || !IsText(first))) {
        m_complexNames.push_back({record, child});
        return;
    }
    m_nameIndex.Add(std::string_view(first ? first.value() : ""), record);
}

bool CWayfoldDoc::LoadGpx(const QString& strPath)
{
    // Records of an earlier load would point into the DOMs about to go.
    DeleteWaypoints();
    BeginSource(strPath);
    const bool loaded =
        LoadMain([&](CXmlDocument& xml) { return xml.Load(strPath); },
                 [&](CLeanRecords& records) { return CLeanSource::ScanFile(strPath, records); });
    m_sources.back()->nRecordEnd = GetWaypointCount();
    return loaded;
}

bool CWayfoldDoc::LoadGpxBytes(const QString& strPath, const QByteArray& bytes)
{
    DeleteWaypoints();
    BeginSource(strPath);
    const bool loaded =
        LoadMain([&](CXmlDocument& xml) { return xml.LoadBytes(bytes); },
                 [&](CLeanRecords& records) { return CLeanSource::ScanBytes(bytes, records); });
    m_sources.back()->nRecordEnd = GetWaypointCount();
    return loaded;
}

namespace {

// The tracks and routes of a file: its trk and rte elements, wherever they
// stand, with or without a prefix.
std::pair<int, int> TrackAndRouteCounts(const CXmlDocument* xml)
{
    int tracks = 0;
    int routes = 0;
    if (!xml)
        return {tracks, routes};
    const pugi::xml_node root = xml->Root().RawNode();
    for (pugi::xml_node node = root.first_child(); node;) {
        if (node.type() == pugi::node_element) {
            const char* colon = std::strrchr(node.name(), ':');
            const char* local = colon ? colon + 1 : node.name();
            if (std::strcmp(local, "trk") == 0)
                ++tracks;
            else if (std::strcmp(local, "rte") == 0)
                ++routes;
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling())
            node = node.parent() == root ? pugi::xml_node() : node.parent();
        if (node)
            node = node.next_sibling();
    }
    return {tracks, routes};
}

// "3 tracks, 1 route": the parts there are, empty for none.
QString TrackAndRouteText(const CXmlDocument* xml)
{
    const auto [tracks, routes] = TrackAndRouteCounts(xml);
    QStringList parts;
    if (tracks > 0)
        parts << CFormat(tracks == 1 ? "%d track" : "%d tracks", tracks);
    if (routes > 0)
        parts << CFormat(routes == 1 ? "%d route" : "%d routes", routes);
    return parts.join(QStringLiteral(", "));
}

bool IsGpxRoot(const CXmlDocument& xml)
{
    const CXmlNode root = xml.DocumentElement();
    if (!root)
        return false;
    const char* name = root.RawNode().name();
    const char* colon = std::strrchr(name, ':');
    return std::strcmp(colon ? colon + 1 : name, "gpx") == 0;
}

} // namespace

QString CWayfoldDoc::NoWaypointsText() const
{
    if (GetWaypointCount() > 0 || SourceCount() != 1)
        return QString();
    const QString parts = TrackAndRouteText(XmlDocument());
    const QString text = QStringLiteral("No waypoints in this file");
    return parts.isEmpty() ? text : text + QStringLiteral(": ") + parts;
}

void CWayfoldDoc::FailMain(const QString& strReason)
{
    CDocSource& source = *m_sources.back();
    source.strFailure = LoadFailedText(source.strPath, strReason);
    UiServices().ShowMessage(source.strFailure);
}

bool CWayfoldDoc::LoadMain(const LoadFunction& load, const LeanFunction& lean,
                           const QString* refusal)
{
    CDocSource& source = *m_sources.back();
    QString reason = LoadPart(source.pXml, load, lean);
    source.nMainRecordEnd = source.nRecordEnd = GetWaypointCount();
    // Another kind of XML file (a KML file, a feed) is refused rather than
    // shown as an empty list; a GPX file of only tracks opens.
    if (reason.isEmpty() && source.nMainRecordEnd == source.nFirstRecord &&
        !IsGpxRoot(*source.pXml)) {
        const QString parts = TrackAndRouteText(source.pXml.get());
        reason = QStringLiteral("is not a GPX file (no waypoints") +
                 (parts.isEmpty() ? QString() : QStringLiteral(", ") + parts) + u')';
        source.pXml.reset();
    }
    if (reason.isEmpty())
        return true;
    if (refusal && !refusal->isEmpty()) {
        source.strFailure = *refusal;
        UiServices().ShowMessage(source.strFailure);
        return false;
    }
    FailMain(reason);
    return false;
}

QString CWayfoldDoc::LoadPart(std::unique_ptr<CXmlDocument>& xml, const LoadFunction& load,
                              const LeanFunction& lean)
{
    xml.reset();
    if (m_bLeanOpen && lean) {
        try {
            CLeanRecords records;
            std::unique_ptr<CLeanSource> source = lean(records);
            if (source && AdoptLean(&xml == &m_sources.back()->pCompanionXml, std::move(source),
                                    records, xml))
                return QString();
        } catch (const std::bad_alloc&) {
        }
        xml.reset();
    }
    xml.reset(new (std::nothrow) CXmlDocument);
    if (!xml)
        return QStringLiteral("Out of memory");
    // A file can ask for more memory than there is (a name of gigabytes):
    // wherever an allocation fails, the part is dropped and the load fails,
    // keeping what earlier parts read.
    const size_t before = m_waypoints.size();
    try {
        // The records are the elements "//wpt" selects, each read as the
        // load's walk comes to it.
        xml->VisitElements("wpt", [this](const pugi::xml_node& wpt) { ReadWaypoint(wpt); });
        const CXmlDocument::LoadResult result = load(*xml);
        // The DOM outlives this call and may move with the document.
        xml->VisitElements("", nullptr);
        if (result == CXmlDocument::LoadResult::Ok)
            return QString();
        DropRecordsFrom(before);
        return xml->ErrorText().isEmpty() ? QStringLiteral("could not be read") : xml->ErrorText();
    } catch (const std::bad_alloc&) {
    }
    DropRecordsFrom(before);
    xml.reset();
    return QStringLiteral("Out of memory");
}

void CWayfoldDoc::DropRecordsFrom(size_t count)
{
    // A load that fails part way has read some records already; they and
    // their names go with the DOM they point into. Earlier names keep their
    // records: an index entry is only ever made for a name not seen before.
    // A file that read no records costs nothing here, however many are open.
    if (m_waypoints.size() <= count && m_waypointNodes.size() <= count)
        return;
    m_waypoints.resize(std::min(m_waypoints.size(), count));
    m_waypointNodes.resize(std::min(m_waypointNodes.size(), count));
    m_waypointCaches.resize(std::min(m_waypointCaches.size(), count));
    m_leanRanges.resize(std::min(m_leanRanges.size(), count));
    std::erase_if(m_gsakParents, [&](const auto& entry) { return size_t(entry.first) >= count; });
    m_nameIndex.DropFrom(int(count));
    std::erase_if(m_complexNames, [&](const auto& entry) { return size_t(entry.first) >= count; });
}

namespace {

// The element's name without its prefix ("groundspeak:type" gives "type").
const char* LocalName(const char* qualified)
{
    const char* colon = std::strrchr(qualified, ':');
    return colon ? colon + 1 : qualified;
}

// What one wpt's children give, read in one pass over them in file order.
// Children count by their local name; among children of one name the last
// wins, except the own type and the link, where the first does. The cache
// element and the extensions go by their qualified names, as CacheElement()
// reads them.
struct WptChildren
{
    QString name;
    QString urlName;
    bool hasUrlName = false;
    CKindFinder kinds;
    bool hasOwnType = false;
    pugi::xml_node link;
    TimeValue placed = 0;
    pugi::xml_node cache;      // the first "groundspeak:cache"
    pugi::xml_node extensions; // the first "extensions"
    pugi::xml_node gsak;       // the first "gsak:wptExtension"
};

// The fields of a cache element the list needs: its first type child and its
// first logs child, in one pass over its children.
struct CacheChildren
{
    pugi::xml_node type;
    pugi::xml_node logs;
};

constexpr char kCachePrefix[] = "groundspeak:";
constexpr size_t kCachePrefixLength = sizeof(kCachePrefix) - 1;

CacheChildren ReadCacheChildren(const pugi::xml_node& cache)
{
    CacheChildren found;
    for (pugi::xml_node child = cache.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const char* name = child.name();
        if (std::strncmp(name, kCachePrefix, kCachePrefixLength) != 0)
            continue;
        const char* local = name + kCachePrefixLength;
        if (!found.type && std::strcmp(local, "type") == 0)
            found.type = child;
        else if (!found.logs && std::strcmp(local, "logs") == 0)
            found.logs = child;
        else
            continue;
        if (found.type && found.logs)
            break;
    }
    return found;
}

// The date of the first log that has one: the first date child of the first
// log child that holds a date, as "groundspeak:log/groundspeak:date" selects it.
pugi::xml_node FirstLogDate(const pugi::xml_node& logs)
{
    for (pugi::xml_node log = logs.child("groundspeak:log"); log;
         log = log.next_sibling("groundspeak:log")) {
        if (const pugi::xml_node date = log.child("groundspeak:date"))
            return date;
    }
    return pugi::xml_node();
}

} // namespace

namespace {

// The user's data a GSAK export carries beside the listing. Its position
// is the corrected one when it names the position before the correction.
void ReadGsakValues(CWaypoint& waypoint, const pugi::xml_node& extension)
{
    CUserValues values;
    double latBefore = 0, lonBefore = 0;
    bool hasLatBefore = false, hasLonBefore = false;
    for (pugi::xml_node child = extension.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const char* local = LocalName(child.name());
        const QString text = OwnText(CXmlNode(child)).trimmed();
        const bool isTrue = text.compare(u"true", Qt::CaseInsensitive) == 0;
        if (std::strcmp(local, "UserFlag") == 0) {
            values.bFlag = isTrue;
        } else if (std::strcmp(local, "DNF") == 0) {
            if (isTrue && values.nMark == kMarkNone)
                values.nMark = kMarkDidNotFind;
        } else if (std::strcmp(local, "UserFound") == 0) {
            // A date ("2011-01-08"), taken as midnight UTC of that day.
            const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
            if (date.isValid()) {
                values.nMark = kMarkFound;
                values.nMarkTime = QDateTime(date, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
            }
        } else if (std::strcmp(local, "GcNote") == 0) {
            values.strNote = OwnText(CXmlNode(child));
        } else if (std::strcmp(local, "LatBeforeCorrect") == 0) {
            qsizetype pos = 0;
            hasLatBefore = ScanDouble(text, pos, latBefore) && std::abs(latBefore) <= 90;
        } else if (std::strcmp(local, "LonBeforeCorrect") == 0) {
            qsizetype pos = 0;
            hasLonBefore = ScanDouble(text, pos, lonBefore) && std::abs(lonBefore) <= 180;
        }
    }
    if (hasLatBefore && hasLonBefore) {
        values.bCorrected = true;
        values.dCorrectedLat = waypoint.m_dLat;
        values.dCorrectedLon = waypoint.m_dLon;
        waypoint.SetListing(latBefore, lonBefore);
    }
    if (values.IsEmpty())
        return;
    waypoint.m_pFileValues = std::make_unique<CUserValues>(std::move(values));
    waypoint.ApplyUserValues(nullptr, 0);
}

} // namespace

void CWayfoldDoc::ReadWaypoint(const pugi::xml_node& wptNode)
{
    const CXmlNode wpt(wptNode);
    // Every waypoint starts from fresh values: nothing is carried over
    // from the one before it.
    WptChildren read;
    const double lat = ReadCoordinateAttribute(wpt, "lat");
    const double lon = ReadCoordinateAttribute(wpt, "lon");

    const int record = GetWaypointCount();
    for (pugi::xml_node child = wptNode.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const char* qualified = child.name();
        const char* local = LocalName(qualified);
        // The first letter sorts out all but one or two candidates.
        switch (local[0]) {
        case 'n':
            if (std::strcmp(local, "name") == 0) {
                read.name = OwnText(CXmlNode(child));
                if (local == qualified)
                    IndexName(child, record);
            }
            break;
        case 'u':
            if (std::strcmp(local, "urlname") == 0) {
                read.urlName = OwnText(CXmlNode(child));
                read.hasUrlName = true;
            }
            break;
        case 's':
            if (std::strcmp(local, "sym") == 0)
                read.kinds.AddSym(OwnText(CXmlNode(child)));
            break;
        case 't':
            if (std::strcmp(local, "time") == 0) {
                read.placed = ParseGpxTime(OwnTextUtf8(CXmlNode(child)).constData());
            } else if (!read.hasOwnType && std::strcmp(local, "type") == 0) {
                read.kinds.SetOwnType(OwnText(CXmlNode(child)));
                read.hasOwnType = true;
            }
            break;
        case 'l':
            if (!read.link && std::strcmp(local, "link") == 0)
                read.link = child;
            break;
        case 'c':
            if (!read.cache && std::strcmp(qualified, "groundspeak:cache") == 0)
                read.cache = child;
            break;
        case 'e':
            if (!read.extensions && std::strcmp(qualified, "extensions") == 0)
                read.extensions = child;
            break;
        case 'w':
            if (!read.gsak && std::strcmp(qualified, "gsak:wptExtension") == 0)
                read.gsak = child;
            break;
        default:
            break;
        }
    }
    // GPX 1.1 keeps the title in the link's text.
    if (!read.hasUrlName && read.link) {
        for (CXmlNode part = CXmlNode(read.link).FirstChild(); part; part = part.NextSibling()) {
            if (part.BaseNameIs("text")) {
                read.urlName = OwnText(part);
                break;
            }
        }
    }

    const CXmlNode cache = CacheElement(CXmlNode(read.cache), CXmlNode(read.extensions));
    const CacheChildren cacheChildren =
        cache ? ReadCacheChildren(cache.RawNode()) : CacheChildren();
    const int kind = read.kinds.Kind(cache, CXmlNode(cacheChildren.type));

    TimeValue lastLog = 0;
    if (cacheChildren.logs.first_child())
        lastLog = ParseGpxTime(CXmlNode(FirstLogDate(cacheChildren.logs)).TextUtf8().constData());

    CWaypoint* pWaypoint =
        AddWaypoint(read.name, read.urlName, kind, lat, lon, read.placed, lastLog);
    pWaypoint->m_bUnavailable = IsUnavailable(cache);
    pWaypoint->m_nType = read.kinds.Type(cache, CXmlNode(cacheChildren.type));
    pWaypoint->m_bFound = read.kinds.Found();
    // GPX 1.1 files keep the extension inside the wpt's extensions.
    const pugi::xml_node gsak = read.gsak ? read.gsak : read.extensions.child("gsak:wptExtension");
    if (gsak)
        ReadGsakValues(*pWaypoint, gsak);
    // Records added by hand before have no element of their own.
    m_waypointNodes.resize(m_waypoints.size() - 1);
    m_waypointNodes.push_back(wptNode);
    m_waypointCaches.resize(m_waypoints.size() - 1);
    m_waypointCaches.push_back(bool(cache));
}

namespace {

// The GSAK extension of a wpt: its own, else the first in its extensions.
pugi::xml_node GsakExtensionOf(const pugi::xml_node& wpt)
{
    if (const pugi::xml_node own = wpt.child("gsak:wptExtension"))
        return own;
    return wpt.child("extensions").child("gsak:wptExtension");
}

} // namespace

bool CWayfoldDoc::AdoptLean(bool bCompanion, std::unique_ptr<CLeanSource> lean,
                            CLeanRecords& records, std::unique_ptr<CXmlDocument>& xml)
{
    xml.reset(new CXmlDocument);
    if (xml->LoadBytes(records.header) != CXmlDocument::LoadResult::Ok) {
        xml.reset();
        return false;
    }
    // What a GSAK file keeps beside the listing (the user's data, corrected
    // positions) the scan leaves to the loader's own code, on a DOM of the
    // record's bytes alone: few files have it. The facts of the extra
    // columns are read when first needed, from the record's bytes too.
    for (const int record : records.gsakRecords) {
        QByteArray bytes;
        CXmlDocument one;
        const auto [begin, end] = records.ranges[size_t(record)];
        if (!lean->Read(begin, end, bytes) || one.LoadBytes(bytes) != CXmlDocument::LoadResult::Ok)
            return false;
        const pugi::xml_node wpt = one.DocumentElement().RawNode();
        ReadGsakValues(records.waypoints[size_t(record)], GsakExtensionOf(wpt));
    }
    CDocSource& source = *m_sources.back();
    const size_t base = m_waypoints.size();
    m_waypoints.Append(std::move(records.waypoints));
    m_waypointCaches.resize(base);
    m_waypointCaches.insert(m_waypointCaches.end(), records.caches.begin(), records.caches.end());
    records.caches = {};
    if (base == 0) {
        m_leanRanges = std::move(records.ranges);
    } else {
        m_leanRanges.resize(base);
        m_leanRanges.insert(m_leanRanges.end(), records.ranges.begin(), records.ranges.end());
    }
    records.ranges = {};
    for (auto& [record, parent] : records.gsakParents)
        m_gsakParents.emplace_back(int(base) + record, std::move(parent));
    // The first record of a name wins, as in the DOM loader's index.
    source.pLeanNamePools[bCompanion ? 1 : 0] = std::move(records.namePool);
    m_nameIndex.AddAll(std::move(records.names), int(base));
    records.names = {};
    (bCompanion ? source.pCompanionLean : source.pLean) = std::move(lean);
    return true;
}
