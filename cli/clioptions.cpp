#include "cli/clioptions.h"

#include "common/settingsstore.h"
#include "common/textformat.h"
#include "common/uiservices.h"
#include "document/wayfolddoc.h"
#include "list/rowfilter.h"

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
        "usage: wayfold-cli list FILE... [--sort K] [--json] [--filter TEXT] [--kind K]\n"
        "                        [--hide-found] [--hide-unavailable] [options]\n"
        "       wayfold-cli page FILE... NAME [--hints] [options]\n"
        "       wayfold-cli info FILE... [options]\n"
        "       wayfold-cli export FILE... OUT.psp [options]\n"
#ifdef WAYFOLD_CLI_MAP
        "       wayfold-cli map FILE... OUT.png [--size WxH] [--zoom Z] [--center LAT,LON]\n"
        "                   [--background none|online|FILE.mbtiles] [--filter TEXT]\n"
        "                   [--kind K] [--hide-found] [--hide-unavailable] [options]\n"
#endif
        "options: --home LAT,LON  --units metric|statute|nautical  --coord dd|dm\n"
        "         --no-companion  --help  --version\n"
        "FILE is a .gpx file (opened with its -wpts companion) or a .zip pocket query;\n"
        "several files are one list, a cache in more than one shown from the newest.\n");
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

bool TakeFiles(QStringList& args, int after, QStringList& files)
{
    const qsizetype count = args.size() - after;
    bool ok = count >= 1;
    for (qsizetype i = 0; ok && i < args.size(); ++i)
        ok = !args.at(i).startsWith(u"--");
    if (!ok) {
        WriteErr(UsageText());
        return false;
    }
    files = args.mid(0, count);
    args.remove(0, count);
    return true;
}

CliOpen OpenForCli(CWayfoldDoc& doc, const QStringList& paths, bool bCompanion)
{
    // main() installs recording services that echo every message to stderr.
    auto& services = static_cast<RecordingUiServices&>(UiServices());
    const qsizetype before = services.messages.size();
    doc.OpenFiles(paths, bCompanion);
    if (services.messages.size() == before)
        return CliOpen::Loaded;
    int read = 0;
    for (int i = 0; i < doc.SourceCount(); ++i)
        read += doc.Source(i).Failed() ? 0 : 1;
    return paths.size() > 1 && read > 0 ? CliOpen::SomeFailed : CliOpen::NoneLoaded;
}
