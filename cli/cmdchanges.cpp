// wayfold-cli changes: what changed in the files' caches since the previous
// open that held them, and the codes their queries no longer hold.

#include "cli/clioptions.h"
#include "cli/commands.h"

#include "userdata/changes.h"

#include "document/wayfolddoc.h"
#include "list/rowfilter.h"

#include <QDateTime>

#include <algorithm>

namespace {

// Pairs a cache with its own copy of the state found for it. The cache pointer leads into the
// vector of seen files, so that vector must outlive the rows and stay unmodified while they are in
// use.
struct ChangedRow
{
    const CSeenCache* cache;
    CChangeState state;
};

// Takes milliseconds since the epoch and gives UTC to the second: 0 becomes
// "1970-01-01T00:00:00Z".
QString IsoTime(qint64 nTime)
{
    return QDateTime::fromMSecsSinceEpoch(nTime, Qt::UTC).toString(Qt::ISODate);
}

// Uses local time, unlike IsoTime, so near midnight the text output can name another day than the
// JSON does for the same moment.
QString IsoDay(qint64 nTime)
{
    return QDateTime::fromMSecsSinceEpoch(nTime).date().toString(Qt::ISODate);
}

// Every member starts with ", ", so this must be called inside an open object that already has a
// member; closing the brace is left to the caller.
void AppendStateJson(QString& out, const CChangeState& state)
{
    out += u", \"state\": ";
    AppendJsonString(out, QString::fromLatin1(RankWord(RankOf(state))));
    out += u", \"text\": ";
    AppendJsonString(out, ChangeText(state));
    out += u", \"changed\": [";
    const QString fields = ChangedFieldsText(state.nFields);
    // Splitting an empty string gives one empty name, which would turn "changed" into [""]; the
    // test keeps it [].
    if (!fields.isEmpty()) {
        const QStringList names = fields.split(QStringLiteral(", "));
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (i)
                out += u", ";
            AppendJsonString(out, names[i]);
        }
    }
    out += u"], \"status\": ";
    switch (state.nStatus) {
    case kStatusDisabled:
        out += u"\"disabled\"";
        break;
    case kStatusArchived:
        out += u"\"archived\"";
        break;
    case kStatusEnabled:
        out += u"\"enabled\"";
        break;
    // Any other status is written as null, so the member is there for every row.
    default:
        out += u"null";
        break;
    }
    out += u", \"newLogs\": ";
    AppendInt(out, state.nNewLogs);
    out += state.bNewDnf ? u", \"didNotFind\": true" : u", \"didNotFind\": false";
    out += state.bNewNeedsMaintenance ? u", \"needsMaintenance\": true"
                                      : u", \"needsMaintenance\": false";
    out += u", \"since\": ";
    if (state.nSince > 0)
        AppendJsonString(out, IsoTime(state.nSince));
    else
        out += u"null";
}

// Writes the changed rows first, then the gone caches of all files as one flat array, each entry
// naming its file. A time of 0 or less is written as null, not as a day in 1970.
QString ChangesJson(const CChangesResult& result, const std::vector<ChangedRow>& rows)
{
    QString out = QStringLiteral("{\"since\": ");
    if (result.nSince > 0)
        AppendJsonString(out, IsoTime(result.nSince));
    else
        out += u"null";
    out += u",\n \"caches\": ";
    AppendInt(out, result.nCaches);
    out += u",\n \"changes\": [";
    for (size_t i = 0; i < rows.size(); ++i) {
        out += i ? u",\n  {\"name\": " : u"\n  {\"name\": ";
        AppendJsonString(out, rows[i].cache->strCode);
        out += u", \"urlname\": ";
        AppendJsonString(out, rows[i].cache->strTitle);
        AppendStateJson(out, rows[i].state);
        out += u'}';
    }
    out += u"],\n \"gone\": [";
    // One flag serves both loops: an index would start again with each file and lose the comma
    // between files, and a file with no gone caches must not add one.
    bool first = true;
    for (const CGoneFile& file : result.gone) {
        for (const CGoneCache& cache : file.caches) {
            out += first ? u"\n  {\"name\": " : u",\n  {\"name\": ";
            first = false;
            AppendJsonString(out, cache.strCode);
            out += u", \"urlname\": ";
            AppendJsonString(out, cache.strTitle);
            out += u", \"state\": \"gone\", \"lastSeen\": ";
            AppendJsonString(out, IsoTime(cache.nTime));
            out += u", \"file\": ";
            AppendJsonString(out, file.strFile);
            out += u'}';
        }
    }
    out += u"]}\n";
    return out;
}

// Gives one line per cache as code, change and title with tabs between, so gone caches line up
// with changed ones. The status line comes first when there is one.
QString ChangesText(const CChangesResult& result, const std::vector<ChangedRow>& rows)
{
    QString out = ChangesStatusText(result);
    if (!out.isEmpty())
        out += u'\n';
    for (const ChangedRow& row : rows)
        out += row.cache->strCode + u'\t' + ChangeText(row.state) + u'\t' + row.cache->strTitle +
               u'\n';
    for (const CGoneFile& file : result.gone)
        for (const CGoneCache& cache : file.caches)
            out += cache.strCode + QStringLiteral("\tGone (last seen ") + IsoDay(cache.nTime) +
                   QStringLiteral(")\t") + cache.strTitle + u'\n';
    return out;
}

} // namespace

int RunChanges(const QStringList& argsIn)
{
    QStringList args = argsIn;
    // The options are taken out before TakeFiles runs, since it refuses whatever is left that
    // looks like an option.
    const bool json = TakeFlag(args, QStringLiteral("--json"));
    QString sinceText;
    bool hasSince = false;
    if (!TakeValue(args, QStringLiteral("--since"), sinceText, hasSince))
        return kExitUsage;
    // Counted in milliseconds, while the parsed day is in seconds: 86400 becomes 86400000, widened
    // to 64 bits before the multiplication. It stays 0 without --since.
    qint64 before = 0;
    if (hasSince) {
        const TimeValue day = ParseDay(sinceText);
        if (day == 0) {
            WriteErr(QStringLiteral("wayfold-cli: --since takes a day as YYYY-MM-DD\n"));
            return kExitUsage;
        }
        // The day's start in local time, as the day is read.
        before = qint64(day) * 1000;
    }
    const bool companion = TakeCompanionFlag(args);
    QStringList files;
    if (!TakeFiles(args, 0, files))
        return kExitUsage;
    // This command remembers unless told not to, and only after comparing.
    const bool remember = CliRemembers(true);
    // The choice is read into `remember` before it is cleared here; the other way round
    // CliRemembers would no longer tell what was asked for.
    SetCliRemember(false);
    CWayfoldDoc doc;
    const CliOpen open = OpenForCli(doc, files, companion);
    if (open == CliOpen::NoneLoaded)
        return kExitLoadFailed;
    // Used three times: for the comparison, as the owner of the caches the rows point to, and for
    // what is remembered at the end.
    const std::vector<CSeenFile> seen = SeenFiles(doc);

    CUserStore store;
    // The store is opened for writing only when something will be remembered. A failure is
    // reported but does not stop the run, so the comparison still takes place.
    if (remember ? !store.Open() : !store.OpenForReading())
        WriteErr(QStringLiteral("wayfold-cli: ") + store.OpenMessage() + u'\n');
    const CChangesResult result = CompareWithStore(store, seen, before);

    std::vector<ChangedRow> rows;
    // A cache held by several files is listed once, with the title from the first file that has
    // it. Keys go through UserCodeKey because the states are looked up by that form.
    QSet<QString> listed;
    for (const CSeenFile& file : seen) {
        for (const CSeenCache& cache : file.caches) {
            const QString key = UserCodeKey(cache.strCode);
            const auto state = result.states.constFind(key);
            if (state == result.states.cend() || state->IsUnchanged() || listed.contains(key))
                continue;
            listed.insert(key);
            rows.push_back({&cache, *state});
        }
    }
    // Lower ranks come first, and the stable sort keeps file order within a rank: ranks 2, 1, 2
    // become 1, 2, 2 with the two 2s in their old order.
    std::stable_sort(rows.begin(), rows.end(), [](const ChangedRow& a, const ChangedRow& b) {
        return RankOf(a.state) < RankOf(b.state);
    });
    // The report goes out before the store is written, so a failed write still leaves the user
    // with the result.
    WriteOut(json ? ChangesJson(result, rows) : ChangesText(result, rows));

    if (remember) {
        // A failure here returns kExitStore even when some files also failed to load. Old
        // sightings are pruned only after the new ones have been stored.
        if (store.Remember(seen, CUserStore::Now()) != StoreResult::Ok) {
            WriteErr(QStringLiteral("wayfold-cli: what the files hold cannot be remembered: ") +
                     store.LastError() + u'\n');
            return kExitStore;
        }
        store.PruneSightings(CUserStore::Now());
    }
    return open == CliOpen::Loaded ? kExitOk : kExitLoadFailed;
}
