/*
 * Holds the built-in HTML templates as constant UTF-16 texts and hands them out by number through
 * LoadPageTemplate. The values are put in later by CPageBuilder, whose placeholder tables in
 * pagebuilder.h name what each template may contain. Between the texts and the lookup stands a set
 * of constexpr functions that scan each template for "$$$" names and compare them with its table.
 * The static_asserts run them, so a template and its table have to be changed together or the
 * build stops. Nothing here has mutable state, and LoadPageTemplate can be called in any order.
 */
#include "pages/pagetemplates.h"

#include "pages/pagebuilder.h"

#include <cstddef>
#include <initializer_list>

namespace {

// The cache page is 65008 followed directly by 65009: the first half leaves
// the font element and the table open for the second half to close.
constexpr char16_t kCacheHead[] =
    u"<html>\n"
    u"<head>\n"
    u"<title>$$$title</title>\n"
    u"</head>\n"
    u"<body>\n"
    u"<font face=\"Tahoma,Verdana\">\n"
    u"<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"1\">\n"
    u"\t<tr>\n"
    u"\t\t<td width=\"40\" align=\"center\" valign=\"middle\">"
    u"<img src=\"$$$cacheicon\" alt=\"Icon\" border=\"0\" align=\"top\"></td>\n"
    u"\t\t<td colspan=\"2\"><font size=\"+2\" color=\"#0000FF\"><strong>$$$name</strong>"
    u"</font></td>\n"
    u"\t</tr>\n"
    u"\t<tr>\n"
    u"\t\t<td align=\"center\" valign=\"middle\">"
    u"<img src=\"$$$wpticon\" alt=\"Icon\" width=\"16\" height=\"16\" border=\"0\" "
    u"align=\"top\"></td>\n"
    u"\t\t<td><strong>By $$$placed_by</strong></td>\n"
    u"\t\t<td width=\"60\" align=\"right\"><font size=\"-1\">Container:<br>"
    u"<strong>$$$container</strong></font> </td>\n"
    u"\t</tr>\n";

// $$$attributes, $$$sources, $$$waypoints and $$$hints stand between two rows, not in a cell, so
// their values must be whole rows or empty; bare text there would fall outside the table's cells.
// $$$state and $$$country touch each other, so any separator between them has to come with the
// values.
constexpr char16_t kCacheBody[] =
    u"\t<tr>\n"
    u"\t\t<td colspan=\"3\" bgcolor=\"#DCE9E9\"><strong>$$$wptname<br>$$$position</strong>"
    u"</td>\n"
    u"\t</tr>\n"
    u"\t<tr>\n"
    u"\t\t<td colspan=\"2\"><font size=\"-1\">Placed $$$wpttime<br>In $$$state$$$country"
    u"</font></td>\n"
    u"\t\t<td align=\"right\"><font color=\"#FF0000\">$$$available<br>$$$archived</font>"
    u"</td>\n"
    u"\t</tr>\n"
    u"\t<tr>\n"
    u"\t\t<td colspan=\"3\"><font size=\"-1\">"
    u"Difficulty $$$difficulty&nbsp;&nbsp;Terrain $$$terrain</font></td>\n"
    u"\t</tr>\n"
    u"$$$attributes"
    u"$$$sources"
    u"\t<tr>\n"
    u"\t\t<td colspan=\"3\">$$$short</td>\n"
    u"\t</tr>\n"
    u"\t<tr>\n"
    u"\t\t<td colspan=\"3\">$$$long</td>\n"
    u"\t</tr>\n"
    u"$$$waypoints"
    u"$$$hints"
    u"\t<tr>\n"
    u"\t\t<td colspan=\"3\">$$$logs</td>\n"
    u"\t</tr>\n"
    u"\t<tr>\n"
    u"\t\t<td colspan=\"3\">$$$travelbugs</td>\n"
    u"\t</tr>\n"
    u"</table>\n"
    u"</font>\n"
    u"</body>\n"
    u"</html>\n";

constexpr char16_t kLogsHeading[] =
    u"<p><table width=\"100%\" bgcolor=\"#DCE9E9\"><tr><td>"
    u"<font size=\"+1\"><strong>Logs</strong></font></td></tr></table></p>\n";

// The closing font tag at the end has no partner inside the entry; it has
// always been part of the entry and stays so.
constexpr char16_t kLogEntry[] =
    u"<p><img src=\"$$$type\" alt=\"\" width=\"15\" height=\"15\" hspace=\"5\" border=\"0\">"
    u" $$$logtype <strong>by $$$finder</strong><br>\n"
    u"<font size=\"-1\">$$$date</font><br>\n"
    u"<strong>$$$logwpt</strong>\n"
    u"$$$text</p></font>\n";

constexpr char16_t kWaypointsHeading[] =
    u"<p><table width=\"100%\" bgcolor=\"#DCE9E9\"><tr><td>"
    u"<font size=\"+1\"><strong>Waypoints</strong></font></td></tr></table></p>\n";

// The line breaks belong to the template, so an empty description or comment still leaves its line
// in the entry.
constexpr char16_t kChildWaypoint[] =
    u"<p><img src=\"$$$wpticon\" alt=\"\" width=\"16\" height=\"16\" hspace=\"5\" border=\"0\">"
    u"<strong>$$$wptname</strong> $$$wpttype<br>\n"
    u"<font size=\"-1\">$$$position</font><br>\n"
    u"$$$desc<br>\n"
    u"$$$cmt</p>\n";

// Has no tags of its own. The two spaces are fixed: with an empty position, the name and the
// description end up two spaces apart.
constexpr char16_t kChildWaypointLine[] = u"$$$wptname $$$position $$$desc";

constexpr char16_t kTravelBugsHeading[] =
    u"<p><table width=\"100%\" bgcolor=\"#DCE9E9\"><tr><td>"
    u"<font size=\"+1\"><strong>Travelbugs</strong></font></td></tr></table></p>\n";

constexpr char16_t kTravelBug[] = u"<p>\n"
                                  u"$$$travelbug\n"
                                  u"</p>\n";

// The values sit in the second cell of their rows, except $$$waypointcount, which stands where a
// row would and so takes a whole row or nothing.
constexpr char16_t kInfoPage[] =
    u"<html>\n"
    u"<head>\n"
    u"<title>Information</title>\n"
    u"</head>\n"
    u"<body>\n"
    u"<font face=\"Tahoma,Verdana\">\n"
    u"<p><table width=\"100%\" bgcolor=\"#DCE9E9\"><tr><td>"
    u"<font size=\"+1\"><strong>Information</strong></font></td></tr></table></p>\n"
    u"<p><table border=\"0\">\n"
    u"\t<tr><td valign=\"top\">Filename:</td><td>$$$filename</td></tr>\n"
    u"\t<tr><td valign=\"top\">Description:</td><td>$$$desc</td></tr>\n"
    u"\t<tr><td valign=\"top\">Date/Time:</td><td>$$$time</td></tr>\n"
    u"\t<tr><td valign=\"top\">Author:</td><td>$$$author</td></tr>\n"
    u"\t<tr><td valign=\"top\">Caches:</td><td>$$$cachecount</td></tr>\n"
    u"$$$waypointcount"
    u"</table></p>\n"
    u"</font>\n"
    u"</body>\n"
    u"</html>\n";

// Both links point to "#back", but the page has no anchor of that name, so acting on the link is
// left to whatever shows the page.
constexpr char16_t kHintsPage[] =
    u"<html>\n"
    u"<head>\n"
    u"<title>Hints</title>\n"
    u"</head>\n"
    u"<body>\n"
    u"<font face=\"Tahoma,Verdana\">\n"
    u"<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"1\">\n"
    u"   <tr><td bgcolor=\"#DCE9E9\"><strong>Hints</strong></td></tr>\n"
    u"   <tr><td><a href=\"#back\">Back</a></td></tr>\n"
    u"   <tr><td>$$$hints</td></tr>\n"
    u"   <tr><td><a href=\"#back\">Back</a></td></tr>\n"
    u"</table>\n"
    u"</font>\n"
    u"</body>\n"
    u"</html>\n";

// Each row has one cell; rows that only some waypoints have stand between
// these as whole rows (WaypointPageRow), so the page of one without them
// stays as it is.
constexpr char16_t kWaypointPage[] =
    u"<html>\n"
    u"<head>\n"
    u"<title></title>\n"
    u"</head>\n"
    u"<body>\n"
    u"<font face=\"Tahoma,Verdana\">\n"
    u"<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"1\">\n"
    u"\t<tr>\n"
    u"\t\t<td><img src=\"$$$wpticon\" alt=\"Icon\" width=\"16\" height=\"16\" border=\"0\" "
    u"align=\"top\"> <font size=\"+2\" color=\"#0000FF\"><strong>$$$name</strong></font></td>\n"
    u"\t</tr>\n"
    u"\t<tr>\n"
    u"\t\t<td bgcolor=\"#DCE9E9\"><strong>$$$wptname<br>$$$position</strong></td>\n"
    u"\t</tr>\n"
    u"\t<tr>\n"
    u"\t\t<td><font size=\"-1\">$$$wpttype</font></td>\n"
    u"\t</tr>\n"
    u"$$$parent"
    u"\t<tr>\n"
    u"\t\t<td>$$$cmt</td>\n"
    u"\t</tr>\n"
    u"</table>\n"
    u"</font>\n"
    u"</body>\n"
    u"</html>\n";

// The templates against the fills' tables, at compile time: a placeholder
// that no row fills would show as written, and a row whose placeholder no
// template has would fill nothing.

constexpr bool IsNameChar(char16_t c)
{
    // Digits and capitals end a name. A placeholder name with one of them would be cut short by
    // the checks below.
    return (c >= u'a' && c <= u'z') || c == u'_';
}

// The placeholder at `text` ("$$$" and a name) is `name`.
constexpr bool PlaceholderAt(const char16_t* text, const char16_t* name)
{
    // Needs no length: if the text ends first, its terminator differs from the next character of
    // the name and the loop stops there.
    while (*name && *text == *name) {
        ++text;
        ++name;
    }
    // The whole name must have matched and must also end here. "$$$travelbugs" is therefore not
    // taken for "$$$travelbug", as an "s" follows, while "$$$state$$$country" does match
    // "$$$state", as "$" is no name character. The fill has no such check and replaces the bare
    // text, so no name in a table may be the beginning of a later one.
    return !*name && !IsNameChar(*text);
}

constexpr bool HasPlaceholder(std::initializer_list<const char16_t*> texts, const char16_t* name)
{
    for (const char16_t* text : texts)
        for (const char16_t* p = text; *p; ++p)
            if (PlaceholderAt(p, name))
                return true;
    return false;
}

// Every placeholder of `texts` is one of `names`; with `every`, each of
// `names` is also in `texts`.
template <typename Names>
constexpr bool NamesMatch(std::initializer_list<const char16_t*> texts, const Names& names,
                          bool every)
{
    for (const char16_t* text : texts) {
        for (const char16_t* p = text; *p; ++p) {
            // The tests run left to right and stop at the first mismatch, so p[1] and p[2] are
            // read only after a "$" and never lie beyond the terminator.
            if (p[0] != u'$' || p[1] != u'$' || p[2] != u'$')
                continue;
            bool known = false;
            for (const char16_t* name : names)
                known = known || PlaceholderAt(p, name);
            // A misspelt placeholder ends here, and so does a "$$$" with no name after it.
            if (!known)
                return false;
            // Moves to the last "$"; the loop's own step then goes on to the first letter of the
            // name.
            p += 2;
        }
    }
    // The other direction: a name may be in any one of the texts, which lets a page be split over
    // several.
    if (every)
        for (const char16_t* name : names)
            if (!HasPlaceholder(texts, name))
                return false;
    return true;
}

// Lets NamesMatch walk a placeholder table as if it were a plain list of names. It refers to the
// table without copying it, and its iterator has just the three operators a range-based for needs.
template <typename Fields, std::size_t N> struct RowNames
{
    const PagePlaceholder<Fields> (&rows)[N];
    struct Iterator
    {
        const PagePlaceholder<Fields>* row;
        constexpr const char16_t* operator*() const { return row->name; }
        constexpr Iterator& operator++()
        {
            ++row;
            return *this;
        }
        constexpr bool operator!=(const Iterator& other) const { return row != other.row; }
    };
    constexpr Iterator begin() const { return {rows}; }
    constexpr Iterator end() const { return {rows + N}; }
};

// Pass false for `every` when a template leaves out fields on purpose; unknown placeholders are
// still refused.
template <typename Fields, std::size_t N>
constexpr bool FillsExactly(std::initializer_list<const char16_t*> texts,
                            const PagePlaceholder<Fields> (&rows)[N], bool every = true)
{
    return NamesMatch(texts, RowNames<Fields, N>{rows}, every);
}

// For the templates with a single value, which have one name instead of a table.
constexpr bool FillsExactly(const char16_t* text, const char16_t* name)
{
    return NamesMatch({text}, std::initializer_list<const char16_t*>{name}, true);
}

// The halves are checked together because neither is complete: the head holds 6 of the 23
// placeholders and the body the other 17.
static_assert(FillsExactly({kCacheHead, kCacheBody}, kCachePagePlaceholders));
static_assert(FillsExactly({kWaypointPage}, kWaypointPagePlaceholders));
static_assert(FillsExactly({kChildWaypoint}, kChildWaypointPlaceholders));
// The compact line shows only some of a waypoint's fields.
static_assert(FillsExactly({kChildWaypointLine}, kChildWaypointPlaceholders, false));
static_assert(FillsExactly({kLogEntry}, kLogEntryPlaceholders));
static_assert(FillsExactly({kInfoPage}, kInfoPagePlaceholders));
static_assert(FillsExactly(kTravelBug, kTravelBugPlaceholder));
static_assert(FillsExactly(kHintsPage, kHintsPlaceholder));
// The headings hold no placeholder.
static_assert(NamesMatch({kLogsHeading, kWaypointsHeading, kTravelBugsHeading},
                         std::initializer_list<const char16_t*>{}, false));

// N comes from the array itself: kChildWaypointLine has 30 characters, so N is 31 and the QString
// gets size 30. The text must outlive every QString that wraps it, which holds for the constants
// above, as they last as long as the program. Pass no local array. Changing such a QString makes
// it take its own copy first, so a fill does not write to the constant.
template <qsizetype N> QString FromLiteral(const char16_t (&text)[N])
{
    // Wraps the static text without copying it; N counts the terminator.
    return QString::fromRawData(reinterpret_cast<const QChar*>(text), N - 1);
}

} // namespace

// A new template needs its constant, a case here and a static_assert above; without the assert its
// placeholders go unchecked.
QString LoadPageTemplate(int number)
{
    switch (number) {
    case kTemplateCacheHead:
        return FromLiteral(kCacheHead);
    case kTemplateCacheBody:
        return FromLiteral(kCacheBody);
    case kTemplateLogsHeading:
        return FromLiteral(kLogsHeading);
    case kTemplateLogEntry:
        return FromLiteral(kLogEntry);
    case kTemplateTravelBugsHeading:
        return FromLiteral(kTravelBugsHeading);
    case kTemplateTravelBug:
        return FromLiteral(kTravelBug);
    case kTemplateInfoPage:
        return FromLiteral(kInfoPage);
    case kTemplateHintsPage:
        return FromLiteral(kHintsPage);
    case kTemplateWaypointPage:
        return FromLiteral(kWaypointPage);
    case kTemplateWaypointsHeading:
        return FromLiteral(kWaypointsHeading);
    case kTemplateChildWaypoint:
        return FromLiteral(kChildWaypoint);
    case kTemplateChildWaypointLine:
        return FromLiteral(kChildWaypointLine);
    default:
        // An unknown number gives an empty template, which the fills turn into an empty text.
        return QString();
    }
}
