#pragma once
// The list's header with a format and a bitmap per item, as the sort marks
// need them: an item whose format has the bitmap flag shows its bitmap, on
// the right of the title when the format says so.

#include <QHeaderView>
#include <QPixmap>
#include <QVector>

// Header item format bits.
constexpr int kHeaderJustifyMask = 0x0003;
constexpr int kHeaderBitmapOnRight = 0x1000;
constexpr int kHeaderBitmap = 0x2000;
constexpr int kHeaderString = 0x4000;

class CSortHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit CSortHeader(QWidget* parent = nullptr);

    // The format of item `i`: kHeaderString until it is set; 0 outside the items.
    int ItemFormat(int i) const;
    // Ignored outside the items.
    void SetItemFormat(int i, int format);
    // The bitmap of item `i`, null when none was set or outside the items.
    QPixmap ItemBitmap(int i) const;
    // The width section `i` needs to show its whole title with a sort mark
    // beside it, so that marking a column never cuts its title.
    int TitleWidth(int i) const;
    void SetItemBitmap(int i, const QPixmap& bitmap);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    struct Item
    {
        int nFormat = kHeaderString;
        QPixmap bitmap;
    };
    QVector<Item> m_items; // grows with the sections that are set
};
