// wayfold-cli map: the map panel's picture of a file, drawn offscreen.

#include "cli/clioptions.h"
#include "cli/commands.h"

#include "common/settingsstore.h"
#include "common/textformat.h"
#include "document/cachefacts.h"
#include "document/tracks.h"
#include "document/wayfolddoc.h"
#include "export/gpxexport.h"
#include "export/pushpinexport.h"
#include "geo/mercator.h"
#include "list/rowfilter.h"
#include "map/maprenderer.h"
#include "map/mapsettings.h"
#include "map/mbtilessource.h"
#include "map/onlinetilesource.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QTimer>

namespace {

// Bounds the memory of the picture: at 4 bytes a pixel, 8192 by 8192 already takes 256 MiB.
constexpr int kMaxSide = 8192;
// How long online tiles are waited for before the picture is drawn anyway.
constexpr int kTileWaitMs = 60000;

// Splits at the first "x" and needs a whole number on each side, so "800x600" passes while
// "800x600x2" fails. On failure width and height keep the values they had.
bool ParseSize(const QString& text, int& width, int& height)
{
    int w = 0, h = 0;
    if (!ScanPair<int>(text, u'x', ScanInt, w, h))
        return false;
    // Both limits are inclusive: 16 and 8192 are accepted, 15 and 8193 are not.
    if (w < 16 || h < 16 || w > kMaxSide || h > kMaxSide)
        return false;
    width = w;
    height = h;
    return true;
}

// Paints the current state into the same image and may be called repeatedly. The decor is rebuilt
// each time, so its message follows what the tile source reports by then. `tiles` may be null,
// which leaves attribution and message empty.
void Draw(QImage& image, const MapViewport& view, const CMapScene& scene, CTileSource* tiles,
          int metrics)
{
    MapDecor decor;
    decor.nMetrics = metrics;
    decor.nCoord = g_nCoord;
    if (tiles) {
        decor.strAttribution = tiles->Attribution();
        // As the panel says it: why nothing came, else which tiles did not.
        decor.strMessage = tiles->ErrorText();
        if (decor.strMessage.isEmpty())
            decor.strMessage = tiles->FailureText();
    }
    QPainter painter(&image);
    PaintMap(painter, view, scene, tiles, decor);
}

} // namespace

// Checks all arguments before opening any file, then builds the scene, draws it, waits for tiles
// if needed and saves last. Problems with tiles still leave a picture but make the run fail.
int RunMap(const QStringList& argsIn)
{
    QStringList args = argsIn;
    const bool companion = TakeCompanionFlag(args);
    QString sizeText, zoomText, centerText, background;
    bool hasSize = false, hasZoom = false, hasCenter = false, hasBackground = false;
    if (!TakeValue(args, QStringLiteral("--size"), sizeText, hasSize) ||
        !TakeValue(args, QStringLiteral("--zoom"), zoomText, hasZoom) ||
        !TakeValue(args, QStringLiteral("--center"), centerText, hasCenter) ||
        !TakeValue(args, QStringLiteral("--background"), background, hasBackground))
        return kExitUsage;
    CRowFilter filter;
    std::vector<CTrackLine> routeLines;
    // The route lines are asked for as well because they are drawn on the map, besides serving the
    // filter.
    if (!TakeFilterOptions(args, filter, &routeLines))
        return kExitUsage;
    QStringList files;
    if (!TakeFiles(args, 1, files))
        return kExitUsage;
    // These defaults hold without --size.
    int width = 800, height = 600;
    if (hasSize && !ParseSize(sizeText, width, height)) {
        WriteErr(QStringLiteral("wayfold-cli: --size takes WxH such as 800x600, each side "
                                "16 to %1\n")
                     .arg(kMaxSide));
        return kExitUsage;
    }
    int zoom = 0;
    qsizetype pos = 0;
    // The scan must run first, as it sets `pos` and `zoom` for the tests after it. Comparing `pos`
    // with the length refuses trailing text such as "12a".
    if (hasZoom && (!ScanInt(zoomText, pos, zoom) || pos != zoomText.size() || zoom < kMinMapZoom ||
                    zoom > kMaxMapZoom)) {
        WriteErr(QStringLiteral("wayfold-cli: --zoom takes a whole number from %1 to %2\n")
                     .arg(kMinMapZoom)
                     .arg(kMaxMapZoom));
        return kExitUsage;
    }
    double centerLat = 0, centerLon = 0;
    if (hasCenter && !ParseLatLon(centerText, centerLat, centerLon)) {
        WriteErr(QStringLiteral(
            "wayfold-cli: --center takes LAT,LON such as 52.5,-1.25: a latitude from -90 "
            "to 90 and a longitude from -180 to 180\n"));
        return kExitUsage;
    }

    // A local copy: --background overrides the stored choice for this run only.
    MapSettings settings = ReadMapSettings();
    if (hasBackground) {
        if (background == u"none") {
            settings.nBackground = kMapNoBackground;
        } else if (background == u"online") {
            settings.nBackground = kMapOnlineTiles;
        } else if (!background.isEmpty()) {
            // Any other text is taken as a path, and the words are matched by exact case, so
            // "Online" is a file name here.
            settings.nBackground = kMapMbTilesFile;
            settings.strMbTilesPath = background;
        } else {
            WriteErr(QStringLiteral("wayfold-cli: --background takes none, online or an "
                                    "MBTiles file\n"));
            return kExitUsage;
        }
    }

    // Refused before any work: writing would put a regular file in its place.
    if (!IsReplaceableFile(args.at(0))) {
        WriteErr(QStringLiteral("wayfold-cli: %1 could not be written: it is not a regular file\n")
                     .arg(args.at(0)));
        return kExitWriteFailed;
    }

    CWayfoldDoc doc;
    const CliOpen open = OpenForCli(doc, files, companion);
    if (open == CliOpen::NoneLoaded)
        return kExitLoadFailed;
    // Known only once the files are open: their waypoints files count too.
    if (const QString refusal = ExportTargetRefusal(args.at(0), OpenFilesOf(doc));
        !refusal.isEmpty()) {
        WriteErr(
            QStringLiteral("wayfold-cli: %1 could not be written: %2\n").arg(args.at(0), refusal));
        return kExitWriteFailed;
    }

    // The facts must be read before the rows are tested below, because the filter's further
    // conditions depend on them.
    if (filter.HasMore())
        ReadCacheFacts(doc);
    // The waypoints the list would show under the same filter.
    std::vector<int> records;
    const CRowTest test(filter);
    for (int i = 0; i < doc.GetWaypointCount(); ++i)
        if (doc.IsShown(i) && (filter.ShowsAll() || test.Accepts(*doc.GetWaypoint(i))))
            records.push_back(i);
    CMapScene scene;
    scene.SetPins(doc, &records);
    scene.SetHome(g_dHomeLat, g_dHomeLon);
    // The file's own tracks and routes, and those of the route file.
    std::vector<CTrackLine> lines = ReadTrackLines(doc);
    lines.insert(lines.end(), routeLines.begin(), routeLines.end());
    scene.SetLines(lines);
    // The view is fitted to the filtered pins and home. The lines are not passed in, so a long
    // route may run past the edge.
    MapViewport view = FitViewport(scene.Pins(), g_dHomeLat, g_dHomeLon, QSize(width, height));
    // Zoom and centre are replaced separately: --zoom alone keeps the fitted centre, and --center
    // alone keeps the fitted zoom.
    if (hasZoom)
        view.nZoom = zoom;
    if (hasCenter) {
        // The viewport holds projected coordinates, not degrees; x comes from the longitude
        // although the option gives the latitude first.
        view.dCenterX = UnitX(centerLon);
        view.dCenterY = UnitY(centerLat);
    }

    // May be null, so each later use is guarded. The loop's handlers capture it by reference, and
    // it outlives them.
    std::unique_ptr<CTileSource> tiles = MakeTileSource(settings);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    Draw(image, view, scene, tiles.get(), g_nMetrics);
    if (tiles && tiles->IsBusy()) {
        // Draw again as tiles arrive, until none is outstanding.
        QEventLoop loop;
        // Polls every 50 ms instead of counting arrivals, so the wait also ends when the last
        // outstanding tile fails without an arrival signal.
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            if (!tiles->IsBusy())
                loop.quit();
        });
        // With `loop` as the context object the connection ends with the loop, so the handler
        // cannot run after the wait is over.
        QObject::connect(tiles.get(), &CTileSource::tileArrived, &loop,
                         [&] { Draw(image, view, scene, tiles.get(), g_nMetrics); });
        // Ends the wait after 60000 ms even if the source is still busy; that case is reported
        // further down.
        QTimer::singleShot(kTileWaitMs, &loop, &QEventLoop::quit);
        tick.start(50);
        loop.exec();
    }
    // Once more, with the message of the tiles that did not come (a file's
    // are found while the picture is drawn).
    if (tiles)
        Draw(image, view, scene, tiles.get(), g_nMetrics);
    // Starts from the outcome of the load; tile problems can only turn it into a failure, never
    // back into success.
    int result = open == CliOpen::Loaded ? kExitOk : kExitLoadFailed;
    if (tiles) {
        // The picture is still made, on the plain ground or with the tiles
        // that came; what is missing is said, and the run fails.
        QStringList problems;
        // Follows the same precedence as Draw, so standard error and the picture give the same
        // reason.
        if (!tiles->ErrorText().isEmpty())
            problems << tiles->ErrorText();
        else if (!tiles->FailureText().isEmpty())
            problems << tiles->FailureText();
        // Still busy at this point means the wait timed out, and the message gives it as 60000 /
        // 1000 = 60 s.
        if (tiles->IsBusy())
            problems << CFormat("wayfold-cli: map tiles were still coming after %d s; the map "
                                "was drawn without them.",
                                kTileWaitMs / 1000);
        for (const QString& problem : std::as_const(problems))
            WriteErr(problem + u'\n');
        if (!problems.isEmpty())
            result = kExitLoadFailed;
    }

    // QSaveFile replaces the target only on commit, so a failed open or encoding leaves an
    // existing file as it was. The format is named because it is not to depend on the file's
    // suffix.
    QSaveFile file(args.at(0));
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        WriteErr(QStringLiteral("wayfold-cli: %1 could not be written\n").arg(args.at(0)));
        return kExitWriteFailed;
    }
    return result;
}
