/*
 * Draws the map and answers what lies under a point of it. MapViewport converts between screen
 * pixels and unit coordinates, in which the world is 1 wide and 1 high. CMapScene turns records
 * and tracks into unit coordinates once and caches what is costly to make: clusters by zoom,
 * overlaid icons and count discs. PaintMap lays these over tiles or a graticule, and
 * LayOutMapTexts places the texts around them. The hit tests use the same projection and sizes as
 * the painting, so that a click finds what is seen.
 */
#include "map/maprenderer.h"

#include "document/tracks.h"

#include "common/textformat.h"
#include "document/wayfolddoc.h"
#include "geo/mercator.h"
#include "map/kindicons.h"
#include "map/tilesource.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const QColor kGroundColor(0xee, 0xeb, 0xe4);
const QColor kGraticuleColor(0xc8, 0xc3, 0xb8);
const QColor kClusterColor(0xd9, 0x6b, 0x1e);
const QColor kSelectionColor(0xe0, 0x10, 0x10);
const QColor kHomeColor(0x1c, 0x5f, 0xc8);

// The counts on the cluster discs.
QFont DiscFont()
{
    QFont font;
    font.setPixelSize(10);
    font.setBold(true);
    return font;
}

// Brings x into [0, 1): 1.25 becomes 0.25 and -0.25 becomes 0.75. A tiny negative x, such as
// -1e-20, rounds to exactly 1.0 once its floor is taken off; the last line turns that into 0, so
// that the result stays below 1.
double Wrap01(double x)
{
    x -= std::floor(x);
    return x >= 1.0 ? 0.0 : x;
}

} // namespace

QPointF MapViewport::ToScreen(double ux, double uy) const
{
    const double size = WorldSize(nZoom);
    double dx = ux - dCenterX;
    // Takes the copy of the world nearest to the centre. With the centre at 0.95 and a point at
    // 0.05, dx is -0.9 and becomes 0.1, so the point lands a little to the right instead of almost
    // a world to the left. Heights have no such copies and are left alone.
    dx -= std::round(dx);
    return QPointF(dx * size + nWidth / 2.0, (uy - dCenterY) * size + nHeight / 2.0);
}

// The inverse of ToScreen. The x is wrapped into [0, 1), but uy is not limited: a screen point
// above or below the world gives a value under 0 or over 1, which the caller has to clamp where
// that matters.
void MapViewport::ToUnit(QPointF screen, double& ux, double& uy) const
{
    const double size = WorldSize(nZoom);
    ux = Wrap01(dCenterX + (screen.x() - nWidth / 2.0) / size);
    uy = dCenterY + (screen.y() - nHeight / 2.0) / size;
}

// Moves the centre by dx and dy screen pixels, to the east and south for positive values. East to
// west the map goes round without end; north to south the centre stops at the world's edge, so at
// most half a view of empty ground shows there.
void MapViewport::PanBy(double dx, double dy)
{
    const double size = WorldSize(nZoom);
    dCenterX = Wrap01(dCenterX + dx / size);
    dCenterY = std::clamp(dCenterY + dy / size, 0.0, 1.0);
}

// Keeps the place under `anchor` where it is on the screen. Its unit position is worked out at the
// old size, and the centre is then set back from it by the same pixels at the new size. With the
// centre at 0.5, an anchor 200 pixels to its right and a world growing from 1024 to 2048 pixels,
// the place is 0.695 and the new centre 0.598. Near the world's top or bottom the clamp wins and
// the place may shift.
void MapViewport::ZoomAbout(int steps, QPointF anchor)
{
    const int zoom = ClampMapZoom(nZoom + steps);
    // The zoom is clamped first, so that turning the wheel on at either end of the range leaves
    // the centre untouched.
    if (zoom == nZoom)
        return;
    const double oldSize = WorldSize(nZoom);
    const double ux = dCenterX + (anchor.x() - nWidth / 2.0) / oldSize;
    const double uy = dCenterY + (anchor.y() - nHeight / 2.0) / oldSize;
    nZoom = zoom;
    const double size = WorldSize(nZoom);
    dCenterX = Wrap01(ux - (anchor.x() - nWidth / 2.0) / size);
    dCenterY = std::clamp(uy - (anchor.y() - nHeight / 2.0) / size, 0.0, 1.0);
}

CMapScene::CMapScene() : m_icons(CutKindIcons()) {}

CMapScene::~CMapScene() = default;

// Splits a number made by IconCode: the remainder is the kind, the quotient the overlay bits.
// Returns null for a negative code or a kind the strip has no cell for, and so for every code when
// the strip is missing; PaintMap then draws a plain dot or leaves the icon out. An icon with
// overlays is painted on first use and kept in m_overlaid.
const QImage* CMapScene::IconOf(int code) const
{
    const int kind = code % kKindCount;
    if (code < 0 || kind >= m_icons.size())
        return nullptr;
    if (code < kKindCount)
        return &m_icons[kind];
    auto it = m_overlaid.find(code);
    if (it == m_overlaid.end())
        it = m_overlaid.insert(code, WithUserOverlays(m_icons[kind], unsigned(code / kKindCount)));
    return &it.value();
}

// Gives the pins new icon codes after the records' kinds or user values changed. Positions and
// membership stay as they are, so the clusters, which hold places and counts, need not be built
// again. Moved or hidden records need SetPins instead.
void CMapScene::UpdatePinIcons()
{
    if (!m_pDoc)
        return;
    for (MapPin& pin : m_pins)
        if (pin.nRecord < m_pDoc->GetWaypointCount())
            pin.nKind = IconCode(*m_pDoc->GetWaypoint(pin.nRecord));
}

void CMapScene::SetPins(const CWayfoldDoc& doc, const std::vector<int>* records)
{
    // Only the address is kept. UpdatePinIcons and PaintMap read the records through it later, so
    // the document must outlive its use by the scene.
    m_pDoc = &doc;
    std::vector<MapPin> pins;
    const int count = doc.GetWaypointCount();
    // Without a list every record of the document is taken. With one, the pins follow its order,
    // and entries out of range are skipped below, so the vector may end up shorter than n.
    const size_t n = records ? records->size() : size_t(count);
    pins.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const int record = records ? (*records)[i] : int(i);
        // A copy that a newer file of the set hides is no row, and no pin.
        if (record < 0 || record >= count || !doc.IsShown(record))
            continue;
        const CWaypoint* pWaypoint = doc.GetWaypoint(record);
        if (!std::isfinite(pWaypoint->m_dLat) || !std::isfinite(pWaypoint->m_dLon))
            continue;
        MapPin pin;
        pin.nRecord = record;
        pin.nKind = IconCode(*pWaypoint);
        pin.dX = UnitX(pWaypoint->m_dLon);
        pin.dY = UnitY(pWaypoint->m_dLat);
        pins.push_back(pin);
    }
    SetPins(std::move(pins));
}

// The clusters refer to pins by index, so all of them must go with the old pins. The list of
// recent zooms is emptied in the same step because ClustersAt relies on it naming just those zooms
// whose clusters are built.
void CMapScene::SetPins(std::vector<MapPin> pins)
{
    m_pins = std::move(pins);
    for (auto& clusters : m_clusters)
        clusters.reset();
    m_recentZooms.clear();
}

// Builds the clusters of a zoom on first use and keeps those of the zooms asked for last. The zoom
// asked for moves to the back of m_recentZooms, so the front is the one unused for longest. The
// reference holds until the pins are set again or enough other zooms are asked for to push this
// one out.
const CPinClusters& CMapScene::ClustersAt(int zoom) const
{
    const int z = ClampMapZoom(zoom);
    auto& clusters = m_clusters[size_t(z)];
    const auto it = std::find(m_recentZooms.begin(), m_recentZooms.end(), z);
    if (it != m_recentZooms.end())
        m_recentZooms.erase(it);
    m_recentZooms.push_back(z);
    if (!clusters) {
        // A zoom's clusters of a big file take megabytes; keep a few.
        if (m_recentZooms.size() > kKeptZooms) {
            // The new zoom is already at the back, so the one at the front is an older zoom and
            // not the one about to be built. Image and list entry go together, which keeps at most
            // kKeptZooms sets in memory.
            m_clusters[size_t(m_recentZooms.front())].reset();
            m_recentZooms.erase(m_recentZooms.begin());
        }
        clusters = std::make_unique<CPinClusters>();
        clusters->Build(m_pins, z, Sizes());
    }
    return *clusters;
}

// A plain search through all the pins, fit for a selection but not for a loop over records. Gives
// an index into Pins(), or -1 when the record has no pin, as when it is hidden or has no finite
// coordinates.
int CMapScene::PinOfRecord(int record) const
{
    for (size_t i = 0; i < m_pins.size(); ++i)
        if (m_pins[i].nRecord == record)
            return int(i);
    return -1;
}

// The picture of a cluster's disc, made once for each count. The reference points into the cache,
// which a later call may empty, so it has to be used before the next disc is asked for.
const QImage& CMapScene::ClusterDisc(int count) const
{
    const auto it = m_discs.constFind(count);
    if (it != m_discs.constEnd())
        return *it;
    // Painting a disc with its text each time is most of a dense frame.
    if (m_discs.size() > 4000)
        m_discs.clear();
    // Sizes() counts the white ring's outer half, which this radius leaves out.
    const int radius = int(Sizes().RadiusOf(std::max(2, count))) - 1;
    // The ring's pen is 2 wide and reaches 1 pixel past the radius; the other pixel on each side
    // leaves room for smoothed edges. A size of 10 from Sizes() gives radius 9, a side of 22 and a
    // ring ending 10 from the centre.
    const int side = 2 * radius + 4;
    QImage disc(side, side, QImage::Format_ARGB32_Premultiplied);
    disc.fill(Qt::transparent);
    QPainter painter(&disc);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(kClusterColor);
    const QPointF centre(side / 2.0, side / 2.0);
    painter.drawEllipse(centre, radius, radius);
    painter.setFont(DiscFont());
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, CFormat("%d", count));
    // Ended before the image goes into the cache, because copying a QImage that is still being
    // painted on makes a deep copy.
    painter.end();
    return *m_discs.insert(count, disc);
}

// The sizes by which pins and discs are clustered, drawn, hit and kept clear of labels. They are
// worked out once, on the first call, which measures a font and so needs the application object to
// exist.
const ClusterSizes& CMapScene::Sizes()
{
    static const ClusterSizes sizes = [] {
        ClusterSizes made;
        // The circle about the icon's middle that holds every pixel it draws.
        double farthest = 0;
        for (const QImage& icon : CutKindIcons()) {
            const double mx = icon.width() / 2.0, my = icon.height() / 2.0;
            for (int y = 0; y < icon.height(); ++y)
                for (int x = 0; x < icon.width(); ++x)
                    if (qAlpha(icon.pixel(x, y)) != 0)
                        farthest = std::max(farthest, std::hypot(std::max(x + 1 - mx, mx - x),
                                                                 std::max(y + 1 - my, my - y)));
        }
        // Without icons there is nothing to measure, and a fixed radius stands in.
        made.dPinRadius = farthest > 0 ? farthest : 8;
        const QFontMetricsF fm(DiscFont());
        for (size_t digits = 1; digits < made.discRadius.size(); ++digits) {
            // Digits are as wide as each other in nearly every font; the
            // widest one stands for all. 3 pixels of disc around the text,
            // and the ring's 1 outside the radius.
            double widest = 0;
            for (char d = '0'; d <= '9'; ++d)
                widest = std::max(widest, fm.horizontalAdvance(QString(int(digits), QChar(d))));
            // Text 13 pixels wide gives 6.5 + 3, rounded up to 10, and 11 with the ring. Narrow
            // text gets the smallest disc, 9 + 1. The entry for 0 digits is not set here.
            made.discRadius[digits] = std::max(9.0, std::ceil(widest / 2 + 3)) + 1;
        }
        made.dGap = 2;
        return made;
    }();
    return sizes;
}

void CMapScene::SetHome(double lat, double lon)
{
    m_dHomeLat = lat;
    m_dHomeLon = lon;
}

namespace {

// Most points one closed box of w by h (unit coordinates) holds, found by
// sweeping the box's right edge from point to point while a segment tree
// counts, for every height the box's top can take, the points the box then
// covers. `points` are sorted by x. With `pBox` the best box is written.
class CBoxCounter
{
public:
    // `points` is held by reference, so the vector must outlive the counter and stay sorted by x.
    // The tree has one leaf for each entry of m_ys, equal heights included, and four nodes a leaf
    // are enough for its numbering from 1.
    explicit CBoxCounter(const std::vector<QPointF>& points) : m_points(points)
    {
        m_ys.reserve(points.size());
        for (const QPointF& p : points)
            m_ys.push_back(p.y());
        std::sort(m_ys.begin(), m_ys.end());
        m_max.resize(4 * m_ys.size());
        m_add.resize(4 * m_ys.size());
    }

    const std::vector<double>& SortedYs() const { return m_ys; }

    // For points at x 0.1, 0.2 and 0.5 on one height and a box 0.15 wide, the count goes 1, 2, and
    // back to 1 when the third point pushes out the first two, so 2 is returned. Of boxes with
    // equal counts the first found is kept. The tree is cleared at the start, so one counter
    // serves many sizes.
    size_t MostInBox(double w, double h, QRectF* pBox)
    {
        std::fill(m_max.begin(), m_max.end(), 0);
        std::fill(m_add.begin(), m_add.end(), 0);
        const size_t n = m_points.size();
        size_t best = 0, leaving = 0;
        for (size_t entering = 0; entering < n; ++entering) {
            // The box's right edge on this point: those too far left go.
            Change(m_points[entering].y(), h, +1);
            // Strictly less, because a point on the left edge still counts. `leaving` cannot
            // overtake `entering`, as a point is not left of itself. Each point goes out with the
            // same y and h it came in with, so the two changes cancel exactly.
            while (m_points[leaving].x() < m_points[entering].x() - w)
                Change(m_points[leaving++].y(), h, -1);
            if (size_t(m_max[1]) > best) {
                best = size_t(m_max[1]);
                if (pBox) {
                    const double top = m_ys[ArgMax()];
                    *pBox = QRectF(m_points[entering].x() - w, top, w, h);
                }
            }
        }
        return best;
    }

private:
    // A point at height y is covered by every box whose top lies in [y - h, y];
    // tops are taken at the points' own heights.
    void Change(double y, double h, int delta)
    {
        // The tops to change as a half-open range of indices into m_ys. With heights 0.1, 0.2 and
        // 0.4, a point at 0.4 and h of 0.25, the range from 0.15 to 0.4 gives lo = 1 and hi = 3:
        // the tops at 0.2 and 0.4 cover the point.
        const size_t lo = size_t(std::lower_bound(m_ys.begin(), m_ys.end(), y - h) - m_ys.begin());
        const size_t hi = size_t(std::upper_bound(m_ys.begin(), m_ys.end(), y) - m_ys.begin());
        if (lo < hi)
            Add(1, 0, m_ys.size(), lo, hi, delta);
    }
    // Adds delta to the leaves lo to hi - 1. A node wholly inside takes the change for its entire
    // range and does not pass it down; m_max of a node therefore includes its own m_add but not
    // that of the nodes above it. Only at the root is it the full count, which is why MostInBox
    // reads m_max[1].
    void Add(size_t node, size_t from, size_t to, size_t lo, size_t hi, int delta)
    {
        if (hi <= from || to <= lo)
            return;
        if (lo <= from && to <= hi) {
            m_max[node] += delta;
            m_add[node] += delta;
            return;
        }
        const size_t mid = (from + to) / 2;
        Add(2 * node, from, mid, lo, hi, delta);
        Add(2 * node + 1, mid, to, lo, hi, delta);
        // The children must be up to date before this line, and the node's own addition is put
        // back on top of their maximum.
        m_max[node] = m_add[node] + std::max(m_max[2 * node], m_max[2 * node + 1]);
    }
    // Walks from the root to a leaf with the highest count. Additions held higher up apply to both
    // children alike, so comparing the two is enough. On a tie it goes left, to the smaller y. The
    // tree must not be empty.
    size_t ArgMax() const
    {
        size_t node = 1, from = 0, to = m_ys.size();
        while (to - from > 1) {
            const size_t mid = (from + to) / 2;
            if (m_max[2 * node] >= m_max[2 * node + 1]) {
                node = 2 * node;
                to = mid;
            } else {
                node = 2 * node + 1;
                from = mid;
            }
        }
        return from;
    }

    const std::vector<QPointF>& m_points;
    std::vector<double> m_ys;
    std::vector<int> m_max, m_add;
};

} // namespace

// Chooses the view that shows the pins. Without usable pins it is home at zoom 2. Otherwise it is
// the highest zoom, up to maxZoom, at which all pins fit; when there are at least kFitAllBelow of
// them and that zoom is below the limit, it may go closer and show only the share kFitShare where
// the pins lie densest.
MapViewport FitViewport(const std::vector<MapPin>& pins, double homeLat, double homeLon, QSize size,
                        int maxZoom)
{
    MapViewport view;
    view.nWidth = size.width();
    view.nHeight = size.height();
    std::vector<QPointF> points;
    points.reserve(pins.size());
    for (const MapPin& pin : pins)
        if (std::isfinite(pin.dX) && std::isfinite(pin.dY))
            points.emplace_back(pin.dX, pin.dY);
    if (points.empty()) {
        const double x = UnitX(homeLon), y = UnitY(homeLat);
        view.dCenterX = std::isfinite(x) ? x : 0.5;
        view.dCenterY = std::isfinite(y) ? y : 0.5;
        view.nZoom = 2;
        return view;
    }
    const double margin = 24;
    // A view 400 wide leaves 352 between its margins. The lower limit of 1 keeps the box sizes
    // positive for a view smaller than the margins.
    const double usableW = std::max(1.0, view.nWidth - 2 * margin);
    const double usableH = std::max(1.0, view.nHeight - 2 * margin);
    const auto fits = [&](const QRectF& box, int z) {
        const double s = WorldSize(z);
        return box.width() * s <= usableW && box.height() * s <= usableH;
    };
    const auto bounds = [](const std::vector<QPointF>& of) {
        // The box starts inside out, so that the first point sets all four sides. It needs at
        // least one point, and it does not go round the antimeridian: pins at 0.01 and 0.99 give a
        // box 0.98 wide.
        double west = 1, east = 0, north = 1, south = 0;
        for (const QPointF& p : of) {
            west = std::min(west, p.x());
            east = std::max(east, p.x());
            north = std::min(north, p.y());
            south = std::max(south, p.y());
        }
        return QRectF(QPointF(west, north), QPointF(east, south));
    };
    QRectF box = bounds(points);
    const int top = ClampMapZoom(maxZoom);
    // The lowest zoom is not tested; it is what remains when nothing higher fits.
    int zoom = kMinMapZoom;
    for (int z = top; z > kMinMapZoom; --z) {
        if (fits(box, z)) {
            zoom = z;
            break;
        }
    }
    if (points.size() >= kFitAllBelow && zoom < top) {
        // The highest zoom at which a view's box still holds the share:
        // more zoom holds fewer, so a binary search finds it.
        const size_t wanted = size_t(std::ceil(double(points.size()) * kFitShare));
        // CBoxCounter sweeps the points from left to right and `narrowest` reads them as a rising
        // run, so the sort has to come before both. The heights come sorted from the counter
        // itself.
        std::sort(points.begin(), points.end(),
                  [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
        CBoxCounter counter(points);
        const auto holds = [&](int z, QRectF* pBox) {
            const double s = WorldSize(z);
            return counter.MostInBox(usableW / s, usableH / s, pBox) >= wanted;
        };
        // A box that holds the share is at least as wide as the narrowest
        // run of that many pins along x, and as high as the one along y:
        // no zoom above where those fit need be tried. For pins spread
        // evenly that is already the whole file's zoom, and no sweep runs.
        // Read in place: a copy of a million xs is 8 MB.
        const auto narrowest = [wanted](size_t count, const auto& at) {
            // `at` must give rising values. Slides a window of `wanted` values along them: for
            // 0.1, 0.2, 0.5 and 0.55 with 2 wanted, the spans are 0.1, 0.3 and 0.05, and 0.05 is
            // the result.
            double least = at(count - 1) - at(0);
            for (size_t i = 0; i + wanted <= count; ++i)
                least = std::min(least, at(i + wanted - 1) - at(i));
            return least;
        };
        const std::vector<double>& ys = counter.SortedYs();
        const QRectF least(0, 0, narrowest(points.size(), [&](size_t i) { return points[i].x(); }),
                           narrowest(ys.size(), [&](size_t i) { return ys[i]; }));
        int hi = zoom;
        while (hi < top && fits(least, hi + 1))
            ++hi;
        int lo = zoom;
        while (lo < hi) {
            // Rounded up, so that `lo = mid` makes progress: with lo 5 and hi 6, mid is 6, while
            // rounding down would give 5 again and never end. `lo` is a zoom already accepted, and
            // zooms above `hi` are ruled out.
            const int mid = (lo + hi + 1) / 2;
            if (holds(mid, nullptr))
                lo = mid;
            else
                hi = mid - 1;
        }
        // The search asked only for counts, so the sweep runs once more at the zoom found to get
        // its box. If nothing beat the zoom of the whole file, the box of all the pins stays.
        if (lo > zoom) {
            QRectF found;
            holds(lo, &found);
            // The box was made from differences of the pins' own values.
            found.adjust(-1e-12, -1e-12, 1e-12, 1e-12);
            // Centred on the pins inside, not on wherever the box was put.
            std::vector<QPointF> inside;
            for (const QPointF& p : points)
                if (p.x() >= found.left() && p.x() <= found.right() && p.y() >= found.top() &&
                    p.y() <= found.bottom())
                    inside.push_back(p);
            box = bounds(inside);
            zoom = lo;
        }
    }
    view.dCenterX = box.center().x();
    view.dCenterY = box.center().y();
    view.nZoom = zoom;
    return view;
}

namespace {

// The graticule's lines at `view`, with the label each would carry.
struct GraticuleLine
{
    bool bMeridian = false;
    double dAt = 0; // screen x of a meridian, y of a parallel
    QString strLabel;
};

// The step between lines in degrees and minutes: round minutes, then round
// degrees, at least `minPixels` apart at `zoom`; in minutes.
double GraticuleStepMinutes(int zoom, double minPixels)
{
    const double pixelsPerMinute = WorldSize(zoom) / 360.0 / 60.0;
    const double steps[] = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1,   2,    5,
                            10,   15,   30,   60,  120, 300, 600, 1200, 1800};
    for (double step : steps)
        if (step * pixelsPerMinute >= minPixels)
            return step;
    return 1800;
}

// "S 35° 15'" (two digits of minutes, their decimals as the step needs),
// "S 35°" on a step of whole degrees; `minutes` is the line's whole value.
QString DegreesMinutesLabel(const char* letter, double minutes, double stepMinutes, int decimals)
{
    // To the finest step's hundredth of a minute, so that a product of
    // steps never reads 59.99999' of the degree before.
    const double whole = std::round(std::fabs(minutes) * 100.0) / 100.0;
    const double degrees = std::floor(whole / 60.0);
    const double rest = std::max(0.0, whole - degrees * 60.0);
    if (stepMinutes >= 60)
        return CFormat("%s %.0f\u00B0", letter, degrees);
    // The width counts two digits, the point and the decimals, so that the minutes keep their
    // leading zero: 5.5 with one decimal is written 05.5 and 5 with none 05. The sign was dropped
    // above; the letter carries it.
    return CFormat("%s %.0f\u00B0 %0*.*f'", letter, degrees, decimals > 0 ? decimals + 3 : 2,
                   decimals, rest);
}

// Computes where the lines cross the view and what they are called, for PaintGraticule and
// LayOutMapTexts alike, so that lines and labels agree. An nCoord of 1 gives degrees and minutes,
// other values decimal degrees. Meridians come first, from west to east, then parallels from south
// to north.
std::vector<GraticuleLine> GraticuleLines(const MapViewport& view, int nCoord)
{
    const double size = WorldSize(view.nZoom);
    const bool bMinutes = nCoord == 1;
    const double stepMinutes = bMinutes ? GraticuleStepMinutes(view.nZoom, 96) : 0;
    const double step = bMinutes ? stepMinutes / 60.0 : GraticuleStep(view.nZoom, 96);
    // As many decimals as the step needs: 0.5 gives 1 and 0.02 gives 2. The 1e-9 keeps a logarithm
    // that came out slightly high from adding a decimal to a step such as 0.1. Steps of a minute
    // and more count as 1 and give none.
    const int minuteDecimals = std::max(
        0, int(std::ceil(-std::log10(std::min(1.0, stepMinutes > 0 ? stepMinutes : 1)) - 1e-9)));
    // The unwrapped unit coordinates of the view's edges.
    const double ux0 = view.dCenterX - view.nWidth / 2.0 / size;
    const double ux1 = view.dCenterX + view.nWidth / 2.0 / size;
    const double uy0 = view.dCenterY - view.nHeight / 2.0 / size;
    const double uy1 = view.dCenterY + view.nHeight / 2.0 / size;
    const double lonLeft = ux0 * 360.0 - 180.0;
    const double lonRight = ux1 * 360.0 - 180.0;
    // Lines are counted in whole steps, so that no sum of steps drifts off
    // a round value and a label never reads 13.390000001.
    const int decimals = std::max(0, int(std::ceil(-std::log10(step) - 1e-9)));
    std::vector<GraticuleLine> lines;
    for (double k = std::ceil(lonLeft / step); k * step <= lonRight; k += 1) {
        const double lon = k * step;
        // Not through ToScreen, which would move the line to the copy of the world nearest the
        // centre. The longitude here runs on past 180, so a view wider than the world gets its
        // lines in each copy.
        const double x = ((lon + 180.0) / 360.0 - view.dCenterX) * size + view.nWidth / 2.0;
        // Past the antimeridian the labels go on with the world's next copy.
        const double wrapped = lon - 360.0 * std::floor((lon + 180.0) / 360.0);
        // `wrapped` lies in [-180, 180): a line at 190 is -170 and reads W. Zero reads E.
        const char* letter = wrapped < 0 ? "W" : "E";
        if (bMinutes) {
            // In whole minutes of the copy, as k steps give them.
            double minutes = k * stepMinutes;
            // The same wrap in minutes, where 21600 is the full circle: 190 degrees are 11400
            // minutes and become -10200, which is W 170.
            minutes -= 21600.0 * std::floor((minutes + 10800.0) / 21600.0);
            lines.push_back({true, x,
                             DegreesMinutesLabel(minutes < 0 ? "W" : "E", minutes, stepMinutes,
                                                 minuteDecimals)});
            continue;
        }
        lines.push_back({true, x, CFormat("%s %.*f", letter, decimals, std::fabs(wrapped))});
    }
    // The view may reach past the world's top or bottom, so its edges are cut to 0 and 1 before
    // they are turned into latitudes.
    const double latTop = LatOfUnitY(std::max(0.0, uy0));
    const double latBottom = LatOfUnitY(std::min(1.0, uy1));
    for (double k = std::ceil(latBottom / step); k * step <= latTop; k += 1) {
        const double lat = k * step;
        // Parallels are not evenly spaced in this projection, so each is projected by itself.
        const double y = (UnitY(lat) - view.dCenterY) * size + view.nHeight / 2.0;
        if (bMinutes) {
            lines.push_back({false, y,
                             DegreesMinutesLabel(lat < 0 ? "S" : "N", k * stepMinutes, stepMinutes,
                                                 minuteDecimals)});
            continue;
        }
        lines.push_back(
            {false, y, CFormat("%s %.*f", lat < 0 ? "S" : "N", decimals, std::fabs(lat))});
    }
    return lines;
}

void PaintGraticule(QPainter& painter, const MapViewport& view, int nCoord)
{
    painter.setPen(QPen(kGraticuleColor, 1));
    for (const GraticuleLine& line : GraticuleLines(view, nCoord)) {
        if (line.bMeridian)
            painter.drawLine(QPointF(line.dAt, 0), QPointF(line.dAt, view.nHeight));
        else
            painter.drawLine(QPointF(0, line.dAt), QPointF(view.nWidth, line.dAt));
    }
}

void PaintTiles(QPainter& painter, const MapViewport& view, CTileSource& tiles)
{
    tiles.BeginFrame();
    const int zoom = std::min(view.nZoom, tiles.MaxZoom());
    // Above the source's last zoom its tiles are drawn scaled up.
    const double scale = std::ldexp(1.0, view.nZoom - zoom);
    const double tileOnScreen = kTileSize * scale;
    const double size = WorldSize(zoom) * scale;
    const double left = view.dCenterX * size - view.nWidth / 2.0;
    const double top = view.dCenterY * size - view.nHeight / 2.0;
    const int n = TileCount(zoom);
    // Columns may be below 0 or past the last one where the view crosses the antimeridian; they
    // keep that number for their place on the screen and are wrapped only for the request. Rows
    // are cut to the world, as nothing lies above or below it.
    const int tx0 = int(std::floor(left / tileOnScreen));
    const int tx1 = int(std::floor((left + view.nWidth) / tileOnScreen));
    const int ty0 = std::max(0, int(std::floor(top / tileOnScreen)));
    const int ty1 = std::min(n - 1, int(std::floor((top + view.nHeight) / tileOnScreen)));
    if (tx1 - tx0 > 64 || ty1 - ty0 > 64)
        return;
    struct Wanted
    {
        int tx, ty;
        double distance;
    };
    std::vector<Wanted> wanted;
    const double cx = view.nWidth / 2.0, cy = view.nHeight / 2.0;
    for (int ty = ty0; ty <= ty1; ++ty) {
        for (int tx = tx0; tx <= tx1; ++tx) {
            // The squared distance of the tile's middle from the view's, which sorts just as the
            // distance would without a root.
            const double sx = tx * tileOnScreen - left + tileOnScreen / 2 - cx;
            const double sy = ty * tileOnScreen - top + tileOnScreen / 2 - cy;
            wanted.push_back({tx, ty, sx * sx + sy * sy});
        }
    }
    // The middle of the view is asked for first.
    std::sort(wanted.begin(), wanted.end(),
              [](const Wanted& a, const Wanted& b) { return a.distance < b.distance; });
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const Wanted& w : wanted) {
        const int x = WrapTileX(w.tx, zoom);
        const QRectF target(w.tx * tileOnScreen - left, w.ty * tileOnScreen - top, tileOnScreen,
                            tileOnScreen);
        QImage image = tiles.Tile(zoom, x, w.ty);
        if (!image.isNull()) {
            painter.drawImage(target, image);
            continue;
        }
        // Until it arrives, the part of a lower zoom's tile that covers it.
        for (int k = 1; k <= 8 && zoom - k >= tiles.MinZoom(); ++k) {
            const QImage lower = tiles.CachedTile(zoom - k, x >> k, w.ty >> k);
            if (lower.isNull())
                continue;
            // Each zoom down halves the part that is needed. For column 13 and k = 2 the lower
            // tile is column 3 and the part number 13 & 3 = 1; in a tile 256 wide the parts are 64
            // wide and this one starts at 64. The width serves for both directions, so tiles are
            // taken as square.
            const double part = double(lower.width()) / (1 << k);
            const QRectF source((x & ((1 << k) - 1)) * part, (w.ty & ((1 << k) - 1)) * part, part,
                                part);
            painter.drawImage(target, lower, source);
            break;
        }
    }
}

// `p` is the place itself and lies near the middle of the house, not at its foot. LayOutMapTexts
// keeps labels 10 pixels off the same point; a larger house needs a larger value there.
void PaintHome(QPainter& painter, QPointF p)
{
    QPainterPath house;
    house.moveTo(p + QPointF(0, -9));
    house.lineTo(p + QPointF(8, -1));
    house.lineTo(p + QPointF(5, -1));
    house.lineTo(p + QPointF(5, 7));
    house.lineTo(p + QPointF(-5, 7));
    house.lineTo(p + QPointF(-5, -1));
    house.lineTo(p + QPointF(-8, -1));
    house.closeSubpath();
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(kHomeColor);
    painter.drawPath(house);
}

void PaintScaleBar(QPainter& painter, const ScaleBar& bar, const QRect& box)
{
    if (bar.nPixels <= 0)
        return;
    const QFontMetrics fm = painter.fontMetrics();
    // Undoes the padding LayOutMapTexts put around the bar: 4 pixels at the left and below.
    // QRect::bottom() is the last row inside the box, hence the + 1. Both places must change
    // together.
    const int x = box.left() + 4, y = box.bottom() + 1 - 4;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 190));
    painter.drawRect(box);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(x, y - 6, x, y);
    painter.drawLine(x, y, x + bar.nPixels, y);
    painter.drawLine(x + bar.nPixels, y - 6, x + bar.nPixels, y);
    painter.drawText(QPoint(x + 2, y - 6 - fm.descent()), bar.strText);
}

void PaintBoxedText(QPainter& painter, const QRect& box, const QString& text)
{
    // An empty box is how the layout says that there is no such text.
    if (box.isEmpty())
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 190));
    painter.drawRect(box);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter, text);
}

void PaintMessage(QPainter& painter, const MapViewport& view, const QString& text)
{
    // LayOutMapTexts computes the same area and the same 4 pixels of border to keep labels off the
    // message, so the two must stay equal.
    const QRect area(8, 8, std::max(40, view.nWidth - 16), view.nHeight / 2);
    const QRect used =
        painter.fontMetrics().boundingRect(area, Qt::TextWordWrap | Qt::AlignLeft, text);
    painter.setPen(QPen(QColor(0xa0, 0x20, 0x20), 1));
    painter.setBrush(QColor(255, 250, 240, 230));
    painter.drawRect(used.adjusted(-4, -4, 4, 4));
    painter.setPen(Qt::black);
    painter.drawText(used, Qt::TextWordWrap | Qt::AlignLeft, text);
}

} // namespace

namespace {

// Tracks and routes in two colours that stand out on tiles and the plain
// ground alike.
const QColor kTrackColor(200, 30, 160);
const QColor kRouteColor(20, 110, 220);

// Shared by PaintLines and HitTestLine, so that a click is tested against the very line that was
// drawn.
QPolygonF ScreenLine(const MapViewport& view, const CMapScene::Line& line)
{
    QPolygonF polygon;
    polygon.reserve(qsizetype(line.points.size()));
    for (const QPointF& p : line.points)
        polygon << view.ToScreen(p.x(), p.y());
    return polygon;
}

void PaintLines(QPainter& painter, const MapViewport& view, const CMapScene& scene)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    for (const CMapScene::Line& line : scene.Lines()) {
        QPen pen(line.bRoute ? kRouteColor : kTrackColor, 3);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        if (line.bRoute)
            pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        const QPolygonF polygon = ScreenLine(view, line);
        // A polyline of one point draws nothing. The point is drawn instead, and the round cap
        // makes it a dot of the pen's width.
        if (polygon.size() == 1)
            painter.drawPoint(polygon.first());
        else
            painter.drawPolyline(polygon);
    }
    painter.restore();
}

double DistanceToScreenSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    // Where along a to b the nearest point lies, held to the segment's ends. For a = (0, 0), b =
    // (10, 0) and p = (13, 4) it is 1.3, cut to 1, and the distance to b is 5. When a and b are
    // equal it is 0, and the distance is that to a.
    const double t =
        length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0.0;
    const QPointF foot = a + t * ab;
    return std::hypot(p.x() - foot.x(), p.y() - foot.y());
}

} // namespace

// Replaces all lines. Tracks without points are kept as well, so that an index into Lines(), as
// HitTestLine returns it, is also the index into `lines`.
void CMapScene::SetLines(const std::vector<CTrackLine>& lines)
{
    m_lines.clear();
    m_lines.reserve(lines.size());
    for (const CTrackLine& track : lines) {
        Line line;
        line.strName = track.strName;
        line.bRoute = track.bRoute;
        line.points.reserve(track.points.size());
        for (const GeoPoint& p : track.points)
            line.points.emplace_back(UnitX(p.dLon), UnitY(p.dLat));
        m_lines.push_back(std::move(line));
    }
}

int HitTestLine(const MapViewport& view, const CMapScene& scene, QPointF screen)
{
    int best = -1;
    // The farthest a click may be from a line, in pixels. As the test below accepts equal
    // distances, the later line wins a tie, which is the one painted on top.
    double bestDistance = 6;
    for (size_t i = 0; i < scene.Lines().size(); ++i) {
        const QPolygonF polygon = ScreenLine(view, scene.Lines()[i]);
        for (qsizetype k = 0; k < polygon.size(); ++k) {
            // The last point is paired with itself, so that a line of a single point can be hit
            // too.
            const double d = DistanceToScreenSegment(screen, polygon[k],
                                                     polygon[k + 1 < polygon.size() ? k + 1 : k]);
            if (d <= bestDistance) {
                bestDistance = d;
                best = int(i);
            }
        }
    }
    return best;
}

// Paints from the bottom up: ground, tiles or graticule, lines, home, pins and discs, the
// selection, then the texts. Later layers cover earlier ones, so the order of the steps decides
// what stays readable. The painter's state is saved and restored around it all.
void PaintMap(QPainter& painter, const MapViewport& view, const CMapScene& scene,
              CTileSource* tiles, const MapDecor& decor)
{
    painter.save();
    painter.setClipRect(0, 0, view.nWidth, view.nHeight);
    painter.fillRect(0, 0, view.nWidth, view.nHeight, kGroundColor);
    painter.setFont(MapFont());
    if (tiles)
        PaintTiles(painter, view, *tiles);
    else
        PaintGraticule(painter, view, decor.nCoord);
    PaintLines(painter, view, scene);

    const double size = WorldSize(view.nZoom);
    const CPinClusters& clusters = scene.ClustersAt(view.nZoom);
    const auto& pins = scene.Pins();
    // How far outside the view, in pixels, a pin's middle may lie and still be painted, as its
    // icon or disc can reach in over the edge.
    const double reach = 24;
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Home under the pins and discs: a waypoint at home, or a count, stays
    // readable.
    const double hx = UnitX(scene.HomeLon()), hy = UnitY(scene.HomeLat());
    if (std::isfinite(hx) && std::isfinite(hy))
        PaintHome(painter, view.ToScreen(hx, hy));
    for (const PinCluster& cluster : clusters.Clusters()) {
        // Cluster positions are in pixels of the world at this zoom; dividing by its size gives
        // the unit coordinates ToScreen takes.
        const QPointF p = view.ToScreen(cluster.dX / size, cluster.dY / size);
        if (p.x() < -reach || p.y() < -reach || p.x() > view.nWidth + reach ||
            p.y() > view.nHeight + reach)
            continue;
        if (cluster.nCount == 1) {
            if (const QImage* pIcon = scene.IconOf(pins[size_t(cluster.nFirst)].nKind)) {
                const QImage& icon = *pIcon;
                painter.drawImage(QPointF(p.x() - icon.width() / 2.0, p.y() - icon.height() / 2.0),
                                  icon);
            } else {
                painter.setPen(QPen(Qt::white, 1));
                painter.setBrush(kClusterColor);
                painter.drawEllipse(p, 5, 5);
            }
            continue;
        }
        const QImage& disc = scene.ClusterDisc(cluster.nCount);
        painter.drawImage(QPointF(p.x() - disc.width() / 2.0, p.y() - disc.height() / 2.0), disc);
    }

    // The selected pin is painted again above the others, on a disc of its own, so that it shows
    // even where a cluster has swallowed it. A selected record without a pin gives -1 and nothing
    // is painted.
    const int selected =
        scene.m_nSelectedRecord >= 0 ? scene.PinOfRecord(scene.m_nSelectedRecord) : -1;
    if (selected >= 0) {
        const MapPin& pin = pins[size_t(selected)];
        const QPointF p = view.ToScreen(pin.dX, pin.dY);
        // Corrected coordinates: a line back to where the listing puts it.
        const CWayfoldDoc* pDoc = scene.Document();
        const CWaypoint* pSelected = pDoc && pin.nRecord < pDoc->GetWaypointCount()
                                         ? pDoc->GetWaypoint(pin.nRecord)
                                         : nullptr;
        if (pSelected && pSelected->m_pUser && pSelected->m_pUser->bCorrected) {
            const QPointF original =
                view.ToScreen(UnitX(pSelected->ListingLon()), UnitY(pSelected->ListingLat()));
            // The listing may have no usable place; then there is no line back.
            if (std::isfinite(original.x()) && std::isfinite(original.y())) {
                painter.setPen(QPen(kSelectionColor, 2, Qt::DashLine));
                painter.drawLine(original, p);
                painter.setBrush(Qt::NoBrush);
                painter.drawEllipse(original, 5, 5);
            }
        }
        painter.setPen(QPen(kSelectionColor, 3));
        painter.setBrush(QColor(255, 255, 255, 200));
        painter.drawEllipse(p, 12, 12);
        if (const QImage* pIcon = scene.IconOf(pin.nKind)) {
            const QImage& icon = *pIcon;
            painter.drawImage(QPointF(p.x() - icon.width() / 2.0, p.y() - icon.height() / 2.0),
                              icon);
        }
    }

    painter.setRenderHint(QPainter::Antialiasing, false);
    const MapTextLayout texts = LayOutMapTexts(view, scene, decor, !tiles);
    painter.setPen(QColor(0x8a, 0x84, 0x78));
    const QFontMetrics fm = painter.fontMetrics();
    // Each label's box starts at the top of its text, while drawText takes the baseline, one
    // ascent lower.
    for (const MapText& label : texts.labels)
        painter.drawText(QPointF(label.rect.left(), label.rect.top() + fm.ascent()), label.strText);
    PaintScaleBar(painter, texts.scaleBar, texts.scaleBox);
    PaintBoxedText(painter, texts.attributionBox, decor.strAttribution);
    PaintBoxedText(painter, texts.pointerBox, decor.strPointer);
    if (!decor.strMessage.isEmpty())
        PaintMessage(painter, view, decor.strMessage);
    painter.restore();
}

// PaintMap draws with this font and LayOutMapTexts measures with it. Were the two to differ, boxes
// and labels would no longer fit their texts.
QFont MapFont()
{
    QFont font;
    font.setPixelSize(10);
    return font;
}

// Decides where all texts go without painting, from the view, the scene and the decor alone. The
// boxes come first and always get their place; graticule labels take what room is left. A text
// that is absent leaves its box empty.
MapTextLayout LayOutMapTexts(const MapViewport& view, const CMapScene& scene, const MapDecor& decor,
                             bool bGraticule)
{
    MapTextLayout layout;
    const QFontMetrics fm(MapFont());
    double ux = 0, uy = 0;
    view.ToUnit(QPointF(view.nWidth / 2.0, view.nHeight / 2.0), ux, uy);
    // A pixel covers fewer metres towards the poles, so the bar is right for the latitude in the
    // middle of the view. It may take a third of the width, within 40 and 160 pixels: 100 in a
    // view 300 wide, 160 in one 900 wide.
    layout.scaleBar =
        ChooseScaleBar(MetresPerPixel(LatOfUnitY(std::clamp(uy, 0.0, 1.0)), view.nZoom),
                       std::min(160, std::max(40, view.nWidth / 3)), decor.nMetrics);
    if (layout.scaleBar.nPixels > 0) {
        const int x = 10, y = view.nHeight - 10;
        layout.scaleBox =
            QRect(x - 4, y - fm.height() - 10, layout.scaleBar.nPixels + 8, fm.height() + 14);
    }
    if (!decor.strAttribution.isEmpty()) {
        const int width = fm.horizontalAdvance(decor.strAttribution) + 8;
        layout.attributionBox =
            QRect(view.nWidth - width, view.nHeight - fm.height() - 4, width, fm.height() + 4);
    }
    if (!decor.strPointer.isEmpty()) {
        const int width = fm.horizontalAdvance(decor.strPointer) + 10;
        layout.pointerBox = QRect(view.nWidth - width, 0, width, fm.height() + 4);
    }
    if (!bGraticule)
        return layout;

    // Whatever a label must not touch: the boxes, the message, and what is
    // drawn for the pins, the selection and home.
    std::vector<QRectF> taken;
    for (const QRect& box : {layout.scaleBox, layout.attributionBox, layout.pointerBox})
        if (!box.isEmpty())
            taken.push_back(box);
    if (!decor.strMessage.isEmpty()) {
        const QRect area(8, 8, std::max(40, view.nWidth - 16), view.nHeight / 2);
        taken.push_back(fm.boundingRect(area, Qt::TextWordWrap | Qt::AlignLeft, decor.strMessage)
                            .adjusted(-4, -4, 4, 4));
    }
    std::vector<MapText> candidates;
    for (const GraticuleLine& line : GraticuleLines(view, decor.nCoord)) {
        const double width = fm.horizontalAdvance(line.strLabel);
        // Meridians are named along the top, parallels down the left side.
        const QRectF rect = line.bMeridian
                                ? QRectF(line.dAt + 3, 2, width, fm.height())
                                : QRectF(3, line.dAt - 3 - fm.ascent(), width, fm.height());
        candidates.push_back({rect, line.strLabel});
    }
    // The pins only matter where a label could be: look at those first.
    const double size = WorldSize(view.nZoom);
    const ClusterSizes& sizes = CMapScene::Sizes();
    // One rectangle around all candidates. It only sorts out pins that cannot matter; labels at
    // the top and down the side can stretch it over much of the view, and the exact test against
    // each label follows at the end.
    QRectF band;
    for (const MapText& label : candidates)
        band = band.united(label.rect);
    auto takeCircle = [&](QPointF p, double radius) {
        const QRectF rect(p.x() - radius, p.y() - radius, 2 * radius, 2 * radius);
        if (rect.intersects(band))
            taken.push_back(rect);
    };
    if (!candidates.empty()) {
        for (const PinCluster& cluster : scene.ClustersAt(view.nZoom).Clusters())
            takeCircle(view.ToScreen(cluster.dX / size, cluster.dY / size),
                       sizes.RadiusOf(cluster.nCount));
        const int selected =
            scene.m_nSelectedRecord >= 0 ? scene.PinOfRecord(scene.m_nSelectedRecord) : -1;
        if (selected >= 0) {
            const MapPin& pin = scene.Pins()[size_t(selected)];
            // The ring around the selection has radius 12 and a pen 3 wide, so it reaches 13.5.
            takeCircle(view.ToScreen(pin.dX, pin.dY), 14);
        }
        const double hx = UnitX(scene.HomeLon()), hy = UnitY(scene.HomeLat());
        if (std::isfinite(hx) && std::isfinite(hy))
            takeCircle(view.ToScreen(hx, hy), 10);
    }
    const QRectF panel(0, 0, view.nWidth, view.nHeight);
    for (const MapText& label : candidates) {
        // A label cut by the edge, or on anything else, is left out rather
        // than moved off its line.
        if (!panel.contains(label.rect))
            continue;
        // Accepted labels are added with this border to what is taken, so two labels stay at least
        // 2 pixels apart. Earlier candidates win, and as GraticuleLines lists meridians first, a
        // parallel's label gives way to a meridian's.
        const QRectF padded = label.rect.adjusted(-1, -1, 1, 1);
        if (std::any_of(taken.begin(), taken.end(),
                        [&](const QRectF& r) { return r.intersects(padded); }))
            continue;
        layout.labels.push_back(label);
        taken.push_back(padded);
    }
    return layout;
}

// Finds the cluster under a screen point among those of the view's zoom, or -1. The number is good
// only for that zoom's clusters and must not be used after the zoom or the pins have changed.
int HitTestCluster(const MapViewport& view, const CMapScene& scene, QPointF screen)
{
    double ux = 0, uy = 0;
    view.ToUnit(screen, ux, uy);
    const double size = WorldSize(view.nZoom);
    const CPinClusters& clusters = scene.ClustersAt(view.nZoom);
    // A disc is hit anywhere on it, however wide its count made it. A pin
    // near the antimeridian may be drawn from the world's other copy.
    for (double shift : {0.0, -1.0, 1.0}) {
        const int hit = clusters.HitTest((ux + shift) * size, uy * size, CMapScene::kHitRadius,
                                         &CMapScene::Sizes());
        if (hit >= 0)
            return hit;
    }
    return -1;
}
