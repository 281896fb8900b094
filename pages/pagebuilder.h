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

#include <cstddef>
#include <iterator>

// The values of a cache page; kCachePagePlaceholders puts each in its place.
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

// The values of a waypoint page; kWaypointPagePlaceholders puts each in its place.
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

// How a field's text goes into its placeholder.
enum class PageValue
{
    AsIs,
    // The waypoint's name, as a link to the fields' url when external links are on.
    LinkedToUrl,
    // A log's raw text: its markup converted, then each line break as "<br>".
    LogText,
};

// One placeholder of a template and the field that fills it. A page's table
// lists its placeholders in the order of its fill (see the top of this
// file); the compiler checks below that each field has exactly one row, and
// pagetemplates.cpp that the built-in templates name exactly these.
template <typename Fields> struct PagePlaceholder
{
    const char16_t* name;
    QString Fields::*field;
    PageValue value = PageValue::AsIs;
};

inline constexpr PagePlaceholder<CachePageFields> kCachePagePlaceholders[] = {
    // First, while only the template holds it: with one file open it is
    // empty, and no text of the file can call it up.
    {u"$$$sources", &CachePageFields::sources},
    {u"$$$wpttime", &CachePageFields::wpttime},
    {u"$$$wpticon", &CachePageFields::wpticon},
    {u"$$$title", &CachePageFields::title},
    {u"$$$cacheicon", &CachePageFields::cacheicon},
    {u"$$$name", &CachePageFields::name},
    {u"$$$placed_by", &CachePageFields::placed_by},
    {u"$$$available", &CachePageFields::available},
    {u"$$$archived", &CachePageFields::archived},
    {u"$$$container", &CachePageFields::container},
    {u"$$$wptname", &CachePageFields::wptname, PageValue::LinkedToUrl},
    {u"$$$difficulty", &CachePageFields::difficulty},
    {u"$$$terrain", &CachePageFields::terrain},
    {u"$$$attributes", &CachePageFields::attributes},
    {u"$$$position", &CachePageFields::position},
    {u"$$$state", &CachePageFields::state},
    {u"$$$country", &CachePageFields::country},
    {u"$$$short", &CachePageFields::short_},
    {u"$$$long", &CachePageFields::long_},
    {u"$$$waypoints", &CachePageFields::waypoints},
    {u"$$$hints", &CachePageFields::hints},
    {u"$$$logs", &CachePageFields::logs},
    {u"$$$travelbugs", &CachePageFields::travelbugs},
};

inline constexpr PagePlaceholder<WaypointPageFields> kWaypointPagePlaceholders[] = {
    {u"$$$wpticon", &WaypointPageFields::wpticon},
    {u"$$$name", &WaypointPageFields::name},
    {u"$$$wptname", &WaypointPageFields::wptname, PageValue::LinkedToUrl},
    {u"$$$position", &WaypointPageFields::position},
    {u"$$$wpttype", &WaypointPageFields::wpttype},
    {u"$$$parent", &WaypointPageFields::parent},
    {u"$$$cmt", &WaypointPageFields::cmt},
};

inline constexpr PagePlaceholder<ChildWaypointFields> kChildWaypointPlaceholders[] = {
    {u"$$$wpticon", &ChildWaypointFields::wpticon},
    {u"$$$wptname", &ChildWaypointFields::wptname},
    {u"$$$wpttype", &ChildWaypointFields::wpttype},
    {u"$$$position", &ChildWaypointFields::position},
    {u"$$$desc", &ChildWaypointFields::desc},
    {u"$$$cmt", &ChildWaypointFields::cmt},
};

inline constexpr PagePlaceholder<LogEntryFields> kLogEntryPlaceholders[] = {
    {u"$$$date", &LogEntryFields::date},
    {u"$$$type", &LogEntryFields::type},
    {u"$$$logtype", &LogEntryFields::typeText},
    {u"$$$finder", &LogEntryFields::finder},
    {u"$$$text", &LogEntryFields::text, PageValue::LogText},
    {u"$$$logwpt", &LogEntryFields::logwpt},
};

inline constexpr PagePlaceholder<InfoPageFields> kInfoPagePlaceholders[] = {
    {u"$$$filename", &InfoPageFields::filename},
    {u"$$$time", &InfoPageFields::time},
    {u"$$$author", &InfoPageFields::author},
    {u"$$$desc", &InfoPageFields::desc},
    {u"$$$cachecount", &InfoPageFields::cachecount},
    {u"$$$waypointcount", &InfoPageFields::waypointcount},
};

// The pages of one value each.
inline constexpr const char16_t* kTravelBugPlaceholder = u"$$$travelbug";
inline constexpr const char16_t* kHintsPlaceholder = u"$$$hints";

namespace pageplaceholders {

constexpr bool SameText(const char16_t* a, const char16_t* b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// Each field and each placeholder once; a linked name only beside a url.
template <typename Fields, std::size_t N>
constexpr bool EachOnce(const PagePlaceholder<Fields> (&rows)[N])
{
    for (std::size_t i = 0; i < N; ++i) {
        if (rows[i].value == PageValue::LinkedToUrl && !requires(Fields f) { f.url; })
            return false;
        for (std::size_t j = i + 1; j < N; ++j)
            if (rows[i].field == rows[j].field || SameText(rows[i].name, rows[j].name))
                return false;
    }
    return true;
}

} // namespace pageplaceholders

// True when the rows fill every field of `Fields` once, `extra` fields read
// beside them (the url of a linked name) aside. The fields are all texts, so
// a field without a row shows in the size.
template <typename Fields, std::size_t N>
constexpr bool FillsEveryField(const PagePlaceholder<Fields> (&rows)[N], std::size_t extra)
{
    return pageplaceholders::EachOnce(rows) && sizeof(Fields) == (N + extra) * sizeof(QString);
}

static_assert(FillsEveryField(kCachePagePlaceholders, 1), "one row per field but the url");
static_assert(FillsEveryField(kWaypointPagePlaceholders, 1), "one row per field but the url");
static_assert(FillsEveryField(kChildWaypointPlaceholders, 0), "one row per field");
static_assert(FillsEveryField(kLogEntryPlaceholders, 0), "one row per field");
static_assert(FillsEveryField(kInfoPagePlaceholders, 0), "one row per field");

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
