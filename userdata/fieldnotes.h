#pragma once
// Field notes: the file GPS devices write of the caches visited
// (geocache_visits.txt) and geocaching websites import as drafts. One line
// per visit, CODE,YYYY-MM-DDTHH:MMZ,TYPE,"TEXT", the time in UTC.

#include "userdata/userstore.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <functional>
#include <vector>

class QIODevice;

struct CFieldNote
{
    QString strCode;
    qint64 nTime = 0; // milliseconds UTC
    int nMark = kMarkNone;
    QString strText;
};

// One line without its line end: the time cut to the minute, a `"` in the
// text written as `'`, line breaks in the text as CRLF.
QString FieldNoteLine(const CFieldNote& note);
// The whole file: UTF-16 little-endian with a byte order mark, CRLF after
// every line, newest first (equal times by code). Nothing but the mark for an
// empty list.
QByteArray FieldNotesBytes(std::vector<CFieldNote> notes);
// Writes FieldNotesBytes to `path` in one step (a save file); false with the
// reason in `error` when it cannot, or when `path` is one of `openFiles` or
// something other than a regular file (which the save file would replace).
bool WriteFieldNotes(const QString& path, const std::vector<CFieldNote>& notes, QString* error,
                     const QStringList& openFiles = {});

// The stored marks as field notes: the rows with a mark, only those whose key
// is in `keys` unless it is null, only those changed after `nSince` (ms UTC;
// 0 for all).
std::vector<CFieldNote> FieldNotesOf(const QHash<QString, CUserRow>& rows,
                                     const QSet<QString>* keys, qint64 nSince);

// Reads a field-notes file line by line in bounded memory: UTF-16 LE or BE
// with a byte order mark, or UTF-8 with or without one; times with minutes or
// seconds; any log type, an unknown one becoming a note with its type before
// the text. Lines that cannot be read are refused by number and reason.
class CFieldNotesReader
{
public:
    struct Refused
    {
        qint64 nLine;
        QString strReason;
    };
    // How many refused lines are kept with their reasons; the rest are counted.
    static constexpr int kMaxRefusedKept = 1000;

    explicit CFieldNotesReader(QIODevice& device);
    // The next mark; false at the end of the file (or when it cannot be read,
    // see Error()).
    bool Next(CUserStore::ImportedMark& mark);
    // Called with the bytes read so far and the file's size, about every
    // 64 KB; returning false stops the reading (Cancelled() is then true).
    void SetProgress(std::function<bool(qint64, qint64)> progress)
    {
        m_progress = std::move(progress);
    }
    bool Cancelled() const { return m_bCancelled; }
    const QString& Error() const { return m_strError; }
    const std::vector<Refused>& RefusedLines() const { return m_refused; }
    qint64 RefusedCount() const { return m_nRefused; }

private:
    // Fills m_pending with the next decoded chunk; false at the end.
    bool ReadChunk();
    // The next physical line, without its line end; false at the end.
    bool NextLine(QString& line, bool& tooLong);
    // Turns a whole record (one or more lines) into a mark, or refuses it.
    bool ParseRecord(const QString& record, qint64 lineNumber, CUserStore::ImportedMark& mark);
    void Refuse(qint64 lineNumber, const QString& reason);

    QIODevice& m_device;
    std::function<bool(qint64, qint64)> m_progress;
    QStringDecoder m_decoder;
    bool m_bStarted = false;
    bool m_bEnd = false;
    bool m_bCancelled = false;
    bool m_bHighPending = false; // a high surrogate ended the last chunk
    QChar m_highPending;
    QString m_strError;
    QString m_pending;
    qsizetype m_nPendingPos = 0;
    qint64 m_nLine = 0;
    // A record whose text quote is still open, and the line it began on.
    QString m_record;
    qint64 m_nRecordLine = 0;
    std::vector<Refused> m_refused;
    qint64 m_nRefused = 0;
};

// The dialog's and the command line's summary: "Field notes read: 3 added,
// 1 updated, 2 kept, 1 refused." and a line per refused line ("Line 4: ..."),
// at most `maxLines` of them and then how many more there were.
QString FieldNotesSummary(const CUserStore::ImportCounts& counts, const CFieldNotesReader& reader,
                          int maxLines = CFieldNotesReader::kMaxRefusedKept);
