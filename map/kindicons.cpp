/*
 * Loads the strip picture and cuts it from left to right into separate images, so that an icon's
 * position in the result is its cell's position in the strip.
 */
#include "map/kindicons.h"

#include "imaging/pictureids.h"

QVector<QImage> CutKindIcons()
{
    QVector<QImage> icons;
    QImage strip(kBitmapKindStrip);
    if (strip.isNull())
        return icons;
    // The loop below reads scan lines as 32-bit QRgb values and needs an alpha channel to clear.
    strip = strip.convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = qRgb(255, 255, 255);
    // Only full cells count: a strip 40 pixels wide gives 2 icons.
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
