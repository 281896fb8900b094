/*
 * Cuts the strip of kind icons into single images and draws the user's own marks over them.
 * UserOverlays turns a record's user values into a set of bits, WithUserOverlays paints those bits
 * on a copy of an icon, and IconCode packs the kind and the bits into the one number by which
 * CMapScene::IconOf finds the finished icon.
 */
#include "map/kindicons.h"

#include "document/waypoint.h"
#include "imaging/pictureids.h"

#include <QPainter>

QVector<QImage> CutKindIcons()
{
    QVector<QImage> icons;
    QImage strip(kBitmapKindStrip);
    if (strip.isNull())
        return icons;
    // Four bytes a pixel with alpha, so that a scan line can be read as QRgb and a pixel can be
    // made transparent.
    strip = strip.convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = qRgb(255, 255, 255);
    // Only whole cells are cut: a strip 40 pixels wide gives two icons, and its last 8 pixels are
    // dropped.
    for (int x = 0; x + kKindIconWidth <= strip.width(); x += kKindIconWidth) {
        QImage cell = strip.copy(x, 0, kKindIconWidth, strip.height());
        for (int py = 0; py < cell.height(); ++py) {
            QRgb* line = reinterpret_cast<QRgb*>(cell.scanLine(py));
            for (int px = 0; px < cell.width(); ++px) {
                if (qRgb(qRed(line[px]), qGreen(line[px]), qBlue(line[px])) == transparent)
                    line[px] = qRgba(0, 0, 0, 0);
            }
        }
        icons.append(cell);
    }
    return icons;
}

unsigned UserOverlays(const CWaypoint& waypoint)
{
    const CUserValues* user = waypoint.m_pUser;
    if (!user)
        return 0;
    return (user->nMark == kMarkDidNotFind ? kOverlayDidNotFind : 0u) |
           (user->bFlag ? kOverlayFlag : 0u) | (user->bCorrected ? kOverlayCorrected : 0u);
}

QImage WithUserOverlays(const QImage& icon, unsigned overlays)
{
    if (!overlays || icon.isNull())
        return icon;
    QImage out = icon.convertToFormat(QImage::Format_ARGB32);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const qreal w = out.width(), h = out.height();
    if (overlays & kOverlayDidNotFind) {
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(QColor(0x1f, 0x4f, 0xbf));
        painter.drawEllipse(QRectF(w - 8, h - 8, 7.5, 7.5));
        painter.setPen(QPen(Qt::white, 1.5));
        painter.drawLine(QPointF(w - 6.5, h - 4.25), QPointF(w - 2.5, h - 4.25));
    }
    if (overlays & kOverlayFlag) {
        painter.setPen(QPen(QColor(0x40, 0x20, 0x20), 1));
        painter.drawLine(QPointF(w - 6.5, 0.5), QPointF(w - 6.5, 7.5));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xe0, 0x10, 0x10));
        const QPointF pennant[] = {{w - 6, 0.5}, {w - 0.5, 2.5}, {w - 6, 4.5}};
        painter.drawPolygon(pennant, 3);
    }
    if (overlays & kOverlayCorrected) {
        // The wide white cross goes first, so that the thin green one keeps a light edge on a dark
        // icon.
        painter.setPen(QPen(Qt::white, 2.5));
        painter.drawLine(QPointF(0.5, h - 4), QPointF(7.5, h - 4));
        painter.drawLine(QPointF(4, h - 7.5), QPointF(4, h - 0.5));
        painter.setPen(QPen(QColor(0x10, 0x90, 0x30), 1.2));
        painter.drawLine(QPointF(0.5, h - 4), QPointF(7.5, h - 4));
        painter.drawLine(QPointF(4, h - 7.5), QPointF(4, h - 0.5));
    }
    return out;
}

int IconCode(const CWaypoint& waypoint)
{
    // The kind must stay below kKindCount for IconOf to split the sum again: kind 3 with flag and
    // correction gives 3 + 6 * kKindCount.
    return waypoint.ShownKind() + kKindCount * int(UserOverlays(waypoint));
}
