#pragma once
// The main window's list of waypoints: six columns, an icon per row for the
// waypoint's kind, and a sort order that a tap on a header changes and that is
// kept in the profile from one run to the next. Each row carries the index of
// its record in the document; whoever starts from a row goes through it.

#include <QPixmap>
#include <QPoint>
#include <QTreeView>
#include <QVector>

#include <memory>

class CSortHeader;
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

    // After every open: rebuilds the rows from the document and sorts them by
    // the current key. Header marks are left as they are.
    void OnInitialUpdate();

    // A tap on header `column` (0..5): flips or moves the sort key, marks the
    // header and sorts.
    void OnColumnClick(int column);
    // Sorts the rows under m_nSortKey; a key outside +-1..6 keeps the order.
    void SortRows();
    // Puts the up (ascending) or down mark on header `column` and clears the
    // marks of every other header item.
    void SetSortMark(int column, bool bAscending);

    int GetItemCount() const;
    // The record index row `row` carries, or -1 outside the rows.
    int RecordIndexOfRow(int row) const;
    // The text of `column` in row `row`; empty outside the table.
    QString GetItemText(int row, int column) const;
    // Replaces the text of one cell, such as the Distance and Bearing texts
    // after the distances were measured again. Ignored outside the table.
    void SetItemText(int row, int column, const QString& text);
    // Both texts the home commands rewrite.
    void SetDistanceTexts(int row, const QString& strDistance, const QString& strBearing);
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

public slots:
    // The "Settings..." command: runs the settings sheet and, after OK,
    // stores its values, makes the chosen reference point home and measures
    // every waypoint again, without sorting the rows again.
    void OnSettings();

private:
    void CreateImageList();

    CWayfoldDoc* m_pDoc;
    CWaypointModel* m_pModel;
    CSortHeader* m_pHeader;
    // The kind icons cut from the strip; made on the first initial update.
    std::unique_ptr<QVector<QPixmap>> m_pImageList;
};
