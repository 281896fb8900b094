/*
 * Presents a document's records as table rows while keeping row numbers apart from record numbers.
 * One vector holds every record index in sort order, a second holds those the document and the
 * filter let through, and a row is a position in the second. Sorting reorders the first and
 * derives the second from it again, so changing the filter needs no new sort. Cell texts are made
 * from the records when a view asks. Fill comes first; if the document's record count later
 * differs from the filled one, sorting and text lookups do nothing until the next Fill.
 */
#include "list/waypointmodel.h"

#include "document/cachefacts.h"
#include "document/wayfolddoc.h"
#include "list/waypointrows.h"
#include "map/kindicons.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace {

// The small picture of a change, drawn once per rank: a coloured disc with a
// sign, a warning triangle for logs that say "Didn't find it" or "Needs
// Maintenance", a speech bubble for other new logs; none for unchanged.
QPixmap DrawChangeIcon(ChangeRank rank)
{
    constexpr int kSide = 16;
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // An unchanged row gets a fully transparent picture, not a null one. The return comes before a
    // painter is opened on the image.
    if (rank == kRankUnchanged || rank == kRankCount)
        return QPixmap::fromImage(image);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(1.5, 1.5, kSide - 3, kSide - 3);
    const QPen sign(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Leaves the white sign pen and an empty brush set, so each case can draw its strokes straight
    // after the call.
    const auto round = [&](const QColor& colour) {
        painter.setPen(QPen(colour.darker(130), 1));
        painter.setBrush(colour);
        painter.drawEllipse(disc);
        painter.setPen(sign);
        painter.setBrush(Qt::NoBrush);
    };
    switch (rank) {
    case kRankNew:
        round(QColor(0x1e, 0x8e, 0x3e));
        painter.drawLine(QPointF(8, 4.5), QPointF(8, 11.5));
        painter.drawLine(QPointF(4.5, 8), QPointF(11.5, 8));
        break;
    case kRankArchived:
        round(QColor(0xb0, 0x20, 0x20));
        painter.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        painter.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
        break;
    case kRankDisabled:
        round(QColor(0xe0, 0x7b, 0x00));
        painter.drawLine(QPointF(6.2, 5), QPointF(6.2, 11));
        painter.drawLine(QPointF(9.8, 5), QPointF(9.8, 11));
        break;
    case kRankEnabled: {
        round(QColor(0x1e, 0x8e, 0x3e));
        const QPointF tick[] = {{4.8, 8.3}, {7, 10.6}, {11.2, 5.6}};
        painter.drawPolyline(tick, 3);
        break;
    }
    case kRankWarningLogs: {
        QPainterPath triangle;
        triangle.moveTo(8, 1.5);
        triangle.lineTo(14.8, 14);
        triangle.lineTo(1.2, 14);
        triangle.closeSubpath();
        painter.setPen(QPen(QColor(0x8a, 0x5a, 0x00), 1));
        painter.setBrush(QColor(0xf5, 0xb4, 0x00));
        painter.drawPath(triangle);
        painter.setPen(QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(8, 6), QPointF(8, 9.6));
        painter.drawPoint(QPointF(8, 12));
        break;
    }
    case kRankChanged: {
        round(QColor(0x1f, 0x5f, 0xbf));
        // Two arrows: the listing is not what it was.
        painter.drawLine(QPointF(4.5, 6.5), QPointF(11.5, 6.5));
        painter.drawLine(QPointF(9.5, 4.5), QPointF(11.5, 6.5));
        painter.drawLine(QPointF(11.5, 9.5), QPointF(4.5, 9.5));
        painter.drawLine(QPointF(6.5, 11.5), QPointF(4.5, 9.5));
        break;
    }
    case kRankNewLogs: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(1.5, 2.5, 13, 9), 2.5, 2.5);
        QPainterPath tail;
        tail.moveTo(4, 11);
        tail.lineTo(4, 14.5);
        tail.lineTo(8, 11);
        tail.closeSubpath();
        painter.setPen(QPen(QColor(0x40, 0x50, 0x60), 1));
        painter.setBrush(QColor(0x70, 0x86, 0x9c));
        // Uniting the shapes gives one outline. The tail starts at y 11, inside the bubble that
        // ends at 11.5, so no border line runs across the join.
        painter.drawPath(bubble.united(tail));
        painter.setPen(QPen(Qt::white, 1.2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(4.5, 5.5), QPointF(11.5, 5.5));
        painter.drawLine(QPointF(4.5, 8.5), QPointF(9.5, 8.5));
        break;
    }
    case kRankUnchanged:
    case kRankCount:
        break;
    }
    // Painting has to be finished before the image is turned into a pixmap.
    painter.end();
    return QPixmap::fromImage(image);
}

} // namespace

// Each picture is drawn on first request and then shared. A rank outside the range gives a null
// pixmap. The flags are set without a lock, so calls belong on the GUI thread, where pixmaps are
// used anyway.
QPixmap ChangeIcon(ChangeRank rank)
{
    static QPixmap icons[kRankCount];
    static bool drawn[kRankCount] = {};
    if (rank < 0 || rank >= kRankCount)
        return QPixmap();
    if (!drawn[rank]) {
        icons[rank] = DrawChangeIcon(rank);
        drawn[rank] = true;
    }
    return icons[rank];
}

CWaypointModel::CWaypointModel(QObject* parent) : QAbstractTableModel(parent) {}

// Forgets the document and everything derived from it within one model reset. The filter and the
// icon list stay, so the next Fill applies the same filter again.
void CWaypointModel::Clear()
{
    beginResetModel();
    m_pDoc = nullptr;
    m_order.clear();
    m_rows.clear();
    m_pTexts.reset();
    m_searchKeys.clear();
    m_pSorter.reset();
    endResetModel();
}

// Starts in document order: three records give 0, 1, 2, and a caller that wants a sort key applied
// calls Sort afterwards. Only the document's address is kept, so the document must live until
// Clear or the next Fill.
void CWaypointModel::Fill(const CWayfoldDoc& doc)
{
    beginResetModel();
    m_pDoc = &doc;
    const int count = doc.GetWaypointCount();
    m_order.resize(size_t(count));
    std::iota(m_order.begin(), m_order.end(), 0);
    m_pTexts = std::make_unique<CRowTexts>();
    // PrepareSearch judges the keys by their number alone, so keys left from another file with as
    // many records would be taken as current.
    m_searchKeys.clear();
    m_pSorter = std::make_unique<CRowSorter>(doc);
    ApplyFilter();
    endResetModel();
}

// The list is kept by pointer and must outlive its use here. Icons with overlays were composed
// from the former list and are dropped with it.
void CWaypointModel::SetImageList(const QVector<QPixmap>* pImageList)
{
    m_pImageList = pImageList;
    m_overlaid.clear();
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

// Runs a change of order or filter so that selections and the current row follow their records.
// Rows are translated to record numbers before the change and back after it. With rows 0, 1, 2
// becoming 2, 0, 1, an index on row 2 moves to row 0.
template <typename Change> void CWaypointModel::ChangeLayout(Change change)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Taken after the signal, because views and selection models may create persistent indexes in
    // answer to it.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> recordsBefore;
    recordsBefore.reserve(size_t(before.size()));
    for (const QModelIndex& i : before)
        recordsBefore.push_back(i.row() < rowCount() ? m_rows[size_t(i.row())] : -1);

    change();

    std::vector<int> positionOfRecord(m_order.size(), -1);
    // The table covers hidden records too. With order 2, 0, 1 and rows 2, 1 it becomes -1, 1, 0,
    // so record 0 has no row.
    for (size_t r = 0; r < m_rows.size(); ++r)
        positionOfRecord[size_t(m_rows[r])] = int(r);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype n = 0; n < before.size(); ++n) {
        const int record = recordsBefore[size_t(n)];
        const int row = record >= 0 ? positionOfRecord[size_t(record)] : -1;
        // A record the filter now hides takes its selection with it.
        after << (row >= 0 ? index(row, before[n].column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Compares only the counts, so another file of equal length is not noticed here; every open needs
// its own Fill.
bool CWaypointModel::RowsMatchDocument() const
{
    return m_pDoc && int(m_order.size()) == m_pDoc->GetWaypointCount();
}

void CWaypointModel::Sort(int sortKey)
{
    // Rows that no longer match the document's records (a new file whose rows
    // are not rebuilt yet) are not compared: their indices would point past it.
    if (!RowsMatchDocument())
        return;
    ChangeLayout([&] {
        // Hidden records are sorted along with the shown ones, so they appear in the right place
        // once a wider filter lets them through.
        m_pSorter->Sort(m_order, sortKey);
        ApplyFilter();
    });
}

void CWaypointModel::SetFilter(const CRowFilter& filter)
{
    if (filter == m_filter)
        return;
    if (!RowsMatchDocument()) {
        // The filter is only stored here; the next Fill puts it into force.
        m_filter = filter;
        return;
    }
    ChangeLayout([&] {
        m_filter = filter;
        ApplyFilter();
    });
}

int CWaypointModel::TotalCount() const
{
    return RowsMatchDocument() ? m_pDoc->ShownCount() : int(m_order.size());
}

// Rebuilds the rows as a subsequence of the order: order 2, 0, 1 with record 0 rejected gives 2,
// 1. It emits no signal itself, so it must run inside a model reset or ChangeLayout.
void CWaypointModel::ApplyFilter()
{
    const bool everyRecordShown = m_pDoc && m_pDoc->ShownCount() == m_pDoc->GetWaypointCount();
    if (!m_pDoc || (m_filter.ShowsAll() && everyRecordShown)) {
        m_rows = m_order;
        return;
    }
    const CRowTest test(m_filter);
    // Search keys and cache facts have to be ready before the loop, since the test reads them for
    // each record.
    if (test.NeedsSearchKey())
        PrepareSearch();
    if (m_filter.HasMore())
        ReadCacheFacts(*m_pDoc);
    m_rows.clear();
    for (int record : m_order) {
        if (!m_pDoc->IsShown(record))
            continue;
        // Keys are stored by record number, not by position in the order. The view borrows the
        // stored key, which stays put during the loop.
        const QStringView key =
            test.NeedsSearchKey() ? QStringView(m_searchKeys[size_t(record)]) : QStringView();
        if (test.Accepts(*m_pDoc->GetWaypoint(record), key))
            m_rows.push_back(record);
    }
}

// Measures all columns to answer for one; a caller that needs several gets them from a single call
// of LongestTextsOfEveryColumn.
QStringList CWaypointModel::LongestTexts(int column, int n) const
{
    if (column < 0 || column >= kColumnCount)
        return QStringList();
    return LongestTextsOfEveryColumn(n)[size_t(column)];
}

// An empty `which` asks for every column, and a shorter one leaves out the columns past its end.
// The result has a list for each column, empty where none was asked for. Records the filter hides
// are measured too, so the result does not depend on the filter.
std::vector<QStringList>
CWaypointModel::LongestTextsOfEveryColumn(int n, const std::vector<bool>& which) const
{
    std::vector<QStringList> out(kColumnCount);
    if (n <= 0 || !RowsMatchDocument())
        return out;
    std::vector<int> columns;
    for (int c = 0; c < kColumnCount; ++c)
        if (which.empty() || (size_t(c) < which.size() && which[size_t(c)]))
            columns.push_back(c);
    // The change states are no facts.
    if (std::any_of(columns.begin(), columns.end(),
                    [](int c) { return c >= kDesignedColumnCount && c != kColumnChanges; }))
        ReadCacheFacts(*m_pDoc);
    // One pass over the records for all columns: each record is read once.
    const size_t count = m_order.size();
    std::vector<std::vector<int>> lengths(kColumnCount);
    for (int c : columns)
        lengths[size_t(c)].resize(count);
    for (size_t i = 0; i < count; ++i) {
        const CWaypoint& waypoint = *m_pDoc->GetWaypoint(int(i));
        // The position in the list is the record number, which LongestOf relies on when it turns
        // positions back into texts.
        for (int c : columns)
            lengths[size_t(c)][i] = m_pTexts->Length(waypoint, c);
    }
    for (int c : columns)
        out[size_t(c)] = LongestOf(c, n, lengths[size_t(c)]);
    return out;
}

// Makes texts only for the winners: lengths 4, 9, 7 with n = 2 give the texts of records 1 and 2.
QStringList CWaypointModel::LongestOf(int column, int n, std::vector<int>& lengths) const
{
    // The same partial sort as over the texts themselves, so that the same
    // records come out.
    std::vector<int> records(lengths.size());
    std::iota(records.begin(), records.end(), 0);
    const auto longer = [&](int a, int b) { return lengths[size_t(a)] > lengths[size_t(b)]; };
    // Capped because a partial sort must not reach past the end when there are fewer than n
    // records.
    const size_t keep = std::min(records.size(), size_t(n));
    std::partial_sort(records.begin(), records.begin() + qsizetype(keep), records.end(), longer);
    QStringList out;
    for (size_t i = 0; i < keep; ++i)
        out << CellText(records[i], column);
    return out;
}

// Builds the keys on the first filter that needs them. A full-sized vector means they exist, so
// later filters reuse them.
void CWaypointModel::PrepareSearch()
{
    if (!RowsMatchDocument() || m_searchKeys.size() == m_order.size())
        return;
    m_searchKeys.resize(m_order.size());
    for (size_t i = 0; i < m_order.size(); ++i)
        m_searchKeys[i] = SearchKey(*m_pDoc->GetWaypoint(int(i)));
}

int CWaypointModel::RecordIndex(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[size_t(row)] : -1;
}

// Takes a record number, not a row. The column is not checked here; the callers pass one within
// the table.
QString CWaypointModel::CellText(int record, int column) const
{
    if (!RowsMatchDocument() || record < 0 || record >= int(m_order.size()))
        return QString();
    // The added columns' facts are read for every record on the first
    // text one of them shows.
    if (column >= kDesignedColumnCount && column != kColumnChanges &&
        !m_pDoc->GetWaypoint(record)->Facts().bRead)
        ReadCacheFacts(*m_pDoc);
    return m_pTexts->Text(*m_pDoc->GetWaypoint(record), column);
}

QString CWaypointModel::ItemText(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= kColumnCount)
        return QString();
    return CellText(m_rows[size_t(row)], column);
}

void CWaypointModel::UserDataChanged(int sortKey)
{
    if (!RowsMatchDocument())
        return;
    RefreshDistanceTexts();
    // A found mark hides the row under "Hide found"; a corrected position
    // moves it in a sort by distance or bearing.
    const int column = std::abs(sortKey) - 1;
    ChangeLayout([&] {
        // The sign only gives the direction: keys 3 and -3 both mean column 2. Key 0 gives -1,
        // which matches no column. Under other keys the order stays and only the filter runs
        // again.
        if (column == kColumnDistance || column == kColumnBearing)
            m_pSorter->Sort(m_order, sortKey);
        ApplyFilter();
    });
    // The layout signals report moved rows, not new contents, so icons and texts need this one as
    // well. The range is built after the change, when the row count is final.
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void CWaypointModel::ChangesApplied(int sortKey)
{
    if (!RowsMatchDocument())
        return;
    // The filter runs again whatever the sort key, since new change states can alter which rows it
    // accepts.
    ChangeLayout([&] {
        if (std::abs(sortKey) - 1 == kColumnChanges)
            m_pSorter->Sort(m_order, sortKey);
        ApplyFilter();
    });
    if (!m_rows.empty())
        emit dataChanged(index(0, kColumnChanges), index(rowCount() - 1, kColumnChanges));
}

void CWaypointModel::RefreshDistanceTexts()
{
    if (!RowsMatchDocument())
        return;
    // The texts are made from the records when shown: the views only need
    // to ask again.
    if (!m_rows.empty())
        emit dataChanged(index(0, kColumnDistance), index(rowCount() - 1, kColumnBearing),
                         {Qt::DisplayRole});
}

// Records have no children, so a valid parent has no rows; a tree view then shows a flat list.
int CWaypointModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CWaypointModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant CWaypointModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumnCount)
        return QVariant();
    const int record = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return CellText(record, index.column());
    case Qt::DecorationRole:
        if (index.column() == 0 && m_pImageList && RowsMatchDocument()) {
            const CWaypoint& waypoint = *m_pDoc->GetWaypoint(record);
            const int kind = waypoint.ShownKind();
            // A kind without a picture in the list shows no icon, and `at` is not called outside
            // its range.
            if (kind < 0 || kind >= m_pImageList->size())
                return QVariant();
            const unsigned overlays = UserOverlays(waypoint);
            if (!overlays)
                return m_pImageList->at(kind);
            // One number for kind and overlays together: kind 3 with overlays 2 is stored under 3
            // + 2 * kKindCount, apart from plain kinds and other overlays as long as kinds stay
            // below kKindCount.
            const int code = kind + kKindCount * int(overlays);
            auto it = m_overlaid.find(code);
            if (it == m_overlaid.end())
                it = m_overlaid.insert(code, QPixmap::fromImage(WithUserOverlays(
                                                 m_pImageList->at(kind).toImage(), overlays)));
            return it.value();
        }
        if (index.column() == kColumnChanges && RowsMatchDocument()) {
            const CWaypoint& waypoint = *m_pDoc->GetWaypoint(record);
            // A record without a change state has no icon at all.
            if (waypoint.m_pChange)
                return ChangeIcon(RankOf(*waypoint.m_pChange));
        }
        return QVariant();
    // Answers in every column, so code holding an index reaches the record whatever the sort or
    // filter.
    case kRecordIndexRole:
        return record;
    default:
        return QVariant();
    }
}

QVariant CWaypointModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return ColumnTitle(section);
    return QVariant();
}
