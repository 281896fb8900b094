/*
 * Counts the document's shown caches and the user's finds and writes the result as an HTML page,
 * in three stages. ReadUserFinds settles which finder name stands for the user in each source and
 * lays the dates of that name's logs end to end. ComputeCacheStats walks those records, tests each
 * against the rows shown now and fills one CCacheStats. CacheStatsHtml formats that result without
 * going back to the document, so what the page shows must already be in the struct. A caller can
 * keep the first stage's result and repeat the second while the set of files stays the same.
 */
#include "stats/cachestats.h"

#include "common/textformat.h"
#include "document/cachefacts.h"
#include "document/wayfolddoc.h"
#include "list/rowfilter.h"
#include "list/waypointrows.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

// The grid step of a rating, -1 when it is none of 1, 1.5, ..., 5.
int RatingStep(float rating)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is turned away as
    // well.
    if (!(rating >= 1 && rating <= 5))
        return -1;
    // A rating of 3.5 gives 5, a whole number and so the step; 3.25 gives 4.5, which floor
    // changes, and the result is -1.
    const float twice = (rating - 1) * 2;
    return std::floor(twice) == twice ? int(twice) : -1;
}

void Count(QHash<QString, int>& counts, const QString& name)
{
    // A name not met before starts at 0, as operator[] inserts a default value.
    ++counts[name];
}

std::vector<CStatsCount> Sorted(const QHash<QString, int>& counts)
{
    std::vector<CStatsCount> out;
    out.reserve(size_t(counts.size()));
    for (auto it = counts.begin(); it != counts.end(); ++it)
        out.push_back({it.key(), it.value()});
    // QHash iterates in no fixed order, so the comparison must settle every tie for the page to
    // come out the same each time. Keys are unique, so the name decides last: "" 2, "A" 2, "B" 5
    // becomes B, A, "".
    std::sort(out.begin(), out.end(), [](const CStatsCount& a, const CStatsCount& b) {
        if (a.nCount != b.nCount)
            return a.nCount > b.nCount;
        // "No value" last among equals, the others by name.
        if (a.strName.isEmpty() != b.strName.isEmpty())
            return b.strName.isEmpty();
        return a.strName < b.strName;
    });
    return out;
}

QDate LocalDate(TimeValue t)
{
    // The day is taken in the machine's local time zone, so a time near midnight can fall on
    // another date elsewhere.
    return QDateTime::fromSecsSinceEpoch(t).date();
}

void AddFind(CCacheStats& stats, const QDate& date)
{
    ++stats.nFinds;
    // An undated find stays in the total, so the years add up to nFinds less nUndatedFinds, and so
    // do the months.
    if (!date.isValid()) {
        ++stats.nUndatedFinds;
        return;
    }
    ++stats.findsByYear[date.year()];
    // March 2026 becomes 202603, a key that sorts by time in the map and that CacheStatsHtml takes
    // apart again.
    ++stats.findsByMonth[date.year() * 100 + date.month()];
}

CStatsCache Named(const CWaypoint& w, int index)
{
    // The distance text stays empty here; ComputeCacheStats fills it in for the farthest cache
    // once that is settled.
    return {index,          w.m_strName.toString(), w.m_strUrlName.toString(),
            w.m_timePlaced, w.m_dDistance,          QString()};
}

} // namespace

QString RatingStepText(int step)
{
    // Step 5 is odd and gives 1 + 2 with ".5", so "3.5"; step 8 is even and gives "5".
    return step % 2 ? CFormat("%d.5", 1 + step / 2) : CFormat("%d", 1 + step / 2);
}

QString IsoDate(TimeValue t)
{
    if (t == 0)
        return QString();
    const QDate date = LocalDate(t);
    return CFormat("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

CUserFinds ReadUserFinds(const CWayfoldDoc& doc)
{
    // The facts pass keeps the find logs that may be the user's.
    ReadCacheFacts(doc);
    CUserFinds finds;
    finds.nSetSerial = doc.SetSerial();
    const int sourceCount = doc.SourceCount();
    std::vector<CFindLogOwner> owners;
    for (int s = 0; s < sourceCount; ++s)
        owners.push_back(FindLogOwnerOf(doc.Source(s)));

    // A "my finds" query without an account in its header is the user's by
    // the finder most of its find logs on the shown caches name.
    std::vector<int> sources;
    // One tally per source, filled only for sources that need the guess; the others keep an empty
    // tally and so the account of their header.
    std::vector<QHash<QString, int>> finders(static_cast<size_t>(sourceCount));
    for (int index : doc.ShownRecords()) {
        if (!doc.HasCacheElement(index))
            continue;
        finds.records.push_back(index);
        const int source = doc.SourceOfRecord(index);
        // Kept in step with finds.records, so that sources[r] is the source of records[r] in the
        // last loop.
        sources.push_back(source);
        if (source >= 0 && owners[size_t(source)].bMyFinds &&
            owners[size_t(source)].strAccount.isEmpty())
            for (const CFindLog& log : doc.GetWaypoint(index)->Facts().findLogs)
                ++finders[size_t(source)][log.strFinder];
    }
    std::vector<QString> accounts(static_cast<size_t>(sourceCount));
    for (int s = 0; s < sourceCount; ++s) {
        accounts[size_t(s)] = owners[size_t(s)].strAccount;
        int most = 0;
        // A tie goes to the name that sorts first, since the hash order would otherwise decide:
        // Ann 3 and Bob 3 give Ann whichever comes first. Any named finder beats the starting
        // count of 0, so an empty account never takes part in a tie.
        for (auto it = finders[size_t(s)].begin(); it != finders[size_t(s)].end(); ++it)
            if (!it.key().isEmpty() &&
                (it.value() > most || (it.value() == most && it.key() < accounts[size_t(s)]))) {
                most = it.value();
                accounts[size_t(s)] = it.key();
            }
    }

    for (size_t r = 0; r < finds.records.size(); ++r) {
        // Caches with 2, 0 and 1 logs of the user's give first = 0, 2, 2, 3, the last entry coming
        // from the push after the loop.
        finds.first.push_back(finds.dates.size());
        // Without a source or an account no log can be told to be the user's, and the cache gets
        // an empty range.
        const QString account = sources[r] >= 0 ? accounts[size_t(sources[r])] : QString();
        if (!account.isEmpty())
            for (const CFindLog& log : doc.GetWaypoint(finds.records[r])->Facts().findLogs)
                if (log.strFinder == account)
                    finds.dates.push_back(log.date);
    }
    // The closing bound: ComputeCacheStats reads first[r + 1] for the last record too.
    finds.first.push_back(finds.dates.size());
    return finds;
}

CCacheStats ComputeCacheStats(const CWayfoldDoc& doc, bool bOnlyFound)
{
    return ComputeCacheStats(doc, ReadUserFinds(doc), bOnlyFound);
}

// Takes `finds` as given and does not compare nSetSerial, so a caller that keeps finds must check
// it against the document first; record indexes of another set of files would point at the wrong
// caches.
CCacheStats ComputeCacheStats(const CWayfoldDoc& doc, const CUserFinds& finds, bool bOnlyFound)
{
    CCacheStats stats;
    stats.bOnlyFound = bOnlyFound;
    QHash<QString, int> types, sizes, countries, states;
    std::vector<TimeValue> dates;
    for (size_t r = 0; r < finds.records.size(); ++r) {
        const int index = finds.records[r];
        // The rows may have changed since the finds were read, so each record is tested again.
        if (!doc.IsShown(index) || !doc.HasCacheElement(index))
            continue;
        const CWaypoint& w = *doc.GetWaypoint(index);
        dates.assign(finds.dates.begin() + qsizetype(finds.first[r]),
                     finds.dates.begin() + qsizetype(finds.first[r + 1]));
        const bool found = w.IsFound() || !dates.empty();
        if (bOnlyFound && !found)
            continue;

        ++stats.nCaches;
        if (w.m_bUnavailable)
            ++stats.nUnavailable;
        if (found) {
            ++stats.nFound;
            // A cache the user logged is counted by its logs; one only
            // marked (or found by the file's sym) once, when the mark was made.
            if (!dates.empty()) {
                // A cache logged three times adds 3 to nFinds but 1 to nFound. A date of 0 becomes
                // an invalid QDate, which AddFind counts as undated.
                for (TimeValue date : dates)
                    AddFind(stats, date ? LocalDate(date) : QDate());
            } else if (w.UserMarkInForce() == kMarkFound && w.m_pUser->nMarkTime > 0) {
                // The mark's time is in milliseconds, unlike the log dates, which LocalDate takes
                // in seconds.
                AddFind(stats, QDateTime::fromMSecsSinceEpoch(w.m_pUser->nMarkTime).date());
            } else {
                AddFind(stats, QDate());
            }
        }

        const int d = RatingStep(w.Facts().fDifficulty);
        const int t = RatingStep(w.Facts().fTerrain);
        // One unusable rating keeps the cache out of the grid, so the cells and nUnknownRating add
        // up to nCaches. Difficulty 1.5 with terrain 4 lands in grid[1][6].
        if (d < 0 || t < 0)
            ++stats.nUnknownRating;
        else
            ++stats.grid[d][t];
        Count(types, KindName(w.m_nType));
        Count(sizes, SizeName(w.Facts().nSize));
        // A missing country is counted under the empty name, which Sorted puts last among equals
        // and the table shows as unknown.
        Count(countries, w.Facts().strCountry);
        Count(states, w.Facts().strState);

        // A placing time of 0 means no date and must not win as the earliest. The strict
        // comparisons here and below keep the first record among equals.
        if (w.m_timePlaced != 0 &&
            (stats.oldest.nRecord < 0 || w.m_timePlaced < stats.oldest.timePlaced))
            stats.oldest = Named(w, index);
        if (stats.farthest.nRecord < 0 || w.m_dDistance > stats.farthest.dDistance)
            stats.farthest = Named(w, index);
    }
    for (const auto& row : stats.grid)
        stats.nFilledCells +=
            int(std::count_if(std::begin(row), std::end(row), [](int n) { return n > 0; }));
    // Formatted once after the loop, for the winner alone, with the list's own column text so that
    // page and list agree.
    if (stats.farthest.nRecord >= 0)
        stats.farthest.strDistance =
            RowText(*doc.GetWaypoint(stats.farthest.nRecord), kColumnDistance);
    stats.byType = Sorted(types);
    stats.bySize = Sorted(sizes);
    stats.byCountry = Sorted(countries);
    stats.byState = Sorted(states);
    return stats;
}

namespace {

void AppendCountTable(QString& out, const char* title, const std::vector<CStatsCount>& counts)
{
    out +=
        CFormat("<h2>%s</h2>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n", title);
    for (const CStatsCount& count : counts) {
        out += u"<tr><td>";
        // Names come from the opened files and are escaped, while `title` goes in as it is and
        // must be valid HTML.
        out += count.strName.isEmpty() ? QStringLiteral("<i>unknown</i>")
                                       : count.strName.toHtmlEscaped();
        out += CFormat("</td><td align=\"right\">%d</td></tr>\n", count.nCount);
    }
    out += u"</table>\n";
}

void AppendCache(QString& out, const char* title, const CStatsCache& cache, const QString& value)
{
    out += CFormat("<p><b>%s:</b> ", title);
    if (cache.nRecord < 0) {
        out += u"none</p>\n";
        return;
    }
    out += cache.strCode.toHtmlEscaped();
    out += u' ';
    out += cache.strName.toHtmlEscaped();
    out += u" (";
    out += value.toHtmlEscaped();
    out += u")</p>\n";
}

} // namespace

QString CacheStatsHtml(const CCacheStats& stats)
{
    QString out = QStringLiteral("<html><head><meta charset=\"utf-8\"><title>Statistics</title>"
                                 "</head><body>\n");
    // Both formats hold exactly one %s, for the anchor of the choice not in force; the current
    // choice is bold text without a link.
    out += CFormat(stats.bOnlyFound
                       ? "<p><a href=\"#%s\">All caches of the open files</a> | <b>Only the "
                         "caches found</b></p>\n"
                       : "<p><b>All caches of the open files</b> | <a href=\"#%s\">Only the "
                         "caches found</a></p>\n",
                   stats.bOnlyFound ? kStatsAllAnchor : kStatsFoundAnchor);
    out += stats.bOnlyFound ? u"<h1>Statistics of the caches found</h1>\n"
                            : u"<h1>Statistics of the open files</h1>\n";
    out += CFormat("<p>Caches: %d<br>Found: %d<br>Disabled or archived: %d<br>Finds: %d</p>\n",
                   stats.nCaches, stats.nFound, stats.nUnavailable, stats.nFinds);

    // The 81 is kRatingSteps squared, written out, and has to follow if the number of steps
    // changes.
    out += CFormat("<h2>Difficulty and terrain</h2>\n<p>%d of 81 combinations filled; %d with "
                   "difficulty or terrain unknown</p>\n",
                   stats.nFilledCells, stats.nUnknownRating);
    out += u"<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n<tr><th>D \\ T</th>";
    for (int t = 0; t < kRatingSteps; ++t)
        out += QStringLiteral("<th>") + RatingStepText(t) + QStringLiteral("</th>");
    out += u"</tr>\n";
    for (int d = 0; d < kRatingSteps; ++d) {
        out += QStringLiteral("<tr><th>") + RatingStepText(d) + QStringLiteral("</th>");
        for (int t = 0; t < kRatingSteps; ++t) {
            const int n = stats.grid[d][t];
            // A combination without caches gets a grey cell with a dot instead of a 0, so that
            // gaps in the grid stand out.
            out += n ? CFormat("<td align=\"right\">%d</td>", n)
                     : QStringLiteral("<td align=\"center\" bgcolor=\"#eeeeee\">&middot;</td>");
        }
        out += u"</tr>\n";
    }
    out += u"</table>\n";

    AppendCountTable(out, "Type", stats.byType);
    AppendCountTable(out, "Size", stats.bySize);
    AppendCountTable(out, "Country", stats.byCountry);
    AppendCountTable(out, "State", stats.byState);

    out += u"<h2>Finds by year</h2>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n";
    // std::map iterates by ascending key, so years and months run from the earliest down.
    for (const auto& [year, n] : stats.findsByYear)
        out += CFormat("<tr><td>%d</td><td align=\"right\">%d</td></tr>\n", year, n);
    out += u"</table>\n<h2>Finds by month</h2>\n"
           u"<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n";
    for (const auto& [month, n] : stats.findsByMonth)
        out += CFormat("<tr><td>%04d-%02d</td><td align=\"right\">%d</td></tr>\n", month / 100,
                       month % 100, n);
    out += u"</table>\n";
    out += CFormat("<p>Finds without a date: %d</p>\n", stats.nUndatedFinds);

    AppendCache(out, "Oldest", stats.oldest, IsoDate(stats.oldest.timePlaced));
    AppendCache(out, "Farthest from home", stats.farthest, stats.farthest.strDistance);
    out += u"</body></html>\n";
    return out;
}
