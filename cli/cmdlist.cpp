// wayfold-cli list: the list's rows in the list's order.

#include "cli/clioptions.h"
#include "cli/commands.h"

#include "userdata/changes.h"

#include "common/settingsstore.h"
#include "common/textformat.h"
#include "document/cachefacts.h"
#include "document/wayfolddoc.h"
#include "list/rowfilter.h"
#include "list/waypointrows.h"

#include <algorithm>
#include <charconv>
#include <cmath>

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

void AppendJsonText(QString& out, const QString& text)
{
    if (text.isEmpty())
        out += u"null";
    else
        AppendJsonString(out, text);
}

void AppendJsonNumber(QString& out, double value)
{
    if (std::isnan(value))
        out += u"null";
    else
        AppendG17(out, value);
}

// The JSON value of an added column: null where the record has none.
void AppendJsonValue(QString& out, const CWaypoint& w, ListColumn column)
{
    switch (column) {
    case kColumnSize:
        AppendJsonText(out, SizeName(w.Facts().nSize));
        return;
    case kColumnDifficulty:
    case kColumnTerrain:
        AppendJsonNumber(out, ColumnValue(w, column));
        return;
    case kColumnOwner:
        AppendJsonText(out, w.Facts().strOwner);
        return;
    case kColumnCountry:
        AppendJsonText(out, w.Facts().strCountry);
        return;
    case kColumnState:
        AppendJsonText(out, w.Facts().strState);
        return;

    case kColumnLastFound:
    case kColumnLogs:
    case kColumnFavourites: {
        const double value = ColumnValue(w, column);
        if (std::isnan(value))
            out += u"null";
        else
            AppendInt(out,
                      column == kColumnLastFound ? qint64(w.Facts().timeLastFound) : qint64(value));
        return;
    }
    case kColumnWaypoint:
    case kColumnDescription:
    case kColumnDistance:
    case kColumnBearing:
    case kColumnPlaced:
    case kColumnLogged:
    case kColumnType:
    case kColumnFile:
    case kColumnChanges:
    case kColumnCount:
        // The designed members are written by AppendJsonRow; these have none.
        return;
    }
}

void AppendJsonRow(QString& out, const CWaypoint& w, int index, CRowTexts& texts,
                   const std::vector<int>& columns)
{
    // Plain appends: a chained arg() would also expand "%1" inside names.
    out += u"{\"index\": ";
    AppendInt(out, index);
    out += u", \"kind\": ";
    AppendInt(out, w.m_nKind);
    out += u", \"type\": ";
    AppendInt(out, w.m_nType);
    out += w.IsFound() ? u", \"found\": true" : u", \"found\": false";
    out += u", \"name\": ";
    AppendJsonString(out, w.m_strName);
    out += u", \"urlname\": ";
    AppendJsonString(out, w.m_strUrlName);
    // The listing's position; a corrected one is "corrected".
    out += u", \"lat\": ";
    AppendG17(out, w.ListingLat());
    out += u", \"lon\": ";
    AppendG17(out, w.ListingLon());
    out += u", \"distance\": ";
    AppendG17(out, w.m_dDistance);
    out += u", \"bearing\": ";
    AppendG17(out, w.m_dBearing);
    out += u", \"placed\": ";
    AppendInt(out, w.m_timePlaced);
    out += u", \"logged\": ";
    AppendInt(out, w.m_timeLastLog);
    for (int c = kDesignedColumnCount; c < kColumnCount; ++c) {
        if (!Column(c).jsonName)
            continue;
        out += u", \"";
        out += QLatin1StringView(Column(c).jsonName);
        out += u"\": ";
        AppendJsonValue(out, w, ListColumn(c));
    }
    out += u", \"texts\": [";
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i)
            out += u", ";
        AppendJsonString(out, texts.Text(w, columns[i]));
    }
    out += u']';
    AppendUserJson(out, w.m_pUser);
    out += u'}';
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
            WriteErr(CFormat("wayfold-cli: --sort takes a column number 1 to %d, "
                             "negative for descending\n",
                             int(kColumnCount)));
            return kExitUsage;
        }
    }
    CRowFilter filter;
    if (!TakeFilterOptions(args, filter))
        return kExitUsage;
    std::vector<int> columns = DesignedColumns();
    if (!TakeColumnsOption(args, columns))
        return kExitUsage;
    QStringList files;
    if (!TakeFiles(args, 0, files))
        return kExitUsage;

    CWayfoldDoc doc;
    const bool loaded = OpenForCli(doc, files, companion) == CliOpen::Loaded;
    // A file of only tracks or routes is no failure, but an empty list
    // should say why it is empty.
    if (const QString none = loaded ? doc.NoWaypointsText() : QString(); !none.isEmpty())
        WriteErr(none + u'\n');
    // The added columns' facts only where they are shown or filtered by.
    if (json || filter.HasMore() || std::any_of(columns.begin(), columns.end(), [](int c) {
            return c >= kDesignedColumnCount;
        }))
        ReadCacheFacts(doc);
    // The store's memory is read only for the column that shows it.
    if (std::find(columns.begin(), columns.end(), int(kColumnChanges)) != columns.end()) {
        CUserStore store;
        store.OpenForReading();
        ApplyChanges(doc, CompareWithStore(store, SeenFiles(doc)));
    }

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
            AppendJsonRow(out, *doc.GetWaypoint(rows[i]), rows[i], texts, columns);
            FlushIfLarge(out);
        }
        out += rows.empty() ? u"]\n" : u"\n]\n";
    } else {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i)
                out += u'\t';
            out += ColumnTitle(columns[i]);
        }
        out += u'\n';
        for (int index : rows) {
            const CWaypoint& w = *doc.GetWaypoint(index);
            for (size_t i = 0; i < columns.size(); ++i) {
                if (i)
                    out += u'\t';
                AppendCell(out, texts.Text(w, columns[i]));
            }
            out += u'\n';
            FlushIfLarge(out);
        }
    }
    WriteOut(out);
    return loaded ? kExitOk : kExitLoadFailed;
}
