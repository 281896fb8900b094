/*
 * Draws a horizontal header in which a section can carry a picture beside its title. The view's
 * sort code sets a format and a bitmap per section; each setter stores its value and asks for a
 * repaint, and painting then reads both back. Sections are addressed by logical index, so a mark
 * stays with its column when the user drags it elsewhere.
 */
#include "list/sortheader.h"

#include "imaging/pictureids.h"

#include <QPainter>
#include <QStyleOptionHeader>

CSortHeader::CSortHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    // Without this the header emits no sectionClicked, which the list sorts on.
    setSectionsClickable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setStretchLastSection(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

int CSortHeader::ItemFormat(int i) const
{
    if (i < 0 || i >= count())
        return 0;
    return i < m_items.size() ? m_items[i].nFormat : kHeaderString;
}

void CSortHeader::SetItemFormat(int i, int format)
{
    if (i < 0 || i >= count())
        return;
    // Setting section 3 on an empty vector makes four entries; 0 to 2 keep the default format and
    // a null bitmap.
    if (i >= m_items.size())
        m_items.resize(i + 1);
    m_items[i].nFormat = format;
    updateSection(i);
}

int CSortHeader::TitleWidth(int i) const
{
    if (i < 0 || i >= count())
        return 0;
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, &opt, this);
    // Both marks are drawn at the size of the larger of the two pictures.
    const QPixmap up(kBitmapSortUp);
    const QPixmap down(kBitmapSortDown);
    const int mark = qMax(up.width(), down.width());
    return sectionSizeFromContents(i).width() + mark + 2 * margin;
}

QPixmap CSortHeader::ItemBitmap(int i) const
{
    if (i < 0 || i >= count() || i >= m_items.size())
        return QPixmap();
    return m_items[i].bitmap;
}

void CSortHeader::SetItemBitmap(int i, const QPixmap& bitmap)
{
    if (i < 0 || i >= count())
        return;
    if (i >= m_items.size())
        m_items.resize(i + 1);
    m_items[i].bitmap = bitmap;
    updateSection(i);
}

void CSortHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // The flag has to be tested as well as the bitmap: unmarking a column clears only its flag and
    // leaves the old picture stored.
    const bool hasMark = logicalIndex < m_items.size() &&
                         (m_items[logicalIndex].nFormat & kHeaderBitmap) &&
                         !m_items[logicalIndex].bitmap.isNull();
    if (!hasMark) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    painter->save();
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
    // Taken while opt.rect is still the whole section; it is narrowed to the title's part further
    // down.
    QRect label = style()->subElementRect(QStyle::SE_HeaderLabel, &opt, this);
    const QPixmap& mark = m_items[logicalIndex].bitmap;
    const QSize size = mark.deviceIndependentSize().toSize();
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, &opt, this);
    const int y = label.top() + (label.height() - size.height()) / 2;
    if (m_items[logicalIndex].nFormat & kHeaderBitmapOnRight) {
        // QRect's right edge is inclusive, hence the + 1: a label from 4 to 103 with a mark 10
        // wide gives x = 94. In a column narrower than the mark, x stops at the label's left edge.
        const int x = qMax(label.left(), label.right() - size.width() + 1);
        painter->drawPixmap(x, y, mark);
        label.setRight(x - margin);
    } else {
        painter->drawPixmap(label.left(), y, mark);
        label.setLeft(label.left() + size.width() + margin);
    }
    opt.rect = label;
    style()->drawControl(QStyle::CE_HeaderLabel, &opt, painter, this);
    painter->restore();
}
