/*
 * Decodes the bytes of a picture into an opaque QImage and paints it with one colour left out. A
 * load by number finds the bytes through a CResourceReader and hands it to the load from a reader,
 * which sets the bitmap and its two sizes together. Drawing takes the pixel at (0, 0) as the key
 * and skips its equals, and the square copy is that same drawing onto white.
 */
#include "imaging/decodedimage.h"

#include "imaging/resourcereader.h"

#include <QImageReader>
#include <QPaintDevice>

namespace {
QImage::Format FormatFor(const QPaintDevice* pReference)
{
    if (pReference && pReference->depth() <= 16)
        return QImage::Format_RGB16;
    return QImage::Format_RGB32;
}
} // namespace

CDecodedImage::CDecodedImage() = default;

CDecodedImage::~CDecodedImage() = default;

bool CDecodedImage::LoadFromResource(const QPaintDevice* pReference, quint32 nNumber,
                                     const QString& strType)
{
    CResourceReader reader;
    if (!reader.FindResource(nNumber, strType))
        return false;
    return LoadFromReader(pReference, reader);
}

bool CDecodedImage::LoadFromReader(const QPaintDevice* pReference, CResourceReader& reader)
{
    QImageReader decoder(&reader);
    QImage decoded = decoder.read();
    if (decoded.isNull()) {
        // The sizes are cleared with the bitmap so that they never describe a picture loaded
        // earlier.
        m_bitmap = QImage();
        m_nWidth = 0;
        m_nHeight = 0;
        return false;
    }

    // A transparent GIF pixel comes out with alpha 0 but still carries its
    // palette colour. The page wants that colour, drawn opaque, so that the
    // background can be keyed out by the corner pixel like every other colour.
    decoded = decoded.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < decoded.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(decoded.scanLine(y));
        for (int x = 0; x < decoded.width(); ++x)
            line[x] |= 0xff000000u;
    }
    // With every alpha byte now 0xff the bits are already valid RGB32, so only the format label
    // changes.
    decoded.reinterpretAsFormat(QImage::Format_RGB32);
    const QImage::Format format = FormatFor(pReference);
    m_bitmap = format == QImage::Format_RGB32 ? decoded : decoded.convertToFormat(format);
    m_nWidth = m_bitmap.width();
    m_nHeight = m_bitmap.height();
    return true;
}

QRgb CDecodedImage::GetCornerPixel() const
{
    if (m_bitmap.isNull())
        return 0;
    return m_bitmap.pixel(0, 0) & 0x00ffffffu;
}

void CDecodedImage::DrawTransparent(QImage& target, int x, int y) const
{
    if (m_bitmap.isNull() || target.isNull())
        return;
    // The key and the pixels compared with it come from the converted bitmap, so rounding to 16
    // bits changes both alike.
    const QRgb key = GetCornerPixel();
    for (int sy = 0; sy < m_nHeight; ++sy) {
        const int ty = y + sy;
        // With y = -3, rows 0 to 2 are skipped and row 3 lands on target row 0.
        if (ty < 0 || ty >= target.height())
            continue;
        for (int sx = 0; sx < m_nWidth; ++sx) {
            const int tx = x + sx;
            if (tx < 0 || tx >= target.width())
                continue;
            const QRgb colour = m_bitmap.pixel(sx, sy) & 0x00ffffffu;
            if (colour != key)
                target.setPixel(tx, ty, 0xff000000u | colour);
        }
    }
}

QImage CDecodedImage::MakeSquareBitmap() const
{
    if (m_bitmap.isNull())
        return QImage();
    // A 20 by 32 picture gives side 32, and columns 20 to 31 stay white.
    const int side = m_nWidth < m_nHeight ? m_nHeight : m_nWidth;
    QImage square(side, side, m_bitmap.format());
    square.fill(Qt::white);
    DrawTransparent(square, 0, 0);
    return square;
}
