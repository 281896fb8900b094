// wayfold-cli list: the list's rows in the list's order.

#include "cli/clioptions.h"
#include "cli/commands.h"

#include "common/settingsstore.h"
#include "common/textformat.h"
#include "document/wayfolddoc.h"
#include "list/rowfilter.h"
#include "list/waypointrows.h"

#include <numeric>

namespace {

QString JsonString(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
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
    return out;
}

QString JsonDouble(double value)
{
    return CFormat("%.17g", value);
}

QString JsonRow(const CWaypoint& w, int index)
{
    QString texts;
    for (int c = 0; c < kColumnCount; ++c) {
        if (c)
            texts += u", ";
        texts += JsonString(RowText(w, c));
    }
    // Plain concatenation: a chained arg() would also expand "%1" inside names.
    return QStringLiteral("{\"index\": ") + QString::number(index) +
           ", \"kind\": " + QString::number(w.m_nKind) + ", \"name\": " + JsonString(w.m_strName) +
           ", \"urlname\": " + JsonString(w.m_strUrlName) + ", \"lat\": " + JsonDouble(w.m_dLat) +
           ", \"lon\": " + JsonDouble(w.m_dLon) + ", \"distance\": " + JsonDouble(w.m_dDistance) +
           ", \"bearing\": " + JsonDouble(w.m_dBearing) +
           ", \"placed\": " + QString::number(w.m_timePlaced) +
           ", \"logged\": " + QString::number(w.m_timeLastLog) + ", \"texts\": [" + texts + "]}";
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
        if (!ok) {
            WriteErr(QStringLiteral("wayfold-cli: --sort takes a column number 1 to 6, "
                                    "negative for descending\n"));
            return kExitUsage;
        }
    }
    CRowFilter filter;
    bool hasFilter = false;
    if (!TakeValue(args, QStringLiteral("--filter"), filter.strText, hasFilter))
        return kExitUsage;
    QString kindText;
    bool hasKind = false;
    if (!TakeValue(args, QStringLiteral("--kind"), kindText, hasKind))
        return kExitUsage;
    if (hasKind) {
        filter.nKind = KindFromText(kindText);
        if (filter.nKind < 0) {
            WriteErr(QStringLiteral("wayfold-cli: --kind takes a kind number 0 to 26 or its "
                                    "name, such as Multi\n"));
            return kExitUsage;
        }
    }
    filter.bHideFound = TakeFlag(args, QStringLiteral("--hide-found"));
    filter.bHideUnavailable = TakeFlag(args, QStringLiteral("--hide-unavailable"));
    if (args.size() != 1 || args.first().startsWith(u"--")) {
        WriteErr(UsageText());
        return kExitUsage;
    }

    CWayfoldDoc doc;
    const bool loaded = OpenForCli(doc, args.first(), companion);

    std::vector<int> rows(size_t(doc.GetWaypointCount()));
    std::iota(rows.begin(), rows.end(), 0);
    SortRecordIndices(rows, doc, sortKey);
    if (!filter.ShowsAll()) {
        const CRowTest test(filter);
        std::erase_if(rows, [&](int index) { return !test.Accepts(*doc.GetWaypoint(index)); });
    }

    QString out;
    if (json) {
        out += u'[';
        for (size_t i = 0; i < rows.size(); ++i) {
            out += i ? u",\n " : u"\n ";
            out += JsonRow(*doc.GetWaypoint(rows[i]), rows[i]);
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
                out += RowText(w, c);
            }
            out += u'\n';
        }
    }
    WriteOut(out);
    return loaded ? kExitOk : kExitLoadFailed;
}
