#pragma once
// The map panel: the shown waypoints on the map, moved with the mouse and the
// keyboard. It knows records only by their index in the document; what a
// click, a double click or a right click on a pin means is for the main
// window to wire to the list.

#include "map/maprenderer.h"

#include <QDockWidget>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class CTileSource;
class CWayfoldDoc;
struct CTrackLine;

class CMapWidget : public QWidget
{
    Q_OBJECT
public:
    // `pDoc` must outlive the widget.
    explicit CMapWidget(const CWayfoldDoc* pDoc, QWidget* parent = nullptr);
    ~CMapWidget() override;

    // The records the list shows, in any order. Pins are made from them the
    // next time the map is seen; a hidden map does no work. The view is
    // fitted to them (FitViewport) unless there are none.
    void SetShownRecords(const std::vector<int>& records);
    // The same, with the records asked of `source` only when the map is
    // drawn next: a hidden map does not even collect them.
    void SetShownRecordsSource(std::function<std::vector<int>()> source);
    // The shown records changed; `source` is asked again when needed.
    // The user's data of records changed: icons again, and the pins made
    // anew when a position moved (`bMoved`); the view stays.
    void OnUserDataChanged(bool bMoved);
    void OnShownRecordsChanged();
    // Highlights `record` (-1 for none) and, when it is shown but outside
    // the view, centres the view on it.
    void SetSelectedRecord(int record);
    // Reads the stored background choice again and makes its tile source.
    void ReloadBackground();
    // The tracks and routes drawn under the pins.
    void SetLines(const std::vector<CTrackLine>& lines);
    // Shows every pin (the Home key).
    void FitAll();

    const MapViewport& Viewport() const { return m_view; }
    void SetViewport(const MapViewport& view);
    const CMapScene& Scene() const;
    CTileSource* TileSource() const { return m_pTiles.get(); }
    // The record of the lone pin drawn at widget pixel `pt`, or -1 (nothing,
    // or a cluster there).
    int RecordAt(QPoint pt) const;
    // The pointer's position in the settings' notation, as shown in the
    // corner; empty while the pointer is outside.
    QString PointerText() const { return m_strPointer; }

    QSize sizeHint() const override { return QSize(360, 360); }

    // How long a press must be held still on a pin to open its menu, as on
    // the list.
    static constexpr int kHoldMs = 500;

signals:
    void recordClicked(int record);
    void recordActivated(int record);
    void recordContextMenu(int record, const QPoint& ptScreen);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Makes the pins from the shown records if they changed while hidden.
    void EnsurePins() const;
    void UpdatePointer(QPoint pt);
    void ZoomBy(int steps, QPointF anchor);
    // Where + and - zoom about: the selected waypoint while it is in view,
    // else the middle.
    QPointF KeyZoomAnchor() const;

    const CWayfoldDoc* m_pDoc;
    mutable CMapScene m_scene;
    mutable bool m_bPinsDirty = true;
    mutable bool m_bFitPending = true;
    // Other shown records: fitted to them, when there are any.
    mutable bool m_bFitToShown = false;
    void NoteFile();

    mutable std::vector<int> m_records;
    std::function<std::vector<int>()> m_recordsSource;
    bool m_bAllRecords = true;
    QString m_strFittedFile;
    int m_nFittedCount = -1;
    MapViewport m_view;
    std::unique_ptr<CTileSource> m_pTiles;
    bool m_bBackgroundRead = false;
    // A press of the left button: where, and whether it has become a drag.
    QPoint m_ptPress;
    QPoint m_ptLast;
    bool m_bPressed = false;
    bool m_bDragging = false;
    QTimer m_holdTimer;
    bool m_bHoldRecognised = false;
    QString m_strPointer;
};

// The dock beside the list that holds the map.
class CMapDock : public QDockWidget
{
    Q_OBJECT
public:
    explicit CMapDock(const CWayfoldDoc* pDoc, QWidget* parent = nullptr);
    CMapWidget* Map() const { return m_pMap; }

private:
    CMapWidget* m_pMap;
};
