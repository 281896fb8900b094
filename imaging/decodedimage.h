#pragma once
// One built-in picture decoded for showing on a page: its size, the colour of
// its top-left pixel (every built-in picture has its background there), and a
// square copy on white in which that background colour is left out. Made for
// one picture request and thrown away after it.

#include <QImage>
#include <QRgb>
#include <QString>

class QPaintDevice;
class CResourceReader;

class CDecodedImage
{
public:
    CDecodedImage();
    ~CDecodedImage();
    CDecodedImage(const CDecodedImage&) = delete;
    CDecodedImage& operator=(const CDecodedImage&) = delete;

    // Decodes resource `nNumber` of `strType` for showing on `pReference`,
    // whose colour depth the picture takes (32 bits without a reference).
    // False, with nothing changed, when the resource does not exist; false,
    // with no picture kept, when its bytes do not decode.
    bool LoadFromResource(const QPaintDevice* pReference, quint32 nNumber,
                          const QString& strType = QStringLiteral("IMAGE"));
    // The same for bytes already found, read from the reader's position.
    bool LoadFromReader(const QPaintDevice* pReference, CResourceReader& reader);

    // The size of the loaded picture; 0 before a picture is loaded.
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    // The colour of the pixel at (0, 0) as 0x00RRGGBB; 0 without a picture.
    QRgb GetCornerPixel() const;
    // Draws the picture at its own size with its top-left corner at (x, y) of
    // `target`, leaving out every pixel of the corner colour and whatever
    // falls outside the target. Draws nothing without a picture.
    void DrawTransparent(QImage& target, int x, int y) const;
    // A new square image, as wide and high as the larger of the two sizes,
    // white, with the picture drawn transparently into its top-left corner.
    // A null image without a picture.
    QImage MakeSquareBitmap() const;

private:
    int m_nHeight = 0;
    int m_nWidth = 0;
    // The decoded picture in the reference's colour format, every pixel
    // opaque; null until a picture is loaded.
    QImage m_bitmap;
};
