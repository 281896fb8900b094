#pragma once
// The lean open: one pass over a GPX file's bytes that makes the records the
// list needs, each record's byte range and its names, without a DOM of the
// whole file. It takes only what it can read exactly as the DOM loader reads
// it (the same XML rules, the same records); anything else, a file that is
// not well-formed included, it leaves to the DOM loader, which then says
// what it always said. A page later parses its record's bytes alone.

#include "document/nameindex.h"
#include "document/waypoint.h"
#include "document/waypointstore.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What the scan made of one file, in document order of the wpt elements.
struct CLeanRecords
{
    CWaypointStore waypoints;
    // Per record: the wpt element's bytes [first, second) in the file.
    std::vector<std::pair<quint64, quint64>> ranges;
    // Per record: whether it has a cache element.
    std::vector<bool> caches;
    // The records whose GSAK extension names a parent, with it trimmed, in
    // record order.
    std::vector<std::pair<int, QString>> gsakParents;
    // The text of every unprefixed name child that holds one text node or
    // none, with its record, in record order and child order; the texts lie
    // in `namePool`.
    std::vector<CNameIndex::Entry> names;
    std::unique_ptr<CTextPool> namePool = std::make_unique<CTextPool>();
    // Per record: the top-level element it lies in (an index into
    // `rootTags`), -1 for a wpt that is one itself; the start tags of the
    // top-level elements, and their names.
    std::vector<int> roots;
    std::vector<std::pair<quint64, quint64>> rootTags;
    std::vector<std::string> rootNames;
    // The records with a GSAK extension, whose facts and user data the
    // caller reads from their own bytes.
    std::vector<int> gsakRecords;
    // The file's top-level elements with every child but their wpt
    // elements, as XML, for the information page.
    QByteArray header;
};

// The bytes a scanned file's pages are parsed from: the file itself, kept
// open and checked against the size and modification time it had when it
// was scanned, or bytes held in memory (an archive member, bytes handed over).
class CLeanSource
{
public:
    ~CLeanSource();
    CLeanSource(const CLeanSource&) = delete;
    CLeanSource& operator=(const CLeanSource&) = delete;

    // Scans the regular file at `path` in pieces; null when it is not a
    // regular file, cannot be read, or is something the scan leaves to the
    // DOM loader.
    static std::unique_ptr<CLeanSource> ScanFile(const QString& path, CLeanRecords& records);
    // The same for bytes in memory, which the source then keeps.
    static std::unique_ptr<CLeanSource> ScanBytes(const QByteArray& bytes, CLeanRecords& records);
    // While one lives, the file scans of the calling thread read through one
    // buffer, kept from file to file, in place of a new one for each.
    class KeptBuffer
    {
    public:
        KeptBuffer();
        ~KeptBuffer();
        KeptBuffer(const KeptBuffer&) = delete;
        KeptBuffer& operator=(const KeptBuffer&) = delete;

    private:
        std::vector<char> m_buffer;
        std::vector<char>* m_pPrevious;
    };

    // Bytes [begin, end) of the source; false (and `out` empty) when the
    // file changed since it was scanned or cannot be read.
    bool Read(quint64 begin, quint64 end, QByteArray& out) const;
    // Whether the file is as it was scanned (always for bytes in memory).
    bool Unchanged() const;
    // The bytes of record `record` (counted in this source) at [begin, end),
    // inside a copy of the start tag of the top-level element it lies in,
    // so that the namespaces that element declares are in scope; `wrapped`
    // tells whether there is one. False as Read() is.
    bool ReadRecord(int record, quint64 begin, quint64 end, QByteArray& out, bool& wrapped) const;
    // The copy of the start tag of the top-level element record `record`
    // lies in, and its end tag, that ReadRecord puts around the record's
    // bytes; false when it lies in none.
    bool RecordWrapper(int record, QByteArrayView& start, QByteArrayView& end) const;

private:
    CLeanSource() = default;

    int m_fd = -1;
    qint64 m_nSize = 0;
    qint64 m_nMtimeSec = 0;
    qint64 m_nMtimeNsec = 0;
    qint64 m_nInode = 0;
    QByteArray m_bytes;
    std::vector<int> m_recordRoots;
    std::vector<QByteArray> m_rootTags;
    std::vector<QByteArray> m_rootEnds;
    // Moves the records' top-level elements in, reading their start tags.
    bool TakeRoots(CLeanRecords& records);
};

// The scan over bytes in memory without keeping them: false when it leaves
// them to the DOM loader. For tests and the fuzz target.
bool LeanScanBytes(std::string_view bytes, CLeanRecords& records);
