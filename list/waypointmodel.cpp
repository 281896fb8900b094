#include "list/waypointmodel.h"

#include "document/wayfolddoc.h"
#include "list/waypointrows.h"

#include <algorithm>

CWaypointModel::CWaypointModel(QObject* parent) : QAbstractTableModel(parent) {}

void CWaypointModel::Clear()
{
    beginResetModel();
    m_pDoc = nullptr;
    m_order.clear();
    m_rows.clear();
    m_texts.clear();
    m_kinds.clear();
    m_searchKeys.clear();
    m_pSorter.reset();
    endResetModel();
}

void CWaypointModel::Fill(const CWayfoldDoc& doc)
{
    beginResetModel();
    m_pDoc = &doc;
    const int count = doc.GetWaypointCount();
    m_order.resize(size_t(count));
    m_texts.resize(size_t(count));
    m_kinds.resize(size_t(count));
    m_searchKeys.clear();
    m_pSorter = std::make_unique<CRowSorter>(doc);
    CRowTexts texts;
    for (int i = 0; i < count; ++i) {
        const CWaypoint& waypoint = *doc.GetWaypoint(i);
        m_order[size_t(i)] = i;
        m_kinds[size_t(i)] = waypoint.m_nKind;
        for (int c = 0; c < kColumnCount; ++c)
            m_texts[size_t(i)][size_t(c)] = texts.Text(waypoint, c);
    }
    ApplyFilter();
    endResetModel();
}

void CWaypointModel::SetImageList(const QVector<QPixmap>* pImageList)
{
    m_pImageList = pImageList;
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

template <typename Change> void CWaypointModel::ChangeLayout(Change change)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> recordsBefore;
    recordsBefore.reserve(size_t(before.size()));
    for (const QModelIndex& i : before)
        recordsBefore.push_back(i.row() < rowCount() ? m_rows[size_t(i.row())] : -1);

    change();

    std::vector<int> positionOfRecord(m_order.size(), -1);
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

void CWaypointModel::Sort(int sortKey)
{
    // Rows that no longer match the document's records (a new file whose rows
    // are not rebuilt yet) are not compared: their indices would point past it.
    if (!m_pDoc || int(m_order.size()) != m_pDoc->GetWaypointCount())
        return;
    ChangeLayout([&] {
        m_pSorter->Sort(m_order, sortKey);
        ApplyFilter();
    });
}

void CWaypointModel::SetFilter(const CRowFilter& filter)
{
    if (filter == m_filter)
        return;
    if (!m_pDoc || int(m_order.size()) != m_pDoc->GetWaypointCount()) {
        m_filter = filter;
        return;
    }
    ChangeLayout([&] {
        m_filter = filter;
        ApplyFilter();
    });
}

void CWaypointModel::ApplyFilter()
{
    if (m_filter.ShowsAll() || !m_pDoc) {
        m_rows = m_order;
        return;
    }
    const CRowTest test(m_filter);
    if (test.NeedsSearchKey())
        PrepareSearch();
    m_rows.clear();
    for (int record : m_order) {
        const QStringView key =
            test.NeedsSearchKey() ? QStringView(m_searchKeys[size_t(record)]) : QStringView();
        if (test.Accepts(*m_pDoc->GetWaypoint(record), key))
            m_rows.push_back(record);
    }
}

QStringList CWaypointModel::LongestTexts(int column, int n) const
{
    QStringList out;
    if (column < 0 || column >= kColumnCount || n <= 0)
        return out;
    std::vector<int> records(m_texts.size());
    for (size_t i = 0; i < records.size(); ++i)
        records[i] = int(i);
    const auto longer = [&](int a, int b) {
        return m_texts[size_t(a)][size_t(column)].size() >
               m_texts[size_t(b)][size_t(column)].size();
    };
    const size_t keep = std::min(records.size(), size_t(n));
    std::partial_sort(records.begin(), records.begin() + qsizetype(keep), records.end(), longer);
    for (size_t i = 0; i < keep; ++i)
        out << m_texts[size_t(records[i])][size_t(column)];
    return out;
}

void CWaypointModel::PrepareSearch()
{
    if (!m_pDoc || m_searchKeys.size() == m_order.size() ||
        int(m_order.size()) != m_pDoc->GetWaypointCount())
        return;
    m_searchKeys.resize(m_order.size());
    for (size_t i = 0; i < m_order.size(); ++i)
        m_searchKeys[i] = SearchKey(*m_pDoc->GetWaypoint(int(i)));
}

int CWaypointModel::RecordIndex(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[size_t(row)] : -1;
}

QString CWaypointModel::ItemText(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= kColumnCount)
        return QString();
    return m_texts[size_t(m_rows[size_t(row)])][size_t(column)];
}

void CWaypointModel::SetItemText(int row, int column, const QString& text)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= kColumnCount)
        return;
    m_texts[size_t(m_rows[size_t(row)])][size_t(column)] = text;
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void CWaypointModel::RefreshDistanceTexts()
{
    if (!m_pDoc || int(m_texts.size()) != m_pDoc->GetWaypointCount())
        return;
    for (size_t record = 0; record < m_texts.size(); ++record) {
        const CWaypoint& waypoint = *m_pDoc->GetWaypoint(int(record));
        m_texts[record][kColumnDistance] = RowText(waypoint, kColumnDistance);
        m_texts[record][kColumnBearing] = RowText(waypoint, kColumnBearing);
    }
    if (!m_rows.empty())
        emit dataChanged(index(0, kColumnDistance), index(rowCount() - 1, kColumnBearing),
                         {Qt::DisplayRole});
}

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
        return m_texts[size_t(record)][size_t(index.column())];
    case Qt::DecorationRole:
        if (index.column() == 0 && m_pImageList) {
            const int kind = m_kinds[size_t(record)];
            if (kind >= 0 && kind < m_pImageList->size())
                return m_pImageList->at(kind);
        }
        return QVariant();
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
