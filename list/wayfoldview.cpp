#include "list/wayfoldview.h"

#include "common/settingsstore.h"
#include "document/wayfolddoc.h"
#include "geo/distance.h"
#include "imaging/pictureids.h"
#include "list/sortheader.h"
#include "list/waypointmodel.h"
#include "list/waypointrows.h"
#include "map/kindicons.h"
#include "userdata/userdatacommands.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <cstdlib>

namespace {
constexpr int kCellWidth = kKindIconWidth;
} // namespace

CWayfoldView::CWayfoldView(CWayfoldDoc* pDoc, QWidget* parent)
    : QTreeView(parent), m_nSortKey(ReadSortKey()), m_pDoc(pDoc),
      m_pModel(new CWaypointModel(this)), m_pHeader(new CSortHeader(this))
{
    setObjectName(QStringLiteral("CWayfoldView"));
    setHeader(m_pHeader);
    setModel(m_pModel);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    // The view's own sorting would also make the header unclickable; the
    // list sorts itself on header clicks.
    setSortingEnabled(false);
    m_pHeader->setSectionsClickable(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTextElideMode(Qt::ElideRight);
    setIconSize(QSize(kCellWidth, 14));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_pHeader, &QHeaderView::sectionClicked, this, &CWayfoldView::OnColumnClick);
    // The columns can be dragged into another order, and the header's menu
    // chooses which are shown.
    m_pHeader->setSectionsMovable(true);
    m_pHeader->setFirstSectionMovable(true);
    m_pHeader->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pHeader, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ColumnsMenu()->popup(m_pHeader->mapToGlobal(at)); });
    SetShownColumns(DesignedColumns());
    connect(m_pHeader, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (m_bFitting || column < 0 || column >= kColumnCount)
            return;
        m_userWidths[size_t(column)] = width;
        // Another column made wider or narrower by the user: Description
        // takes up what is left.
        if (column != kColumnDescription)
            StretchDescription();
    });
    connect(this, &QAbstractItemView::clicked, this, &CWayfoldView::OnRowClicked);

    m_holdTimer.setSingleShot(true);
    m_holdTimer.setInterval(kHoldMs);
    connect(&m_holdTimer, &QTimer::timeout, this, [this] {
        m_bHoldRecognised = true;
        OnTapAndHold(m_ptPress);
    });
    connect(m_pModel, &QAbstractItemModel::modelReset, this,
            [this] { m_nSelectionMarkRecord = -1; });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                if (!selected.isEmpty())
                    m_nSelectionMarkRecord = RecordIndexOfRow(selected.indexes().first().row());
            });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                emit currentRecordChanged(current.isValid() ? RecordIndexOfRow(current.row()) : -1);
            });
}

CWayfoldView::~CWayfoldView()
{
    // An entry that already reads as this key is left as it is written, so
    // that an unchanged order never rewrites the profile (a hand-edited
    // "70000" reads as 4464 and stays "70000").
    if (ReadSortKey() != m_nSortKey)
        WriteSortKey(m_nSortKey);
}

void CWayfoldView::CreateImageList()
{
    m_pImageList = std::make_unique<QVector<QPixmap>>();
    const QVector<QImage> icons = CutKindIcons();
    for (const QImage& icon : icons)
        m_pImageList->append(QPixmap::fromImage(icon));
}

void CWayfoldView::SetUserDataCommands(CUserDataCommands* pUserData)
{
    m_pUserData = pUserData;
}

void CWayfoldView::OnUserDataChanged()
{
    m_pModel->UserDataChanged(m_nSortKey);
    viewport()->update();
}

void CWayfoldView::OnChangesApplied()
{
    m_pModel->ChangesApplied(m_nSortKey);
    viewport()->update();
    // The states come a while after the list is shown; only "Only changes"
    // makes them pick rows. Otherwise the map, which fits itself to shown
    // rows that change, would leave the place the user has moved it to.
    if (m_pModel->Filter().bChangesOnly)
        emit shownRowsChanged();
}

void CWayfoldView::RunUserDataCommand(int command)
{
    const int row = SelectedRow();
    if (!m_pUserData || row < 0)
        return;
    m_pUserData->Run(CUserDataCommands::Command(command), RecordIndexOfRow(row), window());
}

void CWayfoldView::OnInitialUpdate()
{
    // The user's own data over the file's, before any row is made.
    if (m_pUserData)
        m_pUserData->ApplyToDocument();
    // Columns and icons are made once and kept for every later file.
    const bool bFirst = !m_pImageList;
    m_pModel->Clear();
    if (bFirst) {
        m_bFitting = true;
        for (int c = 0; c < kColumnCount; ++c)
            setColumnWidth(c, ColumnWidth(c));
        m_bFitting = false;
        CreateImageList();
        m_pModel->SetImageList(m_pImageList.get());
    }
    if (m_pDoc)
        m_pModel->Fill(*m_pDoc);
    SortRows();
    FitColumns();
    // A new file is measured from home.
    m_strMeasuredFrom.clear();
    emit distanceSourceChanged();
    emit shownRowsChanged();
    // Once the list is up and painted, not as part of the open: so that the
    // first key press in the filter bar costs what every other does.
    QTimer::singleShot(0, m_pModel, &CWaypointModel::PrepareSearch);
    // Full-row selection: a row is selected and hit across all columns.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
}

void CWayfoldView::FitColumns()
{
    const QFontMetrics metrics(font());
    // What the item delegate puts around a text: the focus frame's margin on
    // both sides, and a little air so that the longest text is not elided.
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    const int slack = metrics.horizontalAdvance(QLatin1Char('M'));
    // Only the shown columns: the others are fitted when they are shown.
    std::vector<bool> shown(kColumnCount, false);
    for (int c = 0; c < kColumnCount; ++c)
        shown[size_t(c)] = !m_pHeader->isSectionHidden(c);
    const std::vector<QStringList> candidates =
        m_pModel->LongestTextsOfEveryColumn(kFitTexts, shown);
    m_bFitting = true;
    for (int c = 0; c < kColumnCount; ++c) {
        if (!shown[size_t(c)])
            continue;
        if (m_userWidths[size_t(c)] > 0) {
            setColumnWidth(c, m_userWidths[size_t(c)]);
            continue;
        }
        int width = qMax(ColumnWidth(c), m_pHeader->TitleWidth(c));
        int longest = 0;
        for (const QString& text : candidates[size_t(c)])
            longest = qMax(longest, metrics.horizontalAdvance(text));
        if (longest > 0) {
            int needed = longest + margin + slack;
            if (c == kColumnWaypoint)
                needed += iconSize().width() + margin;
            width = qMax(width, needed);
        }
        if (c == kColumnDescription)
            m_nFittedDescription = width;
        setColumnWidth(c, width);
    }
    m_bFitting = false;
    StretchDescription();
}

void CWayfoldView::StretchDescription()
{
    if (m_userWidths[size_t(kColumnDescription)] > 0 || m_nFittedDescription <= 0 ||
        m_pHeader->isSectionHidden(kColumnDescription))
        return;
    int others = 0;
    for (int c = 0; c < m_pHeader->count(); ++c)
        if (c != kColumnDescription && !m_pHeader->isSectionHidden(c))
            others += m_pHeader->sectionSize(c);
    const int width = qMax(m_nFittedDescription, viewport()->width() - others);
    if (width == m_pHeader->sectionSize(kColumnDescription))
        return;
    m_bFitting = true;
    setColumnWidth(kColumnDescription, width);
    m_bFitting = false;
}

bool CWayfoldView::viewportEvent(QEvent* event)
{
    const bool result = QTreeView::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        StretchDescription();
    return result;
}

// Missing, zero and negative entries all become 0, which hands the column back to fitting: {120,
// -5} keeps 120 for column 0 and fits the others. Entries beyond the last column are ignored.
void CWayfoldView::SetUserColumnWidths(const std::vector<int>& widths)
{
    for (int c = 0; c < kColumnCount; ++c)
        m_userWidths[size_t(c)] =
            size_t(c) < widths.size() && widths[size_t(c)] > 0 ? widths[size_t(c)] : 0;
    FitColumns();
}

void CWayfoldView::SetShownColumns(const std::vector<int>& columns)
{
    std::vector<int> order;
    for (int c : columns)
        if (c >= 0 && c < kColumnCount && std::find(order.begin(), order.end(), c) == order.end())
            order.push_back(c);
    if (order.empty())
        order = DesignedColumns();
    // The shown ones first, in the order given; the hidden ones keep their
    // places after them.
    // Hiding and showing resize sections; the user did not.
    m_bFitting = true;
    for (size_t i = 0; i < order.size(); ++i)
        m_pHeader->moveSection(m_pHeader->visualIndex(order[i]), int(i));
    for (int c = 0; c < kColumnCount; ++c)
        m_pHeader->setSectionHidden(c, std::find(order.begin(), order.end(), c) == order.end());
    m_bFitting = false;
    FitColumns();
}

std::vector<int> CWayfoldView::ShownColumns() const
{
    std::vector<int> order;
    for (int v = 0; v < m_pHeader->count(); ++v) {
        const int c = m_pHeader->logicalIndex(v);
        if (!m_pHeader->isSectionHidden(c))
            order.push_back(c);
    }
    return order;
}

void CWayfoldView::ShowColumn(int column, bool bShow)
{
    if (column < 0 || column >= kColumnCount)
        return;
    std::vector<int> order = ShownColumns();
    const auto at = std::find(order.begin(), order.end(), column);
    if (bShow == (at != order.end()))
        return;
    // The list always keeps one column.
    if (!bShow && order.size() == 1)
        return;
    m_bFitting = true;
    m_pHeader->setSectionHidden(column, !bShow);
    m_bFitting = false;
    FitColumns();
}

QMenu* CWayfoldView::ColumnsMenu()
{
    if (!m_pColumnsMenu) {
        m_pColumnsMenu = new QMenu(this);
        m_pColumnsMenu->setObjectName(QStringLiteral("columnsMenu"));
        for (int c = 0; c < kColumnCount; ++c) {
            QAction* action = m_pColumnsMenu->addAction(ColumnTitle(c));
            action->setCheckable(true);
            action->setData(c);
            connect(action, &QAction::toggled, this,
                    [this, c](bool checked) { ShowColumn(c, checked); });
        }
        connect(m_pColumnsMenu, &QMenu::aboutToShow, this, [this] {
            const std::vector<int> shown = ShownColumns();
            for (QAction* action : m_pColumnsMenu->actions()) {
                const QSignalBlocker block(action);
                const bool on = !m_pHeader->isSectionHidden(action->data().toInt());
                action->setChecked(on);
                // The last shown column cannot be taken away.
                action->setEnabled(!on || shown.size() > 1);
            }
        });
    }
    return m_pColumnsMenu;
}

void CWayfoldView::OnColumnClick(int column)
{
    // The new key comes first, since its sign picks the mark and its value drives the sort.
    m_nSortKey = SortKeyAfterColumnClick(m_nSortKey, column);
    SetSortMark(column, m_nSortKey > 0);
    SortRows();
    viewport()->update();
}

void CWayfoldView::SortRows()
{
    m_pModel->Sort(m_nSortKey);
}

void CWayfoldView::SetSortMark(int column, bool bAscending)
{
    for (int i = 0; i < m_pHeader->count(); ++i) {
        const int format = m_pHeader->ItemFormat(i);
        if (i == column) {
            m_pHeader->SetItemFormat(i,
                                     format | kHeaderBitmap | kHeaderBitmapOnRight | kHeaderString);
            m_pHeader->SetItemBitmap(i, QPixmap(bAscending ? kBitmapSortUp : kBitmapSortDown));
        } else {
            // Dropping the bitmap flag is enough to hide an old mark, as the header paints a
            // bitmap only with that flag. A format of 0x7001 becomes 0x4001, keeping its
            // justification bits.
            m_pHeader->SetItemFormat(i, (format & kHeaderJustifyMask) | kHeaderString);
        }
    }
}

// An unchanged filter returns early, so listeners get no signal and the list does not scroll.
// Otherwise the current row, if there still is one, is brought back into view, as rows above it
// may have come or gone.
void CWayfoldView::SetFilter(const CRowFilter& filter)
{
    if (filter == m_pModel->Filter())
        return;
    m_pModel->SetFilter(filter);
    if (currentIndex().isValid())
        scrollTo(currentIndex());
    emit shownRowsChanged();
}

int CWayfoldView::GetTotalCount() const
{
    return m_pModel->TotalCount();
}

std::vector<int> CWayfoldView::KindsInDocument() const
{
    std::vector<int> kinds;
    if (!m_pDoc)
        return kinds;
    kinds.reserve(size_t(m_pDoc->GetWaypointCount()));
    for (int i = 0; i < m_pDoc->GetWaypointCount(); ++i)
        kinds.push_back(m_pDoc->GetWaypoint(i)->m_nType);
    std::sort(kinds.begin(), kinds.end());
    kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
    return kinds;
}

int CWayfoldView::GetItemCount() const
{
    return m_pModel->rowCount();
}

int CWayfoldView::RecordIndexOfRow(int row) const
{
    return m_pModel->RecordIndex(row);
}

QString CWayfoldView::GetItemText(int row, int column) const
{
    return m_pModel->ItemText(row, column);
}

void CWayfoldView::RefreshDistanceTexts()
{
    // Every record, hidden ones too: a filter change later shows them with
    // the texts of the current home.
    m_pModel->RefreshDistanceTexts();
}

void CWayfoldView::OnHomeChanged()
{
    if (m_pDoc)
        m_pDoc->ComputeDistances(g_dHomeLat, g_dHomeLon);
    RefreshDistanceTexts();
    m_strMeasuredFrom.clear();
    emit distanceSourceChanged();
}

void CWayfoldView::OnRowClicked(const QModelIndex& index)
{
    if (index.isValid())
        emit rowActivated(index.row());
}

void CWayfoldView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        int row = -1;
        for (int r = 0; m_nSelectionMarkRecord >= 0 && r < GetItemCount(); ++r)
            if (RecordIndexOfRow(r) == m_nSelectionMarkRecord)
                row = r;
        if (row >= 0)
            emit rowActivated(row);
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void CWayfoldView::mousePressEvent(QMouseEvent* event)
{
    // A new press starts clean: a hold flag left from an earlier press would swallow this one's
    // release.
    m_bHoldRecognised = false;
    m_holdTimer.stop();
    if (event->button() == Qt::LeftButton) {
        m_ptPress = event->globalPosition().toPoint();
        m_holdTimer.start();
    }
    QTreeView::mousePressEvent(event);
}

// The distance is the horizontal plus the vertical offset from the press, so 6 right and 5 down
// count as 11. Once stopped, the timer stays off until the next press, even if the pointer
// returns.
void CWayfoldView::mouseMoveEvent(QMouseEvent* event)
{
    // A press that moves is a drag or a selection, not a hold.
    if (m_holdTimer.isActive() &&
        (event->globalPosition().toPoint() - m_ptPress).manhattanLength() >=
            QApplication::startDragDistance())
        m_holdTimer.stop();
    QTreeView::mouseMoveEvent(event);
}

void CWayfoldView::mouseReleaseEvent(QMouseEvent* event)
{
    m_holdTimer.stop();
    if (m_bHoldRecognised) {
        // The hold opened the menu; its release is not also a click.
        m_bHoldRecognised = false;
        // The base class does not see this release, so it emits no click that would open the row's
        // page. Any state it entered on the press must therefore be ended here.
        setState(NoState);
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void CWayfoldView::contextMenuEvent(QContextMenuEvent* event)
{
    // Without this, a press still being timed could open a second menu.
    m_holdTimer.stop();
    QPoint at = event->globalPos();
    // A request from the keyboard has no meaningful pointer position, so the middle of the current
    // row is used, where the commands will find that row.
    if (event->reason() == QContextMenuEvent::Keyboard && currentIndex().isValid())
        at = viewport()->mapToGlobal(visualRect(currentIndex()).center());
    OnTapAndHold(at);
    event->accept();
}

void CWayfoldView::OnTapAndHold(const QPoint& ptScreen)
{
    m_ptContext = ptScreen;
    RunContextMenu(ptScreen);
}

void CWayfoldView::RunContextMenu(const QPoint& ptScreen)
{
    QMenu menu(this);
    const struct
    {
        const char* text;
        const char* name;
        void (CWayfoldView::*slot)();
    } items[] = {{"Distance from This", "distanceFromThis", &CWayfoldView::OnSetHomeTemp},
                 {"Distance from Home", "distanceFromHome", &CWayfoldView::OnSetHomeAgain},
                 {"Set new Home", "setNewHome", &CWayfoldView::OnSetHomePerm}};
    for (const auto& item : items) {
        QAction* action = menu.addAction(QString::fromLatin1(item.text));
        action->setObjectName(QString::fromLatin1(item.name));
        connect(action, &QAction::triggered, this, item.slot);
    }
    // The user's own data of the row under the pointer.
    const int row = RowAtContextPoint();
    const int record = row >= 0 ? RecordIndexOfRow(row) : -1;
    if (m_pUserData && record >= 0) {
        menu.addSeparator();
        m_pUserData->AddMenuItems(menu, record);
    }
    // The menu opens to the left of the pointer.
    menu.ensurePolished();
    QAction* chosen = menu.exec(ptScreen - QPoint(menu.sizeHint().width(), 0));
    // The home items ran their slots as they were chosen; the user data's
    // items run theirs once the menu has closed.
    if (chosen && m_pUserData)
        m_pUserData->RunMenuItem(chosen, record, window());
}

int CWayfoldView::RowAtContextPoint() const
{
    const int count = GetItemCount();
    if (count == 0)
        return -1;
    const QPoint p = viewport()->mapFromGlobal(m_ptContext);
    const QModelIndex topIndex = indexAt(QPoint(0, 0));
    const int top = topIndex.isValid() ? topIndex.row() : 0;
    const int rowHeight = qMax(1, sizeHintForRow(top));
    const int last = qMin(top + viewport()->height() / rowHeight, count - 1);
    for (int r = top; r <= last; ++r) {
        // The whole row, whichever columns are shown and in whatever order.
        const QRect cell = visualRect(m_pModel->index(r, m_pHeader->logicalIndex(0)));
        const QRect bounds(-horizontalOffset(), cell.top(), m_pHeader->length(), cell.height());
        if (bounds.contains(p))
            return r;
    }
    return -1;
}

void CWayfoldView::MeasureFrom(double dLat, double dLon, const QString& strFrom)
{
    m_pDoc->ComputeDistances(dLat, dLon);
    RefreshDistanceTexts();
    m_strMeasuredFrom = strFrom;
    emit distanceSourceChanged();
    // Sorted by distance; the header keeps the mark of the last column clicked.
    m_nSortKey = kSortByDistance;
    SortRows();
    viewport()->update();
}

void CWayfoldView::OnSetHomeTemp()
{
    const int row = RowAtContextPoint();
    if (!m_pDoc || row < 0)
        return;
    const CWaypoint* pWaypoint = m_pDoc->GetWaypoint(RecordIndexOfRow(row));
    MeasureFrom(pWaypoint->m_dLat, pWaypoint->m_dLon, pWaypoint->m_strName.toString());
}

void CWayfoldView::OnSetHomePerm()
{
    const int row = RowAtContextPoint();
    if (!m_pDoc || row < 0)
        return;
    const CWaypoint* pWaypoint = m_pDoc->GetWaypoint(RecordIndexOfRow(row));
    g_dHomeLat = pWaypoint->m_dLat;
    g_dHomeLon = pWaypoint->m_dLon;
    g_strHomeName = pWaypoint->m_strName.toString();
    MeasureFrom(g_dHomeLat, g_dHomeLon, QString());
}

void CWayfoldView::OnSetHomeAgain()
{
    if (!m_pDoc)
        return;
    MeasureFrom(g_dHomeLat, g_dHomeLon, QString());
}

QString CWayfoldView::DistanceSourceText() const
{
    const QString& from = m_strMeasuredFrom.isEmpty() ? g_strHomeName : m_strMeasuredFrom;
    if (from.isEmpty())
        return QStringLiteral("Home is not set: Tools > Settings > Home pos");
    return QStringLiteral("Distances from ") + from;
}

std::vector<int> CWayfoldView::ShownRecords() const
{
    std::vector<int> records;
    const int count = GetItemCount();
    records.reserve(size_t(count));
    for (int row = 0; row < count; ++row)
        records.push_back(RecordIndexOfRow(row));
    return records;
}

int CWayfoldView::RowOfRecord(int record) const
{
    // Callers may pass -1, the value used here for no record; it ends the search before it starts.
    if (record < 0)
        return -1;
    const int count = GetItemCount();
    for (int row = 0; row < count; ++row)
        if (RecordIndexOfRow(row) == record)
            return row;
    return -1;
}

void CWayfoldView::SelectRecord(int record)
{
    SelectRow(RowOfRecord(record));
}

int CWayfoldView::SelectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void CWayfoldView::SelectRow(int row)
{
    if (row < 0 || row >= GetItemCount())
        return;
    const QModelIndex index = m_pModel->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    scrollTo(index);
}

void CWayfoldView::ContextMenuForRecord(int record, const QPoint& ptScreen)
{
    const int row = RowOfRecord(record);
    if (row < 0)
        return;
    // Selecting scrolls the row into view, which has to happen before its rectangle is taken:
    // RowAtContextPoint searches visible rows only.
    SelectRecord(record);
    // The commands find their row under the context point: the row's middle.
    m_ptContext = viewport()->mapToGlobal(visualRect(m_pModel->index(row, 0)).center());
    // OnTapAndHold would overwrite m_ptContext with ptScreen, which may lie outside the list, so
    // the menu is run directly and ptScreen only places it.
    RunContextMenu(ptScreen);
}
