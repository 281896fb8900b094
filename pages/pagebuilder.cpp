#include "pages/pagebuilder.h"

#include "common/settingsstore.h"
#include "common/textformat.h"

#include <QStringView>

namespace {

struct MarkupStep
{
    const char16_t* code;
    const char16_t* html;
};

#define WAYFOLD_SMILEY(name) u"<img src=\"" name u"\" border=\"0\" hspace=\"2\">"

// No code occurs inside another and every replacement is a whole tag, so the
// result does not depend on this order; it is kept all the same.
const MarkupStep kMarkupSteps[] = {
    {u"[:)]", WAYFOLD_SMILEY(u"ismile")},
    {u"[:D]", WAYFOLD_SMILEY(u"ismilebig")},
    {u"[8D]", WAYFOLD_SMILEY(u"ismilecool")},
    {u"[:I]", WAYFOLD_SMILEY(u"ismileblush")},
    {u"[:P]", WAYFOLD_SMILEY(u"ismiletongue")},
    {u"[}:)]", WAYFOLD_SMILEY(u"ismileevil")},
    {u"[;)]", WAYFOLD_SMILEY(u"ismilewink")},
    {u"[:o)]", WAYFOLD_SMILEY(u"ismileclown")},
    {u"[B)]", WAYFOLD_SMILEY(u"ismileblackeye")},
    {u"[8]", WAYFOLD_SMILEY(u"ismileeightball")},
    {u"[:(]", WAYFOLD_SMILEY(u"ismilefrown")},
    {u"[8)]", WAYFOLD_SMILEY(u"ismileshy")},
    {u"[:O]", WAYFOLD_SMILEY(u"ismileshocked")},
    {u"[:(!]", WAYFOLD_SMILEY(u"ismileangry")},
    {u"[xx(]", WAYFOLD_SMILEY(u"ismiledead")},
    {u"[|)]", WAYFOLD_SMILEY(u"ismilesleepy")},
    {u"[:X]", WAYFOLD_SMILEY(u"ismilekisses")},
    {u"[^]", WAYFOLD_SMILEY(u"ismileapprove")},
    {u"[V]", WAYFOLD_SMILEY(u"ismiledisapprove")},
    {u"[?]", WAYFOLD_SMILEY(u"ismilequestion")},
    {u"[b]", u"<b>"},
    {u"[/b]", u"</b>"},
    {u"[i]", u"<i>"},
    {u"[/i]", u"</i>"},
    {u"[br]", u"<br>"},
    {u"[B]", u"<b>"},
    {u"[/B]", u"</b>"},
    {u"[I]", u"<i>"},
    {u"[/I]", u"</i>"},
    {u"[BR]", u"<br>"},
    {u"[p]", u"<p>"},
    {u"[P]", u"<p>"},
};

#undef WAYFOLD_SMILEY

// One replacement step of a fill: every occurrence in the whole current text.
void Step(QString& text, const char16_t* placeholder, const QString& value)
{
    Replace(text, QString::fromUtf16(placeholder), value);
}

} // namespace

CPageBuilder::~CPageBuilder() = default;

QString CPageBuilder::FillCachePage(const QString& strTemplate, const CachePageFields& fields) const
{
    QString page = strTemplate;
    Step(page, u"$$$wpttime", fields.wpttime);
    Step(page, u"$$$wpticon", fields.wpticon);
    Step(page, u"$$$title", fields.title);
    Step(page, u"$$$cacheicon", fields.cacheicon);
    Step(page, u"$$$name", fields.name);
    Step(page, u"$$$placed_by", fields.placed_by);
    Step(page, u"$$$available", fields.available);
    Step(page, u"$$$archived", fields.archived);
    Step(page, u"$$$container", fields.container);
    if (g_bExternalLinks)
        Step(page, u"$$$wptname",
             QStringLiteral("<a href=\"") + fields.url + QStringLiteral("\">") + fields.wptname +
                 QStringLiteral("</a>"));
    else
        Step(page, u"$$$wptname", fields.wptname);
    Step(page, u"$$$difficulty", fields.difficulty);
    Step(page, u"$$$terrain", fields.terrain);
    Step(page, u"$$$position", fields.position);
    Step(page, u"$$$state", fields.state);
    Step(page, u"$$$country", fields.country);
    Step(page, u"$$$short", fields.short_);
    Step(page, u"$$$long", fields.long_);
    Step(page, u"$$$hints", fields.hints);
    Step(page, u"$$$logs", fields.logs);
    Step(page, u"$$$travelbugs", fields.travelbugs);
    return page;
}

QString CPageBuilder::FillLogEntry(const QString& strTemplate, const LogEntryFields& fields) const
{
    QString entry = strTemplate;
    Step(entry, u"$$$date", fields.date);
    Step(entry, u"$$$type", fields.type);
    Step(entry, u"$$$finder", fields.finder);
    Step(entry, u"$$$text", ConvertMarkup(fields.text));
    Step(entry, u"$$$logwpt", fields.logwpt);
    return entry;
}

QString CPageBuilder::FillTravelBug(const QString& strTemplate, const QString& strName) const
{
    QString entry = strTemplate;
    Step(entry, u"$$$travelbug", strName);
    return entry;
}

QString CPageBuilder::FillInfoPage(const QString& strTemplate, const InfoPageFields& fields) const
{
    QString page = strTemplate;
    Step(page, u"$$$filename", fields.filename);
    Step(page, u"$$$time", fields.time);
    Step(page, u"$$$author", fields.author);
    Step(page, u"$$$desc", fields.desc);
    Step(page, u"$$$cachecount", fields.cachecount);
    return page;
}

QString CPageBuilder::FillHintsPage(const QString& strTemplate, const QString& strHints) const
{
    QString page = strTemplate;
    Step(page, u"$$$hints", strHints);
    return page;
}

QString CPageBuilder::ConvertMarkup(const QString& strText) const
{
    QString text = strText;
    for (const MarkupStep& step : kMarkupSteps)
        Step(text, step.code, QString::fromUtf16(step.html));
    return ConvertLinks(text);
}

QString CPageBuilder::ConvertLinks(const QString& strText) const
{
    static const QString kOpen = QStringLiteral("[url=");
    QString text = strText;
    Replace(text, QStringLiteral("[URL="), kOpen);
    for (;;) {
        const qsizetype p = text.indexOf(kOpen);
        if (p < 0)
            break;
        // The close bracket lies beyond the five code characters, so
        // changing it first leaves p where it is.
        const qsizetype q = text.indexOf(u']', p);
        if (q >= 0)
            text[q] = u'>';
        text.replace(p, kOpen.size(), QStringLiteral("<a href="));
    }
    Replace(text, QStringLiteral("[/url]"), QStringLiteral("</a>"));
    Replace(text, QStringLiteral("[/URL]"), QStringLiteral("</a>"));
    return text;
}
