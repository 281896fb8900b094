/*
 * Turns stored marks into a field notes file and reads such a file back into marks. For writing,
 * FieldNotesOf picks the rows, and WriteFieldNotes saves the bytes that FieldNotesBytes builds
 * line by line through FieldNoteLine. For reading, Next pulls lines from NextLine, which refills
 * the decoded text through ReadChunk, joins the lines of a quoted text and hands whole records to
 * ParseRecord. The reader keeps undecided text between calls: m_pending from m_nPendingPos on is
 * decoded but not yet split, and m_record is a record whose quote is still open. A bad record is
 * counted by Refuse and skipped, so one of them does not end the reading.
 */
#include "userdata/fieldnotes.h"

#include "common/textformat.h"
#include "export/gpxexport.h"

#include <QDateTime>
#include <QDir>
#include <QIODevice>
#include <QSaveFile>
#include <QTimeZone>

#include <algorithm>

namespace {

constexpr qint64 kChunkBytes = 64 * 1024;
// The longest record read: the longest text kept (every UTF-8 byte one
// UTF-16 unit at most) and room for the code, the time and the type.
constexpr qsizetype kMaxRecordChars = CUserStore::kMaxTextBytes + 512;

// Cuts the time to the minute: 10:05:59 is written as 10:05Z and reads back 59 seconds earlier.
QString TimeText(qint64 time)
{
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(time, Qt::UTC);
    const QDate d = utc.date();
    const QTime t = utc.time();
    return CFormat("%04d-%02d-%02dT%02d:%02dZ", d.year(), d.month(), d.day(), t.hour(), t.minute());
}

// Two digits (or four) at `pos`, or -1.
int Digits(QStringView text, qsizetype pos, int count)
{
    // A field that runs past the end fails here, so callers need no length check of their own.
    // Only ASCII digits count; "1x" gives -1, not 1.
    if (pos + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[pos + i];
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// YYYY-MM-DDTHH:MMZ or YYYY-MM-DDTHH:MM:SSZ; 0 when it is neither.
qint64 ParseFieldNoteTime(QStringView text)
{
    // 20 characters is the form with seconds, 17 the one without. Any other length fails before
    // the fixed positions are looked at.
    const bool seconds = text.size() == 20;
    if (!(text.size() == 17 || seconds) || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' ||
        text[13] != u':' || text.back() != u'Z' || (seconds && text[16] != u':'))
        return 0;
    const QDate date(Digits(text, 0, 4), Digits(text, 5, 2), Digits(text, 8, 2));
    const QTime time(Digits(text, 11, 2), Digits(text, 14, 2), seconds ? Digits(text, 17, 2) : 0);
    // Digits gives -1 for a bad field. As a month, day, hour or minute that makes the value
    // invalid, but QDate accepts -1 as a year, so the test for 1970 is what refuses a bad year.
    if (!date.isValid() || !time.isValid() || date.year() < 1970)
        return 0;
    const qint64 ms = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    // The first minute of 1970 is 0 ms and so counts as no time, since 0 is also the answer for
    // failure.
    return ms > 0 ? ms : 0;
}

// Looks like the start of a new record: a code, a comma and a time.
bool StartsRecord(QStringView line)
{
    const qsizetype comma = line.indexOf(u',');
    if (comma < 2 || comma > 20)
        return false;
    const QStringView rest = line.mid(comma + 1);
    // The size test comes first because positions 4 and 10 are read without a check. This is only
    // a rough look; ParseRecord still decides whether the record is valid.
    return rest.size() >= 17 && Digits(rest, 0, 4) >= 0 && rest[4] == u'-' && rest[10] == u'T';
}

// Matches the whole name, ignoring case. kMarkNone means the type is none of these three, and
// ParseRecord then keeps it as a note.
int MarkOfType(QStringView type)
{
    for (int mark : {kMarkFound, kMarkDidNotFind, kMarkNote})
        if (type.compare(UserMarkText(mark), Qt::CaseInsensitive) == 0)
            return mark;
    return kMarkNone;
}

} // namespace

// Double quotes in the text become apostrophes, because the reader takes a quote at the end of a
// line as the end of the record. The result has no line break of its own; FieldNotesBytes adds it.
QString FieldNoteLine(const CFieldNote& note)
{
    QString text = note.strText;
    text.replace(u'"', u'\'');
    // One kind of line break, the file's own.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Must follow the replacement of CR LF pairs: done first, it would turn each pair into two
    // breaks. Now "a CR LF b CR c" holds two plain LF, and the next step makes both CR LF.
    text.replace(u'\r', u'\n');
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return note.strCode + u',' + TimeText(note.nTime) + u',' + UserMarkText(note.nMark) +
           QStringLiteral(",\"") + text + u'"';
}

// Takes the notes by value so that it can sort them. Newest come first and equal times go by code,
// which gives a fixed order to notes collected from a hash.
QByteArray FieldNotesBytes(std::vector<CFieldNote> notes)
{
    std::stable_sort(notes.begin(), notes.end(), [](const CFieldNote& a, const CFieldNote& b) {
        if (a.nTime != b.nTime)
            return a.nTime > b.nTime;
        return a.strCode < b.strCode;
    });
    QString text;
    for (const CFieldNote& note : notes)
        text += FieldNoteLine(note) + QStringLiteral("\r\n");
    // The byte order mark of UTF-16 little endian; ReadChunk recognises the same two bytes.
    QByteArray bytes("\xFF\xFE", 2);
    bytes.reserve(2 + text.size() * 2);
    for (const QChar c : text) {
        // Low byte first whatever the machine's own order: U+0041 becomes 41 00.
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

bool WriteFieldNotes(const QString& path, const std::vector<CFieldNote>& notes, QString* error,
                     const QStringList& openFiles)
{
    if (const QString refusal = ExportTargetRefusal(path, openFiles); !refusal.isEmpty()) {
        if (error)
            *error = QDir::toNativeSeparators(path) + QStringLiteral(": ") + refusal;
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // write leaves a file already at the path as it was.
    QSaveFile file(path);
    const QByteArray bytes = FieldNotesBytes(notes);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QDir::toNativeSeparators(path) + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

// A null `keys` means every row, while an empty set means none. Rows without a mark or without a
// positive mark time are left out, as the reader would refuse a time of 0.
std::vector<CFieldNote> FieldNotesOf(const QHash<QString, CUserRow>& rows,
                                     const QSet<QString>* keys, qint64 nSince)
{
    std::vector<CFieldNote> notes;
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
        const CUserRow& row = it.value();
        if (row.values.nMark == kMarkNone || row.values.nMarkTime <= 0)
            continue;
        if (keys && !keys->contains(it.key()))
            continue;
        // Compares when the mark was changed, not the time it carries, so a mark entered late for
        // an earlier visit is still picked. A change exactly at nSince is left out.
        if (nSince > 0 && row.nMarkChanged <= nSince)
            continue;
        notes.push_back({row.strCode, row.values.nMarkTime, row.values.nMark, row.values.strDraft});
    }
    return notes;
}

CFieldNotesReader::CFieldNotesReader(QIODevice& device) : m_device(device) {}

// Decodes one more chunk onto m_pending. True means there may be new text to search; false means
// the end or a cancelled reading, which m_bCancelled tells apart.
bool CFieldNotesReader::ReadChunk()
{
    if (m_bEnd)
        return false;
    QByteArray bytes = m_device.read(kChunkBytes);
    if (!m_bStarted) {
        m_bStarted = true;
        QStringConverter::Encoding encoding = QStringConverter::Utf8;
        if (bytes.startsWith("\xFF\xFE")) {
            encoding = QStringConverter::Utf16LE;
            bytes.remove(0, 2);
        } else if (bytes.startsWith("\xFE\xFF")) {
            encoding = QStringConverter::Utf16BE;
            bytes.remove(0, 2);
        } else if (bytes.startsWith("\xEF\xBB\xBF")) {
            bytes.remove(0, 3);
        }
        // The decoder keeps a character split between chunks.
        m_decoder = QStringDecoder(encoding, QStringConverter::Flag::Default);
    }
    // Drops the text already handed out, so the unread part now starts at 0. Positions a caller
    // took before this call are no longer valid.
    m_pending.remove(0, m_nPendingPos);
    m_nPendingPos = 0;
    if (bytes.isEmpty()) {
        m_bEnd = true;
        if (m_device.bytesAvailable() == 0 && !m_device.atEnd())
            m_strError = m_device.errorString();
        // A high surrogate that ended the file stands alone.
        if (m_bHighPending) {
            m_pending += QChar(QChar::ReplacementCharacter);
            m_bHighPending = false;
            // True although the input has ended, so that the caller looks at the added character;
            // the next call returns false through m_bEnd.
            return true;
        }
        return false;
    }
    QString text = m_decoder.decode(bytes);
    // Lone surrogates (invalid UTF-16) become the replacement character; a
    // high one at the end of the chunk waits for the next.
    if (m_bHighPending) {
        // Put back in front, the held half stands next to its low half and the loop below sees
        // them as a pair.
        text.prepend(m_highPending);
        m_bHighPending = false;
    }
    QString clean;
    clean.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate()) {
            if (i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                clean += c;
                clean += text[++i];
            } else if (i + 1 == text.size()) {
                m_bHighPending = true;
                m_highPending = c;
            } else {
                clean += QChar(QChar::ReplacementCharacter);
            }
        } else if (c.isLowSurrogate()) {
            clean += QChar(QChar::ReplacementCharacter);
        } else {
            clean += c;
        }
    }
    m_pending += clean;
    if (m_progress && !m_progress(m_device.pos(), m_device.size())) {
        m_bCancelled = true;
        m_bEnd = true;
        return false;
    }
    return true;
}

// Gives the next line without its LF or CR LF. A line that is too long still returns true, with
// `tooLong` set and `line` empty, so that Next can refuse it by number and go on.
bool CFieldNotesReader::NextLine(QString& line, bool& tooLong)
{
    tooLong = false;
    qsizetype searched = m_nPendingPos;
    for (;;) {
        const qsizetype newline = m_pending.indexOf(u'\n', searched);
        if (newline >= 0) {
            line = m_pending.mid(m_nPendingPos, newline - m_nPendingPos);
            m_nPendingPos = newline + 1;
            if (line.endsWith(u'\r'))
                line.chop(1);
            ++m_nLine;
            if (line.size() > kMaxRecordChars) {
                tooLong = true;
                line.clear();
            }
            return true;
        }
        if (m_pending.size() - m_nPendingPos > kMaxRecordChars) {
            // A line longer than any record: dropped up to its end without
            // keeping it.
            tooLong = true;
            // Each further chunk is searched and thrown away, so even a huge line holds little
            // more than one chunk in memory.
            m_pending.clear();
            m_nPendingPos = 0;
            for (;;) {
                if (!ReadChunk()) {
                    ++m_nLine;
                    line.clear();
                    // A line cut off by the end of the file is still reported as too long; only
                    // cancelling ends without a line.
                    return !m_bCancelled;
                }
                const qsizetype end = m_pending.indexOf(u'\n');
                if (end >= 0) {
                    m_nPendingPos = end + 1;
                    ++m_nLine;
                    line.clear();
                    return true;
                }
                m_pending.clear();
            }
        }
        // ReadChunk moves the unread text to 0, and this many characters of it are known to hold
        // no LF. With 100 pending and position 30, the search goes on at 70.
        const qsizetype kept = m_pending.size() - m_nPendingPos;
        if (!ReadChunk()) {
            // Nothing left means the file ended with a line break, which adds no empty last line.
            if (m_bCancelled || m_nPendingPos >= m_pending.size())
                return false;
            line = m_pending.mid(m_nPendingPos);
            if (line.endsWith(u'\r'))
                line.chop(1);
            m_pending.clear();
            m_nPendingPos = 0;
            ++m_nLine;
            return true;
        }
        searched = kept;
    }
}

// Counts every refusal but keeps the details of only the first kMaxRefusedKept, so a file full of
// bad lines cannot fill the memory.
void CFieldNotesReader::Refuse(qint64 lineNumber, const QString& reason)
{
    ++m_nRefused;
    if (m_refused.size() < size_t(kMaxRefusedKept))
        m_refused.push_back({lineNumber, reason});
}

// Splits at the first three commas only, so the text may hold commas itself. In
// CODE,time,Note,"Hi" with a time of 17 characters they lie at 4, 22 and 27. `mark` is filled only
// when every check has passed; each failure is refused once, under the line where the record
// began.
bool CFieldNotesReader::ParseRecord(const QString& record, qint64 lineNumber,
                                    CUserStore::ImportedMark& mark)
{
    const qsizetype first = record.indexOf(u',');
    const qsizetype second = first < 0 ? -1 : record.indexOf(u',', first + 1);
    const qsizetype third = second < 0 ? -1 : record.indexOf(u',', second + 1);
    if (third < 0) {
        Refuse(lineNumber, QStringLiteral("not CODE,YYYY-MM-DDTHH:MMZ,TYPE,\"TEXT\""));
        return false;
    }
    QString code = record.left(first);
    QString why;
    if (!CUserStore::NormalizeCode(code, &why)) {
        Refuse(lineNumber, why);
        return false;
    }
    const qint64 time = ParseFieldNoteTime(QStringView(record).mid(first + 1, second - first - 1));
    if (time <= 0) {
        Refuse(lineNumber, QStringLiteral("the time is not YYYY-MM-DDTHH:MMZ"));
        return false;
    }
    const QString type = record.mid(second + 1, third - second - 1).trimmed();
    if (type.isEmpty()) {
        Refuse(lineNumber, QStringLiteral("the log type is missing"));
        return false;
    }
    // The quotes go only as a pair, and the size test keeps a lone quote from counting as both. A
    // text without quotes is taken as it stands.
    QString text = record.mid(third + 1);
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        text = text.mid(1, text.size() - 2);
    int kind = MarkOfType(type);
    if (kind == kMarkNone) {
        // A type the store has no mark for ("Needs Maintenance") is kept as
        // a note that names it.
        kind = kMarkNote;
        // "Needs Maintenance" with the text "Wet" becomes the note "Needs Maintenance: Wet". This
        // comes before CheckText, so the added name is checked with the text.
        text = text.isEmpty() ? type : type + QStringLiteral(": ") + text;
    }
    if (!CUserStore::CheckText(text, &why)) {
        Refuse(lineNumber, why);
        return false;
    }
    mark.strCode = code;
    mark.nMark = kind;
    mark.nMarkTime = time;
    mark.strDraft = text;
    return true;
}

// Fills `mark` with the next good record and returns false at the end or when cancelled. Call it
// until it returns false; refused records are passed over inside the loop.
bool CFieldNotesReader::Next(CUserStore::ImportedMark& mark)
{
    QString line;
    bool tooLong = false;
    while (NextLine(line, tooLong)) {
        if (tooLong) {
            if (!m_record.isEmpty()) {
                Refuse(m_nRecordLine, QStringLiteral("the text is longer than 64 KB"));
                m_record.clear();
            } else {
                Refuse(m_nLine, QStringLiteral("the line is longer than 64 KB"));
            }
            continue;
        }
        if (!m_record.isEmpty()) {
            if (StartsRecord(line)) {
                // The open record is given up, but `line` is not: it falls through to the code
                // below and is read as a record of its own.
                Refuse(m_nRecordLine, QStringLiteral("the text's closing quote is missing"));
                m_record.clear();
            } else {
                // The breaks removed by NextLine are put back as CR LF, the form FieldNoteLine
                // writes, whichever kind the file used.
                m_record += QStringLiteral("\r\n") + line;
                if (m_record.size() > kMaxRecordChars) {
                    Refuse(m_nRecordLine, QStringLiteral("the text is longer than 64 KB"));
                    m_record.clear();
                    continue;
                }
                if (!line.endsWith(u'"'))
                    continue;
                // Empties m_record before parsing, so the next line starts afresh whether this
                // record is taken or refused.
                const QString record = std::exchange(m_record, QString());
                if (ParseRecord(record, m_nRecordLine, mark))
                    return true;
                continue;
            }
        }
        // Reached only outside an open text; blank lines within one were added to m_record above.
        if (line.trimmed().isEmpty())
            continue;
        // A text that opens its quote and does not close it on this line goes
        // on on the next ones.
        const qsizetype third = [&] {
            qsizetype pos = -1;
            for (int i = 0; i < 3; ++i) {
                pos = line.indexOf(u',', pos + 1);
                if (pos < 0)
                    return qsizetype(-1);
            }
            return pos;
        }();
        // When the opening quote is the last character, endsWith would take it for the closing
        // one, hence the separate size test. Both ,Note," and ,Note,"Hi stay open; ,Note,"Hi" is
        // complete.
        if (third >= 0 && third + 1 < line.size() && line[third + 1] == u'"' &&
            (line.size() == third + 2 || !line.endsWith(u'"'))) {
            m_record = line;
            m_nRecordLine = m_nLine;
            continue;
        }
        if (ParseRecord(line, m_nLine, mark))
            return true;
    }
    if (!m_record.isEmpty() && !m_bCancelled) {
        Refuse(m_nRecordLine, QStringLiteral("the text's closing quote is missing"));
        m_record.clear();
    }
    return false;
}

QString FieldNotesSummary(const CUserStore::ImportCounts& counts, const CFieldNotesReader& reader,
                          int maxLines)
{
    QString text = QStringLiteral("Field notes read: %1 added, %2 updated, %3 kept, %4 refused.")
                       .arg(counts.nAdded)
                       .arg(counts.nUpdated)
                       .arg(counts.nKept)
                       .arg(reader.RefusedCount());
    const auto& lines = reader.RefusedLines();
    // Bounded by the details kept as well as by `maxLines`; a negative `maxLines` names none.
    const qint64 named = std::min<qint64>(qint64(lines.size()), std::max(maxLines, 0));
    for (qint64 i = 0; i < named; ++i)
        text += QStringLiteral("\nLine %1: %2")
                    .arg(lines[size_t(i)].nLine)
                    .arg(lines[size_t(i)].strReason);
    // Counts from all refusals, not just those with details: 250 refused and 5 named gives "245
    // more".
    if (reader.RefusedCount() > named)
        text +=
            QStringLiteral("\n... and %1 more refused lines").arg(reader.RefusedCount() - named);
    return text;
}
