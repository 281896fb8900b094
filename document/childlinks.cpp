// Which cache each child waypoint belongs to: parking places, stages and
// reference points of a pocket query's waypoints file, or of a file that
// keeps them beside their caches.

#include "document/wayfolddoc.h"

#include <QHash>
#include <QStringView>

#include <algorithm>
#include <cstring>

namespace {

// The parent a GSAK file names for a waypoint, trimmed; empty when it names
// none. The extension sits in the wpt itself or in its extensions element.
QString GsakParent(const CXmlNode& wpt)
{
    // One walk over the children: this runs for every waypoint of a file.
    pugi::xml_node extension, extensions;
    for (pugi::xml_node child = wpt.RawNode().first_child(); child && !extension;
         child = child.next_sibling()) {
        const char* name = child.name();
        if (std::strcmp(name, "gsak:wptExtension") == 0)
            extension = child;
        else if (!extensions && std::strcmp(name, "extensions") == 0)
            extensions = child;
    }
    if (!extension)
        extension = extensions.child("gsak:wptExtension");
    const pugi::xml_node parent = extension.child("gsak:Parent");
    return parent ? CXmlNode(parent).Text().trimmed() : QString();
}

// A pocket query names a cache's waypoints after it, with the first two
// characters changed (GC31J2H: PK31J2H, 0031J2H).
constexpr qsizetype kPrefixLength = 2;

} // namespace

CWayfoldDoc::HashedName CWayfoldDoc::Hashed(QStringView text)
{
    return HashedName{text, qHash(text, 0)};
}

CWayfoldDoc::NameKeys CWayfoldDoc::NameKeysOf(int index) const
{
    const QStringView name = m_waypoints[size_t(index)].m_strName;
    const QStringView suffix =
        name.size() > kPrefixLength ? name.mid(kPrefixLength) : QStringView();
    if (m_nameHashes.size() != m_waypoints.size())
        return NameKeys{Hashed(name), suffix.isEmpty() ? HashedName() : Hashed(suffix)};
    const NameHashes& hashes = m_nameHashes[size_t(index)];
    return NameKeys{HashedName{name, hashes.nName}, HashedName{suffix, hashes.nSuffix}};
}

std::vector<CWayfoldDoc::NameHashes> CWayfoldDoc::MakeNameHashes() const
{
    std::vector<NameHashes> hashes;
    hashes.reserve(m_waypoints.size());
    for (size_t i = 0; i < m_waypoints.size(); ++i) {
        const QStringView name = m_waypoints[i].m_strName;
        hashes.push_back(NameHashes{
            qHash(name, 0), name.size() > kPrefixLength ? qHash(name.mid(kPrefixLength), 0) : 0});
    }
    return hashes;
}

QString CWayfoldDoc::GsakParentOf(int index) const
{
    // The lean scan read it with the record; asking for the node would
    // parse every waypoint's bytes.
    if (size_t(index) < m_leanRanges.size() && m_leanRanges[size_t(index)].second != 0) {
        const auto found =
            std::lower_bound(m_gsakParents.begin(), m_gsakParents.end(), index,
                             [](const std::pair<int, QString>& p, int r) { return p.first < r; });
        return found != m_gsakParents.end() && found->first == index ? found->second : QString();
    }
    return GsakParent(WaypointNode(index));
}

void CWayfoldDoc::LinkChildren()
{
    const int count = GetWaypointCount();
    m_parents.clear();
    m_childrenStart.clear();
    m_children.clear();

    // One pass over the caches, the first of a name winning, then one over
    // the rest: linear in the number of records. The keys are views into
    // the records' names, which live as long as the links do. The caches
    // are entered last to first, each over any later one of its name, so
    // that the first wins with one hash lookup per cache.
    std::vector<bool> caches(static_cast<size_t>(count), false);
    QHash<HashedName, int> byName;
    QHash<HashedName, int> bySuffix;
    // Sized for the caches alone: a file of plain waypoints needs no table.
    const qsizetype cacheCount =
        qsizetype(std::count(m_waypointCaches.begin(), m_waypointCaches.end(), true));
    byName.reserve(cacheCount);
    bySuffix.reserve(cacheCount);
    for (int i = count - 1; i >= 0; --i) {
        if (size_t(i) >= m_waypointCaches.size() || !m_waypointCaches[size_t(i)] || !IsShown(i))
            continue;
        caches[size_t(i)] = true;
        const NameKeys keys = NameKeysOf(i);
        byName.insert(keys.name, i);
        if (keys.name.text.size() > kPrefixLength)
            bySuffix.insert(keys.suffix, i);
    }
    // Without a cache no record has a parent: the links take no memory.
    if (byName.isEmpty())
        return;
    m_parents.assign(size_t(count), -1);
    m_childrenStart.assign(size_t(count) + 1, 0);

    int linked = 0;
    for (int i = 0; i < count; ++i) {
        // A copy that a newer file hides belongs to no cache: the shown
        // copy's children are the newer file's.
        if (caches[size_t(i)] || !IsShown(i))
            continue;
        int parent = -1;
        const QString gsak = GsakParentOf(i);
        if (!gsak.isEmpty())
            parent = byName.value(Hashed(gsak), -1);
        if (parent < 0) {
            const NameKeys keys = NameKeysOf(i);
            if (keys.name.text.size() > kPrefixLength)
                parent = bySuffix.value(keys.suffix, -1);
        }
        m_parents[size_t(i)] = parent;
        if (parent >= 0) {
            ++m_childrenStart[size_t(parent) + 1];
            ++linked;
        }
    }

    // Each cache's children side by side, in record order.
    for (int i = 0; i < count; ++i)
        m_childrenStart[size_t(i) + 1] += m_childrenStart[size_t(i)];
    m_children.resize(size_t(linked));
    std::vector<int> next(m_childrenStart.begin(), m_childrenStart.end() - 1);
    for (int i = 0; i < count; ++i) {
        const int parent = m_parents[size_t(i)];
        if (parent >= 0)
            m_children[size_t(next[size_t(parent)]++)] = i;
    }
}
