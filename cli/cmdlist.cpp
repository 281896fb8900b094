// wayfold-cli list: the list's rows in the list's order.

#include "cli/clioptions.h"
#include "cli/commands.h"
#include "cli/utf8out.h"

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

void JsonText(CUtf8Out& out, const QString& text)
{
    if (text.isEmpty())
        out.Ascii("null");
    else
        out.JsonString(text);
}

void JsonNumber(CUtf8Out& out, double value)
{
    if (std::isnan(value))
        out.Ascii("null");
    else
        out.G17(value);
}

// The JSON value of an added column: null where the record has none.
void JsonValue(CUtf8Out& out, const CWaypoint& w, ListColumn column)
{
    switch (column) {
    case kColumnSize:
        JsonText(out, SizeName(w.Facts().nSize));
        return;
    case kColumnDifficulty:
    case kColumnTerrain:
        JsonNumber(out, ColumnValue(w, column));
        return;
    case kColumnOwner:
        JsonText(out, w.Facts().strOwner);
        return;
    case kColumnCountry:
        JsonText(out, w.Facts().strCountry);
        return;
    case kColumnState:
        JsonText(out, w.Facts().strState);
        return;

    case kColumnLastFound:
    case kColumnLogs:
    case kColumnFavourites: {
        const double value = ColumnValue(w, column);
        if (std::isnan(value))
            out.Ascii("null");
        else
            out.Int(column == kColumnLastFound ? qint64(w.Facts().timeLastFound) : qint64(value));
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
        // The designed members are written by JsonRow; these have none.
        return;
    }
}

void JsonRow(CUtf8Out& out, const CWaypoint& w, int index, CRowTexts& texts,
             const std::vector<int>& columns)
{
    out.Ascii("{\"index\": ");
    out.Int(index);
    out.Ascii(", \"kind\": ");
    out.Int(w.m_nKind);
    out.Ascii(", \"type\": ");
    out.Int(w.m_nType);
    out.Ascii(w.IsFound() ? ", \"found\": true" : ", \"found\": false");
    out.Ascii(", \"name\": ");
    out.JsonString(w.m_strName);
    out.Ascii(", \"urlname\": ");
    out.JsonString(w.m_strUrlName);
    // The listing's position; a corrected one is "corrected".
    out.Ascii(", \"lat\": ");
    out.G17(w.ListingLat());
    out.Ascii(", \"lon\": ");
    out.G17(w.ListingLon());
    out.Ascii(", \"distance\": ");
    out.G17(w.m_dDistance);
    out.Ascii(", \"bearing\": ");
    out.G17(w.m_dBearing);
    out.Ascii(", \"placed\": ");
    out.Int(w.m_timePlaced);
    out.Ascii(", \"logged\": ");
    out.Int(w.m_timeLastLog);
    for (int c = kDesignedColumnCount; c < kColumnCount; ++c) {
        if (!Column(c).jsonName)
            continue;
        out.Ascii(", \"");
        out.Ascii(Column(c).jsonName);
        out.Ascii("\": ");
        JsonValue(out, w, ListColumn(c));
    }
    out.Ascii(", \"texts\": [");
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i)
            out.Ascii(", ");
        out.JsonString(texts.Text(w, columns[i]));
    }
    out.Ascii(']');
    if (w.m_pUser) {
        QString user;
        AppendUserJson(user, w.m_pUser);
        out.Text(user);
    } else {
        // What AppendUserJson writes for no values, made once.
        static const QByteArray none = [] {
            QString text;
            AppendUserJson(text, nullptr);
            return text.toUtf8();
        }();
        out.Ascii(std::string_view(none.constData(), size_t(none.size())));
    }
    out.Ascii('}');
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

    // The process ends once the rows are out: its memory goes back with it,
    // sooner than tens of thousands of records freed one by one.
    CWayfoldDoc& doc = KeptUntilExit();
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

    CUtf8Out out;
    CRowTexts texts;
    if (json) {
        out.Ascii('[');
        for (size_t i = 0; i < rows.size(); ++i) {
            out.Ascii(i ? ",\n " : "\n ");
            JsonRow(out, *doc.GetWaypoint(rows[i]), rows[i], texts, columns);
            out.FlushIfLarge();
        }
        out.Ascii(rows.empty() ? "]\n" : "\n]\n");
    } else {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i)
                out.Ascii('\t');
            out.Text(ColumnTitle(columns[i]));
        }
        out.Ascii('\n');
        for (int index : rows) {
            const CWaypoint& w = *doc.GetWaypoint(index);
            for (size_t i = 0; i < columns.size(); ++i) {
                if (i)
                    out.Ascii('\t');
                out.Cell(texts.Text(w, columns[i]));
            }
            out.Ascii('\n');
            out.FlushIfLarge();
        }
    }
    out.Flush();
    return loaded ? kExitOk : kExitLoadFailed;
}
