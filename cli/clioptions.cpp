#include "cli/clioptions.h"

#include "userdata/userapply.h"

#include "common/settingsstore.h"
#include "common/textformat.h"
#include "common/uiservices.h"
#include "document/wayfolddoc.h"
#include "list/rowfilter.h"
#include "list/waypointrows.h"

#include <QDateTime>

#include <charconv>
#include <cstdio>

void WriteOut(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
}

void WriteErr(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stderr);
}

QString UsageText()
{
    return QStringLiteral(
        "usage: wayfold-cli list FILE [--sort K] [--json] [--filter TEXT] [--kind K]\n"
        "                        [--hide-found] [--hide-unavailable] [options]\n"
        "       wayfold-cli page FILE NAME [--hints] [options]\n"
        "       wayfold-cli info FILE [options]\n"
        "       wayfold-cli export FILE OUT.psp [options]\n"
        "       wayfold-cli mark CODE found|dnf|note|clear [--date ISO-8601] [--text TEXT]\n"
        "       wayfold-cli note CODE TEXT|--clear\n"
        "       wayfold-cli correct CODE LAT,LON|--clear\n"
        "       wayfold-cli flag CODE on|off\n"
        "       wayfold-cli fieldnotes export OUT.txt [--new] [FILE... [--filter TEXT] [--kind K]\n"
        "                   [--hide-found] [--hide-unavailable]]\n"
        "       wayfold-cli fieldnotes import IN.txt\n"
        "       wayfold-cli userdata [--json]\n"
        "       wayfold-cli gpx FILE... OUT.gpx [--waypoints-file] [--no-notes]\n"
        "                   [--filter TEXT] [--kind K] [--hide-found] [--hide-unavailable]\n"
        "                   [options]\n"
#ifdef WAYFOLD_CLI_MAP
        "       wayfold-cli map FILE OUT.png [--size WxH] [--zoom Z] [--center LAT,LON]\n"
        "                   [--background none|online|FILE.mbtiles] [--filter TEXT]\n"
        "                   [--kind K] [--hide-found] [--hide-unavailable] [options]\n"
#endif
        "options: --home LAT,LON  --units metric|statute|nautical  --coord dd|dm\n"
        "         --no-companion  --help  --version\n"
        "FILE is a .gpx file (opened with its -wpts companion) or a .zip pocket query.\n"
        "mark, note, correct, flag and fieldnotes import write only the store of your own\n"
        "data; exit 2 for a bad value, 4 when the store cannot be written.\n");
}

bool TakeFlag(QStringList& args, const QString& flag)
{
    return args.removeAll(flag) > 0;
}

bool TakeValue(QStringList& args, const QString& name, QString& value, bool& found)
{
    found = false;
    const qsizetype i = args.indexOf(name);
    if (i < 0)
        return true;
    found = true;
    if (i + 1 >= args.size()) {
        WriteErr(QStringLiteral("wayfold-cli: %1 needs a value\n").arg(name));
        return false;
    }
    value = args.at(i + 1);
    args.remove(i, 2);
    return true;
}

bool ParseLatLon(const QString& text, double& lat, double& lon)
{
    double a = 0, b = 0;
    if (!ScanPair<double>(text, u',', ScanDouble, a, b))
        return false;
    // Written this way round so that NaN fails too.
    if (!(a >= -90 && a <= 90 && b >= -180 && b <= 180))
        return false;
    lat = a;
    lon = b;
    return true;
}

bool TakeFilterOptions(QStringList& args, CRowFilter& filter)
{
    bool hasFilter = false;
    if (!TakeValue(args, QStringLiteral("--filter"), filter.strText, hasFilter))
        return false;
    QString kindText;
    bool hasKind = false;
    if (!TakeValue(args, QStringLiteral("--kind"), kindText, hasKind))
        return false;
    if (hasKind) {
        filter.nKind = KindFromText(kindText);
        if (filter.nKind < 0) {
            WriteErr(QStringLiteral("wayfold-cli: --kind takes a kind number 0 to 26 or its "
                                    "name, such as Multi\n"));
            return false;
        }
    }
    filter.bHideFound = TakeFlag(args, QStringLiteral("--hide-found"));
    filter.bHideUnavailable = TakeFlag(args, QStringLiteral("--hide-unavailable"));
    return true;
}

bool TakeColumnsOption(QStringList& args, std::vector<int>& columns)
{
    QString text;
    bool found = false;
    if (!TakeValue(args, QStringLiteral("--columns"), text, found))
        return false;
    if (!found)
        return true;
    const std::vector<int> chosen = ParseColumnList(text);
    if (chosen.empty()) {
        QStringList names;
        for (const ColumnDescriptor& row : kColumns)
            names << QLatin1StringView(row.optionName);
        WriteErr(QStringLiteral("wayfold-cli: --columns takes a list of columns separated by "
                                "commas, of: ") +
                 names.join(u',') + u'\n');
        return false;
    }
    columns = chosen;
    return true;
}

bool ApplyCommonOptions(QStringList& args)
{
    QString value;
    bool found = false;
    if (!TakeValue(args, QStringLiteral("--home"), value, found))
        return false;
    if (found) {
        double lat = 0, lon = 0;
        if (!ParseLatLon(value, lat, lon)) {
            WriteErr(QStringLiteral(
                "wayfold-cli: --home takes LAT,LON such as 52.5,-1.25: a latitude from -90 "
                "to 90 and a longitude from -180 to 180\n"));
            return false;
        }
        g_dHomeLat = lat;
        g_dHomeLon = lon;
    }
    if (!TakeValue(args, QStringLiteral("--units"), value, found))
        return false;
    if (found) {
        static const QStringList units = {QStringLiteral("metric"), QStringLiteral("statute"),
                                          QStringLiteral("nautical")};
        const qsizetype n = units.indexOf(value);
        if (n < 0) {
            WriteErr(QStringLiteral("wayfold-cli: --units takes metric, statute or nautical\n"));
            return false;
        }
        g_nMetrics = int(n);
    }
    if (!TakeValue(args, QStringLiteral("--coord"), value, found))
        return false;
    if (found) {
        if (value == u"dd") {
            g_nCoord = 0;
        } else if (value == u"dm") {
            g_nCoord = 1;
        } else {
            WriteErr(QStringLiteral("wayfold-cli: --coord takes dd or dm\n"));
            return false;
        }
    }
    return true;
}

bool TakeCompanionFlag(QStringList& args)
{
    return !TakeFlag(args, QStringLiteral("--no-companion"));
}

void ApplyStoredUserData(CWayfoldDoc& doc)
{
    // Read without writing a byte of the store.
    CUserStore store;
    if (!store.OpenForReading())
        WriteErr(QStringLiteral("wayfold-cli: ") + store.OpenMessage() + u'\n');
    ApplyUserRows(doc, store.ReadAll());
}

bool OpenForCli(CWayfoldDoc& doc, const QString& path, bool bCompanion)
{
    // main() installs recording services that echo every message to stderr,
    // so a failed open has said why there.
    const bool loaded = doc.OnOpenDocument(path, bCompanion);
    ApplyStoredUserData(doc);
    return loaded;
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

QString MarkWord(int mark)
{
    switch (mark) {
    case kMarkFound:
        return QStringLiteral("found");
    case kMarkDidNotFind:
        return QStringLiteral("dnf");
    case kMarkNote:
        return QStringLiteral("note");
    default:
        return QString();
    }
}

void AppendUserJson(QString& out, const CUserValues* values)
{
    const CUserValues none;
    const CUserValues& v = values ? *values : none;
    out += u", \"mark\": ";
    if (v.nMark == kMarkNone)
        out += u"null";
    else
        AppendJsonString(out, MarkWord(v.nMark));
    out += u", \"markDate\": ";
    if (v.nMark == kMarkNone || v.nMarkTime <= 0)
        out += u"null";
    else
        AppendJsonString(
            out, QDateTime::fromMSecsSinceEpoch(v.nMarkTime, Qt::UTC).toString(Qt::ISODate));
    out += u", \"note\": ";
    if (v.strNote.isEmpty())
        out += u"null";
    else
        AppendJsonString(out, v.strNote);
    out += v.bFlag ? u", \"flag\": true" : u", \"flag\": false";
    out += u", \"corrected\": ";
    if (!v.bCorrected) {
        out += u"null";
        return;
    }
    out += u"{\"lat\": ";
    AppendG17(out, v.dCorrectedLat);
    out += u", \"lon\": ";
    AppendG17(out, v.dCorrectedLon);
    out += u'}';
}
