// wayfold-cli list: the list's rows in the list's order.

#include "cli/clioptions.h"
#include "cli/commands.h"

#include "common/settingsstore.h"
#include "common/textformat.h"
#include "document/wayfolddoc.h"
#include "list/rowfilter.h"
#include "list/waypointrows.h"

#include <charconv>

namespace {

// A cell of the tab-separated form: a tab or line end inside a text (a name
// written with "&#9;", a pretty-printed description) would split the row,
// so each is written as one space.
void AppendCell(QString& out, const QString& text)
{
    const qsizetype start = out.size();
    out += text;
    for (qsizetype i = start; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c == u'\t' || c == u'\n' || c == u'\r')
            out[i] = u' ';
    }
}

void AppendJsonString(QString& out, const QString& text)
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
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(QLatin1StringView(buf, r.ptr - buf));
}

void AppendJsonRow(QString& out, const CWaypoint& w, int index, CRowTexts& texts)
{
    // Plain appends: a chained arg() would also expand "%1" inside names.
    out += u"{\"index\": ";
    AppendInt(out, index);
    out += u", \"kind\": ";
    AppendInt(out, w.m_nKind);
    out += u", \"name\": ";
    AppendJsonString(out, w.m_strName);
    out += u", \"urlname\": ";
    AppendJsonString(out, w.m_strUrlName);
    out += u", \"lat\": ";
    AppendG17(out, w.m_dLat);
    out += u", \"lon\": ";
    AppendG17(out, w.m_dLon);
    out += u", \"distance\": ";
    AppendG17(out, w.m_dDistance);
    out += u", \"bearing\": ";
    AppendG17(out, w.m_dBearing);
    out += u", \"placed\": ";
    AppendInt(out, w.m_timePlaced);
    out += u", \"logged\": ";
    AppendInt(out, w.m_timeLastLog);
    out += u", \"texts\": [";
    for (int c = 0; c < kColumnCount; ++c) {
        if (c)
            out += u", ";
        AppendJsonString(out, texts.Text(w, c));
    }
    out += u"]}";
}

// Writes what has piled up once it is large, so that the whole output is
// never held twice (as text and as UTF-8). Called between rows only: a
// surrogate pair is never split between two writes.
void FlushIfLarge(QString& out)
{
    if (out.size() >= (qsizetype(1) << 20)) {
        WriteOut(out);
        out.clear();
    }
}

} // namespace

int RunList(const QStringList& argsIn)
{
    QStringList args = argsIn;
    const bool json = TakeFlag(args, QStringLiteral("--json"));
    const bool companion = TakeCompanionFlag(args);
    QString sortText;
    bool hasSort = false;
    if (!TakeValue(args, QStringLiteral("--sort"), sortText, hasSort))
        return kExitUsage;
    int sortKey = ReadSortKey();
    if (hasSort) {
        bool ok = false;
        sortKey = sortText.toInt(&ok);
        // 0 and numbers past the last column name no column: the list would
        // come out in some order while claiming the one asked for.
        if (!ok || sortKey == 0 || sortKey > kColumnCount || sortKey < -kColumnCount) {
            WriteErr(QStringLiteral("wayfold-cli: --sort takes a column number 1 to 6, "
                                    "negative for descending\n"));
            return kExitUsage;
        }
    }
    CRowFilter filter;
    if (!TakeFilterOptions(args, filter))
        return kExitUsage;
    QStringList files;
    if (!TakeFiles(args, 0, files))
        return kExitUsage;

    CWayfoldDoc doc;
    const bool loaded = OpenForCli(doc, files, companion) == CliOpen::Loaded;

    std::vector<int> rows = doc.ShownRecords();
    SortRecordIndices(rows, doc, sortKey);
    if (!filter.ShowsAll()) {
        const CRowTest test(filter);
        std::erase_if(rows, [&](int index) { return !test.Accepts(*doc.GetWaypoint(index)); });
    }

    QString out;
    out.reserve((qsizetype(1) << 20) + 4096);
    CRowTexts texts;
    if (json) {
        out += u'[';
        for (size_t i = 0; i < rows.size(); ++i) {
            out += i ? u",\n " : u"\n ";
            AppendJsonRow(out, *doc.GetWaypoint(rows[i]), rows[i], texts);
            FlushIfLarge(out);
        }
        out += rows.empty() ? u"]\n" : u"\n]\n";
    } else {
        for (int c = 0; c < kColumnCount; ++c) {
            if (c)
                out += u'\t';
            out += ColumnTitle(c);
        }
        out += u'\n';
        for (int index : rows) {
            const CWaypoint& w = *doc.GetWaypoint(index);
            for (int c = 0; c < kColumnCount; ++c) {
                if (c)
                    out += u'\t';
                AppendCell(out, texts.Text(w, c));
            }
            out += u'\n';
            FlushIfLarge(out);
        }
    }
    WriteOut(out);
    return loaded ? kExitOk : kExitLoadFailed;
}
