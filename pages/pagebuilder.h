#pragma once
// Fills the page templates with value texts and turns log markup into HTML.
//
// Each fill replaces its placeholders one after the other, in a fixed order,
// each step over the whole current text; so a value that holds the name of a
// placeholder filled later is expanded by that later step, and one that holds
// an earlier placeholder stays as it is. A page grows at most to a few times
// what its template and values hold; further occurrences stay as written.
// Values go in unchanged: callers escape what must show as plain text.

#include <QString>

// The values of a cache page, in the order FillCachePage uses them.
struct CachePageFields
{
    QString wpttime;
    QString wpticon;
    QString title;
    QString cacheicon;
    QString name;
    QString placed_by;
    QString available;
    QString archived;
    QString container;
    QString wptname;
    QString url; // goes into the waypoint name's link, when links are on
    QString difficulty;
    QString terrain;
    QString attributes; // a whole row (see CachePageRow), or empty
    QString position;
    QString state;
    QString country;
    QString short_;
    QString long_;
    QString waypoints; // a whole row (see CachePageRow), or empty
    QString sources;   // a whole row: the files that hold the cache; empty for one file
    QString hints;     // a whole row (see CachePageRow), or empty
    QString logs;
    QString travelbugs;
};

// The values of a waypoint page, in the order FillWaypointPage uses them.
struct WaypointPageFields
{
    QString wpticon;
    QString name;
    QString wptname;
    QString url; // goes into the waypoint name's link, when links are on
    QString position;
    QString wpttype;
    QString parent; // a whole row (see WaypointPageRow), or empty
    QString cmt;
};

// One of a cache's waypoints in the list on its page.
struct ChildWaypointFields
{
    QString wpticon;
    QString wptname;
    QString wpttype;
    QString position;
    QString desc;
    QString cmt;
};

struct LogEntryFields
{
    QString date;
    QString type;     // an image name
    QString typeText; // the log's type in words, escaped ("Found it")
    QString finder;
    QString text;   // the raw log text; FillLogEntry converts its markup
    QString logwpt; // a position text followed by "<br>", or empty
};

struct InfoPageFields
{
    QString filename;
    QString time;
    QString author;
    QString desc;
    QString cachecount;    // the records with a cache element
    QString waypointcount; // a whole row for the other records, or empty
};

// Rows that only some pages have stand between two rows of their template, so
// that a page without them is unchanged: the value is either empty or one
// whole row of one cell. These make that row around a cell's content (the
// cache page's cells span its three columns); empty content gives no row.
QString CachePageRow(const QString& strCell);

// Each line break of `text` (CR LF, LF or a lone CR) as "<br>"; the rest
// stands as it is. Empty for empty.
QString LineBreaksAsHtml(const QString& text);
// Plain text as a page shows it: escaped (HtmlEscape), its line breaks
// kept as "<br>".
QString PlainTextHtml(const QString& text);
QString WaypointPageRow(const QString& strCell);

// Holds no data; made on the caller's stack for one page build.
class CPageBuilder
{
public:
    ~CPageBuilder();

    // Each returns the filled template; an empty template gives an empty text.
    // The waypoint name becomes a link to the url when g_bExternalLinks is on.
    QString FillCachePage(const QString& strTemplate, const CachePageFields& fields) const;
    QString FillWaypointPage(const QString& strTemplate, const WaypointPageFields& fields) const;
    QString FillLogEntry(const QString& strTemplate, const LogEntryFields& fields) const;
    QString FillTravelBug(const QString& strTemplate, const QString& strName) const;
    QString FillChildWaypoint(const QString& strTemplate, const ChildWaypointFields& fields) const;
    QString FillInfoPage(const QString& strTemplate, const InfoPageFields& fields) const;
    // The hints go in as they are, unconverted.
    QString FillHintsPage(const QString& strTemplate, const QString& strHints) const;

    // The log's text goes in with its markup converted and then each of its
    // line breaks as "<br>": a log is plain text with markup.
    // Smileys to inline pictures, [b] [i] [br] [p] tags to HTML, then links.
    // Text without markup comes back unchanged.
    QString ConvertMarkup(const QString& strText) const;
    // "[url=T]X[/url]" (either letter case, not mixed) to "<a href=T>X</a>";
    // the target stands unquoted up to the first "]" after the opening code.
    // Unbalanced codes are converted as far as they go.
    QString ConvertLinks(const QString& strText) const;
};
