// The GPX loader: one record per wpt element, with only what the list needs.
// The cache and information pages query the kept DOM themselves.

#include "document/wayfolddoc.h"

#include "document/cacheelement.h"
#include "document/waypointkind.h"

#include "common/textformat.h"
#include "common/uiservices.h"

#include <algorithm>
#include <cstring>
#include <new>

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

void CWayfoldDoc::IndexName(const pugi::xml_node& child, int record)
{
    // Exactly what "//wpt[name=$n]" finds first: a child element named
    // "name" (no prefix) whose text equals the name; the first record in
    // record order wins, which is document order, main file first. A name
    // of one text node (or none) goes into the hash; one with more in it is
    // compared when a page is asked for, without making its whole text: it
    // may hold whole waypoints with their names, over and over.
    if (child.type() != pugi::node_element || std::strcmp(child.name(), "name") != 0)
        return;
    const pugi::xml_node first = child.first_child();
    if (first && (first.next_sibling() || !IsText(first))) {
        m_complexNames.push_back({record, child});
        return;
    }
    // Most names are short enough to be held inside the key itself.
    m_nameIndex.try_emplace(std::string(first ? first.value() : ""), record);
}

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
    // Records of an earlier load would point into the DOM about to go.
    DeleteWaypoints();
    m_strFilePath = strPath;
    const QString message = LoadPart(m_pXmlDoc, load);
    m_nMainRecordCount = GetWaypointCount();
    if (message.isEmpty())
        return true;
    UiServices().ShowMessage(message);
    return false;
}

QString CWayfoldDoc::LoadPart(std::unique_ptr<CXmlDocument>& xml,
                              const std::function<CXmlDocument::LoadResult(CXmlDocument&)>& load)
{
    xml.reset();
    xml.reset(new (std::nothrow) CXmlDocument);
    if (!xml)
        return QStringLiteral("Create XMLDOM failed");
    // A file can ask for more memory than there is (a name of gigabytes):
    // wherever an allocation fails, the part is dropped and the load fails,
    // keeping what earlier parts read.
    const size_t before = m_waypoints.size();
    try {
        // The records are the elements "//wpt" selects, gathered by the load.
        xml->GatherElements("wpt");
        switch (load(*xml)) {
        case CXmlDocument::LoadResult::Failed:
            return QStringLiteral("Load failed");
        case CXmlDocument::LoadResult::NoDocumentElement:
            return QStringLiteral("File was empty");
        case CXmlDocument::LoadResult::Ok:
            break;
        }
        return ReadWaypoints(*xml);
    } catch (const std::bad_alloc&) {
        m_waypoints.resize(before);
        m_waypointNodes.resize(std::min(m_waypointNodes.size(), before));
        m_waypointCaches.resize(std::min(m_waypointCaches.size(), before));
        xml.reset();
        return QStringLiteral("Load failed");
    }
}

QString CWayfoldDoc::ReadWaypoints(const CXmlDocument& xml)
{
    if (!xml.DocumentElement())
        return QStringLiteral("File was empty");
    const std::vector<pugi::xml_node>& wpts = xml.GatheredElements();
    m_waypoints.reserve(m_waypoints.size() + wpts.size());
    m_waypointNodes.reserve(m_waypoints.size() + wpts.size());
    m_waypointCaches.reserve(m_waypoints.size() + wpts.size());
    m_nameIndex.reserve(m_waypoints.size() + wpts.size());
    for (const pugi::xml_node& wptNode : wpts) {
        const CXmlNode wpt(wptNode);
        // Every waypoint starts from fresh values: nothing is carried over
        // from the one before it.
        QString name;
        QString urlName;
        bool hasUrlName = false;
        CKindFinder kinds;
        bool hasOwnType = false;
        CXmlNode link;
        TimeValue placed = 0;
        TimeValue lastLog = 0;
        const double lat = ReadCoordinateAttribute(wpt, "lat");
        const double lon = ReadCoordinateAttribute(wpt, "lon");

        const int record = GetWaypointCount();
        for (CXmlNode child = wpt.FirstChild(); child; child = child.NextSibling()) {
            IndexName(child.RawNode(), record);
            if (child.BaseNameIs("name")) {
                name = OwnText(child);
            } else if (child.BaseNameIs("urlname")) {
                urlName = OwnText(child);
                hasUrlName = true;
            } else if (child.BaseNameIs("sym")) {
                kinds.AddSym(OwnText(child));
            } else if (child.BaseNameIs("time")) {
                placed = ParseGpxTime(OwnTextUtf8(child).constData());
            } else if (!hasOwnType && child.BaseNameIs("type")) {
                kinds.SetOwnType(OwnText(child));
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
        const int kind = kinds.Kind(cache);

        const CXmlNode logs = cache.SelectSingleNode("groundspeak:logs");
        if (logs.HasChildNodes())
            lastLog = ParseGpxTime(
                logs.SelectSingleNode("groundspeak:log/groundspeak:date").TextUtf8().constData());

        CWaypoint* pWaypoint = AddWaypoint(name, urlName, kind, lat, lon, placed, lastLog);
        pWaypoint->m_bUnavailable = IsUnavailable(cache);
        // Records added by hand before have no element of their own.
        m_waypointNodes.resize(m_waypoints.size() - 1);
        m_waypointNodes.push_back(wpt.RawNode());
        m_waypointCaches.resize(m_waypoints.size() - 1);
        m_waypointCaches.push_back(bool(cache));
    }
    return QString();
}
