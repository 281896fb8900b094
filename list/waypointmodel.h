#pragma once
// The list's rows as a table model: one row per waypoint and the row order
// as a permutation of record indices, so a sort moves integers and never
// re-reads a text. A row's texts are made from its record when the view asks
// for them (the rows it shows), never for every row at an open; the column
// fit measures lengths instead. A filter picks the shown rows out of that
// order: the rows are the records it accepts, still in sort order.

#include "document/changestate.h"
#include "list/rowfilter.h"

#include "list/waypointrows.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <vector>

class CWayfoldDoc;

// The "Changes" column's picture of a rank; an empty one for unchanged.
QPixmap ChangeIcon(ChangeRank rank);

class CWaypointModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The record index a row carries, as an int, under this role.
    static constexpr int kRecordIndexRole = Qt::UserRole + 1;

    explicit CWaypointModel(QObject* parent = nullptr);

    // Drops every row.
    void Clear();
    // One row per record of `doc`, in record order; the locale the dates
    // are shown in is taken now. `doc` must outlive the rows (until the next
    // Fill or Clear).
    void Fill(const CWayfoldDoc& doc);
    // The icons by kind; a kind without a picture shows none. Not owned.
    void SetImageList(const QVector<QPixmap>* pImageList);

    // Reorders the rows by `sortKey` under the list's comparison; rows that
    // compare equal keep their order. Selection and current row follow their
    // records. Does nothing without a document, or while the rows are not
    // those of its current records.
    void Sort(int sortKey);

    // Shows only the records `filter` accepts, in the current order. Selection
    // and current row follow their records and are dropped when hidden.
    void SetFilter(const CRowFilter& filter);
    const CRowFilter& Filter() const { return m_filter; }
    // Makes the folded search texts of every record now rather than at the
    // first search; does nothing when they are made already.
    void PrepareSearch();
    // Every row of the document, filtered or not: a copy of a cache that a
    // newer file of the set also holds is none.
    int TotalCount() const;

    // Up to `n` of the longest texts (by length) of `column` over every
    // record, longest first; empty outside the columns. Bounds the work of
    // fitting a column to its texts on large files: the lengths are counted
    // for every record, only the `n` texts are made.
    QStringList LongestTexts(int column, int n) const;
    // LongestTexts(c, n) of every column c for which `which[c]` is true (all
    // when `which` is empty; empty lists for the others), in one pass over
    // the records (the column fit asks for all of them at once).
    std::vector<QStringList> LongestTextsOfEveryColumn(int n,
                                                       const std::vector<bool>& which = {}) const;

    // The record index of row `row`, or -1 outside the rows.
    int RecordIndex(int row) const;
    // The text shown in `column` of `row`; empty outside the table.
    QString ItemText(int row, int column) const;
    // Shows the Distance and Bearing texts of every record, shown or hidden,
    // as the record's values and the current units give them now: after
    // new distances (home) or another unit system. The coordinate notation
    // is in no column.
    void RefreshDistanceTexts();
    // After the user's data of records changed: their icons and distances,
    // the filter again (a found mark hides under "Hide found") and, sorted
    // by distance or bearing under `sortKey`, the order.
    void UserDataChanged(int sortKey);
    // After the records got their change states: the "Changes" column, the
    // filter again ("Only changes") and, sorted by that column, the order.
    void ChangesApplied(int sortKey);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    // Runs `change` (which rewrites m_rows) as one layout change, moving the
    // persistent indices (selection, current row) with their records.
    template <typename Change> void ChangeLayout(Change change);
    void ApplyFilter();
    // The rows are those of the document's current records (a new open has
    // replaced them until the next Fill).
    bool RowsMatchDocument() const;
    // The text of `column` for record `record`, made now.
    QString CellText(int record, int column) const;
    // The `n` longest texts of `column` when its texts have `lengths` (by
    // record).
    QStringList LongestOf(int column, int n, std::vector<int>& lengths) const;

    const CWayfoldDoc* m_pDoc = nullptr;
    const QVector<QPixmap>* m_pImageList = nullptr;
    // Kind icons with the user's overlays, by IconCode, made when first shown.
    mutable QHash<int, QPixmap> m_overlaid;
    std::vector<int> m_order; // every record index, in sort order
    std::vector<int> m_rows;  // row position -> record index (shown ones)
    CRowFilter m_filter;
    std::vector<QString> m_searchKeys; // by record; made on the first text search
    // Makes the texts on demand; its date texts are kept as they are made.
    std::unique_ptr<CRowTexts> m_pTexts;
    // The sort keys of the document's records, kept from one sort to the next.
    std::unique_ptr<CRowSorter> m_pSorter;
};
