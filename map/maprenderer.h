#pragma once
// The map's picture: background (tiles, or a plain ground with a graticule),
// the pins and clusters, the home marker, the selected waypoint, the scale
// bar and the attribution. Painting only, on any QPainter, so the panel, the
// command-line tool and the tests draw the same map.

#include "geo/mercator.h"
#include "geo/pinclusters.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

#include <array>
#include <memory>
#include <vector>

class CTileSource;
class CWayfoldDoc;
struct CTrackLine;
class QPainter;

// What part of the world is seen: the centre in unit coordinates, the zoom
// and the size in pixels.
struct MapViewport
{
    int nZoom = 1;
    double dCenterX = 0.5;
    double dCenterY = 0.5;
    int nWidth = 0;
    int nHeight = 0;

    // Screen pixel of a unit position; of the world's copies side by side,
    // the one nearest the centre.
    QPointF ToScreen(double ux, double uy) const;
    // Unit position of a screen pixel (x wrapped into [0, 1), y not clamped).
    void ToUnit(QPointF screen, double& ux, double& uy) const;
    // Moves the centre by a screen distance; y stays inside the world.
    void PanBy(double dx, double dy);
    // Changes the zoom by `steps` (clamped) keeping the unit position under
    // `anchor` (a screen pixel) where it is.
    void ZoomAbout(int steps, QPointF anchor);
};

// The pins of the shown waypoints with their clusters, the home position
// and the selection.
class CMapScene
{
public:
    CMapScene();
    ~CMapScene();

    // Pins for the records `records` of `doc` (all records for nullptr);
    // records without a finite position, outside the document, or copies
    // that a newer file of the set hides are left out.
    void SetPins(const CWayfoldDoc& doc, const std::vector<int>* records);
    void SetPins(std::vector<MapPin> pins);
    const std::vector<MapPin>& Pins() const { return m_pins; }

    // The clusters at `zoom`, built on first use and kept until the pins
    // change; only the last few zooms used are kept, the rest are built again
    // when they are seen again.
    const CPinClusters& ClustersAt(int zoom) const;
    // The pin index (into Pins()) of record `record`, or -1 when it is not
    // shown.
    int PinOfRecord(int record) const;

    // Tracks and routes, drawn as lines under the pins.
    void SetLines(const std::vector<CTrackLine>& lines);
    struct Line
    {
        QString strName;
        bool bRoute = false;
        std::vector<QPointF> points; // unit coordinates
    };
    const std::vector<Line>& Lines() const { return m_lines; }

    void SetHome(double lat, double lon);
    double HomeLat() const { return m_dHomeLat; }
    double HomeLon() const { return m_dHomeLon; }

    // The highlighted record, -1 for none.
    int m_nSelectedRecord = -1;

    // Icons by kind, cut from the list's strip.
    const QVector<QImage>& Icons() const { return m_icons; }
    // The icon of a pin's code (IconCode: the kind and the user's overlays),
    // drawn once per code and kept; null for a kind without an icon.
    const QImage* IconOf(int code) const;
    // The pins' icon codes made again from the records, after the user's
    // marks changed; the pins keep their places and clusters.
    void UpdatePinIcons();
    // The document the pins were made from; null before.
    const CWayfoldDoc* Document() const { return m_pDoc; }
    // The disc of a cluster of `count`, drawn once per count and kept.
    const QImage& ClusterDisc(int count) const;

    // How large the icons and discs are drawn, for the clustering to keep
    // them apart: every disc holds its count's text.
    static const ClusterSizes& Sizes();
    // How near the pointer must come to a pin for the pin to be hit.
    static constexpr double kHitRadius = 10;

private:
    std::vector<MapPin> m_pins;
    std::vector<Line> m_lines;
    mutable std::array<std::unique_ptr<CPinClusters>, 20> m_clusters;
    mutable std::vector<int> m_recentZooms; // most recent last
    static constexpr size_t kKeptZooms = 4;
    double m_dHomeLat = 0;
    double m_dHomeLon = 0;
    QVector<QImage> m_icons;
    mutable QHash<int, QImage> m_overlaid;
    mutable QHash<int, QImage> m_discs;
    const CWayfoldDoc* m_pDoc = nullptr;
};

// A view of `size` at the highest zoom up to `maxZoom` where the pins fit
// inside a margin of 24 pixels, centred on them: every pin when there are
// fewer than kFitAllBelow, else the smallest box that holds kFitShare of
// them, so that a far stage or two does not shrink a town of caches to one
// disc. Without pins, the world around the home position.
MapViewport FitViewport(const std::vector<MapPin>& pins, double homeLat, double homeLon, QSize size,
                        int maxZoom = 17);
inline constexpr size_t kFitAllBelow = 50;
inline constexpr double kFitShare = 0.98;

// What the map draws besides the scene.
struct MapDecor
{
    int nMetrics = 0;       // the scale bar's units
    int nCoord = 0;         // the graticule labels' notation (0 degrees, 1 degrees and minutes)
    QString strAttribution; // drawn bottom right when not empty
    QString strPointer;     // the pointer's position, drawn top right when not empty
    QString strMessage;     // a problem with the background, drawn on top
};

// A text the map draws and the rectangle it covers, in screen pixels.
struct MapText
{
    QRectF rect;
    QString strText;
};

// Where the map's texts go: the boxes of the scale bar (bottom left), the
// attribution (bottom right) and the pointer's position (top right), empty
// for none, and the graticule's labels that fit wholly inside the view clear
// of those boxes, the message, each other and everything drawn for the
// pins, the selection and home; the others are left out.
struct MapTextLayout
{
    ScaleBar scaleBar;
    QRect scaleBox;
    QRect attributionBox;
    QRect pointerBox;
    std::vector<MapText> labels;
};

// The texts of `view` with `decor`; no labels unless `bGraticule`.
MapTextLayout LayOutMapTexts(const MapViewport& view, const CMapScene& scene, const MapDecor& decor,
                             bool bGraticule);

// The font of every text the map draws but the discs' counts.
QFont MapFont();

// Draws the whole map of `view` with `painter` (whose device is at least the
// view's size). `tiles` may be nullptr for the plain ground.
void PaintMap(QPainter& painter, const MapViewport& view, const CMapScene& scene,
              CTileSource* tiles, const MapDecor& decor);

// The line (index into Lines()) passing within 6 pixels of `screen`, the
// nearest first; -1 for none.
int HitTestLine(const MapViewport& view, const CMapScene& scene, QPointF screen);

// The pin or cluster under screen pixel `screen`: its cluster index at the
// view's zoom, or -1.
int HitTestCluster(const MapViewport& view, const CMapScene& scene, QPointF screen);
