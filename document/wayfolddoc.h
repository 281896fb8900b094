#pragma once
// The one document: the records of the open files, their parsed DOMs (the
// pages query them again) and their paths. It is never modified and never
// saved.
//
// The open files are the document's sources, in the order they were opened.
// Each source is what one open of a single file reads: a GPX file and its
// companion, the waypoints file of a pocket query (on disk beside it, or in
// the same .zip archive). "Record order" is the sources' order, and inside
// each source its main file's records in file order, then its companion's.
// Every lookup by name searches in that order, over all sources.
//
// A name that more than one source holds is one cache: only the copies of
// the newest source are shown (IsShown), the others stay loaded for the
// page that says where else the cache is. With one source every record is
// shown.

#include "common/timevalue.h"
#include "document/leanscan.h"
#include "document/nameindex.h"
#include "document/waypoint.h"
#include "document/waypointstore.h"
#include "document/xmldom.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class QIODevice;

// One open file of the document, with what its open found.
struct CDocSource
{
    QString strPath;          // as the open was given it
    QString strMainMember;    // the archive member read as the main file; empty on disk
    QString strCompanionName; // its file or member name; empty without a companion
    QString strMainName;      // the main file's name or member: what its records name
    bool bCompanionFailed = false;
    // The loader's message when the main file could not be read (the source
    // then has no records); empty when it was read.
    QString strFailure;
    std::unique_ptr<CXmlDocument> pXml;          // null only when no DOM could be made
    std::unique_ptr<CXmlDocument> pCompanionXml; // null without a readable companion
    int nFirstRecord = 0;   // records [nFirstRecord, nMainRecordEnd) are the main file's,
    int nMainRecordEnd = 0; // [nMainRecordEnd, nRecordEnd) the companion's
    int nRecordEnd = 0;
    // The main file's own time (gpx/time, GPX 1.1 metadata/time); 0 without one.
    TimeValue fileTime = 0;
    // Where the lean scan read the main file or the companion: its bytes for
    // the pages (null where the DOM loader read it), and the texts of the
    // names it found, which the name index points into. pXml/pCompanionXml
    // then hold the file's header only.
    std::unique_ptr<CLeanSource> pLean;
    std::unique_ptr<CLeanSource> pCompanionLean;
    std::unique_ptr<CTextPool> pLeanNamePools[2];

    bool Failed() const { return !strFailure.isEmpty(); }
};

// Called before each file of a set is read: its position (from 0), the
// number of files and its path. Returning false stops the open there.
using SourceProgress = std::function<bool(int nIndex, int nCount, const QString& strPath)>;

class CWayfoldDoc
{
public:
    CWayfoldDoc();
    ~CWayfoldDoc();
    CWayfoldDoc(const CWayfoldDoc&) = delete;
    CWayfoldDoc& operator=(const CWayfoldDoc&) = delete;
    // Whole documents move: an open made into a document of its own (off
    // the GUI thread) replaces the shown one in one step. The records and
    // DOMs keep their addresses.
    CWayfoldDoc(CWayfoldDoc&&) noexcept;
    CWayfoldDoc& operator=(CWayfoldDoc&&) noexcept;

    int GetWaypointCount() const { return int(m_waypoints.size()); }
    // The record at `index`; callers keep 0 <= index < count.
    CWaypoint* GetWaypoint(int index) const { return &m_waypoints[size_t(index)]; }
    // Appends a record with distance and bearing 0 and returns it.
    // Records keep their addresses while others are added.
    CWaypoint* AddWaypoint(const QString& strName, const QString& strUrlName, int nKind,
                           double dLat, double dLon, TimeValue timePlaced, TimeValue timeLastLog);
    // Distance and bearing of every record from the reference position, in
    // index order.
    void ComputeDistances(double dLat, double dLon);
    // The position the last ComputeDistances measured from, so that a record
    // moved later (corrected coordinates) is measured from the same point.
    double OriginLat() const { return m_dOriginLat; }
    double OriginLon() const { return m_dOriginLon; }

    // The open: loads the file (a GPX file, or the pocket query in a .zip
    // archive) and, unless `bCompanion` is false, its companion; links child
    // waypoints to their caches and measures every record from the home
    // position; then the document holds it, as its one source, in place of
    // what it held. A main file that cannot be read shows its message ("Load
    // failed: PATH: REASON") and returns false, leaving the document as it
    // was; a companion that cannot be read shows nothing and leaves the main
    // file's records (CompanionFailed() tells). FIFOs and devices are read
    // (up to a bound).
    bool OnOpenDocument(const QString& strPath, bool bCompanion = true);
    // The same for several files: one source per file, in the given order; a
    // file named twice (the same file by any path) is read once. A file that
    // cannot be read shows its message and stays as a failed source (with no
    // records; named again, it is tried again); the others are read all the
    // same. When none could be read (or none was named) the document stays
    // as it was and the result is false. `progress`, when given, is asked
    // before each file.
    bool OpenFiles(const QStringList& paths, bool bCompanion = true,
                   const SourceProgress& progress = SourceProgress());
    // Adds the files that are not open yet as further sources, after the
    // open ones; the shown copies and the links are worked out anew.
    bool AddFiles(const QStringList& paths, bool bCompanion = true,
                  const SourceProgress& progress = SourceProgress());
    // Moves the sources of `other` (a document opened on its own, say off
    // the GUI thread) after this document's, leaving `other` empty; its
    // sources that are open here already are dropped. Linear in the records
    // of both.
    void AppendSources(CWayfoldDoc&& other);
    // Drops source `index` with its records; an index out of range does
    // nothing. The records after it move down.
    void CloseSource(int index);
    // The same for bytes in memory, with `strPath` as the file's name: a name
    // ending in .zip opens them as an archive (with its companion member);
    // GPX bytes have no companion. False, leaving the document as it was,
    // when they cannot be read.
    bool OnOpenDocumentBytes(const QString& strPath, const QByteArray& bytes);
    // What the status bar says of a single file that opened without
    // waypoints: "No waypoints in this file: 3 tracks, 1 route" (only the
    // parts it has; no colon when it has neither); empty when there is a
    // record, or not exactly one file.
    QString NoWaypointsText() const;
    // The loader proper, a single file in place of whatever was open: false
    // after showing the load's "Load failed: ..." message.
    bool LoadGpx(const QString& strPath);
    bool LoadGpxBytes(const QString& strPath, const QByteArray& bytes);
    // Whether opens try the lean scan first (the default). Off, every file
    // goes through the DOM loader: the reference the scan is tested against.
    void SetLeanOpen(bool bLean) { m_bLeanOpen = bLean; }

    // The open files in record order; none before the first open.
    int SourceCount() const { return int(m_sources.size()); }
    // Callers keep 0 <= index < SourceCount().
    const CDocSource& Source(int index) const { return *m_sources[size_t(index)]; }
    // The source that record `index` comes from; -1 out of range.
    int SourceOfRecord(int index) const;
    // Whether two paths name the same file (as the open compares them).
    static QString SourceKey(const QString& strPath);
    // Each change of the open files gives a new number (documents moved
    // keep theirs), so that views can tell another set from a filter.
    quint64 SetSerial() const { return m_nSetSerial; }

    // Whether record `index` is a row: false for a copy of a cache that a
    // newer source also holds (and out of range).
    bool IsShown(int index) const
    {
        return index >= 0 && index < GetWaypointCount() &&
               (m_hidden.empty() || !m_hidden[size_t(index)]);
    }
    // The records that are rows, in record order.
    std::vector<int> ShownRecords() const;
    int ShownCount() const { return GetWaypointCount() - m_nHiddenCount; }
    // The shown record of the name of record `index`: itself when shown, else
    // the first shown record of its name; -1 out of range.
    int ShownCopyOf(int index) const;
    // The records of other sources with the name of record `index`, one per
    // source (its first), in record order; empty with one source.
    std::vector<int> OtherCopiesOf(int index) const;

    // The first source's DOM; null before the first open.
    const CXmlDocument* XmlDocument() const;
    // The first source's companion DOM; null without one or when it failed.
    const CXmlDocument* CompanionXmlDocument() const;

    // Records [0, MainRecordCount()) come from the first source's main file.
    int MainRecordCount() const;
    // The first source's companion: its file name without the folder, or its
    // member name in the archive; empty when the open had no companion.
    const QString& CompanionName() const;
    // True when the first source's companion was found but could not be read
    // (or was refused).
    bool CompanionFailed() const;
    // The archive member opened as the first source's main file; empty for a
    // file on disk.
    const QString& MainMemberName() const;

    // Whether record `index` has a cache element (a cache, not a waypoint);
    // false out of range and for records added by hand.
    bool HasCacheElement(int index) const
    {
        return index >= 0 && size_t(index) < m_waypointCaches.size() &&
               m_waypointCaches[size_t(index)];
    }
    // The wpt element of record `index`; null for a record the loader did
    // not make (or an index out of range). A record the lean scan made is
    // parsed from its own bytes when first asked for, together with its
    // children; such a node stays valid until the elements of eight other
    // records have been parsed. Null as well when its file has changed
    // since it was opened (SourceChanged() then tells).
    CXmlNode WaypointNode(int index) const;
    // Calls `visit` with the wpt element of each of `records` (a null node
    // where WaypointNode would give none), for a pass that needs every
    // record's element once, such as the cache facts. Records the lean scan
    // made are parsed each from its own bytes, read in large pieces, into a
    // DOM that lasts for that call only, and a large pass is shared among a
    // few threads: `visit` runs on several at once, for different records.
    void VisitWaypointNodes(const std::vector<int>& records,
                            const std::function<void(int, const CXmlNode&)>& visit) const;
    // Gives back the parses WaypointNode keeps; every node it handed out
    // for a scanned record is invalid from here on. The parse of a cache
    // with tens of thousands of logs is tens of megabytes, which a page
    // built from it no longer needs while it is shown.
    void ReleaseRecordParses() const { m_parsedRecords.clear(); }
    // True once a page found its file changed since the open.
    bool SourceChanged() const { return m_bSourceChanged; }
    // The record whose wpt the page lookup finds for `strName` (a wpt with a
    // name child of exactly that text), the first in record order; -1 when
    // there is none. It is the wpt that "//wpt[name=$n]" selects in each
    // file, found in a hash made by the loader, so a page of the last cache
    // costs what the first one costs.
    int FindWaypointByName(const QString& strName) const;
    // The cache that record `index` belongs to, or -1 (for caches, for
    // waypoints of no cache, for an index out of range).
    int ParentOf(int index) const;
    // The records that belong to cache record `index`, in record order;
    // empty for anything else.
    std::span<const int> ChildrenOf(int index) const;
    // Works out the parent of every shown record and the children of every
    // shown cache, in time linear in the number of records; a copy that a
    // newer source hides has neither. The open calls it; calling it again
    // gives the same links.
    void LinkChildren();

    // Keeps `block` while the document holds records, for records whose
    // user data points into it (CWaypoint::UseUserValues), moved documents
    // and added sources included. With `bReplace` no record points into the
    // blocks kept before any more, and they go.
    void KeepUserValues(std::unique_ptr<const CUserValuesBlock> block, bool bReplace);

    // The first source's path as opened; empty before the first open.
    QString m_strFilePath;

private:
    void DeleteWaypoints();
    using LoadFunction = std::function<CXmlDocument::LoadResult(CXmlDocument&)>;
    // A new last source for `strPath`, its records starting after the others.
    CDocSource& BeginSource(const QString& strPath);
    // Reads one file into a new last source; false when it failed.
    bool LoadSource(const QString& strPath, bool bCompanion);
    // Reads `paths` as new last sources, in their order, asking `progress`
    // before each; regular files are read on several threads at once. True
    // when the new records were measured from the home position there.
    bool LoadSources(const QStringList& paths, bool bCompanion, const SourceProgress& progress);
    // Moves every source of `other`, with its records and names, after this
    // document's; nothing is worked out anew and `other` is left empty.
    void TakeSources(CWayfoldDoc&& other);
    // Loads the main file of the last source; the loader's message is shown
    // and kept when that fails, or, when `refusal` is not empty once the load
    // has failed, that text instead. The lean scan, when given, goes first.
    // A part's lean scan: the source of the records it made, or null when
    // it leaves the part to the DOM loader.
    using LeanFunction = std::function<std::unique_ptr<CLeanSource>(CLeanRecords&)>;
    bool LoadMain(const LoadFunction& load, const LeanFunction& lean = nullptr,
                  const QString* refusal = nullptr);
    // The last source failed for `strReason`: its message ("Load failed:
    // PATH: REASON") is kept and shown.
    void FailMain(const QString& strReason);
    // Makes `xml` anew, loads it and appends its records; the loader's
    // message when that fails (nothing shown), empty when it worked. The
    // lean scan, when given and on, goes first.
    QString LoadPart(std::unique_ptr<CXmlDocument>& xml, const LoadFunction& load,
                     const LeanFunction& lean = nullptr);
    // Takes the records of a lean scan into the last source, with the part's
    // header as its DOM; false (nothing changed) when the header does not
    // parse.
    bool AdoptLean(bool bCompanion, std::unique_ptr<CLeanSource> lean, CLeanRecords& records,
                   std::unique_ptr<CXmlDocument>& xml);
    // The lean source record `index` was read from; null for the DOM loader's.
    const CLeanSource* LeanSourceOf(int index) const;
    // The wpt element the DOM loader made for record `index`; null for the
    // lean scan's records.
    pugi::xml_node DomNodeOf(int index) const;
    // The parent a GSAK extension of record `index` names, trimmed.
    QString GsakParentOf(int index) const;
    // Appends the record of one wpt element.
    void ReadWaypoint(const pugi::xml_node& wpt);
    // Drops the records from index `count` on, with their index entries.
    void DropRecordsFrom(size_t count);
    void LoadCompanionFile(CDocSource& source);
    void OpenArchive(const QString& strPath, QIODevice& device, bool bCompanion);
    // Gives each record the name of the file it came from: its source's
    // main file (or archive member), or the companion's.
    void NameRecordFiles();
    // The end of every change of the sources: the records' file names, the
    // shown copies, the links, the distances (unless `bMeasured` says every
    // record is measured from the home position already), a new serial.
    void FinishSources(bool bMeasured = false);
    // Works out which records are rows: one hash pass over the names.
    void ComputeShown();

    // A name as the shown copies and the links look it up, with its hash.
    struct HashedName
    {
        QStringView text;
        size_t nHash = 0;
        friend bool operator==(const HashedName& a, const HashedName& b)
        {
            return a.nHash == b.nHash && a.text == b.text;
        }
        friend size_t qHash(const HashedName& name, size_t) { return name.nHash; }
    };
    // A record's name, and its suffix after the prefix that a cache's
    // waypoints change: what the links and the shown copies look up.
    struct NameKeys
    {
        HashedName name;
        HashedName suffix; // empty without a suffix
    };
    static HashedName Hashed(QStringView text);
    // The hashes of a record's name and of its suffix.
    struct NameHashes
    {
        size_t nName = 0;
        size_t nSuffix = 0;
    };
    // The hashes of every record, in record order.
    std::vector<NameHashes> MakeNameHashes() const;
    // The keys of record `index`, hashed by the open when it could.
    NameKeys NameKeysOf(int index) const;
    // Made by the threads that read a set, while each had its records at
    // hand; used by the next FinishSources and then dropped. Only hashes:
    // the names themselves move with their records when the parts are put
    // together.
    std::vector<NameHashes> m_nameHashes;
    // SourceKey of every source that was read.
    QSet<QString> ReadSourceKeys() const;
    // Drops the failed sources whose SourceKey is in `keys`.
    void DropFailedSources(const QSet<QString>& keys);

    std::vector<std::unique_ptr<CDocSource>> m_sources;
    quint64 m_nSetSerial = 0;
    CUserValueBlocks m_userValueBlocks;

    CWaypointStore m_waypoints;
    // The wpt of each record the DOM loader made, in record order; shorter
    // than the records (or empty) where the last ones have none.
    std::vector<pugi::xml_node> m_waypointNodes;
    std::vector<bool> m_waypointCaches; // whether each record has a cache element
    // The text (UTF-8, as XPath compares it) of each name child that holds
    // one text node or none -> the first record with such a child; the name
    // children that hold more, in record order. The keys are the DOMs' own
    // texts and the lean scans' pools, which live as long as the records do.
    CNameIndex m_nameIndex;
    std::vector<std::pair<int, pugi::xml_node>> m_complexNames;
    void IndexName(const pugi::xml_node& child, int record);

    double m_dOriginLat = 0;
    double m_dOriginLon = 0;
    // Empty while every record is shown; else per record, whether a newer
    // source's copy hides it.
    std::vector<bool> m_hidden;
    int m_nHiddenCount = 0;
    // With more than one source: per record, the next record of its name in
    // record order, circling back to the first; -1 for a name held once.
    std::vector<int> m_nextCopy;

    // Per record: its wpt's bytes in its lean source ((0, 0) for a record
    // of the DOM loader). The parents GSAK extensions name, of the records
    // the lean scan made that have one, by record.
    bool m_bLeanOpen = true;
    std::vector<std::pair<quint64, quint64>> m_leanRanges;
    std::vector<std::pair<int, QString>> m_gsakParents;
    // The pages' parses of scanned records, newest last: each one record
    // and its children.
    struct ParsedRecords
    {
        std::unique_ptr<CXmlDocument> xml;
        std::vector<std::pair<int, pugi::xml_node>> nodes;
    };
    mutable std::vector<ParsedRecords> m_parsedRecords;
    mutable bool m_bSourceChanged = false;

    std::vector<int> m_parents;       // per record: its cache, or -1
    std::vector<int> m_childrenStart; // per record and one more: where its children begin
    std::vector<int> m_children;      // the children of each cache, one cache after the other
};
