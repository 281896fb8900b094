#include "document/wayfolddoc.h"

#include "archive/ziparchive.h"
#include "common/filecheck.h"
#include "common/settingsstore.h"
#include "common/textformat.h"
#include "common/uiservices.h"
#include "document/companion.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringView>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

CWayfoldDoc::CWayfoldDoc() = default;
CWayfoldDoc::~CWayfoldDoc() = default;
// Nodes and name views survive a move, because the XML documents they point into are held by
// unique_ptr and keep their address.
CWayfoldDoc::CWayfoldDoc(CWayfoldDoc&&) noexcept = default;
CWayfoldDoc& CWayfoldDoc::operator=(CWayfoldDoc&&) noexcept = default;

CWaypoint* CWayfoldDoc::AddWaypoint(const QString& strName, const QString& strUrlName, int nKind,
                                    double dLat, double dLon, TimeValue timePlaced,
                                    TimeValue timeLastLog)
{
    return &m_waypoints.emplace_back(strName, strUrlName, nKind, dLat, dLon, timePlaced,
                                     timeLastLog);
}

void CWayfoldDoc::ComputeDistances(double dLat, double dLon)
{
    m_dOriginLat = dLat;
    m_dOriginLon = dLon;
    for (size_t i = 0; i < m_waypoints.size(); ++i)
        m_waypoints[i].ComputeDistanceBearing(dLat, dLon);
}

void CWayfoldDoc::DeleteWaypoints()
{
    m_waypoints.clear();
    m_waypointNodes.clear();
    m_waypointNodes.shrink_to_fit();
    m_nameIndex.Clear();
    m_complexNames.clear();
    m_complexNames.shrink_to_fit();
    m_waypointCaches.clear();
    m_waypointCaches.shrink_to_fit();
    m_hidden.clear();
    m_hidden.shrink_to_fit();
    m_nHiddenCount = 0;
    m_nextCopy.clear();
    m_nextCopy.shrink_to_fit();
    m_leanRanges.clear();
    m_leanRanges.shrink_to_fit();
    m_gsakParents.clear();
    m_gsakParents.shrink_to_fit();
    m_parsedRecords.clear();
    m_bSourceChanged = false;
    m_parents.clear();
    m_childrenStart.clear();
    m_children.clear();
    // The records point into the DOMs; they went first.
    m_sources.clear();
    m_strFilePath.clear();
}

namespace {

quint64 NextSetSerial()
{
    static std::atomic<quint64> serial{0};
    return ++serial;
}

// The file's own time: gpx/time, else GPX 1.1's metadata/time; 0 without one.
TimeValue FileTimeOf(const CXmlDocument* xml)
{
    if (!xml)
        return 0;
    const CXmlNode root = xml->Root();
    CXmlNode node = root.SelectSingleNode("gpx/time");
    if (!node)
        node = root.SelectSingleNode("gpx/metadata/time");
    return node ? ParseGpxTime(node.Text()) : 0;
}

} // namespace

namespace {

// Appends a per-record vector of another document after `offset` records of
// this one; nothing when the other's is empty, so that a vector only some
// records need stays empty where none does.
template <typename Vector> void AppendPerRecord(Vector& mine, size_t offset, const Vector& other)
{
    if (other.empty())
        return;
    mine.resize(offset);
    mine.insert(mine.end(), other.begin(), other.end());
}

// Drops [begin, end) of a per-record vector that may be shorter.
template <typename Vector> void ErasePerRecord(Vector& v, size_t begin, size_t end)
{
    if (v.size() > begin)
        v.erase(v.begin() + std::ptrdiff_t(begin),
                v.begin() + std::ptrdiff_t(std::min(end, v.size())));
}

} // namespace

QString CWayfoldDoc::SourceKey(const QString& strPath)
{
    // The same file by another path (a link, "./", "..") is the same source;
    // a name that is no file at all (bytes in memory) stands for itself.
    const QFileInfo info(strPath);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? strPath : canonical;
}

int CWayfoldDoc::SourceOfRecord(int index) const
{
    if (index < 0 || index >= GetWaypointCount())
        return -1;
    const auto after = std::upper_bound(
        m_sources.begin(), m_sources.end(), index,
        [](int record, const std::unique_ptr<CDocSource>& s) { return record < s->nFirstRecord; });
    // Records added by hand, after every source, belong to none.
    if (after == m_sources.begin())
        return -1;
    const int source = int(after - m_sources.begin()) - 1;
    return index < m_sources[size_t(source)]->nRecordEnd ? source : -1;
}

CDocSource& CWayfoldDoc::BeginSource(const QString& strPath)
{
    auto source = std::make_unique<CDocSource>();
    source->strPath = strPath;
    source->nFirstRecord = source->nMainRecordEnd = source->nRecordEnd = GetWaypointCount();
    if (m_sources.empty())
        m_strFilePath = strPath;
    m_sources.push_back(std::move(source));
    return *m_sources.back();
}

bool CWayfoldDoc::OnOpenDocument(const QString& strPath, bool bCompanion)
{
    // The open is made in a document of its own: one that fails leaves the
    // records, the DOMs and the path that were open as they were.
    CWayfoldDoc opened;
    opened.m_bLeanOpen = m_bLeanOpen;
    if (!opened.LoadSource(strPath, bCompanion))
        return false;
    opened.FinishSources();
    *this = std::move(opened);
    return true;
}

bool CWayfoldDoc::OpenFiles(const QStringList& paths, bool bCompanion,
                            const SourceProgress& progress)
{
    // As a single open: a set of which nothing could be read leaves what
    // was open as it was.
    CWayfoldDoc opened;
    opened.AddFiles(paths, bCompanion, progress);
    if (!std::any_of(opened.m_sources.begin(), opened.m_sources.end(),
                     [](const auto& source) { return !source->Failed(); }))
        return false;
    *this = std::move(opened);
    return true;
}

QSet<QString> CWayfoldDoc::ReadSourceKeys() const
{
    QSet<QString> keys;
    keys.reserve(qsizetype(m_sources.size()));
    for (const auto& source : m_sources)
        if (!source->Failed())
            keys.insert(SourceKey(source->strPath));
    return keys;
}

void CWayfoldDoc::DropFailedSources(const QSet<QString>& keys)
{
    // A failed file named again is tried again, in the new place.
    for (int i = SourceCount() - 1; i >= 0; --i)
        if (m_sources[size_t(i)]->Failed() &&
            keys.contains(SourceKey(m_sources[size_t(i)]->strPath)))
            m_sources.erase(m_sources.begin() + i); // it has no records
    m_strFilePath = m_sources.empty() ? QString() : m_sources.front()->strPath;
}

bool CWayfoldDoc::AddFiles(const QStringList& paths, bool bCompanion,
                           const SourceProgress& progress)
{
    QSet<QString> open = ReadSourceKeys();
    QStringList fresh;
    QSet<QString> freshKeys;
    for (const QString& path : paths) {
        const QString key = SourceKey(path);
        if (!open.contains(key)) {
            open.insert(key);
            freshKeys.insert(key);
            fresh << path;
        }
    }
    DropFailedSources(freshKeys);
    // Records of a set read on several threads were named and measured
    // there; a document that held records already is done anew, as always.
    const bool empty = GetWaypointCount() == 0;
    const bool prepared = LoadSources(fresh, bCompanion, progress);
    FinishSources(empty && prepared);
    return true;
}

namespace {

// How many threads read the files of a set: no more than the machine runs
// side by side, and few enough that the files in flight stay small.
int ReadThreadCount(int files)
{
    constexpr int kMaxThreads = 8;
    return std::max(1, std::min({QThread::idealThreadCount(), kMaxThreads, files}));
}

} // namespace

bool CWayfoldDoc::LoadSources(const QStringList& paths, bool bCompanion,
                              const SourceProgress& progress)
{
    const int count = int(paths.size());
    const int threads = ReadThreadCount(count);
    CLocalOffsetMemo memo;
    const CLocalOffsetMemo::Scope memoScope(memo);
    if (threads < 2) {
        for (int i = 0; i < count; ++i) {
            if (progress && !progress(i, count, paths[i]))
                break;
            LoadSource(paths[i], bCompanion);
        }
        return false;
    }
    // Each file is read into a document of its own, keeping the messages it
    // would show; the parts are then put together in order, so the sources,
    // records, names and messages are what one thread reading the files in
    // turn makes. Until the parts are joined nothing is shared but the
    // claims. This thread asks `progress` about each file in turn and reads
    // it itself unless a worker has begun it; the workers read ahead, only
    // regular files: a FIFO or a device is read when its turn comes, on
    // this thread, and is never begun once the open has stopped before it.
    struct Part
    {
        CWayfoldDoc doc;
        CMessageRecorder messages;
        std::vector<NameHashes> hashes;
        std::exception_ptr error;
        bool bAhead = false;
        int nState = 0; // 0 not begun, 1 being read, 2 read; guarded by the mutex
    };
    std::vector<Part> parts(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        parts[size_t(i)].bAhead = QFileInfo(paths[i]).isFile();
        parts[size_t(i)].doc.m_bLeanOpen = m_bLeanOpen;
    }
    // Each part measures its records from the home position as it is now.
    const double homeLat = g_dHomeLat;
    const double homeLon = g_dHomeLon;
    std::mutex mutex;
    std::condition_variable read;
    const auto claim = [&](Part& part) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (part.nState != 0)
            return false;
        part.nState = 1;
        return true;
    };
    const auto load = [&](Part& part, const QString& path) {
        {
            const CThreadUiServices route(&part.messages);
            try {
                part.doc.LoadSource(path, bCompanion);
                part.doc.NameRecordFiles();
                part.doc.ComputeDistances(homeLat, homeLon);
                part.hashes = part.doc.MakeNameHashes();
            } catch (...) {
                part.error = std::current_exception();
            }
        }
        {
            const std::lock_guard<std::mutex> lock(mutex);
            part.nState = 2;
        }
        read.notify_all();
    };
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    // The workers end, whatever happens here, before the parts they fill go.
    struct Workers
    {
        std::atomic<bool>& stop;
        std::vector<std::thread> threads;
        ~Workers()
        {
            stop = true;
            for (std::thread& thread : threads)
                thread.join();
        }
    } workers{stop, {}};
    try {
        for (int t = 1; t < threads; ++t)
            workers.threads.emplace_back([&] {
                const CLocalOffsetMemo::Scope workerScope(memo);
                const CLeanSource::KeptBuffer buffer;
                for (int i = next++; i < count && !stop; i = next++)
                    if (parts[size_t(i)].bAhead && claim(parts[size_t(i)]))
                        load(parts[size_t(i)], paths[i]);
            });
    } catch (const std::system_error&) {
        // Fewer threads, or none: this thread reads what is left.
    }
    // Each part is joined as soon as it is read, while the workers read the
    // files after it.
    const bool empty = m_waypoints.empty();
    const CLeanSource::KeptBuffer buffer;
    for (int i = 0; i < count; ++i) {
        if (progress && !progress(i, count, paths[i]))
            break;
        Part& part = parts[size_t(i)];
        if (claim(part)) {
            load(part, paths[i]);
        } else {
            std::unique_lock<std::mutex> lock(mutex);
            read.wait(lock, [&] { return part.nState == 2; });
        }
        for (const QString& message : std::as_const(part.messages.messages))
            UiServices().ShowMessage(message);
        if (part.error)
            std::rethrow_exception(part.error);
        TakeSources(std::move(part.doc));
        if (empty)
            m_nameHashes.insert(m_nameHashes.end(), part.hashes.begin(), part.hashes.end());
        std::vector<NameHashes>().swap(part.hashes);
    }
    stop = true;
    for (std::thread& thread : workers.threads)
        thread.join();
    workers.threads.clear();
    return homeLat == g_dHomeLat && homeLon == g_dHomeLon;
}

bool CWayfoldDoc::LoadSource(const QString& strPath, bool bCompanion)
{
    // A file's times fall on few dates: their zone offsets are looked up
    // once (in the set's memo when the file is one of a set).
    std::optional<CLocalOffsetMemo> memo;
    std::optional<CLocalOffsetMemo::Scope> memoScope;
    if (!CLocalOffsetMemo::InUse()) {
        memo.emplace();
        memoScope.emplace(*memo);
    }
    BeginSource(strPath);
    // Looked at before anything opens it.
    if (const QString refusal = LoadRefusalReason(strPath); !refusal.isEmpty()) {
        FailMain(refusal);
    } else if (HasZipExtension(strPath)) {
        QFile file(strPath);
        OpenArchive(strPath, file, bCompanion);
    } else if (LoadMain([&](CXmlDocument& xml) { return xml.Load(strPath); },
                        [&](CLeanRecords& records) {
                            return CLeanSource::ScanFile(strPath, records);
                        }) &&
               bCompanion) {
        LoadCompanionFile(*m_sources.back());
    }
    CDocSource& source = *m_sources.back();
    source.nRecordEnd = GetWaypointCount();
    if (!source.Failed())
        source.fileTime = FileTimeOf(source.pXml.get());
    return !source.Failed();
}

bool CWayfoldDoc::OnOpenDocumentBytes(const QString& strPath, const QByteArray& bytes)
{
    CWayfoldDoc opened;
    opened.m_bLeanOpen = m_bLeanOpen;
    opened.BeginSource(strPath);
    if (HasZipExtension(strPath)) {
        QBuffer buffer;
        buffer.setData(bytes);
        opened.OpenArchive(strPath, buffer, true);
    } else {
        opened.LoadMain(
            [&](CXmlDocument& xml) { return xml.LoadBytes(bytes); },
            [&](CLeanRecords& records) { return CLeanSource::ScanBytes(bytes, records); });
    }
    CDocSource& source = *opened.m_sources.back();
    if (source.Failed())
        return false;
    source.nRecordEnd = opened.GetWaypointCount();
    source.fileTime = FileTimeOf(source.pXml.get());
    opened.FinishSources();
    *this = std::move(opened);
    return true;
}

void CWayfoldDoc::KeepUserValues(std::unique_ptr<const CUserValuesBlock> block, bool bReplace)
{
    if (bReplace)
        m_userValueBlocks.Release();
    m_userValueBlocks.Add(std::move(block));
}

void CWayfoldDoc::AppendSources(CWayfoldDoc&& other)
{
    const QSet<QString> open = ReadSourceKeys();
    QSet<QString> incoming;
    for (int i = other.SourceCount() - 1; i >= 0; --i) {
        const QString key = SourceKey(other.Source(i).strPath);
        if (open.contains(key))
            other.CloseSource(i);
        else
            incoming.insert(key);
    }
    DropFailedSources(incoming);
    TakeSources(std::move(other));
    FinishSources();
    other.FinishSources();
}

void CWayfoldDoc::TakeSources(CWayfoldDoc&& other)
{
    const int offset = GetWaypointCount();
    if (m_sources.empty() && !other.m_sources.empty())
        m_strFilePath = other.m_sources.front()->strPath;
    for (auto& source : other.m_sources) {
        source->nFirstRecord += offset;
        source->nMainRecordEnd += offset;
        source->nRecordEnd += offset;
        m_sources.push_back(std::move(source));
    }
    // The earlier records keep their names: an index entry is only ever made
    // for a name not seen before, in record order.
    m_waypoints.Append(std::move(other.m_waypoints));
    AppendPerRecord(m_waypointNodes, size_t(offset), other.m_waypointNodes);
    AppendPerRecord(m_waypointCaches, size_t(offset), other.m_waypointCaches);
    AppendPerRecord(m_leanRanges, size_t(offset), other.m_leanRanges);
    for (auto& [record, parent] : other.m_gsakParents)
        m_gsakParents.emplace_back(record + offset, std::move(parent));
    // Parsed pages know records by their old numbers.
    m_parsedRecords.clear();
    other.m_parsedRecords.clear();
    m_nameIndex.Reserve(m_nameIndex.Size() + other.m_nameIndex.Size());
    for (const CNameIndex::Entry& entry : other.m_nameIndex.Entries())
        m_nameIndex.Add(entry.Text(), entry.record + offset);
    for (const auto& [record, element] : other.m_complexNames)
        m_complexNames.push_back({record + offset, element});
    m_userValueBlocks.Append(std::move(other.m_userValueBlocks));
    // The DOMs have moved here; `other` must not free them with its records.
    other.m_sources.clear();
    other.DeleteWaypoints();
}

void CWayfoldDoc::CloseSource(int index)
{
    if (index < 0 || index >= SourceCount())
        return;
    const CDocSource& closing = *m_sources[size_t(index)];
    const int begin = closing.nFirstRecord;
    const int end = closing.nRecordEnd;
    const int removed = end - begin;
    m_waypoints.erase(size_t(begin), size_t(end));
    ErasePerRecord(m_waypointNodes, size_t(begin), size_t(end));
    ErasePerRecord(m_waypointCaches, size_t(begin), size_t(end));
    ErasePerRecord(m_leanRanges, size_t(begin), size_t(end));
    std::erase_if(m_gsakParents, [&](const auto& p) { return p.first >= begin && p.first < end; });
    for (auto& p : m_gsakParents)
        if (p.first >= end)
            p.first -= removed;
    m_parsedRecords.clear();
    m_sources.erase(m_sources.begin() + index);
    for (size_t s = size_t(index); s < m_sources.size(); ++s) {
        m_sources[s]->nFirstRecord -= removed;
        m_sources[s]->nMainRecordEnd -= removed;
        m_sources[s]->nRecordEnd -= removed;
    }
    m_strFilePath = m_sources.empty() ? QString() : m_sources.front()->strPath;
    // The names of the records after the closed ones keep their order; a
    // name the closed file had first goes to its next record.
    m_nameIndex.RemoveRecords(begin, end);
    std::erase_if(m_complexNames, [&](const auto& e) { return e.first >= begin && e.first < end; });
    for (auto& e : m_complexNames)
        if (e.first >= end)
            e.first -= removed;
    FinishSources();
}

void CWayfoldDoc::NameRecordFiles()
{
    // One text per file, kept by its source: each record points to it.
    for (const auto& source : m_sources) {
        source->strMainName = source->strMainMember.isEmpty()
                                  ? QFileInfo(source->strPath).fileName()
                                  : source->strMainMember;
        const int end = std::min(source->nRecordEnd, GetWaypointCount());
        for (int i = source->nFirstRecord; i < end; ++i)
            m_waypoints[size_t(i)].SetFile(i < source->nMainRecordEnd ? &source->strMainName
                                                                      : &source->strCompanionName);
    }
}

void CWayfoldDoc::FinishSources(bool bPrepared)
{
    if (!bPrepared)
        NameRecordFiles();
    ComputeShown();
    LinkChildren();
    std::vector<NameHashes>().swap(m_nameHashes);
    if (bPrepared) {
        m_dOriginLat = g_dHomeLat;
        m_dOriginLon = g_dHomeLon;
    } else {
        ComputeDistances(g_dHomeLat, g_dHomeLon);
    }
    m_nSetSerial = NextSetSerial();
}

void CWayfoldDoc::ComputeShown()
{
    m_hidden.clear();
    m_nHiddenCount = 0;
    m_nextCopy.clear();
    if (m_sources.size() < 2)
        return;
    const int count = GetWaypointCount();
    // A newer file wins; a file without a time is older than any with one;
    // of two equally new files the later in the open order wins.
    const auto newer = [&](int a, int b) {
        const TimeValue ta = m_sources[size_t(a)]->fileTime;
        const TimeValue tb = m_sources[size_t(b)]->fileTime;
        if ((ta != 0) != (tb != 0))
            return ta != 0;
        if (ta != tb)
            return ta > tb;
        return a > b;
    };
    // One pass: per name its winning source, its first and last record; one
    // hash lookup per record.
    struct NameCopies
    {
        int nWinner;
        int nFirst;
        int nLast;
    };
    std::vector<NameCopies> names;
    names.reserve(size_t(count));
    QHash<HashedName, int> byName; // the name -> its entry in `names`, plus one
    byName.reserve(count);
    std::vector<int> nameOf(size_t(count), -1);
    m_nextCopy.assign(size_t(count), -1);
    std::vector<int> sourceOf(size_t(count), -1);
    for (int s = 0; s < SourceCount(); ++s)
        for (int r = m_sources[size_t(s)]->nFirstRecord; r < m_sources[size_t(s)]->nRecordEnd; ++r)
            sourceOf[size_t(r)] = s;
    for (int r = 0; r < count; ++r) {
        const int source = sourceOf[size_t(r)];
        if (source < 0)
            continue;
        const HashedName name = NameKeysOf(r).name;
        // A record without a name, or of no source, is no code to merge.
        if (name.text.isEmpty())
            continue;
        int& entry = byName[name];
        if (entry == 0) {
            names.push_back(NameCopies{source, r, r});
            entry = int(names.size());
            nameOf[size_t(r)] = entry - 1;
            continue;
        }
        nameOf[size_t(r)] = entry - 1;
        NameCopies& found = names[size_t(entry - 1)];
        if (source != found.nWinner && newer(source, found.nWinner))
            found.nWinner = source;
        m_nextCopy[size_t(found.nLast)] = r;
        found.nLast = r;
    }
    m_hidden.assign(size_t(count), false);
    bool any = false;
    for (int r = 0; r < count; ++r) {
        if (nameOf[size_t(r)] < 0)
            continue;
        const NameCopies& copies = names[size_t(nameOf[size_t(r)])];
        if (copies.nFirst == copies.nLast)
            continue;
        if (m_nextCopy[size_t(r)] < 0)
            m_nextCopy[size_t(r)] = copies.nFirst;
        if (sourceOf[size_t(r)] != copies.nWinner) {
            m_hidden[size_t(r)] = true;
            ++m_nHiddenCount;
            any = true;
        }
    }
    if (!any) {
        m_hidden.clear();
        m_hidden.shrink_to_fit();
    }
}

std::vector<int> CWayfoldDoc::ShownRecords() const
{
    std::vector<int> rows;
    rows.reserve(size_t(ShownCount()));
    for (int r = 0; r < GetWaypointCount(); ++r)
        if (m_hidden.empty() || !m_hidden[size_t(r)])
            rows.push_back(r);
    return rows;
}

int CWayfoldDoc::ShownCopyOf(int index) const
{
    if (index < 0 || index >= GetWaypointCount())
        return -1;
    if (IsShown(index) || m_nextCopy.empty())
        return index;
    // The chain circles through every record of the name in record order;
    // its first shown one is the row the user sees.
    int first = index;
    for (int r = m_nextCopy[size_t(index)]; r >= 0 && r != index; r = m_nextCopy[size_t(r)])
        if (r < first)
            first = r;
    for (int r = first;;) {
        if (IsShown(r))
            return r;
        r = m_nextCopy[size_t(r)];
        if (r < 0 || r == first)
            return index;
    }
}

std::vector<int> CWayfoldDoc::OtherCopiesOf(int index) const
{
    std::vector<int> copies;
    if (m_nextCopy.empty() || index < 0 || index >= GetWaypointCount() ||
        m_nextCopy[size_t(index)] < 0)
        return copies;
    const int own = SourceOfRecord(index);
    std::vector<int> chain;
    for (int r = m_nextCopy[size_t(index)]; r >= 0 && r != index; r = m_nextCopy[size_t(r)])
        chain.push_back(r);
    std::sort(chain.begin(), chain.end());
    for (const int r : chain) {
        // A source's records stand together: its first is the one listed.
        const int source = SourceOfRecord(r);
        if (source != own && (copies.empty() || SourceOfRecord(copies.back()) != source))
            copies.push_back(r);
    }
    return copies;
}

namespace {

const QString& EmptyText()
{
    static const QString empty;
    return empty;
}

} // namespace

const CXmlDocument* CWayfoldDoc::XmlDocument() const
{
    return m_sources.empty() ? nullptr : m_sources.front()->pXml.get();
}

const CXmlDocument* CWayfoldDoc::CompanionXmlDocument() const
{
    return m_sources.empty() ? nullptr : m_sources.front()->pCompanionXml.get();
}

int CWayfoldDoc::MainRecordCount() const
{
    return m_sources.empty() ? 0 : m_sources.front()->nMainRecordEnd;
}

const QString& CWayfoldDoc::CompanionName() const
{
    return m_sources.empty() ? EmptyText() : m_sources.front()->strCompanionName;
}

bool CWayfoldDoc::CompanionFailed() const
{
    return !m_sources.empty() && m_sources.front()->bCompanionFailed;
}

const QString& CWayfoldDoc::MainMemberName() const
{
    return m_sources.empty() ? EmptyText() : m_sources.front()->strMainMember;
}

void CWayfoldDoc::LoadCompanionFile(CDocSource& source)
{
    const QString path = FindCompanionFile(source.strPath);
    if (path.isEmpty())
        return;
    source.strCompanionName = QFileInfo(path).fileName();
    const QString message = LoadPart(
        source.pCompanionXml, [&](CXmlDocument& xml) { return xml.Load(path); },
        [&](CLeanRecords& records) { return CLeanSource::ScanFile(path, records); });
    if (!message.isEmpty()) {
        source.bCompanionFailed = true;
        source.pCompanionXml.reset();
    }
}

namespace {

// Why a member was not unpacked, for the message that names it.
QString RefusalReason(CZipArchive::ReadResult result)
{
    switch (result) {
    case CZipArchive::ReadResult::Ok:
        break;
    case CZipArchive::ReadResult::TooLarge:
        return CFormat("it would unpack to more than %llu MB or %llu times its packed size",
                       static_cast<unsigned long long>(CZipArchive::kMaxMemberSize >> 20),
                       static_cast<unsigned long long>(CZipArchive::kMaxRatio));
    case CZipArchive::ReadResult::Encrypted:
        return QStringLiteral("it is encrypted");
    case CZipArchive::ReadResult::UnsupportedMethod:
        return QStringLiteral("it is packed by a method other than stored or deflated");
    case CZipArchive::ReadResult::Damaged:
        return QStringLiteral("it is damaged");
    }
    return QString();
}

// Unpacks an archive member straight into the parser's buffer; a member
// refused by the archive's bounds leaves its result in `refused`.
CXmlDocument::LoadResult LoadMember(const CZipArchive& zip, int index, CXmlDocument& xml,
                                    CZipArchive::ReadResult& refused)
{
    refused = zip.Check(index);
    if (refused != CZipArchive::ReadResult::Ok)
        return CXmlDocument::LoadResult::Failed;
    const quint64 size = zip.Members()[size_t(index)].nSize;
    return xml.LoadFilled(size_t(size), [&](char* buffer) {
        refused = zip.Read(index, buffer);
        return refused == CZipArchive::ReadResult::Ok;
    });
}

// Unpacks an archive member into memory for the lean scan, which keeps the
// bytes for the pages.
std::unique_ptr<CLeanSource> ScanMember(const CZipArchive& zip, int index, CLeanRecords& records)
{
    QByteArray bytes;
    if (zip.Check(index) != CZipArchive::ReadResult::Ok ||
        zip.Read(index, bytes) != CZipArchive::ReadResult::Ok)
        return nullptr;
    return CLeanSource::ScanBytes(bytes, records);
}

} // namespace

void CWayfoldDoc::OpenArchive(const QString& strPath, QIODevice& device, bool bCompanion)
{
    // An archive is read where it lies; a pipe or device has no place to
    // seek to and could hold the open up for ever.
    auto* file = qobject_cast<QFile*>(&device);
    const bool readable =
        file ? OpenReadableFile(strPath, *file) : device.open(QIODevice::ReadOnly);
    if (!readable) {
        const QString why = file ? LoadRefusalReason(strPath) : QString();
        FailMain(why.isEmpty() ? QStringLiteral("could not be opened") : why);
        return;
    }
    CZipArchive zip(&device);
    // An archive that cannot be read, or holds no GPX file, fails the open as
    // a GPX file that cannot be read does: its message, no records.
    if (!zip.Open()) {
        FailMain(QStringLiteral("is not a zip archive"));
        return;
    }
    QStringList names;
    names.reserve(qsizetype(zip.Members().size()));
    for (const CZipMember& member : zip.Members())
        names << member.strName;
    const CArchiveChoice choice = ChooseArchiveMembers(names);
    if (choice.nMain < 0) {
        FailMain(QStringLiteral("is an archive without a GPX file"));
        return;
    }
    // A member the archive's bounds refuse is named, with the reason.
    CZipArchive::ReadResult refused = CZipArchive::ReadResult::Ok;
    QString refusal;
    const bool loaded = LoadMain(
        [&](CXmlDocument& xml) {
            const CXmlDocument::LoadResult result = LoadMember(zip, choice.nMain, xml, refused);
            if (refused != CZipArchive::ReadResult::Ok)
                refusal =
                    LoadFailedText(strPath, PrintableName(names[choice.nMain]) +
                                                QStringLiteral(": ") + RefusalReason(refused));
            return result;
        },
        [&](CLeanRecords& records) { return ScanMember(zip, choice.nMain, records); }, &refusal);
    CDocSource& source = *m_sources.back();
    source.strMainMember = names[choice.nMain];
    if (!loaded || !bCompanion || choice.nCompanion < 0)
        return;
    source.strCompanionName = names[choice.nCompanion];
    const QString message = LoadPart(
        source.pCompanionXml,
        [&](CXmlDocument& xml) { return LoadMember(zip, choice.nCompanion, xml, refused); },
        [&](CLeanRecords& records) { return ScanMember(zip, choice.nCompanion, records); });
    if (!message.isEmpty()) {
        source.bCompanionFailed = true;
        source.pCompanionXml.reset();
    }
}

const CLeanSource* CWayfoldDoc::LeanSourceOf(int index) const
{
    if (size_t(index) >= m_leanRanges.size() || m_leanRanges[size_t(index)].second == 0)
        return nullptr;
    const int source = SourceOfRecord(index);
    if (source < 0)
        return nullptr;
    const CDocSource& s = *m_sources[size_t(source)];
    return index < s.nMainRecordEnd ? s.pLean.get() : s.pCompanionLean.get();
}

CXmlNode CWayfoldDoc::WaypointNode(int index) const
{
    if (index < 0 || index >= GetWaypointCount())
        return CXmlNode();
    if (size_t(index) < m_waypointNodes.size() && m_waypointNodes[size_t(index)])
        return CXmlNode(m_waypointNodes[size_t(index)]);
    if (!LeanSourceOf(index))
        return CXmlNode();
    for (auto group = m_parsedRecords.rbegin(); group != m_parsedRecords.rend(); ++group) {
        for (const auto& [record, wpt] : group->nodes) {
            if (record != index)
                continue;
            // Parsed before: still the file as it was opened, but a page of
            // a file changed since then is told all the same.
            if (!LeanSourceOf(index)->Unchanged())
                m_bSourceChanged = true;
            return CXmlNode(wpt);
        }
    }
    // A page asks for its record and then for the record's children: they
    // are parsed together, from their own bytes, into one small DOM.
    std::vector<int> records{index};
    for (const int child : ChildrenOf(index)) {
        if (LeanSourceOf(child))
            records.push_back(child);
    }
    QByteArray bytes;
    QByteArray part;
    std::vector<std::pair<int, bool>> parsed; // record, inside its top-level element
    for (const int record : records) {
        const auto [begin, end] = m_leanRanges[size_t(record)];
        const CDocSource& source = *m_sources[size_t(SourceOfRecord(record))];
        const int inPart =
            record - (record < source.nMainRecordEnd ? source.nFirstRecord : source.nMainRecordEnd);
        bool wrapped = false;
        if (!LeanSourceOf(record)->ReadRecord(inPart, begin, end, part, wrapped)) {
            m_bSourceChanged = true;
            continue;
        }
        bytes += part;
        parsed.emplace_back(record, wrapped);
    }
    ParsedRecords group;
    group.xml = std::make_unique<CXmlDocument>();
    if (parsed.empty() || group.xml->LoadBytes(bytes) != CXmlDocument::LoadResult::Ok)
        return CXmlNode();
    // Each range is one wpt element, alone or in its top-level element, so
    // the fragment's elements are the records in turn.
    size_t next = 0;
    for (pugi::xml_node top = group.xml->Root().RawNode().first_child();
         top && next < parsed.size(); top = top.next_sibling()) {
        if (top.type() != pugi::node_element)
            continue;
        pugi::xml_node wpt = top;
        if (parsed[next].second) {
            wpt = top.first_child();
            while (wpt && wpt.type() != pugi::node_element)
                wpt = wpt.next_sibling();
        }
        group.nodes.emplace_back(parsed[next++].first, wpt);
    }
    constexpr size_t kKeptParses = 8;
    if (m_parsedRecords.size() >= kKeptParses)
        m_parsedRecords.erase(m_parsedRecords.begin());
    m_parsedRecords.push_back(std::move(group));
    for (const auto& [record, wpt] : m_parsedRecords.back().nodes) {
        if (record == index)
            return CXmlNode(wpt);
    }
    return CXmlNode();
}

pugi::xml_node CWayfoldDoc::DomNodeOf(int index) const
{
    return size_t(index) < m_waypointNodes.size() ? m_waypointNodes[size_t(index)]
                                                  : pugi::xml_node();
}

void CWayfoldDoc::VisitWaypointNodes(const std::vector<int>& records,
                                     const std::function<void(int, const CXmlNode&)>& visit) const
{
    std::atomic<bool> changed = false;
    const auto pass = [&](size_t first, size_t last) {
        CXmlDocument xml;
        const CLeanSource* piece = nullptr; // the source `bytes` were read from
        QByteArray bytes;
        quint64 pieceBegin = 0, pieceEnd = 0;
        for (size_t k = first; k < last; ++k) {
            const int index = records[k];
            if (index < 0 || index >= GetWaypointCount()) {
                visit(index, CXmlNode());
                continue;
            }
            if (const pugi::xml_node node = DomNodeOf(index)) {
                visit(index, CXmlNode(node));
                continue;
            }
            const CLeanSource* lean = LeanSourceOf(index);
            if (!lean) {
                visit(index, CXmlNode());
                continue;
            }
            const auto [begin, end] = m_leanRanges[size_t(index)];
            if (lean != piece || begin < pieceBegin || end > pieceEnd) {
                // One read for this record and the ones after it in the same
                // part, a few hundred kilobytes at a time.
                constexpr quint64 kPiece = 512 * 1024;
                quint64 through = end;
                for (size_t j = k + 1; j < last; ++j) {
                    const int next = records[j];
                    if (next < 0 || next >= GetWaypointCount() || DomNodeOf(next) ||
                        LeanSourceOf(next) != lean)
                        break;
                    const auto [nextBegin, nextEnd] = m_leanRanges[size_t(next)];
                    if (nextBegin < begin || nextEnd - begin > kPiece)
                        break;
                    through = std::max(through, nextEnd);
                }
                piece = lean->Read(begin, through, bytes) ? lean : nullptr;
                pieceBegin = begin;
                pieceEnd = through;
                if (!piece)
                    changed = true;
            }
            if (lean != piece) {
                visit(index, CXmlNode());
                continue;
            }
            const CDocSource& source = *m_sources[size_t(SourceOfRecord(index))];
            QByteArrayView start, stop;
            const bool wrapped =
                lean->RecordWrapper(index - (index < source.nMainRecordEnd ? source.nFirstRecord
                                                                           : source.nMainRecordEnd),
                                    start, stop);
            const QByteArrayView own(bytes.constData() + (begin - pieceBegin),
                                     qsizetype(end - begin));
            const auto fill = [&](char* to) {
                // An empty view may have no data at all, which memcpy must not see.
                for (const QByteArrayView part : {start, own, stop}) {
                    if (!part.isEmpty())
                        std::memcpy(to, part.data(), size_t(part.size()));
                    to += part.size();
                }
                return true;
            };
            pugi::xml_node wpt;
            if (xml.LoadFilled(size_t(start.size() + own.size() + stop.size()), fill) ==
                CXmlDocument::LoadResult::Ok) {
                for (wpt = xml.Root().RawNode().first_child();
                     wpt && wpt.type() != pugi::node_element;)
                    wpt = wpt.next_sibling();
                if (wpt && wrapped) {
                    wpt = wpt.first_child();
                    while (wpt && wpt.type() != pugi::node_element)
                        wpt = wpt.next_sibling();
                }
            }
            visit(index, CXmlNode(wpt));
        }
    };
    // Below this many records a thread costs more than it saves; past a few
    // the threads wait on each other's memory.
    constexpr size_t kRecordsPerThread = 4096;
    constexpr size_t kMaxVisitThreads = 4;
    const size_t threads =
        std::min<size_t>({records.size() / kRecordsPerThread + 1, kMaxVisitThreads,
                          std::max(1u, std::thread::hardware_concurrency())});
    std::vector<std::thread> workers;
    for (size_t t = 1; t < threads; ++t)
        workers.emplace_back(pass, records.size() * t / threads,
                             records.size() * (t + 1) / threads);
    pass(0, records.size() / threads);
    for (std::thread& worker : workers)
        worker.join();
    if (changed)
        m_bSourceChanged = true;
}

namespace {

// Whether the text of all descendants of `element`, in document order,
// equals `key`; stops at the first difference.
bool TextEquals(const pugi::xml_node& element, const QByteArray& key)
{
    // Counts the bytes of `key` matched so far: for "GC12" split into "GC" and "12" it goes 0, 2,
    // 4. Comparing piece by piece avoids building the whole text.
    qsizetype matched = 0;
    pugi::xml_node current = element.first_child();
    while (current) {
        if (current.type() == pugi::node_pcdata || current.type() == pugi::node_cdata) {
            const char* text = current.value();
            const size_t length = std::strlen(text);
            // The length test keeps memcmp within what is left of the key.
            if (length > size_t(key.size() - matched) ||
                std::memcmp(key.constData() + matched, text, length) != 0)
                return false;
            matched += qsizetype(length);
        }
        if (current.first_child()) {
            current = current.first_child();
            continue;
        }
        // Climbs until a sibling is found, stopping at `element` so that the walk never runs on
        // into the element's own siblings.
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
    const int simple = m_nameIndex.Find(std::string_view(key.constData(), size_t(key.size())));
    for (const auto& [record, element] : m_complexNames) {
        if (simple >= 0 && record >= simple)
            break;
        if (TextEquals(element, key))
            return record;
    }
    return simple;
}

// -1 stands for no parent as well as for an index outside the linked records.
int CWayfoldDoc::ParentOf(int index) const
{
    if (index < 0 || size_t(index) >= m_parents.size())
        return -1;
    return m_parents[size_t(index)];
}

// The start table has one entry more than there are records: with 0, 2, 2, 3, record 0 owns
// entries 0 and 1 of m_children, record 1 none and record 2 entry 2. The span views m_children, so
// it must not be kept across another open.
std::span<const int> CWayfoldDoc::ChildrenOf(int index) const
{
    if (index < 0 || size_t(index) + 1 >= m_childrenStart.size())
        return {};
    const int begin = m_childrenStart[size_t(index)];
    const int end = m_childrenStart[size_t(index) + 1];
    return std::span<const int>(m_children.data() + begin, size_t(end - begin));
}
