#include "app/appicon.h"

#include "imaging/pictureids.h"

#include <QImage>
#include <QPixmap>

QIcon AppIcon()
{
    QImage image(kImageBigCache);
    if (image.isNull())
        return QIcon();
    // The picture's background is its corner colour; the icon shows it keyed out.
    image = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == key)
                line[x] = qRgba(0, 0, 0, 0);
    }
    return QIcon(QPixmap::fromImage(image));
}
