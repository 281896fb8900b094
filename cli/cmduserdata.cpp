// The commands that write the user's own data (mark, note, correct, flag,
// fieldnotes import), the field-notes export and the listing of the store.
// They write only the store; a bad value is a usage error and a store that
// cannot be written ends the run with exit 4 and the reason.

#include "cli/clioptions.h"
#include "cli/commands.h"
#include "cli/shownrows.h"

#include "common/textformat.h"
#include "document/wayfolddoc.h"
#include "geo/coordinates.h"
#include "list/rowfilter.h"
#include "userdata/fieldnotes.h"
#include "userdata/userapply.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace {

// Checks a command's arguments before opening the store, so that a mistake found in them leaves
// the store alone. The commands that change one value hand WriteStore a lambda, which runs on the
// opened store, and Finish turns its StoreResult into a message and an exit code. The field-notes
// commands open the store themselves, because they also read or write a file and must order the
// two. The listing opens the store for reading only.
int UsageError(const QString& what)
{
    WriteErr(QStringLiteral("wayfold-cli: ") + what + u'\n');
    return kExitUsage;
}

// The store opened for a change; false (with the reason on standard error)
// when it cannot be written.
bool OpenForWriting(CUserStore& store)
{
    if (store.Open())
        return true;
    WriteErr(QStringLiteral("wayfold-cli: ") + store.OpenMessage() + u'\n');
    return false;
}

// Invalid shares the usage error's exit code, since the store itself may refuse a value that
// passed the checks made before it was opened. ReadOnly and Failed differ only in their message.
int Finish(CUserStore& store, StoreResult result)
{
    switch (result) {
    case StoreResult::Ok:
        return kExitOk;
    case StoreResult::Invalid:
        return UsageError(store.LastError());
    case StoreResult::ReadOnly:
        WriteErr(QStringLiteral("wayfold-cli: your own data cannot be changed: ") +
                 store.LastError() + u'\n');
        return kExitStore;
    case StoreResult::Failed:
        WriteErr(QStringLiteral("wayfold-cli: the change was not saved: ") + store.LastError() +
                 u'\n');
        return kExitStore;
    }
    // Any result not handled above counts as a store failure.
    return kExitStore;
}

// The code argument, checked before the store is opened.
bool TakeCode(QStringList& args, QString& code)
{
    // The callers have already checked the number of arguments, so this return prints nothing.
    if (args.isEmpty())
        return false;
    code = args.takeFirst();
    QString why;
    if (!CUserStore::NormalizeCode(code, &why)) {
        UsageError(why);
        return false;
    }
    return true;
}

// "CODE VALUE" or "CODE --clear"; false, after saying why, for anything else.
bool TakeCodeAndValue(QStringList& args, QString& code, QString& value, bool& clear)
{
    clear = TakeFlag(args, QStringLiteral("--clear"));
    // The flag is already taken out here: "CODE --clear" leaves one argument and "CODE VALUE" two.
    // A value given together with --clear is therefore a usage error.
    if (args.size() != (clear ? 1 : 2)) {
        WriteErr(UsageText());
        return false;
    }
    if (!TakeCode(args, code))
        return false;
    // Clearing yields an empty value. RunNote stores just that, while RunCorrect looks at `clear`
    // instead.
    value = clear ? QString() : args.takeFirst();
    return true;
}

// Opens the store and makes one change in it: the exit code of the run.
int WriteStore(const std::function<StoreResult(CUserStore&)>& change)
{
    CUserStore store;
    if (!OpenForWriting(store))
        return kExitStore;
    return Finish(store, change(store));
}

// ISO 8601 with or without a zone (without one it is local time), or a
// date alone (local midnight).
bool ParseMarkDate(const QString& text, qint64& time)
{
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid()) {
        // A day alone is its local midnight. QDate reads only the first ten
        // characters, so anything after them (a bad time, a bad zone, a
        // local time the clock skips) would pass as that midnight.
        if (text.size() != 10)
            return false;
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid())
            return false;
        when = date.startOfDay();
    }
    time = when.toMSecsSinceEpoch();
    // Times count from 1970-01-01 UTC, so that instant is 0 and earlier ones are negative. Both
    // are refused; the listing in RunUserData shows a mark's date only when its time is above 0.
    return time > 0;
}

} // namespace

int RunMark(const QStringList& argsIn)
{
    QStringList args = argsIn;
    QString dateText, text;
    bool hasDate = false, hasText = false;
    // The options with values go first, so that the count below sees only the code and the mark's
    // word.
    if (!TakeValue(args, QStringLiteral("--date"), dateText, hasDate) ||
        !TakeValue(args, QStringLiteral("--text"), text, hasText))
        return kExitUsage;
    QString code;
    if (args.size() != 2) {
        WriteErr(UsageText());
        return kExitUsage;
    }
    if (!TakeCode(args, code))
        return kExitUsage;
    const QString word = args.takeFirst();
    int mark = -1;
    // The words come from MarkWord except for kMarkNone, which is typed as "clear". `mark` keeps
    // its -1 when none of the four matches.
    for (int m : {kMarkNone, kMarkFound, kMarkDidNotFind, kMarkNote})
        if (word == (m == kMarkNone ? QStringLiteral("clear") : MarkWord(m)))
            mark = m;
    if (mark < 0)
        return UsageError(QStringLiteral("a mark is found, dnf, note or clear: \"%1\"").arg(word));
    // Without --date the mark gets the present moment.
    qint64 time = QDateTime::currentMSecsSinceEpoch();
    if (hasDate && !ParseMarkDate(dateText, time))
        return UsageError(
            QStringLiteral("--date takes an ISO 8601 date and time such as 2024-03-01T14:05 or "
                           "2024-03-01T13:05:00Z: \"%1\"")
                .arg(dateText));
    QString why;
    if (!CUserStore::CheckText(text, &why))
        return UsageError(why);
    // Checked once the word is known, because --date and --text are valid with the other marks.
    if (mark == kMarkNone && (hasDate || hasText))
        return UsageError(QStringLiteral("clear takes no --date or --text"));
    // Capturing by reference is enough: WriteStore runs the lambda before it returns, while these
    // locals still exist.
    return WriteStore([&](CUserStore& store) { return store.SetMark(code, mark, time, text); });
}

int RunNote(const QStringList& argsIn)
{
    QStringList args = argsIn;
    QString code, text;
    bool clear = false;
    if (!TakeCodeAndValue(args, code, text, clear))
        return kExitUsage;
    QString why;
    // With --clear the text is empty and passes through the same check and the same SetNote call
    // as a typed note.
    if (!CUserStore::CheckText(text, &why))
        return UsageError(why);
    return WriteStore([&](CUserStore& store) { return store.SetNote(code, text); });
}

int RunCorrect(const QStringList& argsIn)
{
    QStringList args = argsIn;
    QString code, position;
    bool clear = false;
    if (!TakeCodeAndValue(args, code, position, clear))
        return kExitUsage;
    // With --clear the position is not parsed and both stay 0; the false passed to SetCorrected
    // tells that there is no corrected position.
    double lat = 0, lon = 0;
    if (!clear && !ParsePositionText(position, lat, lon))
        return UsageError(
            QStringLiteral("a position is LAT,LON such as 48.0833,11.5 or \"N 48 05.000, E 11 "
                           "30.000\": a latitude within 90 and a longitude within 180: \"%1\"")
                .arg(position));
    return WriteStore(
        [&](CUserStore& store) { return store.SetCorrected(code, !clear, lat, lon); });
}

int RunFlag(const QStringList& argsIn)
{
    QStringList args = argsIn;
    QString code;
    if (args.size() != 2) {
        WriteErr(UsageText());
        return kExitUsage;
    }
    if (!TakeCode(args, code))
        return kExitUsage;
    const QString word = args.first();
    if (word != u"on" && word != u"off")
        return UsageError(QStringLiteral("flag takes on or off: \"%1\"").arg(word));
    return WriteStore([&](CUserStore& store) { return store.SetFlag(code, word == u"on"); });
}

namespace {

// After the options come the output path and then any number of input files. With files, the notes
// are limited to the caches whose rows the filter shows; without them, all marks are taken. The
// time of the export is stored at the end, which is what --new starts from on a later run.
int RunFieldNotesExport(QStringList args)
{
    const bool onlyNew = TakeFlag(args, QStringLiteral("--new"));
    const bool companion = TakeCompanionFlag(args);
    CRowFilter filter;
    if (!TakeFilterOptions(args, filter))
        return kExitUsage;
    // A leading "--" at this point is an option nobody took. It must not become the name of the
    // output file.
    if (args.isEmpty() || args.first().startsWith(u"--")) {
        WriteErr(UsageText());
        return kExitUsage;
    }
    const QString out = args.takeFirst();
    for (const QString& arg : args)
        if (arg.startsWith(u"--"))
            return UsageError(QStringLiteral("unknown option \"%1\"").arg(arg));
    // Without files there are no rows to test, and the filter would otherwise be ignored silently.
    if (args.isEmpty() && !filter.ShowsAll())
        return UsageError(QStringLiteral("filters need the files whose rows they pick"));

    // The marks of the shown rows of the files, or all marks without files.
    QSet<QString> keys;
    QStringList openFiles;
    if (!args.isEmpty()) {
        CShownRows shown;
        if (!OpenShownRows(args, companion, filter, shown))
            return kExitLoadFailed;
        // The name goes through UserCodeKey so that it can be compared with the store's keys.
        // Being a set, the keys hold a code once even if several rows carry it.
        for (const CExportRow& row : shown.rows)
            keys.insert(UserCodeKey(shown.doc->GetWaypoint(row.nRecord)->m_strName.trimmed()));
        openFiles = shown.openFiles;
    }
    CUserStore store;
    // Opened for writing even without --new, because each successful export records its time
    // below.
    if (!OpenForWriting(store))
        return kExitStore;
    const qint64 since = onlyNew ? store.LastFieldNotesExport() : 0;
    // The null pointer means no limit. Files whose rows are all filtered out still pass their
    // empty set, which is a different case.
    const std::vector<CFieldNote> notes =
        FieldNotesOf(store.ReadAll(), args.isEmpty() ? nullptr : &keys, since);
    QString error;
    if (!WriteFieldNotes(out, notes, &error, openFiles)) {
        WriteErr(QStringLiteral("wayfold-cli: ") + error + u'\n');
        return kExitWriteFailed;
    }
    // Comes after the file is written: a failed write returns above and leaves the old time, so
    // the next --new still finds the same marks.
    const StoreResult result = store.SetLastFieldNotesExport(CUserStore::Now());
    // The file exists by now, so this is reported even if storing the time failed; Finish then
    // adds that message and its exit code.
    WriteOut(QStringLiteral("Wrote %1 field notes to %2\n")
                 .arg(notes.size())
                 .arg(QDir::toNativeSeparators(out)));
    return Finish(store, result);
}

int RunFieldNotesImport(QStringList args)
{
    if (args.size() != 1 || args.first().startsWith(u"--")) {
        WriteErr(UsageText());
        return kExitUsage;
    }
    QFile file(args.first());
    // The isFile() test comes before open(), so folders, pipes and devices are turned away without
    // being opened.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) {
        WriteErr(QStringLiteral("wayfold-cli: %1: %2\n")
                     .arg(QDir::toNativeSeparators(args.first()),
                          QFileInfo(file).exists() && !QFileInfo(file).isFile()
                              ? QStringLiteral("is not a regular file")
                              : file.errorString()));
        return kExitLoadFailed;
    }
    CUserStore store;
    if (!OpenForWriting(store))
        return kExitStore;
    CFieldNotesReader reader(file);
    CUserStore::ImportCounts counts;
    // ImportMarks pulls the marks one at a time through the lambda, so the reader and its file
    // must stay open until it returns.
    const StoreResult result = store.ImportMarks(
        [&](CUserStore::ImportedMark& mark) { return reader.Next(mark); }, counts);
    // The reader's error is looked at before the store's result, so that a bad input file ends
    // with the load exit code and its own message, whatever the store returned.
    if (!reader.Error().isEmpty()) {
        WriteErr(QStringLiteral("wayfold-cli: %1: %2\n")
                     .arg(QDir::toNativeSeparators(args.first()), reader.Error()));
        return kExitLoadFailed;
    }
    if (result != StoreResult::Ok)
        return Finish(store, result);
    WriteOut(FieldNotesSummary(counts, reader) + u'\n');
    return kExitOk;
}

} // namespace

int RunFieldNotes(const QStringList& argsIn)
{
    QStringList args = argsIn;
    const QString what = args.isEmpty() ? QString() : args.takeFirst();
    if (what == u"export")
        return RunFieldNotesExport(args);
    if (what == u"import")
        return RunFieldNotesImport(args);
    WriteErr(UsageText());
    return kExitUsage;
}

int RunUserData(const QStringList& argsIn)
{
    QStringList args = argsIn;
    const bool json = TakeFlag(args, QStringLiteral("--json"));
    if (!args.isEmpty()) {
        WriteErr(UsageText());
        return kExitUsage;
    }
    CUserStore store;
    if (!store.OpenForReading()) {
        WriteErr(QStringLiteral("wayfold-cli: ") + store.OpenMessage() + u'\n');
        return kExitStore;
    }
    const QHash<QString, CUserRow> rows = store.ReadAll();
    // A QHash has no dependable order; sorting the keys makes the listing the same from run to
    // run.
    QStringList keys = rows.keys();
    keys.sort();
    QString out;
    if (json) {
        out += u'[';
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const CUserRow& row = rows[keys[i]];
            out += i ? u",\n " : u"\n ";
            out += u"{\"code\": ";
            AppendJsonString(out, row.strCode);
            AppendUserJson(out, &row.values);
            out += u", \"draft\": ";
            AppendJsonString(out, row.values.strDraft);
            // A small table lets the four change times share one loop for name, time and null.
            const struct
            {
                const char16_t* name;
                qint64 time;
            } changed[] = {{u"markChanged", row.nMarkChanged},
                           {u"noteChanged", row.nNoteChanged},
                           {u"correctedChanged", row.nCorrectedChanged},
                           {u"flagChanged", row.nFlagChanged}};
            for (const auto& c : changed) {
                out += u", \"";
                out += QStringView(c.name);
                out += u"\": ";
                // Written in UTC with milliseconds: 1000 becomes "1970-01-01T00:00:01.000Z". A
                // time of 0 means no recorded change and gives null.
                if (c.time > 0)
                    AppendJsonString(out, QDateTime::fromMSecsSinceEpoch(c.time, Qt::UTC)
                                              .toString(Qt::ISODateWithMs));
                else
                    out += u"null";
            }
            out += u'}';
        }
        // An empty store gives "[]" on one line; otherwise the closing bracket gets a line of its
        // own.
        out += keys.isEmpty() ? u"]\n" : u"\n]\n";
    } else {
        out += QStringLiteral("Code\tMark\tDate\tFlag\tCorrected\tNote\n");
        for (const QString& key : keys) {
            const CUserRow& row = rows[key];
            const CUserValues& v = row.values;
            QString note = v.strNote;
            // Tabs and line breaks would split the row or shift its cells, so each becomes a
            // space. `note` is a copy, and the JSON form keeps the original text.
            note.replace(u'\n', u' ').replace(u'\r', u' ').replace(u'\t', u' ');
            out += row.strCode + u'\t' + MarkWord(v.nMark) + u'\t' +
                   (v.nMark != kMarkNone && v.nMarkTime > 0
                        ? QDateTime::fromMSecsSinceEpoch(v.nMarkTime, Qt::UTC).toString(Qt::ISODate)
                        : QString()) +
                   u'\t' + (v.bFlag ? QStringLiteral("on") : QString()) + u'\t' +
                   (v.bCorrected ? CFormat("%.6f,%.6f", v.dCorrectedLat, v.dCorrectedLon)
                                 : QString()) +
                   u'\t' + note + u'\n';
        }
    }
    WriteOut(out);
    return kExitOk;
}
