/*
 * Works out how the geocaches of a document differ from earlier sightings of them, marks the
 * waypoints with the outcome and words it for the user. SeenFiles() takes a snapshot of the
 * document, and CompareWithStore() holds it against the user store, giving one state per code and
 * one per cache of each file. The states reach the waypoints either through ApplyChanges(), which
 * copies them, or through PrepareChanges() and AdoptChanges(), which allocate first and then only
 * move pointers. Indices tie the steps together, so a result must be used with the very list of
 * files it was made from.
 */
#include "userdata/changes.h"

#include "common/textformat.h"
#include "document/cacheelement.h"
#include "document/cachefacts.h"
#include "document/wayfolddoc.h"
#include "geo/distance.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>

namespace {

QString TrimmedText(const pugi::xml_node& node)
{
    // pugixml returns an empty string for a missing node, so absent elements need no check by the
    // caller.
    return QString::fromUtf8(node.text().get()).trimmed();
}

// The cache element's flags as pocket queries write them ("True"/"False"):
// letter case and white space around the value do not matter.
bool AttributeIs(const pugi::xml_node& cache, const char* name, QLatin1StringView value)
{
    // A missing attribute reads as empty and equals neither word. SeenFiles() asks for available
    // "false" and archived "true", so a cache without these flags counts as available and not
    // archived.
    return QString::fromUtf8(cache.attribute(name).value())
               .trimmed()
               .compare(value, Qt::CaseInsensitive) == 0;
}

// Where the same copy of a file is recognised again: its name, size and
// modification time (an archive by the archive's).
QString CopyIdentity(const QString& strPath)
{
    const QFileInfo info(strPath);
    // Saving a file again under the same name changes its time, and usually its size, so the new
    // copy gets an identity of its own.
    return CWayfoldDoc::SourceKey(strPath) + u'|' + QString::number(info.size()) + u'|' +
           QString::number(info.lastModified().toMSecsSinceEpoch());
}

bool SameRating(float a, float b)
{
    // NaN never equals itself, so without the first test a cache unrated in both copies would be
    // reported as changed.
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// The logs of a cache element, newest first; logs without a date last, in
// file order.
void ReadLogs(const pugi::xml_node& cache, CSeenCache& seen, std::vector<CSeenLog>& logs)
{
    for (pugi::xml_node log = cache.child("groundspeak:logs").child("groundspeak:log"); log;
         log = log.next_sibling("groundspeak:log"))
        logs.push_back({ParseGpxTime(log.child("groundspeak:date").text().get()),
                        TrimmedText(log.child("groundspeak:type"))});
    // Two undated logs compare as equal, and the stable sort then keeps their file order. Dates 0,
    // 5, 9 come out as 9, 5, 0.
    std::stable_sort(logs.begin(), logs.end(), [](const CSeenLog& a, const CSeenLog& b) {
        return a.date != 0 && (b.date == 0 || a.date > b.date);
    });
    seen.nLogs = int(logs.size());
    for (const CSeenLog& log : logs)
        seen.newestLog = std::max(seen.newestLog, log.date);
    // The snapshot keeps just the five newest types; the full list stays in logs for counting the
    // new ones.
    for (size_t i = 0; i < logs.size() && i < 5; ++i)
        seen.newestTypes << logs[i].strType;
}

} // namespace

// Reads the leading digits of a file name: "1234567.gpx" gives 1234567, a name that starts with a
// letter gives -1. Only ASCII digits count.
qint64 PocketQueryNumber(QStringView fileName)
{
    qsizetype digits = 0;
    while (digits < fileName.size() && fileName[digits] >= u'0' && fileName[digits] <= u'9')
        ++digits;
    // Any number of 18 digits fits into qint64, so the conversion below cannot overflow.
    if (digits == 0 || digits > 18)
        return -1;
    return fileName.left(digits).toLongLong();
}

// Failed sources are skipped, so an index into the result is not a source index. ApplyChanges()
// and AdoptChanges() skip the same sources to stay in step.
std::vector<CSeenFile> SeenFiles(const CWayfoldDoc& doc)
{
    std::vector<CSeenFile> files;
    for (int s = 0; s < doc.SourceCount(); ++s) {
        const CDocSource& source = doc.Source(s);
        if (source.Failed())
            continue;
        CSeenFile file;
        file.strFile = QFileInfo(source.strPath).fileName();
        file.nQuery = PocketQueryNumber(file.strFile);
        // The file's own name comes first; the name of the main member is tried only if the former
        // has no number.
        if (file.nQuery < 0 && !source.strMainMember.isEmpty())
            file.nQuery = PocketQueryNumber(QFileInfo(source.strMainMember).fileName());
        file.strIdentity = CopyIdentity(source.strPath);
        file.strPath = source.strPath;
        // Caches lie in the main file; its companion holds their waypoints.
        file.recordCaches.assign(size_t(source.nMainRecordEnd - source.nFirstRecord), -1);
        QHash<QString, int> codes;
        for (int i = source.nFirstRecord; i < source.nMainRecordEnd; ++i) {
            if (!doc.HasCacheElement(i))
                continue;
            CWaypoint& waypoint = *doc.GetWaypoint(i);
            const QString key = UserCodeKey(waypoint.m_strName);
            const auto known = codes.constFind(key);
            // A code repeated within one file points to its first record's snapshot: if records 0
            // and 3 are both GC1A, both hold the same index and only record 0 is read.
            if (known != codes.cend()) {
                file.recordCaches[size_t(i - source.nFirstRecord)] = *known;
                continue;
            }
            const int index = int(file.caches.size());
            codes.insert(key, index);
            file.recordCaches[size_t(i - source.nFirstRecord)] = index;
            const CXmlNode wpt = doc.WaypointNode(i);
            const pugi::xml_node cache = CacheElement(wpt).RawNode();
            // Facts are read once and kept on the waypoint. This function therefore writes to
            // waypoints although the document is const, and must not run while another thread uses
            // them.
            if (!waypoint.Facts().bRead) {
                pugi::xml_node gsak = wpt.RawNode().child("gsak:wptExtension");
                // The GSAK extension may be a direct child of the waypoint or sit inside an
                // "extensions" element, so both places are tried.
                if (!gsak)
                    gsak = wpt.RawNode().child("extensions").child("gsak:wptExtension");
                waypoint.SetFacts(ReadCacheFacts(cache, gsak));
            }
            const CacheFacts& facts = waypoint.Facts();
            CSeenCache seen;
            seen.strCode = waypoint.m_strName.toString();
            seen.bAvailable = !AttributeIs(cache, "available", QLatin1StringView("false"));
            seen.bArchived = AttributeIs(cache, "archived", QLatin1StringView("true"));
            seen.dLat = waypoint.ListingLat();
            seen.dLon = waypoint.ListingLon();
            seen.fDifficulty = facts.fDifficulty;
            seen.fTerrain = facts.fTerrain;
            seen.strType = TrimmedText(cache.child("groundspeak:type"));
            seen.strContainer = SizeName(facts.nSize);
            seen.strTitle = waypoint.m_strUrlName.toString();
            seen.strOwner = facts.strOwner;
            std::vector<CSeenLog> logs;
            ReadLogs(cache, seen, logs);
            // Pushed as a pair: logs[i] belongs to caches[i], which is how CompareWithStore()
            // reads them.
            file.caches.push_back(std::move(seen));
            file.logs.push_back(std::move(logs));
        }
        files.push_back(std::move(file));
    }
    return files;
}

// Without an earlier sighting the state says "new" and nothing else, so a new cache never counts
// as having changed fields or new logs.
CChangeState CompareSeen(const CSeenCache& now, const std::vector<CSeenLog>& logs,
                         const CSeenRow* before)
{
    CChangeState state;
    if (!before) {
        state.bNew = true;
        return state;
    }
    const CSeenCache& was = before->cache;
    state.nSince = before->nTime;
    double distance = 0, bearing = 0;
    ComputeDistanceBearing(was.dLat, was.dLon, now.dLat, now.dLon, distance, bearing);
    // Only a move beyond the limit counts, since small shifts in the coordinates are no real
    // change of place.
    if (distance > kMovedMetres)
        state.nFields |= kChangedPosition;
    if (!SameRating(was.fDifficulty, now.fDifficulty) || !SameRating(was.fTerrain, now.fTerrain))
        state.nFields |= kChangedRating;
    if (was.strType != now.strType)
        state.nFields |= kChangedType;
    if (was.strContainer != now.strContainer)
        state.nFields |= kChangedSize;
    if (was.strTitle != now.strTitle)
        state.nFields |= kChangedTitle;
    if (was.strOwner != now.strOwner)
        state.nFields |= kChangedOwner;

    // Archived is tested first because an archived cache is often unavailable as well and would
    // otherwise pass for disabled. One that goes from archived to merely unavailable gets no
    // status, as it was not active before.
    const bool wasActive = was.bAvailable && !was.bArchived;
    if (now.bArchived && !was.bArchived)
        state.nStatus = kStatusArchived;
    else if (!now.bAvailable && !now.bArchived && wasActive)
        state.nStatus = kStatusDisabled;
    else if (now.bAvailable && !now.bArchived && !wasActive)
        state.nStatus = kStatusEnabled;

    // A pocket query holds only the newest logs, so they are counted by
    // date, not by number; a log without a date is never taken for new.
    for (const CSeenLog& log : logs) {
        // A log dated exactly like the newest remembered one counts as old. With 20 December
        // remembered, logs of 20, 30 and 31 December give two new ones.
        if (log.date == 0 || log.date <= was.newestLog)
            continue;
        ++state.nNewLogs;
        if (log.strType.compare(u"Didn't find it", Qt::CaseInsensitive) == 0)
            state.bNewDnf = true;
        else if (log.strType.compare(u"Needs Maintenance", Qt::CaseInsensitive) == 0)
            state.bNewNeedsMaintenance = true;
    }
    return state;
}

CChangesResult CompareWithStore(const CUserStore& store, const std::vector<CSeenFile>& files,
                                qint64 nBefore)
{
    CChangesResult result;
    // A store that exists but cannot be read leaves bCompared unset, so that not every cache is
    // called new. A store file that does not exist yet is no obstacle.
    if (!store.Readable() && !store.Path().isEmpty() && QFileInfo::exists(store.Path()))
        return result;
    result.bCompared = true;
    QStringList identities;
    // All identities are gathered before the loop because both look-ups take the whole list, not
    // just the file at hand.
    for (const CSeenFile& file : files)
        identities << file.strIdentity;
    const QHash<QString, CSeenRow> previous = store.PreviousSightings(identities, nBefore);
    for (const CSeenFile& file : files) {
        QSet<QString> held;
        // Added even for a file without caches, so fileStates stays parallel to files. The
        // reference holds through this round, as the vector grows only at the start of the next.
        std::vector<CChangeState>& fileStates = result.fileStates.emplace_back();
        fileStates.reserve(file.caches.size());
        for (size_t i = 0; i < file.caches.size(); ++i) {
            const CSeenCache& cache = file.caches[i];
            const QString key = UserCodeKey(cache.strCode);
            held.insert(key);
            const auto found = previous.constFind(key);
            const CChangeState state =
                CompareSeen(cache, file.logs[i], found == previous.cend() ? nullptr : &*found);
            // Stored before the check for duplicates, because the index has to match file.caches
            // even when the code was already met in another file.
            fileStates.push_back(state);
            // A code in two files is one cache: the first file's copy counts.
            if (result.states.contains(key))
                continue;
            result.states.insert(key, state);
            ++result.nCaches;
            // The latest earlier sighting of any cache. It stays 0 if all of them are new, which
            // ChangesStatusText() relies on.
            result.nSince = std::max(result.nSince, state.nSince);
            result.nNew += state.bNew ? 1 : 0;
            result.nDisabled += state.nStatus == kStatusDisabled ? 1 : 0;
            result.nArchived += state.nStatus == kStatusArchived ? 1 : 0;
            result.nWithNewLogs += state.nNewLogs > 0 ? 1 : 0;
        }
        CGoneFile gone;
        gone.strFile = file.strFile;
        gone.nQuery = file.nQuery;
        // Whatever the previous copy held and this file does not is gone from the query, even if
        // another open file still has it.
        for (const CSeenRow& row : store.PreviousCopy(file, identities, nBefore)) {
            const QString key = UserCodeKey(row.cache.strCode);
            if (held.contains(key))
                continue;
            // Last seen: the newest sighting anywhere before, which may be
            // another query's.
            const auto newest = previous.constFind(key);
            const CSeenRow& last = newest != previous.cend() ? *newest : row;
            // The code comes from the previous copy, the title and time from the newest sighting.
            gone.caches.push_back({row.cache.strCode, last.cache.strTitle, last.nTime});
        }
        if (!gone.caches.empty())
            result.gone.push_back(std::move(gone));
    }
    return result;
}

namespace {

// Gives the waypoint its own copy, reusing the object it already has; a null state removes the
// mark.
void SetState(CWaypoint& waypoint, const CChangeState* state)
{
    if (!state)
        waypoint.m_pChange.reset();
    else if (waypoint.m_pChange)
        *waypoint.m_pChange = *state;
    else
        waypoint.m_pChange = std::make_unique<CChangeState>(*state);
}

} // namespace

// Goes by record rather than by code, because a code in two files can have a different state in
// each while result.states keeps only the first.
void ApplyChanges(CWayfoldDoc& doc, const std::vector<CSeenFile>& files,
                  const CChangesResult& result)
{
    // Without matching states per file, the version that looks up codes takes over; it also clears
    // the marks when nothing was compared.
    if (!result.bCompared || result.fileStates.size() != files.size()) {
        ApplyChanges(doc, result);
        return;
    }
    size_t next = 0;
    for (int s = 0; s < doc.SourceCount(); ++s) {
        const CDocSource& source = doc.Source(s);
        if (source.Failed())
            continue;
        const size_t records = size_t(source.nMainRecordEnd - source.nFirstRecord);
        const bool same = next < files.size() && files[next].strPath == source.strPath &&
                          files[next].recordCaches.size() == records;
        // Runs on into the companion file's records, which have no entry in recordCaches and so
        // lose any old mark.
        for (int i = source.nFirstRecord; i < source.nRecordEnd; ++i) {
            CWaypoint& waypoint = *doc.GetWaypoint(i);
            if (!same) {
                const auto found = doc.HasCacheElement(i)
                                       ? result.states.constFind(UserCodeKey(waypoint.m_strName))
                                       : result.states.cend();
                SetState(waypoint, found == result.states.cend() ? nullptr : &*found);
                continue;
            }
            const int cache = i < source.nMainRecordEnd
                                  ? files[next].recordCaches[size_t(i - source.nFirstRecord)]
                                  : -1;
            SetState(waypoint, cache >= 0 ? &result.fileStates[next][size_t(cache)] : nullptr);
        }
        // Moves on only when the paths match. With files A and C against sources A, B and C, B is
        // looked up by code and C still meets its own entry.
        if (next < files.size() && files[next].strPath == source.strPath)
            ++next;
    }
}

// Does all the allocating without touching the document. Records that share a cache each get their
// own object, since a waypoint owns its state alone.
CPreparedChanges PrepareChanges(const std::vector<CSeenFile>& files, const CChangesResult& result)
{
    CPreparedChanges prepared;
    if (!result.bCompared || result.fileStates.size() != files.size())
        return prepared;
    for (size_t f = 0; f < files.size(); ++f) {
        prepared.paths << files[f].strPath;
        auto& records = prepared.records.emplace_back(files[f].recordCaches.size());
        for (size_t r = 0; r < records.size(); ++r) {
            const int cache = files[f].recordCaches[r];
            if (cache >= 0)
                records[r] = std::make_unique<CChangeState>(result.fileStates[f][size_t(cache)]);
        }
    }
    return prepared;
}

// All or nothing: every check comes before the first write, so after false both the document and
// the prepared states are unchanged and the caller can still apply the result another way.
bool AdoptChanges(CWayfoldDoc& doc, CPreparedChanges& prepared)
{
    std::vector<int> sources;
    for (int s = 0; s < doc.SourceCount(); ++s)
        if (!doc.Source(s).Failed())
            sources.push_back(s);
    // An empty preparation, which PrepareChanges() also returns for an uncompared result, is
    // refused here.
    if (sources.size() != prepared.records.size() || prepared.records.empty())
        return false;
    for (size_t f = 0; f < sources.size(); ++f) {
        const CDocSource& source = doc.Source(sources[f]);
        if (source.strPath != prepared.paths[qsizetype(f)] ||
            size_t(source.nMainRecordEnd - source.nFirstRecord) != prepared.records[f].size())
            return false;
    }
    // Clears all sources first, including failed ones and companion records, which the loop below
    // does not reach.
    for (int s = 0; s < doc.SourceCount(); ++s) {
        const CDocSource& source = doc.Source(s);
        for (int i = source.nFirstRecord; i < source.nRecordEnd; ++i)
            doc.GetWaypoint(i)->m_pChange.reset();
    }
    for (size_t f = 0; f < sources.size(); ++f) {
        const CDocSource& source = doc.Source(sources[f]);
        auto& records = prepared.records[f];
        // Moving empties the prepared records, so they serve for one document only; adopting them
        // again would clear its marks.
        for (size_t r = 0; r < records.size(); ++r)
            doc.GetWaypoint(source.nFirstRecord + int(r))->m_pChange = std::move(records[r]);
    }
    return true;
}

// Goes by code alone. If nothing was compared, every waypoint loses its mark.
void ApplyChanges(CWayfoldDoc& doc, const CChangesResult& result)
{
    for (int i = 0; i < doc.GetWaypointCount(); ++i) {
        CWaypoint& waypoint = *doc.GetWaypoint(i);
        const auto found = result.bCompared && doc.HasCacheElement(i)
                               ? result.states.constFind(UserCodeKey(waypoint.m_strName))
                               : result.states.cend();
        SetState(waypoint, found == result.states.cend() ? nullptr : &*found);
    }
}

QString SinceDateText(qint64 nTime)
{
    // The C locale keeps the month names English on every system, while the day is that of the
    // local time zone.
    return QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(nTime).date(),
                                 QStringLiteral("d MMM yyyy"));
}

// The counts may overlap: a cache that was disabled and also logged appears in both. A typical
// text is "Since 26 Dec 2026: 2 new, 1 archived".
QString ChangesStatusText(const CChangesResult& result)
{
    if (!result.bCompared || result.nCaches == 0)
        return QString();
    QStringList parts;
    if (result.nNew)
        parts << QStringLiteral("%1 new").arg(result.nNew);
    if (result.nDisabled)
        parts << QStringLiteral("%1 disabled").arg(result.nDisabled);
    if (result.nArchived)
        parts << QStringLiteral("%1 archived").arg(result.nArchived);
    if (result.nWithNewLogs)
        parts << QStringLiteral("%1 with new logs").arg(result.nWithNewLogs);
    // No cache has an earlier sighting, so there is no date to name.
    if (result.nSince == 0)
        return parts.join(QStringLiteral(", ")) +
               QStringLiteral(" (nothing remembered from before)");
    return QStringLiteral("Since ") + SinceDateText(result.nSince) + QStringLiteral(": ") +
           (parts.isEmpty() ? QStringLiteral("no changes") : parts.join(QStringLiteral(", ")));
}

QString GoneCachesHtml(const std::vector<CGoneFile>& gone)
{
    if (gone.empty())
        return QString();
    // In the information page's own style: its font, its heading bar.
    QString html = QStringLiteral(
        "<font face=\"Tahoma,Verdana\">\n"
        "<p><table width=\"100%\" bgcolor=\"#DCE9E9\"><tr><td><font size=\"+1\"><strong>"
        "No longer in this query</strong></font></td></tr></table></p>\n");
    for (const CGoneFile& file : gone) {
        html +=
            QStringLiteral("<p>") + HtmlEscape(file.strFile) +
            (file.nQuery >= 0 ? QStringLiteral(" (pocket query %1)").arg(file.nQuery) : QString()) +
            QStringLiteral("</p>\n<p><table border=\"0\">\n");
        // Codes, titles and file names come from the opened files and must be escaped; a title
        // such as "Gone <soon>" would otherwise break the table.
        for (const CGoneCache& cache : file.caches)
            html += QStringLiteral("\t<tr><td valign=\"top\">") + HtmlEscape(cache.strCode) +
                    QStringLiteral("</td><td>") + HtmlEscape(cache.strTitle) +
                    QStringLiteral("</td><td>last seen ") + SinceDateText(cache.nTime) +
                    QStringLiteral("</td></tr>\n");
        html += QStringLiteral("</table></p>\n");
    }
    return html + QStringLiteral("</font>\n");
}

QString InsertBeforeBodyEnd(const QString& page, const QString& block)
{
    // Searches from the end, so the same text earlier in the page is not taken for the closing
    // tag. A page without the tag gets the block appended.
    const qsizetype at = page.lastIndexOf(QStringLiteral("</body>"), -1, Qt::CaseInsensitive);
    QString out = page;
    out.insert(at < 0 ? out.size() : at, block);
    return out;
}
