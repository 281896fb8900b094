#pragma once
// The main window's list of waypoints: six columns, an icon per row for the
// waypoint's kind, and a sort order that a click on a header changes and that is
// kept in the profile from one run to the next. Each row carries the index of
// its record in the document; whoever starts from a row goes through it.

#include "list/rowfilter.h"
#include "list/waypointrows.h"

#include <QPixmap>
#include <QPoint>
#include <QTimer>
#include <QTreeView>
#include <QVector>

#include <memory>
#include <vector>

class CSortHeader;
class CUserDataCommands;
class QMenu;
class CWaypointModel;
class CWayfoldDoc;

class CWayfoldView : public QTreeView
{
    Q_OBJECT
public:
    // Reads the stored sort key. `pDoc` is the document whose records the rows
    // show; it must outlive the view.
    explicit CWayfoldView(CWayfoldDoc* pDoc, QWidget* parent = nullptr);
    // Writes the sort key back to the profile.
    ~CWayfoldView() override;

    CWayfoldDoc* GetDocument() const { return m_pDoc; }

    // The commands on the user's own data (not owned; null for none): their
    // items join the context menu, and every open puts the stored data in
    // force before the rows are made.
    void SetUserDataCommands(CUserDataCommands* pUserData);
    CUserDataCommands* UserDataCommands() const { return m_pUserData; }
    // After a change of the user's data: icons, distances, the filter and a
    // sort by distance or bearing again, the selection kept where it stays.
    void OnUserDataChanged();
    // After the records got their change states: the "Changes" column, the
    // "Only changes" filter and a sort by that column again.
    void OnChangesApplied();
    // A marking command (CUserDataCommands::Command) on the selected row;
    // nothing without one.
    void RunUserDataCommand(int command);

    // After every open: rebuilds the rows from the document and sorts them by
    // the current key. Header marks are left as they are.
    void OnInitialUpdate();

    // A click on header `column` (0..5): flips or moves the sort key, marks the
    // header and sorts.
    void OnColumnClick(int column);
    // Sorts the rows under m_nSortKey; a key outside +-1..6 keeps the order.
    void SortRows();
    // Puts the up (ascending) or down mark on header `column` and clears the
    // marks of every other header item.
    void SetSortMark(int column, bool bAscending);

    // Shows only the rows `filter` accepts, keeping the order and the
    // selection when its row stays shown. The document is not touched.
    void SetFilter(const CRowFilter& filter);
    // Gives each column the larger of its designed width and the width its
    // title (with a sort mark) and its longest texts of the open file need;
    // a column the user sized keeps the user's width. Measures at most
    // kFitTexts texts per column.
    void FitColumns();
    static constexpr int kFitTexts = 200;
    // Gives the Description column, unless the user sized it, the width the
    // list has beyond the other columns, and at least its fitted width: a
    // wide window shows no empty band right of the columns.
    void StretchDescription();
    // The widths the user gave the columns by dragging, 0 for the others.
    std::vector<int> UserColumnWidths() const { return m_userWidths; }
    // Widths kept from an earlier run: those columns are no longer fitted.
    void SetUserColumnWidths(const std::vector<int>& widths);
    // Shows exactly `columns` (each once; others ignored), left to right in
    // that order, and hides the rest; an empty list shows the designed six.
    void SetShownColumns(const std::vector<int>& columns);
    // The shown columns, left to right as the header shows them.
    std::vector<int> ShownColumns() const;
    // Shows or hides one column; the last shown column stays.
    void ShowColumn(int column, bool bShow);
    // The header's menu: every column with a check mark where it is shown.
    QMenu* ColumnsMenu();

    // Every waypoint of the document, shown or hidden by the filter.
    int GetTotalCount() const;
    // The types (kinds without the found rule) the document's waypoints
    // have, ascending, each once: what the kind filter offers.
    std::vector<int> KindsInDocument() const;
    // The kind icons by kind; null before the first initial update.
    const QVector<QPixmap>* ImageList() const { return m_pImageList.get(); }

    // The rows shown (the filter hides the others).
    int GetItemCount() const;
    // The record index row `row` carries, or -1 outside the rows.
    int RecordIndexOfRow(int row) const;
    // The text of `column` in row `row`; empty outside the table.
    QString GetItemText(int row, int column) const;
    // Rewrites the Distance and Bearing texts of every row from its record,
    // in the current units; the rows keep their order.
    void RefreshDistanceTexts();

    CSortHeader* SortHeader() const { return m_pHeader; }
    CWaypointModel* WaypointModel() const { return m_pModel; }

    // Column index plus 1, negative for descending; 0 or beyond 6 sorts by
    // nothing.
    qint16 m_nSortKey;
    // Where the last context menu on the list was asked for, in screen
    // coordinates.
    QPoint m_ptContext;

    // The row under m_ptContext (whole rows, all columns), or -1 when the
    // point lies on no visible row.
    int RowAtContextPoint() const;
    // The context menu at `ptScreen`, right-aligned to it; the point is kept
    // in m_ptContext for the commands.
    void OnTapAndHold(const QPoint& ptScreen);

    // The record indices of the rows the list shows, in row order.
    std::vector<int> ShownRecords() const;
    // The row that shows record `record`, or -1.
    int RowOfRecord(int record) const;
    // Makes the row of `record` the current, selected row and scrolls to it;
    // a record the list does not show changes nothing.
    void SelectRecord(int record);
    // Makes shown row `row` the current, selected row and scrolls to it; a
    // row outside the shown rows changes nothing.
    void SelectRow(int row);
    // The shown row that is selected, or -1 when the selection is empty or
    // was hidden by the filter.
    int SelectedRow() const;
    // What the Distance column measures from, for the status bar:
    // "Distances from NAME" (the home point, or the waypoint of "Distance
    // from This" or "Set new Home"), or "Home is not set: Tools > Settings >
    // Home pos" while distances are measured from no home position at all.
    QString DistanceSourceText() const;
    // The context menu for the row of `record`, opened at `ptScreen`; the
    // commands act on that row. Nothing for a record the list does not show.
    void ContextMenuForRecord(int record, const QPoint& ptScreen);

    // How long a press must be held still to open the context menu.
    static constexpr int kHoldMs = 500;

signals:
    // Row `row` was clicked, or Enter was pressed on it: its cache page is
    // wanted (CListController opens it).
    void rowActivated(int row);
    // The shown rows changed: a new file or another filter. ShownRecords()
    // tells which records they show now.
    void shownRowsChanged();
    // The record of the current row, -1 when there is none.
    void currentRecordChanged(int record);
    // DistanceSourceText() may have changed.
    void distanceSourceChanged();

public slots:
    // The home position changed (the settings sheet was closed with OK):
    // every waypoint is measured from it again and the Distance and Bearing
    // texts are rewritten; the rows keep their order.
    void OnHomeChanged();
    // "Distance from This": distances from the held row's waypoint, sorted by
    // distance; the home position stays. Nothing without a row.
    void OnSetHomeTemp();
    // "Set new Home": the held row's waypoint becomes the home position for
    // the rest of the run (nothing is written to the profile).
    void OnSetHomePerm();
    // "Distance from Home": distances from the home position, sorted by
    // distance.
    void OnSetHomeAgain();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The rows' area changed size (the window, or a scroll bar came or went).
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreateImageList();
    // The menu of OnTapAndHold at `ptScreen`, on the row under m_ptContext.
    void RunContextMenu(const QPoint& ptScreen);
    void OnRowClicked(const QModelIndex& index);
    // Measures every waypoint from (dLat, dLon), named `strFrom` for the
    // status bar (empty: the home position), and sorts by distance.
    void MeasureFrom(double dLat, double dLon, const QString& strFrom);
    // The waypoint the distances were last measured from; empty while they
    // are measured from home.
    QString m_strMeasuredFrom;

    // By column: the width the user set, or 0. Fitting never counts as one.
    std::vector<int> m_userWidths = std::vector<int>(kColumnCount, 0);
    bool m_bFitting = false;
    // The Description column's width as FitColumns made it, before any stretch.
    int m_nFittedDescription = 0;
    QMenu* m_pColumnsMenu = nullptr;

    // Press-and-hold: the press point (screen), the timer that recognises the
    // hold, and whether the current press was taken as a hold.
    QPoint m_ptPress;
    QTimer m_holdTimer;
    bool m_bHoldRecognised = false;
    // The record of the row that last received the selection, or -1.
    int m_nSelectionMarkRecord = -1;

    CWayfoldDoc* m_pDoc;
    CUserDataCommands* m_pUserData = nullptr;
    CWaypointModel* m_pModel;
    CSortHeader* m_pHeader;
    // The kind icons cut from the strip; made on the first initial update.
    std::unique_ptr<QVector<QPixmap>> m_pImageList;
};
