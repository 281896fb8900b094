// The templates, the fill order, the log markup, the cache page and the
// information page.

#include "testsupport.h"

#include "common/settingsstore.h"
#include "common/timevalue.h"
#include "document/wayfolddoc.h"
#include "pages/cachepage.h"
#include "pages/infopage.h"
#include "pages/pagebuilder.h"
#include "pages/pagetemplates.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>

namespace {

// Every "$$$word" of a text, sorted, each as often as it occurs.
QStringList Placeholders(const QString& text)
{
    QStringList found;
    // The match is greedy, so "$$$wptname" is found as one word. Capital letters end a word or
    // keep it from matching, as placeholders are lower case. Static, so that the pattern is
    // compiled once.
    static const QRegularExpression word(QStringLiteral("\\$\\$\\$[a-z_]+"));
    for (const QRegularExpressionMatch& m : word.globalMatch(text))
        found << m.captured();
    // Sorting makes the comparison ignore where a placeholder stands, while one that occurs twice
    // still gives two entries and shows up.
    std::sort(found.begin(), found.end());
    return found;
}

// Takes its list by value, so the caller's stays as it was. It sorts the way Placeholders() does,
// without which the two lists could not be compared.
QStringList Sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// The cache page fields in fill order, with their placeholders, so that tests
// can chain one value into the next.
struct FieldRef
{
    const char* placeholder;
    // A pointer to member, so that a test can set the same field in whichever CachePageFields
    // object it has, through ".*".
    QString CachePageFields::*member;
};

// The order is what fillCachePageOrder() tests: each entry's placeholder may stand in the value of
// the entry before it. The first and the last entry are also named in that test, so a new field at
// either end needs a change there.
const FieldRef kCacheFieldsInOrder[] = {
    {"$$$wpttime", &CachePageFields::wpttime},
    {"$$$wpticon", &CachePageFields::wpticon},
    {"$$$title", &CachePageFields::title},
    {"$$$cacheicon", &CachePageFields::cacheicon},
    {"$$$name", &CachePageFields::name},
    {"$$$placed_by", &CachePageFields::placed_by},
    {"$$$available", &CachePageFields::available},
    {"$$$archived", &CachePageFields::archived},
    {"$$$container", &CachePageFields::container},
    {"$$$wptname", &CachePageFields::wptname},
    {"$$$difficulty", &CachePageFields::difficulty},
    {"$$$terrain", &CachePageFields::terrain},
    {"$$$attributes", &CachePageFields::attributes},
    {"$$$position", &CachePageFields::position},
    {"$$$state", &CachePageFields::state},
    {"$$$country", &CachePageFields::country},
    {"$$$short", &CachePageFields::short_},
    {"$$$long", &CachePageFields::long_},
    {"$$$waypoints", &CachePageFields::waypoints},
    {"$$$hints", &CachePageFields::hints},
    {"$$$logs", &CachePageFields::logs},
    {"$$$travelbugs", &CachePageFields::travelbugs},
};

// The image tag expected for a converted smiley. The picture is a bare name, without folder or
// extension. The pictures of log types have other attributes and are written out in their own
// rows.
QString Smiley(const char* image)
{
    return QStringLiteral("<img src=\"") + QLatin1String(image) +
           QStringLiteral("\" border=\"0\" hspace=\"2\">");
}

// A cache with the usual children around `extra`; `attributes` go on the
// cache element.
QByteArray CacheWpt(const char* name, const QByteArray& extra,
                    const char* attributes = "available=\"True\" archived=\"False\"",
                    const char* sym = "Geocache", const char* lat = "52.5",
                    const char* lon = "-4.9")
{
    // The parts go in as they are, so callers escape for XML themselves. The "&amp;" of the url is
    // a plain "&" once parsed, and the page has to escape it again. The date is the one the
    // "Placed" check expects.
    return QByteArray("<wpt lat=\"") + lat + "\" lon=\"" + lon +
           "\"><time>2004-08-25T07:00:00Z</time>" + "<name>" + name +
           "</name><url>http://example.org/?a=1&amp;b=2</url><sym>" + sym +
           "</sym><groundspeak:cache id=\"1\" " + attributes + ">" + extra +
           "</groundspeak:cache></wpt>\n";
}

QString Page(const QByteArray& wpts, const QString& name)
{
    // The document lives only as long as this call; the page is returned as a text of its own. The
    // hints page built along with it is dropped, so tests that need it call BuildCachePageOfName()
    // themselves.
    CWayfoldDoc doc;
    OpenGpx(doc, GpxFile(wpts));
    return BuildCachePageOfName(doc, name).strPage;
}

// Stands between latitude and longitude in every position the tests expect.
const QString kGap = QStringLiteral("&nbsp;&nbsp;&nbsp;");

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name and "_data". The fill and
// markup tests drive CPageBuilder directly with values made up here; the others open a GPX text in
// a document and check the finished page, so they also cover how values are read and escaped.
class TestPages : public QObject
{
    Q_OBJECT
private slots:
    void templates_data();
    void templates();
    void fillCachePageOrder();
    void fillCachePage_data();
    void fillCachePage();
    void fillOtherPagesOrder();
    void convertMarkup_data();
    void convertMarkup();
    void cachePage_data();
    void cachePage();
    void cachePagePositions_data();
    void cachePagePositions();
    void cachePageLogsInOrder();
    void hintsPage();
    void unknownWaypoint();
    void waypointPage_data();
    void waypointPage();
    void waypointPageWhole();
    void cachePageWaypoints();
    void infoPage_data();
    void infoPage();
    void infoPageBeforeAnyFile();
};

void TestPages::templates_data()
{
    QTest::addColumn<int>("number");
    // May be written in any order here, since both sides are sorted before they are compared; the
    // number of times each one occurs does count.
    QTest::addColumn<QStringList>("placeholders");
    QTest::newRow("cache head") << kTemplateCacheHead
                                << QStringList{"$$$title",   "$$$cacheicon", "$$$name",
                                               "$$$wpticon", "$$$placed_by", "$$$container"};
    // Has no placeholder in common with the cache head, so every cache field in these two
    // templates has a single place.
    QTest::newRow("cache body") << kTemplateCacheBody
                                << QStringList{"$$$wptname",    "$$$position",   "$$$wpttime",
                                               "$$$state",      "$$$country",    "$$$available",
                                               "$$$archived",   "$$$difficulty", "$$$terrain",
                                               "$$$attributes", "$$$short",      "$$$long",
                                               "$$$hints",      "$$$logs",       "$$$travelbugs",
                                               "$$$waypoints",  "$$$sources"};
    QTest::newRow("logs heading") << kTemplateLogsHeading << QStringList{};
    // "$$$type" becomes the name of the picture and "$$$logtype" the words beside it. Filling the
    // first can't damage the second, because the dollar signs belong to the search text.
    QTest::newRow("log entry") << kTemplateLogEntry
                               << QStringList{"$$$type", "$$$logtype", "$$$finder",
                                              "$$$date", "$$$logwpt",  "$$$text"};
    QTest::newRow("travel bugs heading") << kTemplateTravelBugsHeading << QStringList{};
    QTest::newRow("travel bug") << kTemplateTravelBug << QStringList{"$$$travelbug"};
    QTest::newRow("information page")
        << kTemplateInfoPage << QStringList{"$$$filename", "$$$desc",       "$$$time",
                                            "$$$author",   "$$$cachecount", "$$$waypointcount"};
    QTest::newRow("hints page") << kTemplateHintsPage << QStringList{"$$$hints"};
    QTest::newRow("waypoint page")
        << kTemplateWaypointPage
        << QStringList{"$$$wpticon", "$$$name",   "$$$wptname", "$$$position",
                       "$$$wpttype", "$$$parent", "$$$cmt"};
    // An empty list is a check as well: a placeholder that strays into a heading makes the row
    // fail.
    QTest::newRow("waypoints heading") << kTemplateWaypointsHeading << QStringList{};
    QTest::newRow("child waypoint")
        << kTemplateChildWaypoint << QStringList{"$$$wpticon",  "$$$wptname", "$$$wpttype",
                                                 "$$$position", "$$$desc",    "$$$cmt"};
    // The short form for a cache with very many waypoints: no icon, no type and no comment.
    // cachePageWaypoints() shows from where on it is used.
    QTest::newRow("child waypoint line")
        << kTemplateChildWaypointLine << QStringList{"$$$wptname", "$$$position", "$$$desc"};
}

void TestPages::templates()
{
    QFETCH(int, number);
    QFETCH(QStringList, placeholders);
    const QString text = LoadPageTemplate(number);
    // Needed above all for the headings: an empty text has no placeholders either, so a missing
    // template would pass the comparison below.
    QVERIFY(!text.isEmpty());
    // Each placeholder exactly once, and none that no fill operation knows.
    QCOMPARE(Placeholders(text), Sorted(placeholders));
    // The expected fragments in the tests below have bare "\n" line ends, and would not be found
    // in a template with CR LF.
    QVERIFY(!text.contains(u'\r'));

    // Neighbours of the numbers have no template.
    QCOMPARE(LoadPageTemplate(kTemplateCacheHead - 1), QString());
    // Takes the child waypoint line as the template with the highest number and the cache head as
    // the one with the lowest. A template added beyond either end needs these checks moved.
    QCOMPARE(LoadPageTemplate(kTemplateChildWaypointLine + 1), QString());
    QCOMPARE(LoadPageTemplate(0), QString());
}

void TestPages::fillCachePageOrder()
{
    TestEnv env;
    CPageBuilder builder;
    const int n = int(std::size(kCacheFieldsInOrder));
    // Each value names the placeholder filled next: the chain runs to its end
    // only when every step comes after the one before it.
    CachePageFields forward;
    // Stops one short of the end, since the last field has no next placeholder to name. The first
    // pass sets wpttime to "$$$wpticon", the last one sets logs to "$$$travelbugs".
    for (int i = 0; i + 1 < n; ++i)
        forward.*kCacheFieldsInOrder[i].member =
            QString::fromLatin1(kCacheFieldsInOrder[i + 1].placeholder);
    // Must be the last entry of kCacheFieldsInOrder; its value ends the chain.
    forward.travelbugs = QStringLiteral("END");
    // The text goes from "[$$$wpttime]" to "[$$$wpticon]" to "[$$$title]" and so on to "[END]".
    // With two steps swapped it would stop halfway, and the placeholder left in the result tells
    // which step came too early.
    QCOMPARE(builder.FillCachePage(QStringLiteral("[$$$wpttime]"), forward),
             QStringLiteral("[END]"));

    // Each value names the placeholder filled before it: nothing is expanded
    // a second time.
    for (int i = 1; i < n; ++i) {
        // A fresh object on each pass, so the other fields are empty. If an earlier step ran
        // again, it would replace the placeholder by nothing and the result would be empty.
        CachePageFields backward;
        backward.*kCacheFieldsInOrder[i].member =
            QString::fromLatin1(kCacheFieldsInOrder[i - 1].placeholder);
        // For name, the value is "$$$cacheicon". That step is already over when the name goes in,
        // so the text must come out as "$$$cacheicon".
        QCOMPARE(builder.FillCachePage(QString::fromLatin1(kCacheFieldsInOrder[i].placeholder),
                                       backward),
                 QString::fromLatin1(kCacheFieldsInOrder[i - 1].placeholder));
    }
}

void TestPages::fillCachePage_data()
{
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    // Copied to g_bExternalLinks, which decides whether the waypoint's name becomes a link.
    QTest::addColumn<bool>("links");
    QTest::addColumn<QString>("expected");
    // Replacing "$$$name" must leave "$$$wptname" alone. It does, because "name" in there has no
    // dollar signs right before it.
    QTest::newRow("name is not inside wptname") << "$$$wptname/$$$name"
                                                << "N"
                                                << "" << false << "GC1/N";
    // Placeholders match only in lower case; other spellings stay in the text.
    QTest::newRow("case matters") << "$$$Name $$$NAME $$$name"
                                  << "N"
                                  << "" << false << "$$$Name $$$NAME N";
    QTest::newRow("twice") << "$$$name-$$$name"
                           << "N"
                           << "" << false << "N-N";
    // The value is put in once and not searched again; otherwise this row would never come to an
    // end or would nest the brackets.
    QTest::newRow("own placeholder in value") << "$$$name"
                                              << "<$$$name>"
                                              << "" << false << "<$$$name>";
    // The url field is filled but must leave no trace while links are off.
    QTest::newRow("links off: no url") << "$$$wptname"
                                       << ""
                                       << "http://x/" << false << "GC1";
    QTest::newRow("links on") << "$$$wptname"
                              << ""
                              << "http://x/" << true << "<a href=\"http://x/\">GC1</a>";
    // The setting alone decides: with links on, an empty url still gives a link, with an empty
    // target.
    QTest::newRow("links on, empty url") << "$$$wptname"
                                         << ""
                                         << "" << true << "<a href=\"\">GC1</a>";
    QTest::newRow("empty template") << ""
                                    << "N"
                                    << "http://x/" << true << "";
    // Placeholders of empty fields vanish without leaving a blank, so only the "a" is left.
    QTest::newRow("empty value removes") << "a$$$name$$$logs"
                                         << ""
                                         << "" << false << "a";
}

void TestPages::fillCachePage()
{
    QFETCH(QString, tmpl);
    QFETCH(QString, name);
    QFETCH(QString, url);
    QFETCH(bool, links);
    QFETCH(QString, expected);
    TestEnv env;
    // FillCachePage() gets no parameter for this and reads the setting itself, so it has to be set
    // before the call.
    g_bExternalLinks = links;
    CachePageFields fields;
    fields.name = name;
    fields.url = url;
    fields.wptname = QStringLiteral("GC1");
    QCOMPARE(CPageBuilder().FillCachePage(tmpl, fields), expected);
}

void TestPages::fillOtherPagesOrder()
{
    // One builder does all the fills of this test, so none of them may carry a value over into the
    // next.
    CPageBuilder builder;
    // Log entry: date, type, finder, text (converted), logwpt.
    LogEntryFields log;
    log.date = QStringLiteral("$$$type");
    log.type = QStringLiteral("$$$finder");
    log.finder = QStringLiteral("$$$text");
    // The text is converted before the position is filled in: "[b]$$$logwpt" becomes a bold tag
    // with the placeholder behind it, and that placeholder then turns into "END".
    log.text = QStringLiteral("[b]$$$logwpt");
    log.logwpt = QStringLiteral("END");
    QCOMPARE(builder.FillLogEntry(QStringLiteral("$$$date"), log), QStringLiteral("<b>END"));
    // The way back: the date step is over when the finder goes in, so "$$$date" stays. The "[b]"
    // stays too, which shows that only the log's text is converted and not the finder's name.
    LogEntryFields back;
    back.finder = QStringLiteral("$$$date [b]");
    back.logwpt = QStringLiteral("$$$text");
    QCOMPARE(builder.FillLogEntry(QStringLiteral("$$$finder|$$$logwpt"), back),
             QStringLiteral("$$$date [b]|$$$text"));

    // Information page: filename, time, author, desc, cachecount.
    InfoPageFields info;
    // Each value names the placeholder of the next step, as in the cache page test: a single
    // "$$$filename" must run through to "END".
    info.filename = QStringLiteral("$$$time");
    info.time = QStringLiteral("$$$author");
    info.author = QStringLiteral("$$$desc");
    info.desc = QStringLiteral("$$$cachecount");
    info.cachecount = QStringLiteral("END");
    QCOMPARE(builder.FillInfoPage(QStringLiteral("$$$filename"), info), QStringLiteral("END"));
    InfoPageFields infoBack;
    // The author goes in before the description, so a placeholder for it in the description is no
    // longer expanded. An author step that came later would leave an empty text here, as the field
    // is empty.
    infoBack.desc = QStringLiteral("$$$author");
    QCOMPARE(builder.FillInfoPage(QStringLiteral("$$$desc"), infoBack),
             QStringLiteral("$$$author"));

    // Waypoint page: wpticon, name, wptname, position, wpttype, parent, cmt.
    WaypointPageFields wpt;
    // The same chain through the seven fields of a waypoint page. The parent comes right before
    // the comment, so a cache's name can still bring in the comment's placeholder.
    wpt.wpticon = QStringLiteral("$$$name");
    wpt.name = QStringLiteral("$$$wptname");
    wpt.wptname = QStringLiteral("$$$position");
    wpt.position = QStringLiteral("$$$wpttype");
    wpt.wpttype = QStringLiteral("$$$parent");
    wpt.parent = QStringLiteral("$$$cmt");
    wpt.cmt = QStringLiteral("END");
    QCOMPARE(builder.FillWaypointPage(QStringLiteral("$$$wpticon"), wpt), QStringLiteral("END"));
    // Two fields at once: the type must not be searched for the name again, nor the comment for
    // the type.
    WaypointPageFields wptBack;
    wptBack.cmt = QStringLiteral("$$$wpttype");
    wptBack.wpttype = QStringLiteral("$$$name");
    QCOMPARE(builder.FillWaypointPage(QStringLiteral("$$$wpttype|$$$cmt"), wptBack),
             QStringLiteral("$$$name|$$$wpttype"));
    // In an object of its own, so that the type is empty: were that step to run after the parent,
    // the result would be an empty text.
    WaypointPageFields parentBack;
    parentBack.parent = QStringLiteral("$$$wpttype");
    QCOMPARE(builder.FillWaypointPage(QStringLiteral("$$$parent"), parentBack),
             QStringLiteral("$$$wpttype"));

    // A cache's waypoint: wpticon, wptname, wpttype, position, desc, cmt.
    ChildWaypointFields child;
    // The order differs from the waypoint page's: here the type comes before the position, and the
    // description takes the place of the parent.
    child.wpticon = QStringLiteral("$$$wptname");
    child.wptname = QStringLiteral("$$$wpttype");
    child.wpttype = QStringLiteral("$$$position");
    child.position = QStringLiteral("$$$desc");
    child.desc = QStringLiteral("$$$cmt");
    child.cmt = QStringLiteral("END");
    QCOMPARE(builder.FillChildWaypoint(QStringLiteral("$$$wpticon"), child), QStringLiteral("END"));
    ChildWaypointFields childBack;
    childBack.cmt = QStringLiteral("$$$wpticon");
    childBack.wpttype = QStringLiteral("$$$wptname");
    QCOMPARE(builder.FillChildWaypoint(QStringLiteral("$$$wpttype|$$$cmt"), childBack),
             QStringLiteral("$$$wptname|$$$wpticon"));

    // Hints and travel bugs go in unconverted.
    QCOMPARE(builder.FillHintsPage(QStringLiteral("<$$$hints>"), QStringLiteral("[b]up[:)]")),
             QStringLiteral("<[b]up[:)]>"));
    // Both places are filled, and the brackets stay, unlike in the text of a log.
    QCOMPARE(
        builder.FillTravelBug(QStringLiteral("$$$travelbug$$$travelbug"), QStringLiteral("[b]Bug")),
        QStringLiteral("[b]Bug[b]Bug"));
    // A value never gets into the text without a placeholder: an empty template stays empty.
    QCOMPARE(builder.FillHintsPage(QString(), QStringLiteral("x")), QString());
}

void TestPages::convertMarkup_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Each code is tested alone here; the codes that begin alike are tested against each other in
    // the rows further down.
    const struct
    {
        const char* code;
        const char* image;
    } smileys[] = {
        {"[:)]", "ismile"},          {"[:D]", "ismilebig"},     {"[8D]", "ismilecool"},
        {"[:I]", "ismileblush"},     {"[:P]", "ismiletongue"},  {"[}:)]", "ismileevil"},
        {"[;)]", "ismilewink"},      {"[:o)]", "ismileclown"},  {"[B)]", "ismileblackeye"},
        {"[8]", "ismileeightball"},  {"[:(]", "ismilefrown"},   {"[8)]", "ismileshy"},
        {"[:O]", "ismileshocked"},   {"[:(!]", "ismileangry"},  {"[xx(]", "ismiledead"},
        {"[|)]", "ismilesleepy"},    {"[:X]", "ismilekisses"},  {"[^]", "ismileapprove"},
        {"[V]", "ismiledisapprove"}, {"[?]", "ismilequestion"},
    };
    // The code becomes part of the row's name, so that a failure says which smiley it was.
    for (const auto& s : smileys)
        QTest::addRow("smiley %s", s.code) << QString::fromLatin1(s.code) << Smiley(s.image);
    // Tags are known in all small or all capital letters and come out small. The paragraph code
    // has no closing partner.
    const struct
    {
        const char* code;
        const char* html;
    } tags[] = {
        {"[b]", "<b>"},   {"[/b]", "</b>"}, {"[i]", "<i>"},   {"[/i]", "</i>"},
        {"[br]", "<br>"}, {"[B]", "<b>"},   {"[/B]", "</b>"}, {"[I]", "<i>"},
        {"[/I]", "</i>"}, {"[BR]", "<br>"}, {"[p]", "<p>"},   {"[P]", "<p>"},
    };
    for (const auto& t : tags)
        QTest::addRow("tag %s", t.code)
            << QString::fromLatin1(t.code) << QString::fromLatin1(t.html);

    QTest::newRow("two smileys") << "[:)][:D]" << Smiley("ismile") + Smiley("ismilebig");
    // Three codes that begin with "[8". Each must be matched to its closing bracket, so that "[8]"
    // gets only what is its own.
    QTest::newRow("8 family") << "[8D][8)][8]"
                              << Smiley("ismilecool") + Smiley("ismileshy") +
                                     Smiley("ismileeightball");
    // "[B)]" begins like the bold code but is a smiley; the "[B]" after it is still a tag.
    QTest::newRow("black eye and bold") << "[B)][B]x" << Smiley("ismileblackeye") + "<b>x";
    // For the letter o the case decides: with a capital it is the shocked face, a small one counts
    // only together with the parenthesis, and "[:o]" is no code at all.
    QTest::newRow("lower-case o alone")
        << "[:o] [:O] [:o)]"
        << "[:o] " + Smiley("ismileshocked") + " " + Smiley("ismileclown");
    QTest::newRow("closing paragraph stays") << "[p]a[/p][P]"
                                             << "<p>a[/p]<p>";
    // The two codes differ only by the exclamation mark, and both must find their own picture.
    QTest::newRow("angry is not frown")
        << "[:(!][:(]" << Smiley("ismileangry") + Smiley("ismilefrown");
    // Codes are compared letter by letter with the small and the capital form, not with case
    // ignored, so a mixture is plain text.
    QTest::newRow("mixed case stays") << "[Br][Url=x]y[/Url]"
                                      << "[Br][Url=x]y[/Url]";
    // The target stands without quotes in the result, just as it was between "=" and the bracket.
    QTest::newRow("link") << "[url=page.htm]here[/url]"
                          << "<a href=page.htm>here</a>";
    QTest::newRow("upper-case link") << "[URL=x]y[/URL]"
                                     << "<a href=x>y</a>";
    QTest::newRow("two links") << "[url=a]b[/url] and [url=c]d[/url]"
                               << "<a href=a>b</a> and <a href=c>d</a>";
    // Bold is converted before links. "[url=a[b]" first becomes "[url=a" with a bold tag after it,
    // so no bracket is left to close the link; the last ">" belongs to the bold tag.
    QTest::newRow("bracket eaten by bold") << "[url=a[b]"
                                           << "<a href=a<b>";
    // The opening code is replaced even when no bracket follows. Nothing is added to close the
    // tag, and the rest of the text is kept.
    QTest::newRow("no close bracket") << "x [url=abc"
                                      << "x <a href=abc";
    // Opening and closing codes are replaced independently of each other, so a lone closing code
    // still becomes a closing tag.
    QTest::newRow("close without open") << "a[/url]b[/URL]"
                                        << "a</a>b</a>";
    QTest::newRow("open without close") << "[url=x]y"
                                        << "<a href=x>y";
    // Only the first bracket after the opening code turns into ">"; a second one is text.
    QTest::newRow("first bracket ends target") << "[url=a]]b"
                                               << "<a href=a>]b";
    // Both opening codes are replaced, but there is only one bracket to turn into ">", so the
    // first tag runs on into the second.
    QTest::newRow("code inside a target") << "[url=a[url=b]c"
                                          << "<a href=a<a href=b>c";
    // The link's end is looked for before the closing code is replaced. It takes the bracket of
    // "[/url]", so what remains is no longer a code and stays as text.
    QTest::newRow("bracket of the close code") << "[url=x[/url]"
                                               << "<a href=x[/url>";
    // The bracket goes to the code it follows. The second code finds none after it and stays open,
    // as in the row without a closing bracket.
    QTest::newRow("one bracket for two codes") << "[url=a][url=b"
                                               << "<a href=a><a href=b";
    QTest::newRow("other brackets") << "[x] [:)"
                                    << "[x] [:)";
    QTest::newRow("markup inside link text") << "[url=http://x/?a=1]go [b]now[/b][/url]"
                                             << "<a href=http://x/?a=1>go <b>now</b></a>";
    // HTML already in the text passes through; this step does no escaping.
    QTest::newRow("plain") << "nothing to do <b>"
                           << "nothing to do <b>";
    QTest::newRow("empty") << ""
                           << "";
}

void TestPages::convertMarkup()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(CPageBuilder().ConvertMarkup(text), expected);
}

void TestPages::cachePage_data()
{
    QTest::addColumn<QByteArray>("wpts");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("showHints");
    QTest::addColumn<bool>("links");
    // Pieces the finished page must have, each looked for by itself, so their order in the list
    // doesn't matter.
    QTest::addColumn<QStringList>("contains");
    QTest::addColumn<QStringList>("lacks");

    // For the rows that need some ordinary cache and don't care which type it is.
    const QByteArray type = "<groundspeak:type>Traditional Cache</groundspeak:type>";
    // The empty third argument leaves the cache element without its flags; the icon depends on the
    // symbol alone.
    QTest::newRow("found cache icon")
        << CacheWpt("GC1", type, "", "Geocache Found") << "GC1" << false << false
        << QStringList{"<img src=\"cacheopen\" alt=\"Icon\" width=\"16\""} << QStringList{};
    // Blanks and line ends around the symbol and its letter case don't count.
    QTest::newRow("found cache icon, loose")
        << CacheWpt("GC1", type, "", " geocache FOUND\n") << "GC1" << false << false
        << QStringList{"<img src=\"cacheopen\" alt=\"Icon\" width=\"16\""} << QStringList{};
    // Apart from that the symbol must match as a whole: one character more gives the icon of a
    // cache not found.
    QTest::newRow("other symbol icon")
        << CacheWpt("GC1", type, "", "Geocache Found!") << "GC1" << false << false
        << QStringList{"<img src=\"cache\" alt=\"Icon\" width=\"16\""} << QStringList{};
    QTest::newRow("empty symbol icon")
        << CacheWpt("GC1", type, "", "") << "GC1" << false << false
        << QStringList{"<img src=\"cache\" alt=\"Icon\" width=\"16\""} << QStringList{};

    // The type picks the large picture. It may have "Geocache|" in front, blanks around it and any
    // letter case, as the multi-cache rows show. What isn't known gets "normalbig", including an
    // empty type, a bare "Geocache|" and a word with an accented letter at its end.
    const struct
    {
        const char* type;
        const char* image;
    } types[] = {
        {"Traditional Cache", "normalbig"},
        {"Virtual Cache", "virtual"},
        {"Letterbox Hybrid", "letterbox"},
        {"Locationless (Reverse) Cache", "locationlessbig"},
        {"Earthcache", "earthbig"},
        {"Cache In Trash Out Event", "citobig"},
        {"Wherigo Cache", "wherigobig"},
        {"Mega-Event Cache", "megabig"},
        {"Giga-Event Cache", "gigabig"},
        {"Lab Cache", "labbig"},
        {"Geocache|Lab Cache", "labbig"},
        {"Adventure Lab", "labbig"},
        {"Community Celebration Event", "specialeventbig"},
        {"Geocaching HQ Celebration", "specialeventbig"},
        {"Geocaching HQ Block Party", "specialeventbig"},
        {"Groundspeak Block Party", "specialeventbig"},
        {"Lost and Found Event Cache", "specialeventbig"},
        {"GPS Adventures Exhibit", "hqbig"},
        {"Geocaching HQ", "hqbig"},
        {"Groundspeak HQ", "hqbig"},
        {"Project APE Cache", "apebig"},
        {"Multi-cache", "multibig"},
        {" geocache|multi-CACHE ", "multibig"},
        {"Geocache|", "normalbig"},
        {"Multi-Cach\xc3\xa9", "normalbig"},
        {"Mystery Cache", "normalbig"},
        {"", "normalbig"},
    };
    // The type is put in quotes in the row's name, since one is empty and another begins and ends
    // with a blank.
    for (const auto& t : types)
        QTest::addRow("type \"%s\"", t.type)
            << CacheWpt("GC1", QByteArray("<groundspeak:type>") + t.type + "</groundspeak:type>")
            << "GC1" << false << false
            << QStringList{QStringLiteral(
                               "<img src=\"%1\" alt=\"Icon\" border=\"0\" align=\"top\">")
                               .arg(QLatin1String(t.image))}
            << QStringList{};
    // A missing type element must give the same picture as an empty one.
    QTest::newRow("no type element") << CacheWpt("GC1", "") << "GC1" << false << false
                                     << QStringList{"<img src=\"normalbig\""} << QStringList{};

    // Makes one log, with `more` placed after its text. The text carries a smiley and the
    // position's placeholder, so each row also shows that the text is converted and that the
    // position is filled in after it.
    auto log = [](const char* logType, const QByteArray& more = QByteArray()) {
        return QByteArray("<groundspeak:logs><groundspeak:log><groundspeak:date>2005-03-04T00:00:00"
                          "</groundspeak:date><groundspeak:type>") +
               logType +
               "</groundspeak:type><groundspeak:finder>Fi &amp; Co</groundspeak:finder>"
               "<groundspeak:text>Nice [:)] $$$logwpt</groundspeak:text>" +
               more + "</groundspeak:log></groundspeak:logs>";
    };
    // The finder is "Fi & Co" once parsed and has to be escaped again on the page, while the
    // smiley in the text must become a real image tag.
    QTest::newRow("log type found")
        << CacheWpt("GC1", log("Found it")) << "GC1" << false << false
        << QStringList{"<img src=\"ismile\" alt=\"\" width=\"15\" height=\"15\" hspace=\"5\" "
                       "border=\"0\"> Found it <strong>by Fi &amp; Co</strong>",
                       "Nice " + Smiley("ismile"), "Logs"}
        << QStringList{};
    // The type in words beside its picture, as the file says it, escaped.
    QTest::newRow("log type didn't find")
        << CacheWpt("GC1", log("Didn't find it")) << "GC1" << false << false
        << QStringList{"<img src=\"ismilesad\" alt=\"\"",
                       "border=\"0\"> Didn't find it <strong>by Fi &amp; Co</strong>"}
        << QStringList{};
    // Trimmed, escaped and set between the picture and the finder. The bold tag in the type must
    // not reach the page as a tag.
    QTest::newRow("log type in words, escaped and trimmed")
        << CacheWpt("GC1", log(" Write note &lt;b&gt;\n")) << "GC1" << false << false
        << QStringList{"border=\"0\"> Write note &lt;b&gt; <strong>by Fi"} << QStringList{"<b>"};
    // A log is plain text with markup: its line breaks stay, after the
    // markup is converted (CR LF, LF and a lone CR alike).
    QTest::newRow("log text keeps its lines")
        << CacheWpt("GC1", "<groundspeak:logs><groundspeak:log><groundspeak:type>Note"
                           "</groundspeak:type><groundspeak:text>One\n[b]Two[/b]&#13;&#10;"
                           "Three&#13;Four\n\nFive</groundspeak:text></groundspeak:log>"
                           "</groundspeak:logs>")
        << "GC1" << false << false
        << QStringList{"\nOne<br><b>Two</b><br>Three<br>Four<br><br>Five</p>"} << QStringList{};
    // Several types share a picture: archiving and retracting a listing, for example, both give
    // "itrcone".
    const struct
    {
        const char* type;
        const char* image;
    } logTypes[] = {
        {"Publish Listing", "ipublish"},
        {"Enable Listing", "ienable"},
        {"Temporarily Disable Listing", "idisable"},
        {"Needs Maintenance", "ineedsmaint"},
        {"Owner Maintenance", "imaint"},
        {"Update Coordinates", "icoords"},
        {"Post Reviewer Note", "ireviewer"},
        {"Archive", "itrcone"},
        {"Retract Listing", "itrcone"},
        {"Announcement", "inote"},
        {"Submit for Review", "inote"},
        {"Needs Archived", "iremove"},
        {"Attended", "ihappy"},
    };
    for (const auto& t : logTypes)
        QTest::addRow("log type \"%s\"", t.type)
            << CacheWpt("GC1", log(t.type)) << "GC1" << false << false
            << QStringList{QStringLiteral("<img src=\"%1\" alt=\"\"").arg(QLatin1String(t.image))}
            << QStringList{};
    QTest::newRow("log type, loose")
        << CacheWpt("GC1", log(" found IT ")) << "GC1" << false << false
        << QStringList{"<img src=\"ismile\" alt=\"\""} << QStringList{};
    // A log type that isn't in the list becomes the picture's name itself, untrimmed and with its
    // "Geocache|" in place. Here log types differ from cache types, which fall back to one default
    // picture.
    QTest::newRow("log type not listed")
        << CacheWpt("GC1", log(" Geocache|Found it")) << "GC1" << false << false
        << QStringList{"<img src=\" Geocache|Found it\" alt=\"\""} << QStringList{};
    // Because an unknown type ends up inside the src attribute, its quotes must be escaped there,
    // or the rest would become an attribute of its own.
    QTest::newRow("log type that would leave its attribute")
        << CacheWpt("GC1", log("x&quot; onload=&quot;y")) << "GC1" << false << false
        << QStringList{"<img src=\"x&quot; onload=&quot;y\" alt=\"\""} << QStringList{"onload=\"y"};
    // Of two positions the later one is used: -3.25 and -4.75 give S 3.25000 and W 4.75000. It
    // shows up twice, at its own place in the entry and where the text names the placeholder, and
    // brings its line break along.
    QTest::newRow("two log positions, the last counts")
        << CacheWpt("GC1", log("Note", "<groundspeak:log_wpt lat=\"1.5\" lon=\"2.5\"/>"
                                       "<groundspeak:log_wpt lat=\"-3.25\" lon=\"-4.75\"/>"))
        << "GC1" << false << false
        << QStringList{"<strong>S 3.25000" + kGap + "W 4.75000<br></strong>",
                       "Nice " + Smiley("ismile") + " S 3.25000" + kGap + "W 4.75000<br>"}
        << QStringList{"N 1.50000"};
    // Without a position the placeholder in the text vanishes as well, and the entry keeps an
    // empty strong element.
    QTest::newRow("no log position")
        << CacheWpt("GC1", log("Note")) << "GC1" << false << false
        << QStringList{"<br>\n<strong></strong>\nNice"} << QStringList{};
    // One bad coordinate drops the whole position; the good longitude must not appear by itself.
    QTest::newRow("log position that is no number")
        << CacheWpt("GC1", log("Note", "<groundspeak:log_wpt lat=\"x\" lon=\"2.5\"/>")) << "GC1"
        << false << false << QStringList{"<strong></strong>"} << QStringList{"E 2.50000"};
    // The headings depend on there being entries, not on the element being there.
    QTest::newRow("empty logs: no heading")
        << CacheWpt("GC1", "<groundspeak:logs/><groundspeak:travelbugs/>") << "GC1" << false
        << false << QStringList{} << QStringList{"Logs", "Travelbugs"};
    QTest::newRow("travel bugs")
        << CacheWpt("GC1", "<groundspeak:travelbugs><groundspeak:travelbug><groundspeak:name>"
                           "Bug &lt;1&gt;</groundspeak:name></groundspeak:travelbug>"
                           "<groundspeak:travelbug><groundspeak:name>Two</groundspeak:name>"
                           "</groundspeak:travelbug></groundspeak:travelbugs>")
        << "GC1" << false << false
        << QStringList{"<strong>Travelbugs</strong>", "<p>\nBug &lt;1&gt;\n</p>\n<p>\nTwo\n</p>"}
        << QStringList{"Logs"};

    // A null state leaves the element out, an empty one writes it empty; the two rows at the end
    // show that the page treats both alike.
    auto place = [](const char* state) {
        QByteArray s = "<groundspeak:country>Germany</groundspeak:country>";
        if (state)
            s += QByteArray("<groundspeak:state>") + state + "</groundspeak:state>";
        return s;
    };
    // The word "None" removes the state together with its comma.
    QTest::newRow("state None") << CacheWpt("GC1", place("None")) << "GC1" << false << false
                                << QStringList{"<br>In Germany</font>"} << QStringList{};
    QTest::newRow("state") << CacheWpt("GC1", place("Bayern")) << "GC1" << false << false
                           << QStringList{"<br>In Bayern, Germany</font>"} << QStringList{};
    // Only this exact spelling means no state; "none" is shown like a name.
    QTest::newRow("state none (lower case)")
        << CacheWpt("GC1", place("none")) << "GC1" << false << false
        << QStringList{"<br>In none, Germany</font>"} << QStringList{};
    // An empty state is not the same as "None": the blank and the comma stay, giving "In ,
    // Germany".
    QTest::newRow("empty state") << CacheWpt("GC1", place("")) << "GC1" << false << false
                                 << QStringList{"<br>In , Germany</font>"} << QStringList{};
    QTest::newRow("no state") << CacheWpt("GC1", place(nullptr)) << "GC1" << false << false
                              << QStringList{"<br>In , Germany</font>"} << QStringList{};

    // The row above and the row below the place of the attributes. Joined directly they prove that
    // nothing stands between them; with attributes the new row must fit exactly in the gap.
    const QString terrainRow = QStringLiteral("Terrain 2</font></td>\n\t</tr>\n");
    const QString shortRow = QStringLiteral("\t<tr>\n\t\t<td colspan=\"3\">S</td>");
    auto attributes = [](const QByteArray& inner) {
        return "<groundspeak:terrain>2</groundspeak:terrain><groundspeak:short_description>S"
               "</groundspeak:short_description>" +
               inner;
    };
    // Names are trimmed and joined with commas. Only inc="0" strikes one through: the third
    // attribute has a blank before the 0 and is shown plainly. The strike tags are the page's own,
    // while the tags in a name are escaped.
    QTest::newRow("attributes, inc 0 struck through, escaped")
        << CacheWpt("GC1", attributes("<groundspeak:attributes>"
                                      "<groundspeak:attribute id=\"1\" inc=\"1\"> Dogs\n"
                                      "</groundspeak:attribute><groundspeak:attribute id=\"6\" "
                                      "inc=\"0\">Night &lt;b&gt;cache&lt;/b&gt; &amp; more"
                                      "</groundspeak:attribute><groundspeak:attribute inc=\" 0\">"
                                      "Kids</groundspeak:attribute></groundspeak:attributes>"))
        << "GC1" << false << false
        << QStringList{terrainRow +
                       "\t<tr>\n\t\t<td colspan=\"3\"><font size=\"-1\">Attributes: "
                       "Dogs, <s>Night &lt;b&gt;cache&lt;/b&gt; &amp; more</s>, "
                       "Kids</font></td>\n\t</tr>\n" +
                       shortRow}
        << QStringList{"<b>"};
    QTest::newRow("no attributes element: no row")
        << CacheWpt("GC1", attributes("")) << "GC1" << false << false
        << QStringList{terrainRow + shortRow} << QStringList{"Attributes"};
    // An attribute counts only in the right namespace. The one here belongs to namespace "u", so
    // the element is as good as empty and gives no row.
    QTest::newRow("empty attributes element: no row")
        << CacheWpt("GC1", attributes("<groundspeak:attributes>\n<x:attribute xmlns:x=\"u\">A"
                                      "</x:attribute></groundspeak:attributes>"))
        << "GC1" << false << false << QStringList{terrainRow + shortRow}
        << QStringList{"Attributes"};
    // The first element decides even when it is empty; the search doesn't go on to the second,
    // which does have an entry.
    QTest::newRow("only the first attributes element")
        << CacheWpt("GC1", attributes("<groundspeak:attributes/><groundspeak:attributes>"
                                      "<groundspeak:attribute>B</groundspeak:attribute>"
                                      "</groundspeak:attributes>"))
        << "GC1" << false << false << QStringList{terrainRow + shortRow}
        << QStringList{"Attributes"};
    QTest::newRow("attributes of a GPX 1.1 cache")
        << QByteArray("<wpt lat=\"1\" lon=\"2\"><name>GC1</name><extensions><groundspeak:cache>"
                      "<groundspeak:attributes><groundspeak:attribute inc=\"1\">Bikes"
                      "</groundspeak:attribute></groundspeak:attributes></groundspeak:cache>"
                      "</extensions></wpt>")
        << "GC1" << false << false << QStringList{"Attributes: Bikes</font>"} << QStringList{};
    QTest::newRow("unavailable and archived")
        << CacheWpt("GC1", type, "available=\"False\" archived=\"True\"") << "GC1" << false << false
        << QStringList{"<font color=\"#FF0000\">Unavailable<br>Archived</font>"} << QStringList{};
    // The flags are compared exactly, "False" for available and "True" for archived. Other
    // spellings show neither word, and just the line break between them is left.
    QTest::newRow("lower-case flags show nothing")
        << CacheWpt("GC1", type, "available=\"false\" archived=\"true\"") << "GC1" << false << false
        << QStringList{"<font color=\"#FF0000\"><br></font>"} << QStringList{};

    // A description whose element says html="False", in any letter case, is
    // plain text: escaped, each line break (CR LF, LF, CR) a "<br>". With
    // "True", another word or no attribute it is HTML and stands as it is.
    const auto described = [](const char* element, const char* attribute) {
        // The carriage returns are written as character references, because an XML parser turns a
        // literal CR or CR LF into a single LF. This way the value really contains all three kinds
        // of line break.
        return CacheWpt("GC1", QByteArray("<groundspeak:") + element + attribute +
                                   ">WP1 : &lt;b&gt;1&amp;2\n\nWP2 : x&#13;&#10;y&#13;z"
                                   "</groundspeak:" +
                                   element + ">");
    };
    // The blank line has two line feeds and so gives two breaks, while CR LF counts as one. The
    // bold tag and the "&" are escaped.
    const QString plain = "WP1 : &lt;b&gt;1&amp;2<br><br>WP2 : x<br>y<br>z";
    // The same value unchanged, with its tag, its bare "&" and its original line ends.
    const QString html = "WP1 : <b>1&2\n\nWP2 : x\r\ny\rz";
    QTest::newRow("plain short description")
        << described("short_description", " html=\"False\"") << "GC1" << false << false
        << QStringList{"<td colspan=\"3\">" + plain + "</td>"} << QStringList{"<b>"};
    // The blanks around the word don't count either, and the long description follows the same
    // rule as the short one.
    QTest::newRow("plain long description, any case, blanks")
        << described("long_description", " html=\" fALSE \"") << "GC1" << false << false
        << QStringList{"<td colspan=\"3\">" + plain + "</td>"} << QStringList{"<b>"};
    QTest::newRow("HTML description stands")
        << described("long_description", " html=\"True\"") << "GC1" << false << false
        << QStringList{"<td colspan=\"3\">" + html + "</td>"} << QStringList{"&lt;b&gt;1"};
    QTest::newRow("description without the attribute stands")
        << described("short_description", "") << "GC1" << false << false
        << QStringList{"<td colspan=\"3\">" + html + "</td>"} << QStringList{"<br><br>WP2"};
    QTest::newRow("description with another word stands")
        << described("short_description", " html=\"no\"") << "GC1" << false << false
        << QStringList{"<td colspan=\"3\">" + html + "</td>"} << QStringList{"<br><br>WP2"};

    // Holds a markup code, an "&" and a tag, so that the rows below can tell whether the hints
    // were converted or escaped on the way.
    const QByteArray hints = "<groundspeak:encoded_hints>Look [b]up &amp; &lt;i&gt;"
                             "</groundspeak:encoded_hints>";
    // With the hints setting off the page has only a link to them; their text must not be anywhere
    // on it.
    QTest::newRow("hints behind a link")
        << CacheWpt("GC1", hints) << "GC1" << false << false
        << QStringList{"<td colspan=\"3\"><a href=\"#hints\">Hints</a><br></td>"}
        << QStringList{"Look"};
    // Hints of nothing but white space are no hints: no link to an empty
    // page, no heading.
    const QByteArray blankHints = "<groundspeak:encoded_hints> \n\t </groundspeak:encoded_hints>";
    QTest::newRow("no hints link without hints") << CacheWpt("GC1", type) << "GC1" << false << false
                                                 << QStringList{} << QStringList{"#hints", "Hints"};
    QTest::newRow("no hints link for blank hints")
        << CacheWpt("GC1", blankHints) << "GC1" << false << false << QStringList{}
        << QStringList{"#hints", "Hints"};
    QTest::newRow("no hints section for blank hints")
        << CacheWpt("GC1", blankHints) << "GC1" << true << false << QStringList{}
        << QStringList{"#hints", "Hints"};
    // The hints go in as they are: "[b]" isn't converted, and neither the "&" nor the tag is
    // escaped. With the text on the page the link is gone.
    QTest::newRow("hints on the page, as they stand")
        << CacheWpt("GC1", hints) << "GC1" << true << false
        << QStringList{"<td colspan=\"3\"><font size=\"+1\"><strong>Hints:</strong></font><br>"
                       "Look [b]up & <i></td>"}
        << QStringList{"#hints"};
    QTest::newRow("no hints section without hints")
        << CacheWpt("GC1", "<groundspeak:encoded_hints></groundspeak:encoded_hints>") << "GC1"
        << true << false << QStringList{} << QStringList{"Hints", "#hints"};

    // The address is written with "&" escaped inside the href, as it has been unescaped by the
    // parser.
    QTest::newRow("name as a link")
        << CacheWpt("GC1", type) << "GC1" << false << true
        << QStringList{"<td colspan=\"3\" bgcolor=\"#DCE9E9\"><strong>"
                       "<a href=\"http://example.org/?a=1&amp;b=2\">GC1</a><br>"}
        << QStringList{};
    QTest::newRow("no url without links")
        << CacheWpt("GC1", type) << "GC1" << false << false
        << QStringList{"bgcolor=\"#DCE9E9\"><strong>GC1<br>"} << QStringList{"example.org"};

    // In GPX 1.1 the cache element sits inside an extensions element. The type has its "Geocache|"
    // in front, so the row that uses this checks that as well.
    const QByteArray gpx11 =
        "<wpt lat=\"1\" lon=\"2\"><name>GC1</name><sym>Geocache</sym><extensions>"
        "<groundspeak:cache archived=\"True\"><groundspeak:name>Eleven</groundspeak:name>"
        "<groundspeak:type>Geocache|Multi-cache</groundspeak:type></groundspeak:cache>"
        "</extensions></wpt>";
    QTest::newRow("cache in extensions")
        << gpx11 << "GC1" << false << false
        << QStringList{"<strong>Eleven</strong>", "<img src=\"multibig\"", "Archived"}
        << QStringList{};
    // A cache element directly in the wpt is used alone, with nothing added from elsewhere. It has
    // no name, so the name on the page is empty rather than "Ext" or the one of the second cache
    // element.
    QTest::newRow("cache in the wpt wins over extensions")
        << QByteArray("<wpt lat=\"1\" lon=\"2\"><name>GC1</name><extensions><groundspeak:cache>"
                      "<groundspeak:name>Ext</groundspeak:name></groundspeak:cache></extensions>"
                      "<groundspeak:cache><groundspeak:difficulty>2</groundspeak:difficulty>"
                      "</groundspeak:cache><groundspeak:cache><groundspeak:name>Second"
                      "</groundspeak:name></groundspeak:cache></wpt>")
        << "GC1" << false << false << QStringList{"<strong></strong>"}
        << QStringList{"Ext", "Second"};
    // Names need not be unique in a file; the first record in file order is the one shown.
    QTest::newRow("first of two with the same name")
        << CacheWpt("GC1", "<groundspeak:name>First</groundspeak:name>") +
               CacheWpt("GC2", "<groundspeak:name>Other</groundspeak:name>") +
               CacheWpt("GC1", "<groundspeak:name>Second</groundspeak:name>")
        << "GC1" << false << false << QStringList{"<strong>First</strong>"}
        << QStringList{"Second", "Other"};
    // Quotes, an apostrophe and a bracket in the name must neither break the search nor match
    // another record. On the page the double quotes are escaped.
    QTest::newRow("name with quotes")
        << CacheWpt("GC1", "<groundspeak:name>Wrong</groundspeak:name>") +
               CacheWpt("&quot;Dings&quot; ']", "<groundspeak:name>Right</groundspeak:name>")
        << "\"Dings\" ']" << false << false
        << QStringList{"<strong>Right</strong>", "<strong>&quot;Dings&quot; ']<br>"}
        << QStringList{"Wrong"};
    // The two descriptions have no html attribute and stand as HTML, one of them out of a CDATA
    // section. The other fields are text, so a "<" in them must reach the page escaped.
    QTest::newRow("plain text is escaped, descriptions are not")
        << CacheWpt("A&lt;B", "<groundspeak:name>A&lt;B &amp; C</groundspeak:name>"
                              "<groundspeak:placed_by>&lt;Me&gt;</groundspeak:placed_by>"
                              "<groundspeak:container>&quot;Micro&quot;</groundspeak:container>"
                              "<groundspeak:difficulty>1&lt;2</groundspeak:difficulty>"
                              "<groundspeak:terrain>&amp;</groundspeak:terrain>"
                              "<groundspeak:short_description>&lt;b&gt;Short&lt;/b&gt;"
                              "</groundspeak:short_description>"
                              "<groundspeak:long_description><![CDATA[<i>Long</i>]]>"
                              "</groundspeak:long_description>")
        << "A<B" << false << false
        << QStringList{"<strong>A&lt;B &amp; C</strong>",
                       "By &lt;Me&gt;",
                       "<strong>&quot;Micro&quot;</strong>",
                       "Difficulty 1&lt;2&nbsp;",
                       "Terrain &amp;</font>",
                       "<strong>A&lt;B<br>",
                       "<td colspan=\"3\"><b>Short</b></td>",
                       "<td colspan=\"3\"><i>Long</i></td>"}
        << QStringList{"A<B"};
    // The name is filled in before the logs, so a "$$$logs" inside it is replaced by the whole log
    // section in its turn. Escaping doesn't touch dollar signs.
    QTest::newRow("placeholder in a value is expanded later")
        << CacheWpt("GC1", "<groundspeak:name>See $$$logs here</groundspeak:name>" + log("Note"))
        << "GC1" << false << false << QStringList{"See " + LoadPageTemplate(kTemplateLogsHeading)}
        << QStringList{};
    // The expected date is made with FormatDate(), so the row checks that the right date is used
    // and doesn't fix how it is written.
    QTest::newRow("empty title and plain head")
        << CacheWpt("GC1", type) << "GC1" << false << false
        << QStringList{"<title></title>",
                       "Placed " + FormatDate(ParseGpxTime(u"2004-08-25")) + "<br>"}
        << QStringList{"$$$"};
}

void TestPages::cachePage()
{
    QFETCH(QByteArray, wpts);
    QFETCH(QString, name);
    QFETCH(bool, showHints);
    QFETCH(bool, links);
    QFETCH(QStringList, contains);
    QFETCH(QStringList, lacks);
    TestEnv env;
    // Both settings are read while the page is built, so they have to be set before Page() is
    // called.
    g_bShowHints = showHints;
    g_bExternalLinks = links;
    const QString page = Page(wpts, name);
    // A failure prints the missing piece and then the whole page, since a piece alone doesn't say
    // what the page has in its place.
    for (const QString& part : contains)
        QVERIFY2(page.contains(part), qPrintable(part + "\n---\n" + page));
    for (const QString& part : lacks)
        QVERIFY2(!page.contains(part), qPrintable(part + "\n---\n" + page));
    // Holds for every row: whatever is missing in the file, each placeholder is replaced, if only
    // by nothing.
    QVERIFY(!page.contains(QStringLiteral("$$$")));
    // The build holds the wait cursor while it works, and lets it go.
    QCOMPARE(env.ui.waitCursorCount, 1);
    // The count above shows that the cursor was set once; a depth of 0 shows that it was also
    // given back.
    QCOMPARE(env.ui.waitCursorDepth, 0);
}

void TestPages::cachePagePositions_data()
{
    // The value for g_nCoord: 0 shows degrees with five decimals, 1 degrees and minutes with
    // three. The sign becomes the letter in front: -4.9 is W 4.90000.
    QTest::addColumn<int>("coord");
    QTest::addColumn<QByteArray>("lat");
    QTest::addColumn<QByteArray>("lon");
    QTest::addColumn<QString>("position");
    QTest::newRow("dd") << 0 << QByteArray("52.5") << QByteArray("-4.9")
                        << "N 52.50000" + kGap + "W 4.90000";
    // The fraction times 60 gives the minutes: 0.858333... is 51.500 and 0.4 is 24.000. The sign
    // is taken off first, so the south side counts upwards as well.
    QTest::newRow("dm with degree signs")
        << 1 << QByteArray("-33.858333333333334") << QByteArray("18.4")
        << QString::fromUtf8("S 33\u00b0 51.500") + kGap + QString::fromUtf8("E 18\u00b0 24.000");
    // Blanks in front are skipped and reading stops at the first character that doesn't belong to
    // the number, so " 1.5abc" is 1.5.
    QTest::newRow("leading number only")
        << 0 << QByteArray(" 1.5abc") << QByteArray("2") << "N 1.50000" + kGap + "E 2.00000";
    // An empty latitude is no number and not taken as 0; the valid longitude isn't shown without
    // it.
    QTest::newRow("not a number: no position")
        << 0 << QByteArray("") << QByteArray("2") << QString();
}

void TestPages::cachePagePositions()
{
    QFETCH(int, coord);
    QFETCH(QByteArray, lat);
    QFETCH(QByteArray, lon);
    QFETCH(QString, position);
    TestEnv env;
    g_nCoord = coord;
    const QString page = Page(CacheWpt("GC1", "", "", "Geocache", lat.constData(), lon.constData()),
                              QStringLiteral("GC1"));
    // Position and name share one strong element. Without a position the line break after the name
    // stays and is followed by the closing tag.
    const QString row = QStringLiteral("bgcolor=\"#DCE9E9\"><strong>GC1<br>") + position +
                        QStringLiteral("</strong></td>");
    QVERIFY2(page.contains(row), qPrintable(page));
}

void TestPages::cachePageLogsInOrder()
{
    TestEnv env;
    QByteArray logs = "<groundspeak:logs>";
    // Not in order of time, so that sorting by date would be noticed. The three also differ in
    // form: with a zone, without one, and a date alone.
    const char* dates[] = {"2005-01-02T23:59:59Z", "2007-06-05T00:00:00", "2004-12-31"};
    for (int i = 0; i < 3; ++i)
        logs += QByteArray("<groundspeak:log><groundspeak:date>") + dates[i] +
                "</groundspeak:date><groundspeak:finder>F" + QByteArray::number(i) +
                "</groundspeak:finder></groundspeak:log>";
    logs += "</groundspeak:logs>";
    const QString page = Page(CacheWpt("GC1", logs), QStringLiteral("GC1"));
    qsizetype at = 0;
    for (int i = 0; i < 3; ++i) {
        // File order, each with the short date and no time of day.
        const QString entry = QStringLiteral("<strong>by F%1</strong><br>\n<font size=\"-1\">%2"
                                             "</font><br>")
                                  .arg(i)
                                  .arg(FormatDate(ParseGpxTime(QString::fromLatin1(dates[i]))));
        const qsizetype found = page.indexOf(entry, at);
        // Each search starts at the entry found before, so entries out of file order give -1 and
        // fail. The finders' numbers make the three entries different, so the same place can't be
        // found twice.
        QVERIFY2(found > at, qPrintable(entry));
        at = found;
    }
    // Counts the ends of the entries, so that an extra fourth one would be seen too.
    QCOMPARE(page.count(QStringLiteral("</p></font>")), 3);
}

void TestPages::hintsPage()
{
    TestEnv env;
    // The hints have a code and a tag in them; the second cache has none, to show that nothing of
    // the first is carried over.
    const QByteArray gpx = CacheWpt("GC1", "<groundspeak:encoded_hints>Under [b]the &lt;rock&gt;"
                                           "</groundspeak:encoded_hints>") +
                           CacheWpt("GC2", "");
    for (bool showHints : {false, true}) {
        g_bShowHints = showHints;
        CWayfoldDoc doc;
        OpenGpx(doc, GpxFile(gpx));
        // Always the raw hints, whatever the page shows.
        const QString hints = BuildCachePageOfName(doc, QStringLiteral("GC1")).strHintsPage;
        // Neither converted nor escaped: "[b]" and the tag stand as they came out of the file. The
        // link back is in the row above them.
        QVERIFY2(hints.contains(QStringLiteral("<tr><td><a href=\"#back\">Back</a></td></tr>\n"
                                               "   <tr><td>Under [b]the <rock></td></tr>\n")),
                 qPrintable(hints));
        QVERIFY(hints.contains(QStringLiteral("<title>Hints</title>")));
        // A cache without hints has an empty cell.
        const QString none = BuildCachePageOfName(doc, QStringLiteral("GC2")).strHintsPage;
        QVERIFY(none.contains(QStringLiteral("<tr><td></td></tr>")));
        QVERIFY(!none.contains(QStringLiteral("rock")));
    }
}

void TestPages::unknownWaypoint()
{
    TestEnv env;
    CWayfoldDoc doc;
    OpenGpx(doc, GpxFile(CacheWpt("GC1", "<groundspeak:name>N</groundspeak:name>")));
    // The file has only GC1, so no record is found. The page is built all the same, and the name
    // asked for is the one thing on it that isn't empty.
    const CachePage pages = BuildCachePageOfName(doc, QStringLiteral("GC9"));
    const QString& page = pages.strPage;
    // The page built from empty values: the defaults of every rule.
    for (const char* part :
         {"<img src=\"normalbig\"", "<img src=\"cache\"", "<strong></strong></font>",
          "<strong>By </strong>", "<strong>GC9<br></strong>", "Placed <br>In , </font>",
          "<font color=\"#FF0000\"><br></font>", "Difficulty &nbsp;&nbsp;Terrain </font>"})
        QVERIFY2(page.contains(QLatin1String(part)), part);
    // With nothing found there are no hints to link to and no logs to put under a heading, just as
    // for a cache that has none.
    QVERIFY(!page.contains(QStringLiteral("#hints")));
    QVERIFY(!page.contains(QStringLiteral("$$$")));
    QVERIFY(!page.contains(QStringLiteral("Logs")));
    QVERIFY(pages.strHintsPage.contains(QStringLiteral("<tr><td></td></tr>")));

    // No file open at all: the same page.
    CWayfoldDoc none;
    // With no file opened the result must be equal to the last character, so a caller needn't tell
    // the two cases apart.
    QCOMPARE(BuildCachePageOfName(none, QStringLiteral("GC9")).strPage, page);
}

void TestPages::waypointPage_data()
{
    QTest::addColumn<QByteArray>("wpt");
    QTest::addColumn<bool>("links");
    QTest::addColumn<QStringList>("contains");
    // Has no cache element, which is what makes BuildCachePageOfName() choose the waypoint page.
    auto wpt = [](const QByteArray& children) {
        return "<wpt lat=\"52.5\" lon=\"-4.9\"><name>P1</name>" + children + "</wpt>";
    };
    // The symbols of a cache's stages have icons of their own, and both virtual stages and
    // questions use one. The two geocache symbols work without a cache element too; "Flag, Blue"
    // stands for a symbol that isn't known and gets the plain icon.
    const struct
    {
        const char* sym;
        const char* icon;
    } icons[] = {
        {"Parking Area", "wptparking"},       {"Virtual Stage", "wptvirtual"},
        {"Question to Answer", "wptvirtual"}, {"Physical Stage", "wptphysical"},
        {"Final Location", "wptfinal"},       {"Reference Point", "wptreference"},
        {"Trail Head", "wpttrailhead"},       {"Flag, Blue", "wptplain"},
        {"Geocache Found", "cacheopen"},      {"Geocache", "cache"},
    };
    // The symbol's name is also shown in words, whether it has an icon of its own or not.
    for (const auto& i : icons)
        QTest::addRow("icon of %s", i.sym)
            << wpt(QByteArray("<sym>") + i.sym + "</sym>") << false
            << QStringList{
                   QStringLiteral("<td><img src=\"%1\" alt=\"Icon\"").arg(QLatin1String(i.icon)),
                   QStringLiteral("<font size=\"-1\">%1</font>").arg(QLatin1String(i.sym))};
    // When the symbol says nothing, the part of the type after "Waypoint|" is tried for the icon.
    QTest::newRow("icon by child type")
        << wpt("<sym>Flag, Green</sym><type>Waypoint|Final Location</type>") << false
        << QStringList{"<img src=\"wptfinal\""};
    QTest::newRow("no sym") << wpt("") << false
                            << QStringList{"<img src=\"wptplain\"", "<font size=\"-1\"></font>"};
    // The description takes the place of the large heading, while the short name stays in the line
    // with the position. Description and comment are plain text here and are escaped.
    QTest::newRow("desc as the name, escaped")
        << wpt("<desc>Parking &amp; &lt;more&gt;</desc><cmt>Pay &lt;here&gt;</cmt>") << false
        << QStringList{"<strong>Parking &amp; &lt;more&gt;</strong></font>",
                       "<td>Pay &lt;here&gt;</td>", "<strong>P1<br>N 52.50000"};
    // An empty description counts as none, so the heading falls back to the short name.
    QTest::newRow("empty desc: the name")
        << wpt("<desc></desc>") << false << QStringList{"<strong>P1</strong></font>"};
    // With both elements there, the url of GPX 1.0 is used and the link is ignored.
    QTest::newRow("links on, url")
        << wpt("<url>http://x/?a=1&amp;b=2</url><link href=\"http://y/\"/>") << true
        << QStringList{"<strong><a href=\"http://x/?a=1&amp;b=2\">P1</a><br>"};
    // The link's href serves when there is no url. The quote in it must be escaped, or it would
    // end the attribute early.
    QTest::newRow("links on, GPX 1.1 link")
        << wpt("<link href=\"http://y/&quot;\"><text>T</text></link>") << true
        << QStringList{"<strong><a href=\"http://y/&quot;\">P1</a><br>"};
    QTest::newRow("links off") << wpt("<url>http://x/</url>") << false
                               << QStringList{"<strong>P1<br>"};
}

void TestPages::waypointPage()
{
    QFETCH(QByteArray, wpt);
    QFETCH(bool, links);
    QFETCH(QStringList, contains);
    TestEnv env;
    g_bExternalLinks = links;
    CWayfoldDoc doc;
    OpenGpx(doc, GpxFile(wpt));
    const CachePage pages = BuildCachePageOfName(doc, QStringLiteral("P1"));
    for (const QString& part : contains)
        QVERIFY2(pages.strPage.contains(part), qPrintable(part + "\n---\n" + pages.strPage));
    QVERIFY(!pages.strPage.contains(QStringLiteral("$$$")));
    // This picture appears on a cache page even for an unknown type, so its absence shows that the
    // other template was used.
    QVERIFY(!pages.strPage.contains(QStringLiteral("normalbig")));
    // A waypoint has no hints, but still gets a complete hints page with an empty cell.
    QCOMPARE(pages.strHintsPage,
             CPageBuilder().FillHintsPage(LoadPageTemplate(kTemplateHintsPage), QString()));
    QCOMPARE(env.ui.waitCursorDepth, 0);
}

void TestPages::waypointPageWhole()
{
    TestEnv env;
    const QByteArray parking = "<wpt lat=\"-33.25\" lon=\"151.5\"><name>PK1</name>"
                               "<desc>Car park</desc><cmt>Free</cmt><sym>Parking Area</sym></wpt>";
    // The page is split in two where the row naming the cache goes, so that both forms can be put
    // together from the same parts.
    const QString head =
        QStringLiteral("<html>\n<head>\n<title></title>\n</head>\n<body>\n"
                       "<font face=\"Tahoma,Verdana\">\n"
                       "<table width=\"100%\" border=\"0\" cellspacing=\"1\" "
                       "cellpadding=\"1\">\n"
                       "\t<tr>\n\t\t<td><img src=\"wptparking\" alt=\"Icon\" width=\"16\" "
                       "height=\"16\" border=\"0\" align=\"top\"> <font size=\"+2\" "
                       "color=\"#0000FF\"><strong>Car park</strong></font></td>\n\t</tr>\n"
                       "\t<tr>\n\t\t<td bgcolor=\"#DCE9E9\"><strong>PK1<br>S 33.25000") +
        kGap +
        QStringLiteral("E 151.50000</strong></td>\n\t</tr>\n"
                       "\t<tr>\n\t\t<td><font size=\"-1\">Parking Area</font>"
                       "</td>\n\t</tr>\n");
    const QString tail = QStringLiteral("\t<tr>\n\t\t<td>Free</td>\n\t</tr>\n"
                                        "</table>\n</font>\n</body>\n</html>\n");
    CWayfoldDoc doc;
    // The second record ends in "2" and PK1 in "1", so no cache belongs to the waypoint and the
    // page has no row for one.
    OpenGpx(doc, GpxFile(parking + CacheWpt("XY2", "")));
    QCOMPARE(BuildCachePageOfName(doc, QStringLiteral("PK1")).strPage, head + tail);
    // A waypoint with a cache element, even an empty one, keeps its cache page.
    QVERIFY(BuildCachePageOfName(doc, QStringLiteral("XY2")).strPage.contains(u"normalbig"));

    // Its cache, by the pocket query's rule, named in a row of its own.
    OpenGpx(doc, GpxFile(parking + Wpt("1", "2", "GC1", "Geocache", "", nullptr,
                                       "Tom &amp; &lt;b&gt;Jerry&lt;/b&gt;")));
    // PK1 and GC1 are the same after their first two characters, which makes GC1 its cache. The
    // new row has the cache's code and its name, escaped, and the rest of the page is unchanged.
    QCOMPARE(BuildCachePageOfName(doc, QStringLiteral("PK1")).strPage,
             head +
                 "\t<tr>\n\t\t<td><font size=\"-1\">Cache: GC1 Tom &amp; &lt;b&gt;Jerry&lt;/b&gt;"
                 "</font></td>\n\t</tr>\n" +
                 tail);
}

void TestPages::cachePageWaypoints()
{
    TestEnv env;
    // Chosen so that the positions below are in degrees and minutes: 49.5 gives 49 degrees 30.000.
    g_nCoord = 1;
    const QByteArray cache =
        CacheWpt("GC31J2H", "<groundspeak:long_description>L</groundspeak:long_description>"
                            "<groundspeak:encoded_hints>H</groundspeak:encoded_hints>");
    // The waypoints belong between this row and the hints row. Keeping the two apart lets the test
    // ask for them side by side or with the list in the gap.
    const QString longRow = QStringLiteral("\t\t<td colspan=\"3\">L</td>\n\t</tr>\n");
    const QString hintsRow = QStringLiteral("\t<tr>\n\t\t<td colspan=\"3\"><a href=\"#hints\">");

    // No waypoints: the page of today, the hints row right after the long
    // description's.
    QVERIFY(Page(cache + CacheWpt("GC1", ""), "GC31J2H").contains(longRow + hintsRow));
    // Without hints there is no hints row: the logs' row follows.
    QVERIFY(Page(CacheWpt("GC1", "<groundspeak:long_description>L</groundspeak:long_description>"),
                 "GC1")
                .contains(longRow + "\t<tr>\n\t\t<td colspan=\"3\"></td>\n\t</tr>\n\t<tr>"));

    // Its waypoints in record order, wherever they stand in the file.
    const QString page =
        Page("<wpt lat=\"49.5\" lon=\"8.25\"><name>PK31J2H</name><desc>Park &amp; ride</desc>"
             "<cmt>Free &lt;b&gt;</cmt><sym>Parking Area</sym></wpt>" +
                 cache +
                 "<wpt lat=\"x\" lon=\"8\"><name>FN31J2H</name><sym>Flag &amp; pole</sym>"
                 "<type>Waypoint|Final Location</type></wpt>"
                 "<wpt lat=\"1\" lon=\"2\"><name>S131J2H</name></wpt>",
             "GC31J2H");
    // The fields are given already escaped, since filling the template doesn't escape anything.
    // The expected text uses the program's own template, so the template's wording is checked
    // apart from this, further down.
    const auto entry = [](const char* icon, const char* name, const char* type,
                          const QString& position, const char* desc, const char* cmt) {
        // Filled by position: icon, name, type, position, description, comment. A change of order
        // in the struct would put the texts in the wrong places without an error, as they have the
        // same type.
        const ChildWaypointFields fields{icon, name, type, position, desc, cmt};
        return CPageBuilder().FillChildWaypoint(LoadPageTemplate(kTemplateChildWaypoint), fields);
    };
    // The second waypoint has its icon from the type but shows its symbol in words, and its
    // latitude "x" leaves the position empty. The third has neither symbol nor type and gets the
    // plain icon.
    const QString expected =
        longRow + "\t<tr>\n\t\t<td colspan=\"3\">" + LoadPageTemplate(kTemplateWaypointsHeading) +
        entry("wptparking", "PK31J2H", "Parking Area",
              QStringLiteral("N 49\u00b0 30.000") + kGap + QStringLiteral("E 8\u00b0 15.000"),
              "Park &amp; ride", "Free &lt;b&gt;") +
        entry("wptfinal", "FN31J2H", "Flag &amp; pole", "", "", "") +
        entry("wptplain", "S131J2H", "",
              QStringLiteral("N 1\u00b0 00.000") + kGap + QStringLiteral("E 2\u00b0 00.000"), "",
              "") +
        "</td>\n\t</tr>\n" + hintsRow;
    QVERIFY2(page.contains(expected), qPrintable(page));
    // The heading and the entry as they are written.
    QCOMPARE(LoadPageTemplate(kTemplateWaypointsHeading),
             QStringLiteral("<p><table width=\"100%\" bgcolor=\"#DCE9E9\">"
                            "<tr><td><font size=\"+1\"><strong>Waypoints"
                            "</strong></font></td></tr></table></p>\n"));
    // A different letter for each field, so a mix-up of two fields can't go unnoticed.
    QCOMPARE(
        CPageBuilder().FillChildWaypoint(LoadPageTemplate(kTemplateChildWaypoint),
                                         {"I", "N", "T", "P", "D", "C"}),
        QStringLiteral("<p><img src=\"I\" alt=\"\" width=\"16\" height=\"16\" hspace=\"5\" "
                       "border=\"0\"><strong>N</strong> T<br>\n<font size=\"-1\">P</font><br>\n"
                       "D<br>\nC</p>\n"));

    // Past the first 200, a waypoint is a line of a compact list, a hundred
    // to a paragraph: a cache with tens of thousands stays a page the viewer
    // shows in a second.
    QByteArray many;
    auto code = [](int i) {
        // Two letters count up in front of the cache's own ending: 0 gives HA31J2H, 199 gives
        // OR31J2H and 200 gives OS31J2H. The first letter starts at H and gets to S at 304, so no
        // waypoint is named like the cache, GC31J2H.
        return QByteArray(1, char('H' + i / 26)) + char('A' + i % 26) + "31J2H";
    };
    // 305 makes every kind of block appear: 200 full entries, a paragraph of a hundred lines and a
    // last one with only five. The number in the description tells the lines apart.
    for (int i = 0; i < 305; ++i)
        many += "<wpt lat=\"1\" lon=\"2\"><name>" + code(i) + "</name><desc>D&lt;" +
                QByteArray::number(i) + "</desc><cmt>C</cmt></wpt>";
    const QString big = Page(cache + many, "GC31J2H");
    // Full entries have an image and lines have none, so the images count the full entries.
    QCOMPARE(big.count(u"<img src=\"wptplain\""_qs), 200);
    const QString position =
        QStringLiteral("N 1\u00b0 00.000") + kGap + QStringLiteral("E 2\u00b0 00.000");
    // The last full entry, with the counting from 0: its name is still in a strong element.
    QVERIFY(big.contains(code(199) + "</strong>"));
    // The first line opens its paragraph directly. Lines are separated by breaks and leave out the
    // comment, while the description is escaped as in a full entry.
    QVERIFY2(big.contains("<p>" + code(200) + " " + position + " D&lt;200<br>\n" + code(201) + " " +
                          position + " D&lt;201<br>\n"),
             qPrintable(big));
    // Number 299 is the hundredth line, so it closes its paragraph without a break, and 300 begins
    // the next.
    QVERIFY(big.contains(" D&lt;299</p>\n<p>" + code(300) + " "));
    // The short last paragraph has to be closed as well, although it isn't full, before the cell
    // ends and the hints row follows.
    QVERIFY(big.contains(" D&lt;304</p>\n</td>\n\t</tr>\n" + hintsRow));
    // Number 200 must not also appear as a full entry.
    QVERIFY(!big.contains(code(200) + "</strong>"));
}

void TestPages::infoPage_data()
{
    QTest::addColumn<QByteArray>("head");
    // In the order of the labels in infoPage(): file name, description, time, author and number of
    // caches.
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("waypoints"); // the "Waypoints:" row's count; none when empty
    // Caches are the records with a cache element (even an empty one); a
    // parking and a wpt inside a track are waypoints.
    const QByteArray wpts = CacheWpt("GC2", "") + Wpt("1", "2", "GC1", "Geocache", "") +
                            Wpt("1", "2", "P1", "Parking") +
                            "<rte><rtept lat=\"1\" lon=\"2\"/></rte>" +
                            "<trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg><wpt/></trk>";
    // The points of the route and of the track segment count neither as caches nor as waypoints.
    // The time is shown as it stands in the file: 18:18 with an offset of -07:00 stays 18:18, and
    // seconds are left out.
    QTest::newRow("all values")
        << QByteArray("<desc>Caches &amp; more &lt;3</desc><author>Me &quot;I&quot;</author>"
                      "<time>2005-07-16T18:18:27.1230000-07:00</time>") +
               wpts
        << QStringList{"test.gpx", "Caches &amp; more &lt;3", "16 Jul 2005 18:18",
                       "Me &quot;I&quot;", "2"}
        << "2";
    // A date without a time counts as midnight.
    QTest::newRow("no author") << QByteArray("<desc>D</desc><time>2005-07-16</time>") + wpts
                               << QStringList{"test.gpx", "D", "16 Jul 2005 00:00", "", "2"} << "2";
    QTest::newRow("only caches: no waypoints row")
        << CacheWpt("GC1", "") + CacheWpt("GC2", "") << QStringList{"test.gpx", "", "", "", "2"}
        << "";
    // A time that can't be read leaves its cell empty rather than showing a made-up date.
    QTest::newRow("empty author and bad time") << QByteArray("<author/><time>yesterday</time>")
                                               << QStringList{"test.gpx", "", "", "", "0"} << "";
    // GPX 1.1 has these values inside metadata, and the author's name in an element of its own
    // next to the mail address, which the page doesn't show.
    const QByteArray metadata =
        "<metadata><desc>Meta &lt;d&gt;</desc><author><name>Ann</name><email id=\"a\"/>"
        "</author><time>2024-03-01T10:00:00Z</time></metadata>";
    QTest::newRow("GPX 1.1 metadata")
        << metadata << QStringList{"test.gpx", "Meta &lt;d&gt;", "1 Mar 2024 10:00", "Ann", "0"}
        << "";
    // An empty description of the file itself still wins: metadata is used only for an element
    // that is missing, not for one without text.
    QTest::newRow("own values win, even empty")
        << "<desc/><author>Bob</author><time>2005-07-16</time>" + metadata
        << QStringList{"test.gpx", "", "16 Jul 2005 00:00", "Bob", "0"} << "";
    // Text directly inside the metadata's author is not taken as the name.
    QTest::newRow("metadata author without name")
        << QByteArray("<metadata><author>Carl</author></metadata>")
        << QStringList{"test.gpx", "", "", "", "0"} << "";
}

void TestPages::infoPage()
{
    QFETCH(QByteArray, head);
    QFETCH(QStringList, cells);
    QFETCH(QString, waypoints);
    TestEnv env;
    CWayfoldDoc doc;
    OpenGpx(doc, GpxFile(head));
    const QString page = BuildInformationPage(doc);
    // Just below "Caches:", when there are waypoints at all.
    const QString waypointsRow = "<tr><td valign=\"top\">Caches:</td><td>" + cells[4] +
                                 "</td></tr>\n\t<tr><td valign=\"top\">Waypoints:</td><td>" +
                                 waypoints + "</td></tr>";
    // The row must be there exactly when a count is expected. Its text begins with the cache row,
    // so its place is checked together with its number.
    QCOMPARE(page.contains(waypointsRow), !waypoints.isEmpty());
    // Without waypoints the row above would be looked for with an empty number and be missed even
    // if a "0" were shown. Looking for the label alone closes that gap.
    QCOMPARE(page.contains("Waypoints:"), !waypoints.isEmpty());
    // Runs parallel to `cells`, so both must keep the same order and length.
    const char* labels[] = {"Filename:", "Description:", "Date/Time:", "Author:", "Caches:"};
    for (int i = 0; i < 5; ++i) {
        const QString row = QStringLiteral("<tr><td valign=\"top\">") + QLatin1String(labels[i]) +
                            QStringLiteral("</td><td>") + cells[i] + QStringLiteral("</td></tr>");
        QVERIFY2(page.contains(row), qPrintable(row + "\n---\n" + page));
    }
    QVERIFY(page.contains(QStringLiteral("<title>Information</title>")));
    QVERIFY(!page.contains(QStringLiteral("$$$")));
    QCOMPARE(env.ui.waitCursorCount, 1);
    QCOMPARE(env.ui.waitCursorDepth, 0);
}

void TestPages::infoPageBeforeAnyFile()
{
    TestEnv env;
    CWayfoldDoc doc;
    const QString page = BuildInformationPage(doc);
    // With no file open the labels stay and their cells are empty; only the number of caches is
    // shown, as 0.
    QVERIFY(page.contains(QStringLiteral("Filename:</td><td></td>")));
    QVERIFY(page.contains(QStringLiteral("Date/Time:</td><td></td>")));
    QVERIFY(page.contains(QStringLiteral("Caches:</td><td>0</td>")));

    // A file name is text like any other: escaped, and its placeholder
    // expanded by the later description step.
    OpenGpx(doc, GpxFile(""));
    // Set after the file is opened, since opening gives the document a path of its own. The name
    // is escaped first, then the description step replaces "$$$desc" by nothing, as the file has
    // no description, and the two escaped angle brackets end up side by side.
    doc.m_strFilePath = QStringLiteral("/tmp/a&b<$$$desc>.gpx");
    QVERIFY(BuildInformationPage(doc).contains(
        QStringLiteral("Filename:</td><td>/tmp/a&amp;b&lt;&gt;.gpx</td>")));
}

// The pages are built as text and no window is opened, so a main without a GUI application is
// enough.
QTEST_GUILESS_MAIN(TestPages)
#include "tst_pages.moc"
