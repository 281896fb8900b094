#include "pages/pagebuilder.h"

#include "common/settingsstore.h"
#include "common/textformat.h"

#include <QStringView>

#include <vector>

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

// One replacement step of the markup: every occurrence in the whole current text.
void Step(QString& text, const char16_t* placeholder, const QString& value)
{
    Replace(text, QString::fromUtf16(placeholder), value);
}

// One fill of a template, step by step in the fill's fixed order: each step
// replaces its placeholder throughout the current text, values put in by
// earlier steps included, so a value that holds the name of a later
// placeholder is expanded by that later step.
//
// A text from a file may hold a placeholder's name any number of times,
// though, and each would pull in the whole later value again: a description
// of a thousand "$$$logs" would repeat every log a thousand times and turn a
// file of a hundred kilobytes into a page of gigabytes. So the page may grow
// to twice what its template and values hold together, which no page
// of a real file comes near; occurrences past that stay as written.
class CTemplateFill
{
public:
    explicit CTemplateFill(const QString& strTemplate) : m_text(strTemplate) {}

    void Step(const char16_t* placeholder, const QString& value)
    {
        m_steps.push_back({placeholder, value});
    }

    QString Result()
    {
        qsizetype total = m_text.size();
        for (const auto& step : m_steps)
            total += step.value.size();
        // Twice the inputs always leaves room to expand the largest value once more.
        const qsizetype budget = 2 * total + 1024;
        for (const auto& step : m_steps)
            ReplaceWithin(m_text, QString::fromUtf16(step.placeholder), step.value, budget);
        return m_text;
    }

private:
    // Replace's left-to-right, non-overlapping replacement, stopping before
    // the text would grow past `budget` characters. The text is made at its
    // final size, or shrunk in place: a page of tens of thousands of logs is
    // tens of megabytes, and a text grown by doubling holds up to half as
    // much again, twice over while it moves.
    static void ReplaceWithin(QString& text, const QString& from, const QString& to,
                              qsizetype budget)
    {
        const qsizetype growth = to.size() - from.size();
        if (growth <= 0) {
            text.replace(from, to);
            return;
        }
        qsizetype size = text.size();
        qsizetype count = 0;
        for (qsizetype i = text.indexOf(from); i >= 0 && size + growth <= budget;
             i = text.indexOf(from, i + from.size())) {
            size += growth;
            ++count;
        }
        if (count == 0)
            return;
        QString out;
        out.reserve(size);
        qsizetype pos = 0;
        for (qsizetype n = 0; n < count; ++n) {
            const qsizetype i = text.indexOf(from, pos);
            out += QStringView(text).mid(pos, i - pos);
            out += to;
            pos = i + from.size();
        }
        out += QStringView(text).mid(pos);
        text = std::move(out);
    }

    struct PendingStep
    {
        const char16_t* placeholder;
        QString value;
    };
    QString m_text;
    std::vector<PendingStep> m_steps;
};

// The waypoint's name, as a link to its url when external links are on.
QString LinkedName(const QString& strName, const QString& strUrl)
{
    if (!g_bExternalLinks)
        return strName;
    return QStringLiteral("<a href=\"") + strUrl + QStringLiteral("\">") + strName +
           QStringLiteral("</a>");
}

} // namespace

QString CachePageRow(const QString& strCell)
{
    if (strCell.isEmpty())
        return QString();
    return QStringLiteral("\t<tr>\n\t\t<td colspan=\"3\">") + strCell +
           QStringLiteral("</td>\n\t</tr>\n");
}

QString LineBreaksAsHtml(const QString& text)
{
    QString html;
    html.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            html += QStringLiteral("<br>");
        } else if (c == u'\n') {
            html += QStringLiteral("<br>");
        } else {
            html += c;
        }
    }
    return html;
}

QString PlainTextHtml(const QString& text)
{
    return LineBreaksAsHtml(HtmlEscape(text));
}

QString WaypointPageRow(const QString& strCell)
{
    if (strCell.isEmpty())
        return QString();
    return QStringLiteral("\t<tr>\n\t\t<td>") + strCell + QStringLiteral("</td>\n\t</tr>\n");
}

CPageBuilder::~CPageBuilder() = default;

namespace {

// One fill of a template by its table of placeholders.
template <typename Fields, std::size_t N>
QString FillByTable(const CPageBuilder& builder, const QString& strTemplate, const Fields& fields,
                    const PagePlaceholder<Fields> (&rows)[N])
{
    CTemplateFill page(strTemplate);
    for (const PagePlaceholder<Fields>& row : rows) {
        const QString& text = fields.*row.field;
        switch (row.value) {
        case PageValue::AsIs:
            page.Step(row.name, text);
            break;
        case PageValue::LinkedToUrl:
            if constexpr (requires { fields.url; })
                page.Step(row.name, LinkedName(text, fields.url));
            break;
        case PageValue::LogText:
            page.Step(row.name, LineBreaksAsHtml(builder.ConvertMarkup(text)));
            break;
        }
    }
    return page.Result();
}

} // namespace

QString CPageBuilder::FillCachePage(const QString& strTemplate, const CachePageFields& fields) const
{
    return FillByTable(*this, strTemplate, fields, kCachePagePlaceholders);
}

QString CPageBuilder::FillWaypointPage(const QString& strTemplate,
                                       const WaypointPageFields& fields) const
{
    return FillByTable(*this, strTemplate, fields, kWaypointPagePlaceholders);
}

QString CPageBuilder::FillLogEntry(const QString& strTemplate, const LogEntryFields& fields) const
{
    return FillByTable(*this, strTemplate, fields, kLogEntryPlaceholders);
}

QString CPageBuilder::FillChildWaypoint(const QString& strTemplate,
                                        const ChildWaypointFields& fields) const
{
    return FillByTable(*this, strTemplate, fields, kChildWaypointPlaceholders);
}

QString CPageBuilder::FillTravelBug(const QString& strTemplate, const QString& strName) const
{
    CTemplateFill entry(strTemplate);
    entry.Step(kTravelBugPlaceholder, strName);
    return entry.Result();
}

QString CPageBuilder::FillInfoPage(const QString& strTemplate, const InfoPageFields& fields) const
{
    return FillByTable(*this, strTemplate, fields, kInfoPagePlaceholders);
}

QString CPageBuilder::FillHintsPage(const QString& strTemplate, const QString& strHints) const
{
    CTemplateFill page(strTemplate);
    page.Step(kHintsPlaceholder, strHints);
    return page.Result();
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
    static const QString kHref = QStringLiteral("<a href=");
    QString text = strText;
    Replace(text, QStringLiteral("[URL="), kOpen);
    // Each opening code, from the left, turns the first "]" after it that no
    // code before it took into ">", and becomes "<a href=". Both passes go
    // once through the text: a log of many thousand codes must not take a
    // search from the start for each of them.
    std::vector<qsizetype> opens;
    qsizetype closeFrom = 0;
    for (qsizetype p = text.indexOf(kOpen); p >= 0; p = text.indexOf(kOpen, p + kOpen.size())) {
        opens.push_back(p);
        const qsizetype q = closeFrom < text.size() ? text.indexOf(u']', qMax(p, closeFrom)) : -1;
        if (q >= 0) {
            text[q] = u'>';
            closeFrom = q + 1;
        } else {
            closeFrom = text.size();
        }
    }
    if (!opens.empty()) {
        QString linked;
        linked.reserve(text.size() + qsizetype(opens.size()) * (kHref.size() - kOpen.size()));
        qsizetype from = 0;
        for (const qsizetype p : opens) {
            linked += QStringView(text).mid(from, p - from);
            linked += kHref;
            from = p + kOpen.size();
        }
        linked += QStringView(text).mid(from);
        text = linked;
    }
    Replace(text, QStringLiteral("[/url]"), QStringLiteral("</a>"));
    Replace(text, QStringLiteral("[/URL]"), QStringLiteral("</a>"));
    return text;
}
