#pragma once
// The one document: the records of the open GPX file in file order, its parsed
// DOM (the pages query it again) and the file's path. It is never modified
// and never saved.
//
// An open may hold two files: the main file and its companion, the waypoints
// file of a pocket query (on disk beside it, or in the same .zip archive).
// "Record order" is the main file's records in file order, then the
// companion's: index i of a record in [0, MainRecordCount()) is the main
// file's, the rest the companion's. Every lookup by name searches in that
// order.

#include "document/waypoint.h"
#include "document/xmldom.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class QIODevice;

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
    CWaypoint* GetWaypoint(int index) const { return m_waypoints[size_t(index)].get(); }
    // Appends a record with distance and bearing 0 and returns it.
    CWaypoint* AddWaypoint(const QString& strName, const QString& strUrlName, int nKind,
                           double dLat, double dLon, TimeValue timePlaced, TimeValue timeLastLog);
    // Distance and bearing of every record from the reference position, in
    // index order.
    void ComputeDistances(double dLat, double dLon);

    // The open: loads the file (a GPX file, or the pocket query in a .zip
    // archive) and, unless `bCompanion` is false, its companion; links child
    // waypoints to their caches and measures every record from the home
    // position; then the document holds it in place of what it held. A main
    // file that cannot be read shows its message ("Load failed: PATH:
    // REASON") and returns false, leaving the document as it was; a companion
    // that cannot be read shows nothing and leaves the main file's records
    // (CompanionFailed() tells). FIFOs and devices are read (up to a bound).
    bool OnOpenDocument(const QString& strPath, bool bCompanion = true);
    // The same for bytes in memory, with `strPath` as the file's name: a name
    // ending in .zip opens them as an archive (with its companion member);
    // GPX bytes have no companion.
    bool OnOpenDocumentBytes(const QString& strPath, const QByteArray& bytes);
    // What the status bar says of a file that opened without waypoints: "No
    // waypoints in this file: 3 tracks, 1 route" (only the parts it has; no
    // colon when it has neither); empty when it has a record.
    QString NoWaypointsText() const;
    // The new-document command changes nothing.
    bool OnNewDocument() { return true; }
    // The loader proper: false after showing the load's "Load failed: ..."
    // message, with no records and no DOM.
    bool LoadGpx(const QString& strPath);
    bool LoadGpxBytes(const QString& strPath, const QByteArray& bytes);

    // The main file's DOM; null before the first open.
    const CXmlDocument* XmlDocument() const { return m_pXmlDoc.get(); }
    // The companion's DOM; null without a companion or when it failed to load.
    const CXmlDocument* CompanionXmlDocument() const { return m_pCompanionXmlDoc.get(); }

    // Records [0, MainRecordCount()) come from the main file.
    int MainRecordCount() const { return m_nMainRecordCount; }
    // The companion's name: its file name without the folder, or its member
    // name in the archive; empty when the open had no companion.
    const QString& CompanionName() const { return m_strCompanionName; }
    // True when a companion was found but could not be read (or was refused).
    bool CompanionFailed() const { return m_bCompanionFailed; }
    // The archive member opened as the main file; empty for a file on disk.
    const QString& MainMemberName() const { return m_strMainMember; }

    // The wpt element of record `index`; null for a record the loader did
    // not make (or an index out of range).
    CXmlNode WaypointNode(int index) const;
    // The record whose wpt the page lookup finds for `strName` (a wpt with a
    // name child of exactly that text), the main file first, then the
    // companion; -1 when there is none. It is the wpt that
    // "//wpt[name=$n]" selects in each file, found in a hash made by the
    // loader, so a page of the last cache costs what the first one costs.
    int FindWaypointByName(const QString& strName) const;
    // The cache that record `index` belongs to, or -1 (for caches, for
    // waypoints of no cache, for an index out of range).
    int ParentOf(int index) const;
    // The records that belong to cache record `index`, in record order;
    // empty for anything else.
    std::span<const int> ChildrenOf(int index) const;
    // Works out the parent of every record and the children of every cache,
    // in time linear in the number of records. The open calls it; calling it
    // again gives the same links.
    void LinkChildren();

    std::unique_ptr<CXmlDocument> m_pXmlDoc;
    QString m_strFilePath;

private:
    void DeleteWaypoints();
    bool LoadWith(const QString& strPath,
                  const std::function<CXmlDocument::LoadResult(CXmlDocument&)>& load);
    // Makes `xml` anew, loads it and appends its records; the loader's
    // message when that fails (nothing shown), empty when it worked.
    QString LoadPart(std::unique_ptr<CXmlDocument>& xml,
                     const std::function<CXmlDocument::LoadResult(CXmlDocument&)>& load);
    // Appends the record of one wpt element.
    void ReadWaypoint(const pugi::xml_node& wpt);
    // Drops the records from index `count` on, with their index entries.
    void DropRecordsFrom(size_t count);
    void LoadCompanionFile(const QString& strMainPath);
    bool OpenArchive(const QString& strPath, QIODevice& device, bool bCompanion);

    std::vector<std::unique_ptr<CWaypoint>> m_waypoints;
    std::vector<pugi::xml_node> m_waypointNodes; // the wpt of each record, in record order
    std::vector<bool> m_waypointCaches;          // whether each record has a cache element
    // The text (UTF-8, as XPath compares it) of each name child that holds
    // one text node or none -> the first record with such a child; the name
    // children that hold more, in record order. The keys are the DOMs' own
    // texts, which live as long as the records do.
    std::unordered_map<std::string_view, int> m_nameIndex;
    std::vector<std::pair<int, pugi::xml_node>> m_complexNames;
    void IndexName(const pugi::xml_node& child, int record);

    std::unique_ptr<CXmlDocument> m_pCompanionXmlDoc;
    int m_nMainRecordCount = 0;
    QString m_strCompanionName;
    bool m_bCompanionFailed = false;
    QString m_strMainMember;

    std::vector<int> m_parents;       // per record: its cache, or -1
    std::vector<int> m_childrenStart; // per record and one more: where its children begin
    std::vector<int> m_children;      // the children of each cache, one cache after the other
};
