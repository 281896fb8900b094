// The GPX loader: one record per wpt element, with only what the list needs.
// The cache and information pages query the kept DOM themselves.

#include "document/wayfolddoc.h"

#include "common/textformat.h"
#include "common/uiservices.h"

#include <cstring>
#include <new>

namespace {

struct TypeKind
{
    const char16_t* text;
    int kind;
};

// Compared in this order; the first match sets the kind.
const TypeKind kTypeKinds[] = {
    {u"Webcam Cache", kKindWebcam},   {u"Letterbox Hybrid", kKindLetterbox},
    {u"Multi-Cache", kKindMulti},     {u"Locationless (Reverse) Cache", kKindLocationless},
    {u"Virtual Cache", kKindVirtual}, {u"Unknown Cache", kKindUnknown},
    {u"Event Cache", kKindEvent},     {u"Cache In Trash Out Event", kKindCito},
    {u"Earthcache", kKindEarthcache},
};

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
    switch (load(*xml)) {
    case CXmlDocument::LoadResult::Failed:
        return QStringLiteral("Load failed");
    case CXmlDocument::LoadResult::NoDocumentElement:
        return QStringLiteral("File was empty");
    case CXmlDocument::LoadResult::Ok:
        break;
    }
    return ReadWaypoints(*xml);
}

QString CWayfoldDoc::ReadWaypoints(const CXmlDocument& xml)
{
    if (!xml.DocumentElement())
        return QStringLiteral("File was empty");
    const CXmlNodeList wpts = xml.Root().SelectNodes("//wpt");
    const int count = wpts.Length();
    m_waypoints.reserve(m_waypoints.size() + size_t(count));
    m_waypointNodes.reserve(m_waypoints.size() + size_t(count));
    for (int i = 0; i < count; ++i) {
        const CXmlNode wpt = wpts.Item(i);
        // Every waypoint starts from fresh values: nothing is carried over
        // from the one before it.
        QString name;
        QString urlName;
        int kind = kKindGeocache;
        TimeValue placed = 0;
        TimeValue lastLog = 0;
        const double lat = ReadCoordinateAttribute(wpt, "lat");
        const double lon = ReadCoordinateAttribute(wpt, "lon");

        for (CXmlNode child = wpt.FirstChild(); child; child = child.NextSibling()) {
            if (child.BaseNameIs("name")) {
                name = OwnText(child);
            } else if (child.BaseNameIs("urlname")) {
                urlName = OwnText(child);
            } else if (child.BaseNameIs("sym")) {
                const QByteArray sym = OwnTextUtf8(child);
                if (sym == "Geocache")
                    kind = kKindGeocache;
                else if (sym == "Geocache Found")
                    kind = kKindFound;
            } else if (child.BaseNameIs("time")) {
                placed = ParseGpxTime(OwnTextUtf8(child).constData());
            }
        }

        if (kind != kKindFound) {
            const QString type = wpt.SelectSingleNode("groundspeak:cache/groundspeak:type").Text();
            for (const TypeKind& entry : kTypeKinds) {
                if (type == QStringView(entry.text)) {
                    kind = entry.kind;
                    break;
                }
            }
        }

        const CXmlNode logs = wpt.SelectSingleNode("groundspeak:cache/groundspeak:logs");
        if (logs.HasChildNodes())
            lastLog = ParseGpxTime(
                logs.SelectSingleNode("groundspeak:log/groundspeak:date").TextUtf8().constData());

        AddWaypoint(name, urlName, kind, lat, lon, placed, lastLog);
        // Records added by hand before have no element of their own.
        m_waypointNodes.resize(m_waypoints.size() - 1);
        m_waypointNodes.push_back(wpt.RawNode());
    }
    return QString();
}
