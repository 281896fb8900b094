/*
 * Makes two GPX copies of one pocket query from a single table, so that the data and the change
 * texts expected from it cannot drift apart. WeeklyCaches() pairs each cache's state last week
 * with its state this week; WeeklyQueryGpx() takes one side of every pair and leaves out the
 * caches that have none. WriteWeeklyQuery() uses the same file name for both weeks, so in one
 * folder the second copy replaces the first, as a fresh download would.
 */
#pragma once
// Last week's and this week's copy of one pocket query, made from one table:
// caches added, removed, disabled, archived, enabled again, moved (and one
// moved too little to count), changed, and logged; with the change state each
// cache of this week's copy has against last week's.

#include "testsupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <vector>

// Owns nothing: the pointers lead to string literals and to the static objects inside
// WeeklyCaches(), which live until the program ends.
struct WeeklyCache
{
    const char* code;
    // Last week (null: not in that copy) and this week (null: gone).
    struct Copy
    {
        const char* lat;
        const char* lon;
        const char* title;
        const char* available;
        const char* archived;
        const char* difficulty;
        const char* type;
        const char* container;
        const char* owner;
        const char* logs; // the logs element's contents
    };
    const Copy* last;
    const Copy* now;
    const char* expected; // this week's "Changes" text; null for a gone cache
};

// The type goes into the XML as it stands, so it must not contain "<" or "&"; the apostrophe in
// "Didn't find it" is harmless in element text.
inline QByteArray Log(const char* date, const char* type)
{
    return QByteArray("<groundspeak:log><groundspeak:date>") + date +
           "</groundspeak:date><groundspeak:type>" + type +
           "</groundspeak:type><groundspeak:finder>someone</groundspeak:finder>"
           "<groundspeak:text>x</groundspeak:text></groundspeak:log>";
}

inline const std::vector<WeeklyCache>& WeeklyCaches()
{
    using C = WeeklyCache::Copy;
    // The log texts are static because each Copy keeps a bare pointer into their data. A temporary
    // here would leave that pointer dangling.
    static const QByteArray oldLog = Log("2026-12-20T10:00:00Z", "Found it");
    // Two logs are newer than the one of 20 December, and the newest is a find. The expected "2
    // new logs (Didn't find it)" thus needs all new logs looked at, not only the latest.
    static const QByteArray dnf = oldLog + Log("2026-12-30T09:00:00Z", "Didn't find it") +
                                  Log("2026-12-31T09:00:00Z", "Found it");
    static const QByteArray found = oldLog + Log("2026-12-29T00:00:00Z", "Found it");
    static const QByteArray maintenance = oldLog + Log("2026-12-28T12:00:00Z", "Needs Maintenance");
    static const C plain{
        "50.1",  "14.1", "Plain",           "True", "False", "2", "Traditional Cache",
        "Small", "Ann",  oldLog.constData()};
    static const C disabled{
        "50.1",  "14.1", "Plain",           "False", "False", "2", "Traditional Cache",
        "Small", "Ann",  oldLog.constData()};
    static const C archived{
        "50.1",  "14.1", "Plain",           "False", "True", "2", "Traditional Cache",
        "Small", "Ann",  oldLog.constData()};
    // 0.0005 degrees of latitude are about 55 m; 0.00005 about 5.5 m.
    static const C moved{
        "50.1005", "14.1", "Plain",           "True", "False", "2", "Traditional Cache",
        "Small",   "Ann",  oldLog.constData()};
    static const C nudged{
        "50.10005", "14.1", "Plain",           "True", "False", "2", "Traditional Cache",
        "Small",    "Ann",  oldLog.constData()};
    // Differs from plain in everything compared except position and status, which gives the
    // longest "Changed:" text.
    static const C edited{"50.1", "14.1",        "Plainer", "True", "False",
                          "3.5",  "Multi-cache", "Regular", "Bob",  oldLog.constData()};
    static const C withDnf{
        "50.1",  "14.1", "Plain",        "True", "False", "2", "Traditional Cache",
        "Small", "Ann",  dnf.constData()};
    static const C withFind{
        "50.1",  "14.1", "Plain",          "True", "False", "2", "Traditional Cache",
        "Small", "Ann",  found.constData()};
    static const C withMaintenance{"50.1",
                                   "14.1",
                                   "Plain",
                                   "True",
                                   "False",
                                   "2",
                                   "Traditional Cache",
                                   "Small",
                                   "Ann",
                                   maintenance.constData()};
    // The angle brackets in the title test escaping, both in the GPX and wherever the title is
    // shown as HTML.
    static const C gone{
        "50.1",  "14.1", "Gone <soon>",     "True", "False", "2", "Traditional Cache",
        "Small", "Ann",  oldLog.constData()};
    // Several rows share one Copy, so caches are told apart by code alone. GCDP drops from two
    // logs to one while being archived: the remaining log is older than last week's newest, so
    // only "Archived" is expected.
    static const std::vector<WeeklyCache> caches = {
        {"GC1A", &plain, &plain, "Unchanged"},
        {"GC2B", &plain, &disabled, "Disabled"},
        {"GC3C", &plain, &archived, "Archived"},
        {"GC4D", &plain, &moved, "Changed: position"},
        {"GC5E", &plain, &nudged, "Unchanged"},
        {"GC6F", &plain, &withDnf, "2 new logs (Didn't find it)"},
        {"GC7G", &plain, &withFind, "1 new log"},
        {"GC8H", &gone, nullptr, nullptr},
        {"GC9J", nullptr, &plain, "New"},
        {"GCAK", &disabled, &plain, "Enabled again"},
        {"GCBM", &plain, &edited, "Changed: D/T, type, size, title, owner"},
        {"GCCN", &plain, &withMaintenance, "1 new log (Needs Maintenance)"},
        {"GCDP", &withFind, &archived, "Archived"},
    };
    return caches;
}

// The copy of the week (false: last week's) as GPX.
inline QByteArray WeeklyQueryGpx(bool thisWeek)
{
    QByteArray wpts;
    for (const WeeklyCache& cache : WeeklyCaches()) {
        const WeeklyCache::Copy* copy = thisWeek ? cache.now : cache.last;
        if (!copy)
            continue;
        // Only "<" in titles is escaped, so new rows must keep "&" out of every text. Terrain is
        // fixed at 1.5, which leaves difficulty as the one source of a changed rating.
        wpts += QByteArray("<wpt lat=\"") + copy->lat + "\" lon=\"" + copy->lon + "\"><name>" +
                cache.code + "</name><urlname>" + QByteArray(copy->title).replace("<", "&lt;") +
                "</urlname><sym>Geocache</sym><type>Geocache|" + copy->type +
                "</type><groundspeak:cache id=\"1\" available=\"" + copy->available +
                "\" archived=\"" + copy->archived + "\"><groundspeak:name>" +
                QByteArray(copy->title).replace("<", "&lt;") +
                "</groundspeak:name><groundspeak:owner>" + copy->owner +
                "</groundspeak:owner><groundspeak:type>" + copy->type +
                "</groundspeak:type><groundspeak:container>" + copy->container +
                "</groundspeak:container><groundspeak:difficulty>" + copy->difficulty +
                "</groundspeak:difficulty><groundspeak:terrain>1.5</groundspeak:terrain>"
                "<groundspeak:logs>" +
                copy->logs + "</groundspeak:logs></groundspeak:cache></wpt>\n";
    }
    return GpxFile(wpts);
}

// Writes the week's copy as FOLDER/1234567.gpx (the pocket query's name)
// and returns its path.
inline QString WriteWeeklyQuery(const QString& folder, bool thisWeek)
{
    // Creates missing parent folders too. If the file cannot be opened, the caller gets an empty
    // path.
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/1234567.gpx");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    // The file is flushed and closed when it goes out of scope, before the caller can use the
    // returned path.
    file.write(WeeklyQueryGpx(thisWeek));
    return path;
}

// 26 December 2026 and 2 January 2027, 12:00 UTC: the two opens.
constexpr qint64 kLastWeekMs = 1798286400000;
// Seven days are 604800000 ms. The LL factor makes the last product and the sum 64-bit.
constexpr qint64 kThisWeekMs = kLastWeekMs + 7 * 24 * 3600 * 1000LL;
