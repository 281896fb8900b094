#include "document/wayfolddoc.h"

#include "archive/ziparchive.h"
#include "common/filecheck.h"
#include "common/settingsstore.h"
#include "common/uiservices.h"
#include "document/companion.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <cstring>

CWayfoldDoc::CWayfoldDoc() = default;
CWayfoldDoc::~CWayfoldDoc() = default;
CWayfoldDoc::CWayfoldDoc(CWayfoldDoc&&) noexcept = default;
CWayfoldDoc& CWayfoldDoc::operator=(CWayfoldDoc&&) noexcept = default;

CWaypoint* CWayfoldDoc::AddWaypoint(const QString& strName, const QString& strUrlName, int nKind,
                                    double dLat, double dLon, TimeValue timePlaced,
                                    TimeValue timeLastLog)
{
    m_waypoints.push_back(std::make_unique<CWaypoint>(strName, strUrlName, nKind, dLat, dLon,
                                                      timePlaced, timeLastLog));
    return m_waypoints.back().get();
}

void CWayfoldDoc::ComputeDistances(double dLat, double dLon)
{
    for (const auto& waypoint : m_waypoints)
        waypoint->ComputeDistanceBearing(dLat, dLon);
}

void CWayfoldDoc::DeleteWaypoints()
{
    m_waypoints.clear();
    m_waypoints.shrink_to_fit();
    m_waypointNodes.clear();
    m_waypointNodes.shrink_to_fit();
    m_nameIndex = {};
    m_complexNames.clear();
    m_complexNames.shrink_to_fit();
    m_waypointCaches.clear();
    m_waypointCaches.shrink_to_fit();
    m_parents.clear();
    m_childrenStart.clear();
    m_children.clear();
    m_pCompanionXmlDoc.reset();
    m_nMainRecordCount = 0;
    m_strCompanionName.clear();
    m_bCompanionFailed = false;
    m_strMainMember.clear();
}

bool CWayfoldDoc::OnOpenDocument(const QString& strPath, bool bCompanion)
{
    // The open is made in a document of its own: one that fails leaves the
    // records, the DOM and the path that were open as they were.
    CWayfoldDoc opened;
    const QString refusal = FileRefusal(strPath, true);
    if (!refusal.isEmpty()) {
        UiServices().ShowMessage(LoadFailedText(strPath, refusal));
        return false;
    }
    if (HasZipExtension(strPath)) {
        QFile file(strPath);
        if (!opened.OpenArchive(strPath, file, bCompanion))
            return false;
    } else {
        if (!opened.LoadGpx(strPath))
            return false;
        if (bCompanion)
            opened.LoadCompanionFile(strPath);
    }
    opened.LinkChildren();
    opened.ComputeDistances(g_dHomeLat, g_dHomeLon);
    *this = std::move(opened);
    return true;
}

bool CWayfoldDoc::OnOpenDocumentBytes(const QString& strPath, const QByteArray& bytes)
{
    CWayfoldDoc opened;
    if (HasZipExtension(strPath)) {
        QBuffer buffer;
        buffer.setData(bytes);
        if (!opened.OpenArchive(strPath, buffer, true))
            return false;
    } else if (!opened.LoadGpxBytes(strPath, bytes)) {
        return false;
    }
    opened.LinkChildren();
    opened.ComputeDistances(g_dHomeLat, g_dHomeLon);
    *this = std::move(opened);
    return true;
}

void CWayfoldDoc::LoadCompanionFile(const QString& strMainPath)
{
    const QString path = FindCompanionFile(strMainPath);
    if (path.isEmpty())
        return;
    m_strCompanionName = QFileInfo(path).fileName();
    const QString message =
        LoadPart(m_pCompanionXmlDoc, [&](CXmlDocument& xml) { return xml.Load(path); });
    if (!message.isEmpty()) {
        m_bCompanionFailed = true;
        m_pCompanionXmlDoc.reset();
    }
}

namespace {

// Unpacks an archive member straight into the parser's buffer.
CXmlDocument::LoadResult LoadMember(const CZipArchive& zip, int index, CXmlDocument& xml)
{
    if (zip.Check(index) != CZipArchive::ReadResult::Ok)
        return CXmlDocument::LoadResult::Failed;
    const quint64 size = zip.Members()[size_t(index)].nSize;
    return xml.LoadFilled(size_t(size), [&](char* buffer) {
        return zip.Read(index, buffer) == CZipArchive::ReadResult::Ok;
    });
}

} // namespace

bool CWayfoldDoc::OpenArchive(const QString& strPath, QIODevice& device, bool bCompanion)
{
    // An archive is read where it lies; a pipe or device has no place to
    // seek to and could hold the open up for ever.
    auto* file = qobject_cast<QFile*>(&device);
    if (file && !QFileInfo(strPath).isFile()) {
        UiServices().ShowMessage(LoadFailedText(strPath, QStringLiteral("is not a regular file")));
        return false;
    }
    if (!device.open(QIODevice::ReadOnly)) {
        UiServices().ShowMessage(LoadFailedText(strPath, device.errorString()));
        return false;
    }
    CZipArchive zip(&device);
    // An archive that cannot be read, or holds no GPX file, fails the open as
    // a GPX file that cannot be read does.
    if (!zip.Open()) {
        UiServices().ShowMessage(LoadFailedText(strPath, QStringLiteral("is not a zip archive")));
        return false;
    }
    QStringList names;
    names.reserve(qsizetype(zip.Members().size()));
    for (const CZipMember& member : zip.Members())
        names << member.strName;
    const CArchiveChoice choice = ChooseArchiveMembers(names);
    if (choice.nMain < 0) {
        UiServices().ShowMessage(
            LoadFailedText(strPath, QStringLiteral("is an archive without a GPX file")));
        return false;
    }
    if (!LoadWith(strPath, [&](CXmlDocument& xml) { return LoadMember(zip, choice.nMain, xml); }))
        return false;
    m_strMainMember = names[choice.nMain];
    if (!bCompanion || choice.nCompanion < 0)
        return true;
    m_strCompanionName = names[choice.nCompanion];
    const QString message = LoadPart(m_pCompanionXmlDoc, [&](CXmlDocument& xml) {
        return LoadMember(zip, choice.nCompanion, xml);
    });
    if (!message.isEmpty()) {
        m_bCompanionFailed = true;
        m_pCompanionXmlDoc.reset();
    }
    return true;
}

CXmlNode CWayfoldDoc::WaypointNode(int index) const
{
    if (index < 0 || size_t(index) >= m_waypointNodes.size())
        return CXmlNode();
    const pugi::xml_node node = m_waypointNodes[size_t(index)];
    return node ? CXmlNode(node) : CXmlNode();
}

namespace {

// Whether the text of all descendants of `element`, in document order,
// equals `key`; stops at the first difference.
bool TextEquals(const pugi::xml_node& element, const QByteArray& key)
{
    qsizetype matched = 0;
    pugi::xml_node current = element.first_child();
    while (current) {
        if (current.type() == pugi::node_pcdata || current.type() == pugi::node_cdata) {
            const char* text = current.value();
            const size_t length = std::strlen(text);
            if (length > size_t(key.size() - matched) ||
                std::memcmp(key.constData() + matched, text, length) != 0)
                return false;
            matched += qsizetype(length);
        }
        if (current.first_child()) {
            current = current.first_child();
            continue;
        }
        while (current != element && !current.next_sibling())
            current = current.parent();
        if (current == element)
            break;
        current = current.next_sibling();
    }
    return matched == key.size();
}

} // namespace

int CWayfoldDoc::FindWaypointByName(const QString& strName) const
{
    // XPath got the name as a C string: it ends at a zero character.
    const QByteArray utf8 = strName.toUtf8();
    const QByteArray key(utf8.constData());
    const auto found = m_nameIndex.find(std::string_view(key.constData(), size_t(key.size())));
    const int simple = found == m_nameIndex.end() ? -1 : found->second;
    for (const auto& [record, element] : m_complexNames) {
        if (simple >= 0 && record >= simple)
            break;
        if (TextEquals(element, key))
            return record;
    }
    return simple;
}

int CWayfoldDoc::ParentOf(int index) const
{
    if (index < 0 || size_t(index) >= m_parents.size())
        return -1;
    return m_parents[size_t(index)];
}

std::span<const int> CWayfoldDoc::ChildrenOf(int index) const
{
    if (index < 0 || size_t(index) + 1 >= m_childrenStart.size())
        return {};
    const int begin = m_childrenStart[size_t(index)];
    const int end = m_childrenStart[size_t(index) + 1];
    return std::span<const int>(m_children.data() + begin, size_t(end - begin));
}
