// The map with a large file: what it adds to the open (pins and the first
// clusters), one repaint after a 100-pixel pan with every pin inside the
// view, one zoom step (the new zoom's clusters and its picture), and the
// cluster build at growing counts to show it stays linear. Each against a
// bare pugixml parse of the same file in the same run.
//
//   wayfold-bench-map [FILE] [REPEATS]
//
// Without FILE it has wayfold-gengpx write 50,000 caches (fixed seed) to a
// temporary folder first. Draws offscreen into an 800x600 picture.

#include "bench/benchsupport.h"
#include "bench/guibench.h"
#include "common/settingsstore.h"
#include "document/wayfolddoc.h"
#include "geo/mercator.h"
#include "geo/pinclusters.h"
#include "map/maprenderer.h"
#include "map/mapwidget.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kGeneratedCaches = 50000;

void Paint(QImage& image, const MapViewport& view, const CMapScene& scene)
{
    QPainter painter(&image);
    PaintMap(painter, view, scene, nullptr, MapDecor());
}

// The clusters inside the view, as the painter finds them.
int CountDrawn(const MapViewport& view, const CMapScene& scene)
{
    const double size = WorldSize(view.nZoom);
    int n = 0;
    for (const PinCluster& c : scene.ClustersAt(view.nZoom).Clusters()) {
        const QPointF p = view.ToScreen(c.dX / size, c.dY / size);
        n += p.x() >= 0 && p.y() >= 0 && p.x() < view.nWidth && p.y() < view.nHeight;
    }
    return n;
}

} // namespace

int main(int argc, char* argv[])
{
    const CGuiBench bench(argc, argv, kGeneratedCaches, 9);
    if (!bench.Ready())
        return 1;
    const QString& path = bench.m_strPath;
    const int repeats = bench.m_nRepeats;

    const double bare = MedianMs(repeats, [&] { BareParse(path); });
    CWayfoldDoc doc;
    const double open = MedianMs(repeats, [&] { doc.OnOpenDocument(path); });
    const QSize size(800, 600);

    // What the shown map adds to an open: pins from the records, the fitted
    // view and the clusters of its zoom.
    CMapScene scene;
    MapViewport view;
    const double pins = MedianMs(repeats, [&] {
        scene.SetPins(doc, nullptr);
        view = FitViewport(scene.Pins(), g_dHomeLat, g_dHomeLon, size);
        scene.ClustersAt(view.nZoom);
    });
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    Paint(image, view, scene);
    const double firstPaint = MedianMs(repeats, [&] { Paint(image, view, scene); });

    // Pans of 100 pixels, back and forth so every pin stays inside.
    int direction = 1;
    const double pan = MedianMs(repeats * 5, [&] {
        view.PanBy(100 * direction, 0);
        direction = -direction;
        Paint(image, view, scene);
    });

    // Closer in, where most of the view's pins stand alone: many more icons.
    MapViewport close = view;
    close.ZoomAbout(2, QPointF(size.width() / 2.0, size.height() / 2.0));
    Paint(image, close, scene);
    const double closePan = MedianMs(repeats * 5, [&] {
        close.PanBy(100 * direction, 0);
        direction = -direction;
        Paint(image, close, scene);
    });

    // A zoom step into a zoom not seen yet: its clusters are built anew.
    const std::vector<MapPin> allPins = scene.Pins();
    std::vector<double> zooms;
    for (int i = 0; i < repeats; ++i) {
        scene.SetPins(allPins);
        MapViewport zoomed = view;
        zooms.push_back(MedianMs(1, [&] {
            zoomed.ZoomAbout(1, QPointF(size.width() / 2.0, size.height() / 2.0));
            Paint(image, zoomed, scene);
        }));
    }
    const double zoom = Median(zooms);

    // The panel itself: a repaint of the shown widget after a 100-pixel pan.
    CMapWidget panel(&doc);
    panel.resize(size);
    std::vector<int> all;
    for (const MapPin& pin : allPins)
        all.push_back(pin.nRecord);
    panel.SetShownRecords(all);
    panel.show();
    // A window that is not exposed yet paints nothing.
    for (int i = 0; i < 1000 && !(panel.windowHandle() && panel.windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    panel.repaint();
    const bool bExposed = panel.windowHandle() && panel.windowHandle()->isExposed();
    const double panelPan = MedianMs(repeats * 5, [&] {
        MapViewport v = panel.Viewport();
        v.PanBy(100 * direction, 0);
        direction = -direction;
        panel.SetViewport(v);
        panel.repaint();
    });

    std::printf("file: %s, %d waypoints, %d pins, fitted zoom %d, %zu clusters\n", qPrintable(path),
                doc.GetWaypointCount(), int(scene.Pins().size()), view.nZoom,
                scene.ClustersAt(view.nZoom).Clusters().size());
    std::printf("bare pugixml load_file      median %8.2f ms\n", bare);
    std::printf("open (load and measure)     median %8.2f ms  (%.2f x bare)\n", open, open / bare);
    std::printf("map's part of the open      median %8.2f ms  (%.1f %% of the open, %.3f x "
                "bare)\n",
                pins, 100 * pins / open, pins / bare);
    std::printf("repaint                     median %8.2f ms  (%.3f x bare)\n", firstPaint,
                firstPaint / bare);
    std::printf("repaint after 100 px pan    median %8.2f ms  (%.3f x bare)\n", pan, pan / bare);
    std::printf("zoom step (clusters, paint) median %8.2f ms  (%.3f x bare)\n", zoom, zoom / bare);
    std::printf("panel repaint after a pan   median %8.2f ms  (%.3f x bare)%s\n", panelPan,
                panelPan / bare, bExposed ? "" : "  (the window was never exposed)");
    std::printf("pan at zoom %2d (%zu clusters, %d drawn) median %6.2f ms  (%.3f x bare)\n",
                close.nZoom, scene.ClustersAt(close.nZoom).Clusters().size(),
                CountDrawn(close, scene), closePan, closePan / bare);

    // Building a zoom's clusters at 1/4, 1/2 and all of the pins: linear
    // growth doubles the time with the count.
    for (size_t part : {allPins.size() / 4, allPins.size() / 2, allPins.size()}) {
        const std::vector<MapPin> some(allPins.begin(), allPins.begin() + long(part));
        for (int z : {8, 16}) {
            CPinClusters clusters;
            const double t =
                MedianMs(repeats, [&] { clusters.Build(some, z, CMapScene::Sizes()); });
            std::printf("clusters of %6zu pins at zoom %2d  median %7.2f ms  (%zu clusters)\n",
                        part, z, t, clusters.Clusters().size());
        }
    }
    return 0;
}
