/*
 * Takes the command line apart by consuming it: each option reader removes what it recognises from
 * the shared argument list, so TakeFiles, which refuses anything still starting with "--", has to
 * run after them. Common options go into process-wide settings, filter options into the CRowFilter
 * the caller passes. OpenForCli then loads the files, lays the stored user data over them and
 * remembers their contents if asked. A failure to remember is only noted in a static flag, which
 * WithOutputChecked turns into an exit code at the end. The remaining functions write UTF-8 text
 * and append JSON fragments to a string.
 */
#include "cli/clioptions.h"
#include "cli/commands.h"

#include "userdata/changes.h"
#include "userdata/userapply.h"

#include "common/settingsstore.h"
#include "common/textformat.h"
#include "common/uiservices.h"
#include "document/tracks.h"
#include "document/wayfolddoc.h"
#include "list/rowfilter.h"
#include "list/waypointrows.h"

#include <QDateTime>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

// The result of fwrite is not looked at here: a failed write leaves the error indicator of stdout
// set, and WithOutputChecked tests that once at the end.
void WriteOut(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
}

void WriteErr(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stderr);
}

// The map and pdf lines are part of the text only in a build that defines WAYFOLD_CLI_MAP.
QString UsageText()
{
    return QStringLiteral(
        "usage: wayfold-cli list FILE... [--sort K] [--json] [--columns C,C,...] [filters]\n"
        "                        [options]\n"
        "       wayfold-cli page FILE... NAME [--hints] [options]\n"
        "       wayfold-cli info FILE... [options]\n"
        "       wayfold-cli stats FILE... [--found] [--json] [options]\n"
        "       wayfold-cli export FILE... OUT.psp [options]\n"
        "       wayfold-cli changes FILE... [--json] [--since YYYY-MM-DD] [options]\n"
        "       wayfold-cli mark CODE found|dnf|note|clear [--date ISO-8601] [--text TEXT]\n"
        "       wayfold-cli note CODE TEXT|--clear\n"
        "       wayfold-cli correct CODE LAT,LON|--clear\n"
        "       wayfold-cli flag CODE on|off\n"
        "       wayfold-cli fieldnotes export OUT.txt [--new] [FILE... [--filter TEXT] [--kind K]\n"
        "                   [--hide-found] [--hide-unavailable]]\n"
        "       wayfold-cli fieldnotes import IN.txt\n"
        "       wayfold-cli userdata [--json]\n"
        "       wayfold-cli gpx FILE... OUT.gpx [--waypoints-file] [--no-notes] [filters]\n"
        "                   [options]\n"
#ifdef WAYFOLD_CLI_MAP
        "       wayfold-cli map FILE... OUT.png [--size WxH] [--zoom Z] [--center LAT,LON]\n"
        "                   [--background none|online|FILE.mbtiles] [filters] [options]\n"
        "       wayfold-cli pdf FILE... OUT.pdf [--hints] [--columns C,C,...] [filters]\n"
        "                   [options]\n"
#endif
        "filters: --filter TEXT  --kind K  --type K,K  --hide-found  --hide-unavailable\n"
        "         --difficulty 1-2.5  --terrain 1-3  --size micro,small  --owner TEXT\n"
        "         --placed-after YYYY-MM-DD  --placed-before YYYY-MM-DD\n"
        "         --last-found-before YYYY-MM-DD  --near LAT,LON --radius 2km\n"
        "         --route FILE.gpx --radius 300m  (units km, m, mi, ft, nm)\n"
        "         --corrected  --flagged\n"
        "options: --home LAT,LON  --units metric|statute|nautical  --coord dd|dm\n"
        "         --no-companion  --remember  --no-remember  --help  --version\n"
        "FILE is a .gpx file (opened with its -wpts companion) or a .zip pocket query;\n"
        "several files are one list, a cache in more than one shown from the newest.\n"
        "mark, note, correct, flag and fieldnotes import write only the store of your own\n"
        "data; exit 2 for a bad value, 4 when the store cannot be written.\n"
        "changes remembers what the files hold (unless --no-remember); the other commands\n"
        "that read files remember it only with --remember.\n");
}

// Removes every occurrence, so a flag given twice counts once and no copy is left for TakeFiles to
// refuse.
bool TakeFlag(QStringList& args, const QString& flag)
{
    return args.removeAll(flag) > 0;
}

// The return value tells whether the command line is well formed, `found` whether the option was
// there. An absent option gives true and leaves `value` untouched, so a default in it survives.
// Only the first occurrence is taken; a second one stays in `args`. With {"a.gpx", "--home",
// "52,5"} and "--home", `value` becomes "52,5" and {"a.gpx"} remains.
bool TakeValue(QStringList& args, const QString& name, QString& value, bool& found)
{
    found = false;
    const qsizetype i = args.indexOf(name);
    if (i < 0)
        return true;
    found = true;
    if (i + 1 >= args.size()) {
        WriteErr(QStringLiteral("wayfold-cli: %1 needs a value\n").arg(name));
        return false;
    }
    // Whatever follows the name is its value, even with a leading dash; that lets a southern
    // latitude such as "-33.9,18.4" through, but also makes "--json" the value in "--filter
    // --json".
    value = args.at(i + 1);
    args.remove(i, 2);
    return true;
}

// Writes `lat` and `lon` only when both numbers were read and lie in range, so a refused text
// leaves the caller's position alone. The bounds themselves are allowed: "90,180" passes, "90.1,0"
// does not.
bool ParseLatLon(const QString& text, double& lat, double& lon)
{
    double a = 0, b = 0;
    if (!ScanPair<double>(text, u',', ScanDouble, a, b))
        return false;
    // Written this way round so that NaN fails too.
    if (!(a >= -90 && a <= 90 && b >= -180 && b <= 180))
        return false;
    lat = a;
    lon = b;
    return true;
}

namespace {

// The result is false in every case, so that a caller can print the message and fail in one return
// statement.
bool FilterUsage(const QString& text)
{
    WriteErr(QStringLiteral("wayfold-cli: ") + text + u'\n');
    return false;
}

// "A-B" of ratings within 1..5 in steps of 0.5, A <= B; a single number is
// a range of one value.
bool ParseRatingRange(const QString& text, double& min, double& max)
{
    double a = 0, b = 0;
    qsizetype pos = 0;
    if (!ScanPair<double>(text, u'-', ScanDouble, a, b)) {
        // Not a pair, so it may be a single number. `pos` has to reach the end of the text, which
        // refuses a number with something behind it, such as "2x".
        if (!ScanDouble(text, pos, a) || pos != text.size())
            return false;
        b = a;
    }
    // Doubling a multiple of 0.5 gives a whole number: 2.5 becomes 5 and passes, 2.3 becomes about
    // 4.6 and fails. Halves are exact in binary, so comparing with == is sound here. NaN already
    // fails the first comparison.
    const auto valid = [](double v) { return v >= 1 && v <= 5 && v * 2 == std::floor(v * 2); };
    if (!valid(a) || !valid(b) || a > b)
        return false;
    min = a;
    max = b;
    return true;
}

// Takes "--name VALUE" and applies `read` to the value; false with the
// message when the option is there and `read` refuses it.
template <typename Read>
bool TakeParsed(QStringList& args, const char* name, const QString& usage, Read read)
{
    QString value;
    bool found = false;
    if (!TakeValue(args, QLatin1StringView(name), value, found))
        return false;
    // `read` runs only for an option that was given, so the fields it would set keep their
    // defaults otherwise.
    if (found && !read(value))
        return FilterUsage(QLatin1StringView(name) + u' ' + usage);
    return true;
}

} // namespace

// Returns false once a message has been printed; `filter` may be partly filled by then and should
// not be used. `routeLines` may be null; otherwise it receives the lines of the --route file, and
// stays as it was when there is no --route.
bool TakeFilterOptions(QStringList& args, CRowFilter& filter, std::vector<CTrackLine>* routeLines)
{
    bool hasFilter = false;
    if (!TakeValue(args, QStringLiteral("--filter"), filter.strText, hasFilter))
        return false;
    QString kindText;
    bool hasKind = false;
    if (!TakeValue(args, QStringLiteral("--kind"), kindText, hasKind))
        return false;
    if (hasKind) {
        filter.nKind = KindFromText(kindText);
        if (filter.nKind < 0) {
            WriteErr(QStringLiteral("wayfold-cli: --kind takes a kind number 0 to 26 or its "
                                    "name, such as Multi\n"));
            return false;
        }
    }
    // These four are assigned whether or not the flag was given, so a value preset by the caller
    // is lost, unlike the fields of options that take a value.
    filter.bHideFound = TakeFlag(args, QStringLiteral("--hide-found"));
    filter.bHideUnavailable = TakeFlag(args, QStringLiteral("--hide-unavailable"));
    filter.bCorrectedOnly = TakeFlag(args, QStringLiteral("--corrected"));
    filter.bFlaggedOnly = TakeFlag(args, QStringLiteral("--flagged"));

    const QString ratings = QStringLiteral("takes a range such as 1-2.5 of 1 to 5 in steps of 0.5");
    if (!TakeParsed(args, "--difficulty", ratings, [&](const QString& v) {
            return ParseRatingRange(v, filter.dDifficultyMin, filter.dDifficultyMax);
        }))
        return false;
    if (!TakeParsed(args, "--terrain", ratings, [&](const QString& v) {
            return ParseRatingRange(v, filter.dTerrainMin, filter.dTerrainMax);
        }))
        return false;
    if (!TakeParsed(args, "--size",
                    QStringLiteral("takes sizes separated by commas, of micro, small, regular, "
                                   "large, other, virtual, not chosen"),
                    [&](const QString& v) {
                        // One bit for each size: sizes numbered 1 and 3 give 2 | 8 = 10, and
                        // naming a size twice changes nothing. The set is gathered in a local, so
                        // an unknown size leaves filter.nSizes as it was.
                        unsigned sizes = 0;
                        for (QStringView part : QStringView(v).split(u',')) {
                            const int size = SizeFromText(part);
                            if (size < 0)
                                return false;
                            sizes |= 1u << size;
                        }
                        filter.nSizes = sizes;
                        return true;
                    }))
        return false;
    if (!TakeParsed(args, "--type",
                    QStringLiteral("takes kinds separated by commas, numbers 0 to 26 or names "
                                   "such as traditional,multi"),
                    [&](const QString& v) {
                        // Gathered apart for the same reason: filter.kinds is replaced only after
                        // every item has been recognised.
                        std::vector<int> kinds;
                        for (const QString& part : v.split(u',')) {
                            const int kind = KindFromText(part);
                            if (kind < 0)
                                return false;
                            kinds.push_back(kind);
                        }
                        filter.kinds = kinds;
                        return true;
                    }))
        return false;
    if (!TakeParsed(args, "--owner", QStringLiteral("takes a text"), [&](const QString& v) {
            filter.strOwner = v;
            return !v.isEmpty();
        }))
        return false;
    const QString day = QStringLiteral("takes a day as YYYY-MM-DD");
    // The three options differ only in their name and the field they set, so one loop serves them
    // through a pointer to that field.
    for (const auto& [name, bound] :
         {std::pair<const char*, TimeValue*>{"--placed-after", &filter.timePlacedAfter},
          {"--placed-before", &filter.timePlacedBefore},
          {"--last-found-before", &filter.timeLastFoundBefore}}) {
        // `b = bound` makes a copy under a new name because, before C++20, a lambda cannot capture
        // a structured binding directly.
        if (!TakeParsed(args, name, day, [&, b = bound](const QString& v) {
                *b = ParseDay(v);
                // Zero is taken as the sign that ParseDay could not read the day.
                return *b != 0;
            }))
            return false;
    }
    // The -1 never reaches the filter: the checks below let --near or --route continue only when
    // --radius has supplied a positive distance.
    double radius = -1;
    bool hasRadius = false;
    if (!TakeParsed(args, "--radius",
                    QStringLiteral("takes a distance with its unit, such as 2km, 300m, 1.5mi, "
                                   "500ft or 0.5nm"),
                    [&](const QString& v) {
                        hasRadius = true;
                        radius = ParseRadius(v, 0);
                        // Refuses zero and negative distances, and NaN as well, since a comparison
                        // with NaN is false.
                        return radius > 0;
                    }))
        return false;
    bool hasNear = false;
    if (!TakeParsed(args, "--near",
                    QStringLiteral("takes LAT,LON such as 52.5,-1.25: a latitude from -90 to 90 "
                                   "and a longitude from -180 to 180"),
                    [&](const QString& v) {
                        hasNear = true;
                        return ParseLatLon(v, filter.dNearLat, filter.dNearLon);
                    }))
        return false;
    QString routePath;
    bool hasRoute = false;
    if (!TakeValue(args, QStringLiteral("--route"), routePath, hasRoute))
        return false;
    // Checked after all three options have been taken, so their order on the command line does not
    // matter. --near and --route may be given together and then share the one radius.
    if ((hasNear || hasRoute) && !hasRadius)
        return FilterUsage(QStringLiteral("--near and --route need --radius"));
    if (hasRadius && !hasNear && !hasRoute)
        return FilterUsage(QStringLiteral("--radius needs --near or --route"));
    if (hasNear) {
        filter.bNear = true;
        filter.dNearRadius = radius;
    }
    if (hasRoute) {
        std::vector<CTrackLine> lines;
        QString error;
        if (!ReadTrackFile(routePath, lines, error))
            return FilterUsage(QStringLiteral("--route: ") + error);
        // The index is built for this radius, which is why --radius has to be known before the
        // route is read. Copies of the filter can share the one index.
        filter.pRoute = std::make_shared<CRouteIndex>(LinePoints(lines), radius);
        if (routeLines)
            *routeLines = std::move(lines);
    }
    return true;
}

// Without the option `columns` keeps what the caller put there. An empty result from
// ParseColumnList counts as a bad list, so success never leaves an empty choice made by the user.
bool TakeColumnsOption(QStringList& args, std::vector<int>& columns)
{
    QString text;
    bool found = false;
    if (!TakeValue(args, QStringLiteral("--columns"), text, found))
        return false;
    if (!found)
        return true;
    const std::vector<int> chosen = ParseColumnList(text);
    if (chosen.empty()) {
        QStringList names;
        // The names come from kColumns itself, so the message follows any change to that table.
        for (const ColumnDescriptor& row : kColumns)
            names << QLatin1StringView(row.optionName);
        WriteErr(QStringLiteral("wayfold-cli: --columns takes a list of columns separated by "
                                "commas, of: ") +
                 names.join(u',') + u'\n');
        return false;
    }
    columns = chosen;
    return true;
}

namespace {
int g_nRemember = -1; // --remember 1, --no-remember 0, neither -1
// Set by RememberIfAsked and never cleared, so one failure marks the whole run.
bool g_bRememberFailed = false;
} // namespace

// An explicit choice beats the command's own default: after --no-remember this is false even when
// `byDefault` is true.
bool CliRemembers(bool byDefault)
{
    return g_nRemember < 0 ? byDefault : g_nRemember == 1;
}

// After this call `byDefault` no longer has any effect in CliRemembers, since nothing sets the
// value back to -1.
void SetCliRemember(bool bRemember)
{
    g_nRemember = bRemember ? 1 : 0;
}

// Does not open the store unless remembering was asked for explicitly, as it passes false for the
// default. A failure does not stop the command: its normal output still comes, and only the exit
// code shows it later.
void RememberIfAsked(const CWayfoldDoc& doc)
{
    if (!CliRemembers(false))
        return;
    const std::vector<CSeenFile> seen = SeenFiles(doc);
    CUserStore store;
    store.Open();
    if (store.Remember(seen, CUserStore::Now()) == StoreResult::Ok) {
        // Old sightings are pruned only once the new ones have been stored.
        store.PruneSightings(CUserStore::Now());
    } else {
        WriteErr(QStringLiteral("wayfold-cli: what the files hold cannot be remembered: ") +
                 store.LastError() + u'\n');
        g_bRememberFailed = true;
    }
}

// Each option takes effect as soon as it is read, so a bad one later in the function leaves the
// earlier settings changed; false is meant to end the command. It has to run before anything that
// reads those settings.
bool ApplyCommonOptions(QStringList& args)
{
    QString value;
    bool found = false;
    // Both flags are taken before they are compared, so that neither remains in `args`.
    const bool remember = TakeFlag(args, QStringLiteral("--remember"));
    const bool noRemember = TakeFlag(args, QStringLiteral("--no-remember"));
    if (remember && noRemember) {
        WriteErr(QStringLiteral("wayfold-cli: --remember and --no-remember exclude each other\n"));
        return false;
    }
    // With neither flag the value stays at -1 and the command's own default decides.
    if (remember || noRemember)
        SetCliRemember(remember);
    if (!TakeValue(args, QStringLiteral("--home"), value, found))
        return false;
    if (found) {
        double lat = 0, lon = 0;
        if (!ParseLatLon(value, lat, lon)) {
            WriteErr(QStringLiteral(
                "wayfold-cli: --home takes LAT,LON such as 52.5,-1.25: a latitude from -90 "
                "to 90 and a longitude from -180 to 180\n"));
            return false;
        }
        g_dHomeLat = lat;
        g_dHomeLon = lon;
    }
    if (!TakeValue(args, QStringLiteral("--units"), value, found))
        return false;
    if (found) {
        // The position in this list is the number stored in g_nMetrics: metric 0, statute 1,
        // nautical 2. Reordering the list would change the meaning of the option.
        static const QStringList units = {QStringLiteral("metric"), QStringLiteral("statute"),
                                          QStringLiteral("nautical")};
        const qsizetype n = units.indexOf(value);
        if (n < 0) {
            WriteErr(QStringLiteral("wayfold-cli: --units takes metric, statute or nautical\n"));
            return false;
        }
        g_nMetrics = int(n);
    }
    if (!TakeValue(args, QStringLiteral("--coord"), value, found))
        return false;
    if (found) {
        if (value == u"dd") {
            g_nCoord = 0;
        } else if (value == u"dm") {
            g_nCoord = 1;
        } else {
            WriteErr(QStringLiteral("wayfold-cli: --coord takes dd or dm\n"));
            return false;
        }
    }
    return true;
}

// The sense is turned round: true means that companions are to be opened, which is the case when
// the flag is absent.
bool TakeCompanionFlag(QStringList& args)
{
    return !TakeFlag(args, QStringLiteral("--no-companion"));
}

CWayfoldDoc& KeptUntilExit()
{
    // Held from a static, so that a leak check at exit finds it reachable.
    static CWayfoldDoc* kept = nullptr;
    // A second call destroys the document handed out by the first, so no reference to that one may
    // be in use any more. On the first call the pointer is null and delete does nothing.
    delete kept;
    kept = new CWayfoldDoc;
    return *kept;
}

void ApplyStoredUserData(CWayfoldDoc& doc)
{
    // Read without writing a byte of the store.
    CUserStore store;
    // A store that cannot be opened costs a message only; the command carries on.
    if (!store.OpenForReading())
        WriteErr(QStringLiteral("wayfold-cli: ") + store.OpenMessage() + u'\n');
    ApplyUserRows(doc, store.ReadTable());
}

// `after` is the number of arguments that must remain behind the files, such as an output name.
// With {"a.gpx", "b.gpx", "out.gpx"} and 1, `count` is 2: the first two become `files` and
// "out.gpx" stays in `args`. At least one file is required.
bool TakeFiles(QStringList& args, int after, QStringList& files)
{
    const qsizetype count = args.size() - after;
    bool ok = count >= 1;
    // Anything still starting with "--" is an unknown option or a repeated one. The arguments
    // behind the files are checked too.
    for (qsizetype i = 0; ok && i < args.size(); ++i)
        ok = !args.at(i).startsWith(u"--");
    if (!ok) {
        WriteErr(UsageText());
        return false;
    }
    files = args.mid(0, count);
    args.remove(0, count);
    return true;
}

// Loaded means that opening produced no message at all. The cast below is unchecked, so the
// installed services must really be a CMessageRecorder. User data is applied, and contents are
// remembered if asked, even after a failure, so that whatever could be read is still usable.
CliOpen OpenForCli(CWayfoldDoc& doc, const QStringList& paths, bool bCompanion)
{
    // main() installs recording services that echo every message to stderr.
    auto& services = static_cast<CMessageRecorder&>(UiServices());
    const qsizetype before = services.messages.size();
    doc.OpenFiles(paths, bCompanion);
    // Compared straight after OpenFiles, so that nothing reported by the next two calls counts
    // against the files.
    const bool clean = services.messages.size() == before;
    ApplyStoredUserData(doc);
    RememberIfAsked(doc);
    if (clean)
        return CliOpen::Loaded;
    int read = 0;
    for (int i = 0; i < doc.SourceCount(); ++i)
        read += doc.Source(i).Failed() ? 0 : 1;
    // With several paths one readable source is enough for SomeFailed: three sources of which one
    // failed give `read` 2. With a single path any message during opening means NoneLoaded.
    return paths.size() > 1 && read > 0 ? CliOpen::SomeFailed : CliOpen::NoneLoaded;
}

void AppendJsonString(QString& out, QStringView text)
{
    out += u'"';
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"')
            out += u"\\\"";
        else if (u == u'\\')
            out += u"\\\\";
        else if (u < 0x20)
            out += CFormat("\\u%04x", unsigned(u));
        else
            out += c;
    }
    out += u'"';
}

void AppendInt(QString& out, qint64 value)
{
    // The longest value, -9223372036854775808, has 20 characters, so the conversion cannot run out
    // of room. to_chars writes no terminating zero, hence the length taken from r.ptr.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(QLatin1StringView(buf, r.ptr - buf));
}

// Any other mark, kMarkNone included, gives a null string; AppendUserJson tests for kMarkNone
// first and writes null instead.
QString MarkWord(int mark)
{
    switch (mark) {
    case kMarkFound:
        return QStringLiteral("found");
    case kMarkDidNotFind:
        return QStringLiteral("dnf");
    case kMarkNote:
        return QStringLiteral("note");
    default:
        return QString();
    }
}

// Appends members to an object that is already open and has at least one member, since the text
// begins with a comma; closing the object is left to the caller. A null `values` is written like a
// default-constructed CUserValues, so the same keys appear for every cache.
void AppendUserJson(QString& out, const CUserValues* values)
{
    const CUserValues none;
    const CUserValues& v = values ? *values : none;
    out += u", \"mark\": ";
    if (v.nMark == kMarkNone)
        out += u"null";
    else
        AppendJsonString(out, MarkWord(v.nMark));
    out += u", \"markDate\": ";
    // The time is in milliseconds since 1970 in UTC, and zero or less counts as no date. 86400000
    // is written as "1970-01-02T00:00:00Z".
    if (v.nMark == kMarkNone || v.nMarkTime <= 0)
        out += u"null";
    else
        AppendJsonString(
            out, QDateTime::fromMSecsSinceEpoch(v.nMarkTime, Qt::UTC).toString(Qt::ISODate));
    out += u", \"note\": ";
    if (v.strNote.isEmpty())
        out += u"null";
    else
        AppendJsonString(out, v.strNote);
    out += v.bFlag ? u", \"flag\": true" : u", \"flag\": false";
    out += u", \"corrected\": ";
    if (!v.bCorrected) {
        out += u"null";
        return;
    }
    out += u"{\"lat\": ";
    AppendG17(out, v.dCorrectedLat);
    out += u", \"lon\": ";
    AppendG17(out, v.dCorrectedLon);
    out += u'}';
}

// Meant to be called after the last output, with the exit code the command has reached. A code
// that already tells of a failure is kept; only success is replaced, and a failed store comes
// before a failed write.
int WithOutputChecked(int code)
{
    if (g_bRememberFailed && code == kExitOk)
        code = kExitStore;
    // The flush brings out errors of bytes still in the buffer, such as a full disk; ferror finds
    // those of earlier writes.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        WriteErr(QStringLiteral("wayfold-cli: standard output could not be written\n"));
        if (code == kExitOk)
            code = kExitWriteFailed;
    }
    return code;
}
