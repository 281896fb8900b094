#include "list/wayfoldview.h"

#include "common/settingsstore.h"
#include "common/uiservices.h"
#include "document/wayfolddoc.h"
#include "geo/distance.h"
#include "list/sortheader.h"
#include "list/waypointmodel.h"
#include "list/waypointrows.h"
#include "settings/settinspropsheet.h"

#include <QApplication>
#include <QImage>

#include <cstdlib>

namespace {
constexpr int kCellWidth = 16;
const QRgb kTransparentColor = qRgb(255, 255, 255);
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
    // list sorts itself on header taps.
    setSortingEnabled(false);
    m_pHeader->setSectionsClickable(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTextElideMode(Qt::ElideRight);
    setIconSize(QSize(kCellWidth, 14));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_pHeader, &QHeaderView::sectionClicked, this, &CWayfoldView::OnColumnClick);
}

CWayfoldView::~CWayfoldView()
{
    WriteSortKey(m_nSortKey);
}

void CWayfoldView::CreateImageList()
{
    m_pImageList = std::make_unique<QVector<QPixmap>>();
    QImage strip(QStringLiteral(":/bitmap/181"));
    if (strip.isNull())
        return;
    strip = strip.convertToFormat(QImage::Format_ARGB32);
    for (int x = 0; x + kCellWidth <= strip.width(); x += kCellWidth) {
        QImage cell = strip.copy(x, 0, kCellWidth, strip.height());
        for (int py = 0; py < cell.height(); ++py) {
            QRgb* line = reinterpret_cast<QRgb*>(cell.scanLine(py));
            for (int px = 0; px < cell.width(); ++px) {
                if (qRgb(qRed(line[px]), qGreen(line[px]), qBlue(line[px])) == kTransparentColor)
                    line[px] = qRgba(0, 0, 0, 0);
            }
        }
        m_pImageList->append(QPixmap::fromImage(cell));
    }
}

void CWayfoldView::OnInitialUpdate()
{
    // Columns and icons are made once and kept for every later file.
    const bool bFirst = !m_pImageList;
    m_pModel->Clear();
    if (bFirst) {
        for (int c = 0; c < kColumnCount; ++c)
            setColumnWidth(c, ColumnWidth(c));
        CreateImageList();
        m_pModel->SetImageList(m_pImageList.get());
    }
    if (m_pDoc)
        m_pModel->Fill(*m_pDoc);
    SortRows();
    // Full-row selection: a row is selected and hit across all columns.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
}

void CWayfoldView::OnColumnClick(int column)
{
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
            m_pHeader->SetItemBitmap(i, QPixmap(bAscending ? QStringLiteral(":/bitmap/237")
                                                           : QStringLiteral(":/bitmap/236")));
        } else {
            m_pHeader->SetItemFormat(i, (format & kHeaderJustifyMask) | kHeaderString);
        }
    }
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

void CWayfoldView::SetItemText(int row, int column, const QString& text)
{
    m_pModel->SetItemText(row, column, text);
}

void CWayfoldView::SetDistanceTexts(int row, const QString& strDistance, const QString& strBearing)
{
    m_pModel->SetItemText(row, 2, strDistance);
    m_pModel->SetItemText(row, 3, strBearing);
}

void CWayfoldView::RefreshDistanceTexts()
{
    const int count = qMin(GetItemCount(), m_pDoc->GetWaypointCount());
    for (int row = 0; row < count; ++row) {
        const int index = RecordIndexOfRow(row);
        if (index < 0 || index >= m_pDoc->GetWaypointCount())
            continue;
        const CWaypoint* pWaypoint = m_pDoc->GetWaypoint(index);
        SetDistanceTexts(row, FormatDistance(pWaypoint->m_dDistance),
                         FormatBearing(pWaypoint->m_dBearing));
    }
}

void CWayfoldView::OnSettings()
{
    // Over whichever window asked: the list, or the page viewer running on it.
    QWidget* parent = QApplication::activeModalWidget();
    CSettinsPropSheet sheet(QStringLiteral("Settings"), parent ? parent : window(), 0);
    const int result = sheet.DoModal();
    if (result == -1) {
        UiServices().ShowMessage(QStringLiteral("Dialog box could not be created!"));
        return;
    }
    if (result != 1)
        return;
    SheetSettings settings;
    settings.bExternalLinks = sheet.m_pageBrowse.m_bExternalLinks != 0;
    settings.bExternalImages = sheet.m_pageBrowse.m_bExternalImages != 0;
    settings.bShowHints = sheet.m_pageBrowse.m_bShowHints != 0;
    settings.bFitToScreen = sheet.m_pageBrowse.m_bFitToScreen != 0;
    settings.nMetrics = sheet.m_pageMetrics.m_nMetrics;
    settings.nCoord = sheet.m_pageMetrics.m_nCoord;
    settings.strHomeName = sheet.m_pageLatLon.m_strRefPoint;
    WriteSettingsAfterOk(settings);
    m_pDoc->ComputeDistances(g_dHomeLat, g_dHomeLon);
    RefreshDistanceTexts();
}
