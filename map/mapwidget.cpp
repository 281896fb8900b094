/*
 * Shows the map in a widget and turns mouse, keyboard and tooltip events into view changes or
 * signals that carry record numbers. A change of the shown records only sets flags; EnsurePins
 * later makes the pins and fits the view in one go, when a paint, a hit test or a zoom needs them.
 * Hit tests, zooming and SetViewport therefore call it before they touch the scene or the view. A
 * hit test gives a cluster index that holds for the view's current zoom only, so it is looked up
 * in ClustersAt of that same zoom. Painting collects the texts and hands view, scene and tiles to
 * PaintMap.
 */
#include "map/mapwidget.h"

#include "common/settingsstore.h"
#include "document/wayfolddoc.h"
#include "geo/coordinates.h"
#include "geo/mercator.h"
#include "map/mapsettings.h"
#include "map/tilesource.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

CMapWidget::CMapWidget(const CWayfoldDoc* pDoc, QWidget* parent) : QWidget(parent), m_pDoc(pDoc)
{
    setObjectName(QStringLiteral("CMapWidget"));
    setFocusPolicy(Qt::StrongFocus);
    // Moves must arrive with no button down too, for the pointer's position in the corner to
    // follow the mouse.
    setMouseTracking(true);
    // Qt does not clear the widget before a paint with this set, so PaintMap has to cover every
    // pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(120, 120);
    m_view.nWidth = width();
    m_view.nHeight = height();
    m_holdTimer.setSingleShot(true);
    m_holdTimer.setInterval(kHoldMs);
    // Runs when the left button has stayed down for kHoldMs without becoming a drag. A hold on
    // empty ground or on a cluster of several changes nothing, so the same press can still turn
    // into a drag or a click.
    connect(&m_holdTimer, &QTimer::timeout, this, [this] {
        const int record = RecordAt(m_ptPress);
        if (record < 0)
            return;
        // The hold opens the menu; its release is not also a click.
        m_bHoldRecognised = true;
        // With the press forgotten, mouseReleaseEvent returns early and emits no recordClicked.
        m_bPressed = false;
        emit recordContextMenu(record, mapToGlobal(m_ptPress));
    });
}

CMapWidget::~CMapWidget() = default;

// Shows a fixed list of records. The source is dropped first, since EnsurePins would otherwise
// replace the list with the source's answer.
void CMapWidget::SetShownRecords(const std::vector<int>& records)
{
    m_recordsSource = nullptr;
    m_records = records;
    m_bAllRecords = false;
    m_bPinsDirty = true;
    m_bFitToShown = true;
    NoteFile();
}

// Takes a function that is asked for the records only when the pins are next made, so several
// changes in a row cost one call. Whatever it captures must stay valid as long as it is set here.
// An empty function leaves the last list in force.
void CMapWidget::SetShownRecordsSource(std::function<std::vector<int>()> source)
{
    m_recordsSource = std::move(source);
    OnShownRecordsChanged();
}

void CMapWidget::OnShownRecordsChanged()
{
    m_bAllRecords = false;
    m_bPinsDirty = true;
    m_bFitToShown = true;
    NoteFile();
}

// Moved waypoints need new pins and clusters; other changes need new icon codes only. Pins already
// marked dirty are left alone, because their record numbers may not fit the document any more and
// they are to be made again anyway. The view is not fitted in either case.
void CMapWidget::OnUserDataChanged(bool bMoved)
{
    if (bMoved)
        m_bPinsDirty = true;
    else if (!m_bPinsDirty)
        m_scene.UpdatePinIcons();
    if (isVisible())
        update();
}

void CMapWidget::NoteFile()
{
    // Another file, or another set of files, is fitted anew, whatever it
    // shows; another filter on the same files only when it leaves waypoints
    // to show.
    QString file;
    // The joined paths and the waypoint count together identify the set of files, so the same
    // paths loaded again with a different count also count as another set.
    for (int i = 0; m_pDoc && i < m_pDoc->SourceCount(); ++i)
        file += m_pDoc->Source(i).strPath + u'\n';
    const int count = m_pDoc ? m_pDoc->GetWaypointCount() : 0;
    if (file != m_strFittedFile || count != m_nFittedCount) {
        m_strFittedFile = file;
        m_nFittedCount = count;
        m_bFitPending = true;
        // A record number of the last file means nothing in this one.
        m_scene.m_nSelectedRecord = -1;
    }
    if (isVisible())
        update();
}

// Brings pins and view up to date; cheap when nothing is dirty. It is const so that const queries
// such as RecordAt can call it, though it may change the view. The order matters: records, then
// pins, then the decision to fit, which looks at the new pins. Without a document it leaves the
// flags set.
void CMapWidget::EnsurePins() const
{
    if (!m_bPinsDirty || !m_pDoc)
        return;
    if (m_recordsSource)
        m_records = m_recordsSource();
    m_scene.SetPins(*m_pDoc, m_bAllRecords ? nullptr : &m_records);
    m_bPinsDirty = false;
    // A filter that leaves nothing keeps the view where it was.
    if (m_bFitToShown && !m_scene.Pins().empty())
        m_bFitPending = true;
    m_bFitToShown = false;
    // A pending fit is carried out even without pins, and FitViewport then shows the surroundings
    // of the home position.
    if (m_bFitPending) {
        m_bFitPending = false;
        auto* self = const_cast<CMapWidget*>(this);
        self->m_view = FitViewport(m_scene.Pins(), g_dHomeLat, g_dHomeLon, size());
    }
}

const CMapScene& CMapWidget::Scene() const
{
    EnsurePins();
    return m_scene;
}

// While hidden, the record is only stored, and showEvent calls this again. When visible, a pin
// outside the widget is centred at the present zoom, and a pin already in view moves nothing. A
// record that is not shown stays selected without moving the view.
void CMapWidget::SetSelectedRecord(int record)
{
    m_scene.m_nSelectedRecord = record;
    if (!isVisible())
        return;
    EnsurePins();
    const int pin = m_scene.PinOfRecord(record);
    if (pin >= 0) {
        const MapPin& p = m_scene.Pins()[size_t(pin)];
        const QPointF at = m_view.ToScreen(p.dX, p.dY);
        if (!rect().contains(at.toPoint())) {
            m_view.dCenterX = p.dX;
            m_view.dCenterY = p.dY;
        }
    }
    update();
}

void CMapWidget::ReloadBackground()
{
    // Set even when no source results, so that paintEvent does not read the settings again on
    // every paint.
    m_bBackgroundRead = true;
    m_pTiles = MakeTileSource(ReadMapSettings());
    if (m_pTiles)
        connect(m_pTiles.get(), &CTileSource::tileArrived, this, qOverload<>(&QWidget::update));
    update();
}

void CMapWidget::FitAll()
{
    EnsurePins();
    m_view = FitViewport(m_scene.Pins(), g_dHomeLat, g_dHomeLon, size());
    update();
}

void CMapWidget::SetViewport(const MapViewport& view)
{
    // A fit still pending has to happen before the assignment, or the next paint would overwrite
    // the view given here. The width and height of the given view are replaced by the widget's
    // own.
    EnsurePins();
    m_view = view;
    m_view.nWidth = width();
    m_view.nHeight = height();
    update();
}

// Gives the record of a single pin at a widget pixel, or -1 for empty ground and for a cluster of
// several, which has no one record to offer.
int CMapWidget::RecordAt(QPoint pt) const
{
    EnsurePins();
    const int c = HitTestCluster(m_view, m_scene, pt);
    if (c < 0)
        return -1;
    const PinCluster& cluster = m_scene.ClustersAt(m_view.nZoom).Clusters()[size_t(c)];
    return cluster.nCount == 1 ? m_scene.Pins()[size_t(cluster.nFirst)].nRecord : -1;
}

void CMapWidget::paintEvent(QPaintEvent*)
{
    EnsurePins();
    // The background is chosen on the first picture, so that a map that is
    // never seen never makes a tile source.
    if (!m_bBackgroundRead)
        ReloadBackground();
    m_view.nWidth = width();
    m_view.nHeight = height();
    // Home, units and notation are read on each paint, so a changed setting shows at the next
    // repaint without the scene being told.
    m_scene.SetHome(g_dHomeLat, g_dHomeLon);
    MapDecor decor;
    decor.nMetrics = g_nMetrics;
    decor.nCoord = g_nCoord;
    if (m_pTiles) {
        decor.strAttribution = m_pTiles->Attribution();
        // A source that gives nothing says why; one that gives some tiles
        // says which did not come.
        decor.strMessage = m_pTiles->ErrorText();
        if (decor.strMessage.isEmpty())
            decor.strMessage = m_pTiles->FailureText();
    }
    // The renderer draws the position too, so that no label goes under it.
    decor.strPointer = m_strPointer;
    QPainter painter(this);
    PaintMap(painter, m_view, m_scene, m_pTiles.get(), decor);
}

// Centre and zoom stay, so a larger widget shows more of the world around the same middle.
void CMapWidget::resizeEvent(QResizeEvent*)
{
    m_view.nWidth = width();
    m_view.nHeight = height();
}

void CMapWidget::showEvent(QShowEvent*)
{
    m_view.nWidth = width();
    m_view.nHeight = height();
    // A selection made while hidden is brought into view now.
    if (m_scene.m_nSelectedRecord >= 0)
        SetSelectedRecord(m_scene.m_nSelectedRecord);
}

void CMapWidget::ZoomBy(int steps, QPointF anchor)
{
    EnsurePins();
    m_view.ZoomAbout(steps, anchor);
    update();
}

void CMapWidget::wheelEvent(QWheelEvent* event)
{
    // One wheel notch is 120 units: a delta of 240 zooms two steps closer, -120 one step out.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0)
        ZoomBy(steps, event->position());
    event->accept();
}

void CMapWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_bPressed = true;
        m_bDragging = false;
        m_bHoldRecognised = false;
        m_ptPress = m_ptLast = event->position().toPoint();
        m_holdTimer.start();
    }
    event->accept();
}

void CMapWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    if (m_bPressed && (event->buttons() & Qt::LeftButton)) {
        // Small jitters below the drag distance stay a click. Once it is passed, the hold timer
        // must stop, or the menu could open in the middle of a drag.
        if (!m_bDragging &&
            (pt - m_ptPress).manhattanLength() >= QApplication::startDragDistance()) {
            m_bDragging = true;
            m_holdTimer.stop();
        }
        if (m_bDragging) {
            // Last minus current makes the ground follow the pointer: moving from x 100 to 110
            // pans the centre by -10. The first pan starts from the press point, so the distance
            // spent on recognising the drag is not lost.
            m_view.PanBy(m_ptLast.x() - pt.x(), m_ptLast.y() - pt.y());
            m_ptLast = pt;
        }
    }
    UpdatePointer(pt);
    update();
}

void CMapWidget::mouseReleaseEvent(QMouseEvent* event)
{
    m_holdTimer.stop();
    if (event->button() != Qt::LeftButton || !m_bPressed)
        return;
    m_bPressed = false;
    if (m_bDragging) {
        m_bDragging = false;
        return;
    }
    EnsurePins();
    const int c = HitTestCluster(m_view, m_scene, event->position());
    if (c < 0)
        return;
    const PinCluster cluster = m_scene.ClustersAt(m_view.nZoom).Clusters()[size_t(c)];
    if (cluster.nCount == 1) {
        emit recordClicked(m_scene.Pins()[size_t(cluster.nFirst)].nRecord);
        return;
    }
    // At the last zoom a cluster never opens (its waypoints share a place):
    // the click takes its first waypoint.
    if (m_view.nZoom >= kMaxMapZoom) {
        emit recordClicked(m_scene.Pins()[size_t(cluster.nFirst)].nRecord);
        return;
    }
    // A cluster opens up: two zoom steps closer, centred on it.
    const double size = WorldSize(m_view.nZoom);
    m_view.dCenterX = cluster.dX / size;
    m_view.dCenterY = cluster.dY / size;
    ZoomBy(2, QPointF(width() / 2.0, height() / 2.0));
}

// Qt sends a press and a release before the double click, so recordClicked has already gone out
// for the pin. The second release finds no press noted and emits nothing more.
void CMapWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int record = RecordAt(event->position().toPoint());
    if (record >= 0)
        emit recordActivated(record);
}

void CMapWidget::contextMenuEvent(QContextMenuEvent* event)
{
    // This call also makes the pins current, which the keyboard branch below relies on.
    int record = RecordAt(event->pos());
    QPoint at = event->globalPos();
    // From the keyboard, the menu is for the selected waypoint, at its pin.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        record = -1;
        const int pin = m_scene.PinOfRecord(m_scene.m_nSelectedRecord);
        if (pin >= 0) {
            const MapPin& p = m_scene.Pins()[size_t(pin)];
            const QPoint local = m_view.ToScreen(p.dX, p.dY).toPoint();
            if (rect().contains(local)) {
                record = p.nRecord;
                at = mapToGlobal(local);
            }
        }
    }
    if (record >= 0)
        emit recordContextMenu(record, at);
    event->accept();
}

// The point that keyboard zooming holds still: the selected pin while it is in view, else the
// middle, which is (200, 150) in a widget of 400 by 300.
QPointF CMapWidget::KeyZoomAnchor() const
{
    EnsurePins();
    const int pin = m_scene.PinOfRecord(m_scene.m_nSelectedRecord);
    if (pin >= 0) {
        const MapPin& p = m_scene.Pins()[size_t(pin)];
        const QPointF at = m_view.ToScreen(p.dX, p.dY);
        if (QRectF(rect()).contains(at))
            return at;
    }
    return QPointF(width() / 2.0, height() / 2.0);
}

void CMapWidget::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        ZoomBy(1, KeyZoomAnchor());
        break;
    case Qt::Key_Minus:
        ZoomBy(-1, KeyZoomAnchor());
        break;
    case Qt::Key_Left:
        // Arrow keys move the view by a quarter of its size, so 800 pixels of width give steps of
        // 200.
        m_view.PanBy(-width() / 4.0, 0);
        update();
        break;
    case Qt::Key_Right:
        m_view.PanBy(width() / 4.0, 0);
        update();
        break;
    case Qt::Key_Up:
        m_view.PanBy(0, -height() / 4.0);
        update();
        break;
    case Qt::Key_Down:
        m_view.PanBy(0, height() / 4.0);
        update();
        break;
    case Qt::Key_Home:
        FitAll();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The selected waypoint's page, as Enter on the list opens it.
        if (m_scene.m_nSelectedRecord >= 0 && m_scene.PinOfRecord(m_scene.m_nSelectedRecord) >= 0)
            emit recordActivated(m_scene.m_nSelectedRecord);
        break;
    default:
        // Other keys go to the base class, and the return skips accept() so that a parent can
        // still use them.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void CMapWidget::leaveEvent(QEvent*)
{
    m_strPointer.clear();
    update();
}

void CMapWidget::UpdatePointer(QPoint pt)
{
    double ux = 0, uy = 0;
    m_view.ToUnit(pt, ux, uy);
    // The view can reach past the world's top and bottom, where no latitude exists, so no position
    // is shown there. East and west need no such test because ToUnit wraps x.
    if (uy < 0 || uy > 1) {
        m_strPointer.clear();
        return;
    }
    m_strPointer = FormatCoordinate(LatOfUnitY(uy), g_nCoord, false, true) + QStringLiteral("  ") +
                   FormatCoordinate(LonOfUnitX(ux), g_nCoord, true, true);
}

// Lines do not affect the fit, which looks at the pins alone, so the view stays where it is.
void CMapWidget::SetLines(const std::vector<CTrackLine>& lines)
{
    m_scene.SetLines(lines);
    update();
}

bool CMapWidget::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        EnsurePins();
        const int c = HitTestCluster(m_view, m_scene, help->pos());
        QString text;
        if (c >= 0 && m_pDoc) {
            const PinCluster& cluster = m_scene.ClustersAt(m_view.nZoom).Clusters()[size_t(c)];
            const int record = m_scene.Pins()[size_t(cluster.nFirst)].nRecord;
            if (record >= m_pDoc->GetWaypointCount()) {
                // Pins of a file just replaced, until they are made anew.
            } else if (cluster.nCount == 1) {
                const CWaypoint* pWaypoint = m_pDoc->GetWaypoint(record);
                // Names are the file's text, never markup.
                text = pWaypoint->m_strName.toHtmlEscaped();
                if (!pWaypoint->m_strUrlName.isEmpty())
                    text += QStringLiteral("<br>") + pWaypoint->m_strUrlName.toHtmlEscaped();
                // The surrounding paragraph makes Qt read the tip as rich text, which the escaped
                // names and line breaks need, and keeps long names from wrapping.
                text =
                    QStringLiteral("<p style=\"white-space:pre\">") + text + QStringLiteral("</p>");
            } else {
                text = QStringLiteral("%1 waypoints").arg(cluster.nCount);
                // The names of a small cluster, which may never come apart.
                if (cluster.nCount <= 10) {
                    const CPinClusters& clusters = m_scene.ClustersAt(m_view.nZoom);
                    for (int member : clusters.Members(c)) {
                        const int r = m_scene.Pins()[size_t(member)].nRecord;
                        if (r < m_pDoc->GetWaypointCount())
                            text += QStringLiteral("<br>") +
                                    m_pDoc->GetWaypoint(r)->m_strName.toHtmlEscaped();
                    }
                }
                text =
                    QStringLiteral("<p style=\"white-space:pre\">") + text + QStringLiteral("</p>");
            }
        }
        // Lines lie under the pins, so they are tried only when no pin or cluster gave a text.
        if (text.isEmpty()) {
            const int line = HitTestLine(m_view, m_scene, help->pos());
            if (line >= 0) {
                const CMapScene::Line& hit = m_scene.Lines()[size_t(line)];
                const QString kind = hit.bRoute ? QStringLiteral("Route") : QStringLiteral("Track");
                text = hit.strName.isEmpty() ? kind : kind + QStringLiteral(": ") + hit.strName;
                text = QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() +
                       QStringLiteral("</p>");
            }
        }
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

CMapDock::CMapDock(const CWayfoldDoc* pDoc, QWidget* parent)
    : QDockWidget(QStringLiteral("Map"), parent), m_pMap(new CMapWidget(pDoc, this))
{
    // The name keys the dock in the stored window state.
    setObjectName(QStringLiteral("MapDock"));
    setWidget(m_pMap);
}
