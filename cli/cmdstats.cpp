// wayfold-cli stats: the statistics the program's Statistics page shows.

#include "cli/clioptions.h"
#include "cli/commands.h"

#include "common/textformat.h"
#include "document/wayfolddoc.h"
#include "stats/cachestats.h"

namespace {

// Prints the statistics of the opened files either as text tables or as one JSON object. RunStats
// takes the flags, opens the files and has the numbers computed once; both forms are then built
// from the same CCacheStats as a single string, with small helpers appending the repeated parts.
// The forms differ where something is missing: an empty name is "(unknown)" in the text and null
// in the JSON, and a cache that was not determined is "none" or null.
void AppendTextCounts(QString& out, const char* title, const std::vector<CStatsCount>& counts)
{
    out += CFormat("\n%s\n", title);
    for (const CStatsCount& count : counts)
        out += CFormat("%7d  ", count.nCount) +
               (count.strName.isEmpty() ? QStringLiteral("(unknown)") : count.strName) + u'\n';
}

// A negative record number means that there is no such cache. `value` is then dropped, so the
// caller may pass a text made from an empty CStatsCache.
void AppendTextCache(QString& out, const char* title, const CStatsCache& cache,
                     const QString& value)
{
    out += CFormat("%s: ", title);
    out += cache.nRecord < 0
               ? QStringLiteral("none")
               : cache.strCode + u' ' + cache.strName + QStringLiteral(" (") + value + u')';
    out += u'\n';
}

QString StatsText(const CCacheStats& stats)
{
    QString out = CFormat("Caches: %d\nFound: %d\nDisabled or archived: %d\n", stats.nCaches,
                          stats.nFound, stats.nUnavailable);
    // The 81 is the grid's 9 by 9 cells: ratings run from 1 to 5 in half steps. The last line
    // begins the header row, which the loop below completes with the terrain steps.
    out += CFormat("\nDifficulty x terrain: %d of 81 filled, %d unknown\nD\\T", stats.nFilledCells,
                   stats.nUnknownRating);
    for (int t = 0; t < kRatingSteps; ++t)
        out += CFormat("%5s", qPrintable(RatingStepText(t)));
    out += u'\n';
    for (int d = 0; d < kRatingSteps; ++d) {
        // Three characters wide like the "D\T" of the header, so that the five-wide columns stand
        // under their terrain steps.
        out += CFormat("%-3s", qPrintable(RatingStepText(d)));
        // An empty cell is a dot padded to the same five characters as a number.
        for (int t = 0; t < kRatingSteps; ++t)
            out += stats.grid[d][t] ? CFormat("%5d", stats.grid[d][t]) : QStringLiteral("    .");
        out += u'\n';
    }
    AppendTextCounts(out, "Type", stats.byType);
    AppendTextCounts(out, "Size", stats.bySize);
    AppendTextCounts(out, "Country", stats.byCountry);
    AppendTextCounts(out, "State", stats.byState);
    out += CFormat("\nFinds: %d (without a date: %d)\n", stats.nFinds, stats.nUndatedFinds);
    out += u"\nFinds by year\n";
    for (const auto& [year, n] : stats.findsByYear)
        out += CFormat("%7d  %d\n", n, year);
    out += u"\nFinds by month\n";
    // A month's key is year * 100 + month: 202403 gives 202403 / 100 = 2024 and 202403 % 100 = 3,
    // printed as 2024-03.
    for (const auto& [month, n] : stats.findsByMonth)
        out += CFormat("%7d  %04d-%02d\n", n, month / 100, month % 100);
    out += u'\n';
    AppendTextCache(out, "Oldest", stats.oldest, IsoDate(stats.oldest.timePlaced));
    AppendTextCache(out, "Farthest from home", stats.farthest, stats.farthest.strDistance);
    return out;
}

// Writes its own leading comma, so it can only follow a member already written to the object. No
// counts give an empty array.
void AppendJsonCounts(QString& out, const char* name, const std::vector<CStatsCount>& counts)
{
    out += CFormat(",\n \"%s\": [", name);
    for (size_t i = 0; i < counts.size(); ++i) {
        out += i ? u", {\"name\": " : u"{\"name\": ";
        if (counts[i].strName.isEmpty())
            out += u"null";
        else
            AppendJsonString(out, counts[i].strName);
        out += u", \"count\": ";
        AppendInt(out, counts[i].nCount);
        out += u'}';
    }
    out += u']';
}

// Like AppendJsonCounts this starts with a comma. The cache's code goes out as "name" and its name
// as "urlname".
void AppendJsonCache(QString& out, const char* name, const CStatsCache& cache)
{
    out += CFormat(",\n \"%s\": ", name);
    if (cache.nRecord < 0) {
        out += u"null";
        return;
    }
    out += u"{\"name\": ";
    AppendJsonString(out, cache.strCode);
    out += u", \"urlname\": ";
    AppendJsonString(out, cache.strName);
    out += u", \"placed\": ";
    AppendInt(out, cache.timePlaced);
    out += u", \"distance\": ";
    AppendG17(out, cache.dDistance);
    out += u'}';
}

// The object's brace is opened in the first format string and closed by the last append.
// Everything between must leave the text without a trailing comma, as the next part brings its
// own.
QString StatsJson(const CCacheStats& stats)
{
    QString out = CFormat("{\"onlyFound\": %s, \"caches\": %d, \"found\": %d, \"unavailable\": %d",
                          stats.bOnlyFound ? "true" : "false", stats.nCaches, stats.nFound,
                          stats.nUnavailable);
    // Rows by difficulty, columns by terrain, both 1, 1.5, ..., 5.
    out += u",\n \"grid\": [";
    for (int d = 0; d < kRatingSteps; ++d) {
        out += d ? u", [" : u"[";
        for (int t = 0; t < kRatingSteps; ++t) {
            if (t)
                out += u", ";
            AppendInt(out, stats.grid[d][t]);
        }
        out += u']';
    }
    out += CFormat("],\n \"filledCells\": %d, \"unknownRating\": %d", stats.nFilledCells,
                   stats.nUnknownRating);
    AppendJsonCounts(out, "types", stats.byType);
    AppendJsonCounts(out, "sizes", stats.bySize);
    AppendJsonCounts(out, "countries", stats.byCountry);
    AppendJsonCounts(out, "states", stats.byState);
    out += CFormat(",\n \"finds\": %d, \"undatedFinds\": %d,\n \"findsByYear\": {", stats.nFinds,
                   stats.nUndatedFinds);
    // The map's entries have no index to test, so a flag tells whether a comma is due.
    bool first = true;
    for (const auto& [year, n] : stats.findsByYear) {
        // JSON allows only strings as keys, hence the quotes around the year.
        out += CFormat("%s\"%d\": %d", first ? "" : ", ", year, n);
        first = false;
    }
    out += u"},\n \"findsByMonth\": {";
    first = true;
    for (const auto& [month, n] : stats.findsByMonth) {
        out += CFormat("%s\"%04d-%02d\": %d", first ? "" : ", ", month / 100, month % 100, n);
        first = false;
    }
    out += u'}';
    AppendJsonCache(out, "oldest", stats.oldest);
    AppendJsonCache(out, "farthest", stats.farthest);
    out += u"}\n";
    return out;
}

} // namespace

int RunStats(const QStringList& argsIn)
{
    QStringList args = argsIn;
    const bool json = TakeFlag(args, QStringLiteral("--json"));
    const bool onlyFound = TakeFlag(args, QStringLiteral("--found"));
    const bool companion = TakeCompanionFlag(args);
    QStringList files;
    if (!TakeFiles(args, 0, files))
        return kExitUsage;
    CWayfoldDoc doc;
    const CliOpen open = OpenForCli(doc, files, companion);
    if (open == CliOpen::NoneLoaded)
        return kExitLoadFailed;
    const CCacheStats stats = ComputeCacheStats(doc, onlyFound);
    WriteOut(json ? StatsJson(stats) : StatsText(stats));
    // When only some of the files loaded, the statistics of those are still printed, but the exit
    // code reports the failed load.
    return open == CliOpen::Loaded ? kExitOk : kExitLoadFailed;
}
