// Built-in pictures decoded into square bitmaps with their background keyed
// out, and the reader that hands their bytes to the decoder.

#include "imaging/decodedimage.h"
#include "imaging/resourcereader.h"

#include <QTest>

#include <limits>

namespace {

// A single-frame GIF89a with a four-colour global table. Pixels are palette
// indices, row by row. The LZW data restarts with a clear code every two
// pixels, so every code stays three bits wide.
QByteArray MakeGif(int width, int height, const QList<QRgb>& palette, int transparentIndex,
                   const QByteArray& pixels, bool interlaced)
{
    // GIF numbers are 16 bits wide with the low byte first, so a width of 4 is written as 04 00 on
    // any host.
    auto le16 = [](QByteArray& out, int v) {
        out += char(v & 0xff);
        out += char((v >> 8) & 0xff);
    };
    QByteArray gif("GIF89a");
    le16(gif, width);
    le16(gif, height);
    gif += char(0x91); // global table of 4 entries
    gif += char(0);
    gif += char(0);
    // Exactly four entries are read, matching the size announced in the header byte above. A
    // palette with fewer entries would be indexed past its end, so callers with two colours pad
    // the list.
    for (int i = 0; i < 4; ++i) {
        gif += char(qRed(palette[i]));
        gif += char(qGreen(palette[i]));
        gif += char(qBlue(palette[i]));
    }
    // The graphic control block carries four bytes: flags, a two-byte delay and the transparent
    // index. A negative transparentIndex clears the flag, and the index byte written as 0 then has
    // no meaning.
    gif += QByteArray("\x21\xf9\x04", 3);
    gif += char(transparentIndex >= 0 ? 1 : 0);
    gif += QByteArray(2, '\0');
    gif += char(transparentIndex >= 0 ? transparentIndex : 0);
    gif += char(0);
    gif += char(0x2c);
    le16(gif, 0);
    le16(gif, 0);
    le16(gif, width);
    le16(gif, height);
    gif += char(interlaced ? 0x40 : 0);

    QList<int> rows;
    if (interlaced) {
        // Interlaced rows are stored in four passes. For a height of 5 they give rows 0, then 4,
        // then 2, then 1 and 3.
        for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
            for (int r = start; r < height; r += step)
                rows << r;
    } else {
        for (int r = 0; r < height; ++r)
            rows << r;
    }
    QList<int> codes;
    // Starting at 2 makes the first code of the stream a clear code, as if a pair of pixels had
    // just ended.
    int sinceClear = 2;
    for (int r : rows) {
        for (int x = 0; x < width; ++x) {
            if (sinceClear == 2) {
                codes << 4;
                sinceClear = 0;
            }
            // Pixel values must lie between 0 and 3, because 4 is the clear code and 5 ends the
            // stream.
            codes << pixels[r * width + x];
            ++sinceClear;
        }
    }
    codes << 5;
    QByteArray data;
    quint32 acc = 0;
    int bits = 0;
    for (int code : codes) {
        // Codes are packed from the lowest bit up. Codes 4, 0 and 1 make 4 + 0 * 8 + 1 * 64 = 68,
        // so the first byte is 0x44 and one bit waits in acc for the next code.
        acc |= quint32(code) << bits;
        bits += 3;
        while (bits >= 8) {
            data += char(acc & 0xff);
            acc >>= 8;
            bits -= 8;
        }
    }
    // A last byte that is partly filled still holds code bits, possibly those of the end code, so
    // it is written with zeros above them.
    if (bits > 0)
        data += char(acc & 0xff);
    // The minimum code size is 2 bits for four colours; the decoder adds one, which gives the
    // three-bit codes packed above.
    gif += char(2);
    // A block's length has to fit in one byte, hence pieces of at most 255. The zero length
    // written after the loop ends the list of blocks.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        gif += char(block.size());
        gif += block;
    }
    gif += char(0);
    gif += char(0x3b);
    return gif;
}

// Full alpha lets pixels be compared as whole 32-bit values with those of the finished square.
// Converting first matters, because setPixel on a palette image would take an index instead of a
// colour.
QImage OpaqueCopy(const QImage& image)
{
    QImage copy = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < copy.height(); ++y)
        for (int x = 0; x < copy.width(); ++x)
            copy.setPixel(x, y, copy.pixel(x, y) | 0xff000000u);
    return copy;
}

} // namespace

class TestImaging : public QObject
{
    Q_OBJECT
private slots:
    void builtInPictures_data();
    void builtInPictures();
    void keyedColourInsideThePicture();
    void drawTransparentLeavesBackgroundOut();
    void sixteenBitReference();
    void failures();
    void readResourceData_data();
    void readResourceData();
};

// The size is that of the picture itself, before it is padded to a square, and the corner colour
// has a zero top byte, as GetCornerPixel is expected to return it.
void TestImaging::builtInPictures_data()
{
    QTest::addColumn<quint32>("number");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRgb>("corner");
    QTest::newRow("normalbig") << 193u << QSize(32, 32) << QRgb(0xffffff);
    QTest::newRow("letterbox, black background") << 196u << QSize(32, 32) << QRgb(0x000000);
    QTest::newRow("icamera, 16 x 14 without transparency")
        << 201u << QSize(16, 14) << QRgb(0xffffff);
    QTest::newRow("inote, magenta background") << 203u << QSize(15, 15) << QRgb(0xff00f0);
    QTest::newRow("itrcone") << 234u << QSize(16, 16) << QRgb(0xffffff);
    QTest::newRow("ismilewink, grey background") << 225u << QSize(15, 15) << QRgb(0xc0c0c0);
    QTest::newRow("ismileeightball, white background") << 207u << QSize(15, 15) << QRgb(0xffffff);
    QTest::newRow("cache, a 4-bit BMP") << 229u << QSize(16, 16) << QRgb(0xffffff);
    QTest::newRow("cacheopen, a 4-bit BMP") << 230u << QSize(16, 16) << QRgb(0xffffff);
}

void TestImaging::builtInPictures()
{
    QFETCH(quint32, number);
    QFETCH(QSize, size);
    QFETCH(QRgb, corner);

    CDecodedImage image;
    // An object without a picture also answers 0, the same value as a black corner, so the corner
    // alone cannot tell whether a load worked.
    QCOMPARE(image.GetCornerPixel(), QRgb(0));
    QVERIFY(image.LoadFromResource(nullptr, number));
    QCOMPARE(image.GetWidth(), size.width());
    QCOMPARE(image.GetHeight(), size.height());
    QCOMPARE(image.GetCornerPixel(), corner);

    // Against Qt's own reading of the same file: inside the picture every
    // pixel of the corner colour is white and every other one is unchanged;
    // beside or below it the square is white.
    const QImage original = OpaqueCopy(QImage(QStringLiteral(":/image/%1").arg(number)));
    // This has to hold before the loop below, which reads original at coordinates taken from the
    // expected size.
    QCOMPARE(original.size(), size);
    const QImage square = image.MakeSquareBitmap();
    // The longer side decides: a 16 x 14 picture gives a 16 x 16 square whose rows 14 and 15 are
    // padding.
    const int side = qMax(size.width(), size.height());
    QCOMPARE(square.size(), QSize(side, side));
    int keyed = 0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            QRgb expected = 0xffffffffu;
            if (x < size.width() && y < size.height()) {
                const QRgb colour = original.pixel(x, y);
                // The alpha byte is masked off because corner has none: 0xffc0c0c0 becomes
                // 0xc0c0c0 before the comparison.
                if ((colour & 0xffffffu) == corner)
                    ++keyed;
                else
                    expected = colour;
            }
            QVERIFY2(square.pixel(x, y) == expected,
                     qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
        }
    }
    // Without at least one keyed pixel the loop could pass on an untouched copy, and the
    // replacement by white would not have been tested.
    QVERIFY(keyed > 0);
}

void TestImaging::keyedColourInsideThePicture()
{
    // Index 0 is the transparent grey background; index 2 is the same grey,
    // not transparent, inside the picture. Both end up white.
    const QList<QRgb> palette = {0xc0c0c0, 0x000000, 0xc0c0c0, 0xff0000};
    // The length is given because the data begins with a zero byte, where a constructor that looks
    // for the terminator would stop. It equals 5 rows of 4 pixels.
    const QByteArray pixels("\0\0\0\0"
                            "\0\1\2\0"
                            "\0\3\1\0"
                            "\0\2\3\0"
                            "\0\0\0\0",
                            20);
    // Both storage orders must give the same picture, since interlacing changes just the order of
    // rows in the file.
    for (bool interlaced : {false, true}) {
        CResourceReader reader(MakeGif(4, 5, palette, 0, pixels, interlaced));
        CDecodedImage image;
        QVERIFY(image.LoadFromReader(nullptr, reader));
        QCOMPARE(image.GetWidth(), 4);
        QCOMPARE(image.GetHeight(), 5);
        QCOMPARE(image.GetCornerPixel(), QRgb(0xc0c0c0));
        const QImage square = image.MakeSquareBitmap();
        QCOMPARE(square.size(), QSize(5, 5));
        // Expected results by palette index: 0 and 2 share the keyed grey and turn white, while 1
        // and 3 stay black and red.
        const QRgb colours[] = {0xffffffffu, 0xff000000u, 0xffffffffu, 0xffff0000u};
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 4; ++x)
                QCOMPARE(square.pixel(x, y), colours[int(pixels[y * 4 + x])]);
            // The picture is one column narrower than the 5 x 5 square, so column 4 is padding.
            QCOMPARE(square.pixel(4, y), 0xffffffffu);
        }
    }
}

void TestImaging::drawTransparentLeavesBackgroundOut()
{
    // No index is marked transparent in this file, so what is left out when drawing follows from
    // the white corner pixel alone.
    const QList<QRgb> palette = {0xffffff, 0x0000ff, 0, 0};
    CResourceReader reader(MakeGif(2, 2, palette, -1, QByteArray("\0\1\1\0", 4), false));
    CDecodedImage image;
    QVERIFY(image.LoadFromReader(nullptr, reader));
    QImage target(3, 3, QImage::Format_RGB32);
    target.fill(Qt::green);
    image.DrawTransparent(target, 1, 1);
    const QRgb g = 0xff00ff00u, b = 0xff0000ffu;
    // The blue pixels at (1,0) and (0,1) move by the offset (1,1) to (2,1) and (1,2). The two
    // white ones leave green showing.
    const QRgb expected[3][3] = {{g, g, g}, {g, g, b}, {g, b, g}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            QCOMPARE(target.pixel(x, y), expected[y][x]);
    // Whatever falls outside the target is dropped, not wrapped.
    image.DrawTransparent(target, 2, -1);
    // Source pixel (0,1) lands here. The upper source row falls at y = -1 and the right column at
    // x = 3, both outside.
    QCOMPARE(target.pixel(2, 0), b);
}

void TestImaging::sixteenBitReference()
{
    // The reference image serves for its pixel format, which the square is expected to share; its
    // pixels are not set.
    const QImage screen(8, 8, QImage::Format_RGB16);
    CDecodedImage image;
    QVERIFY(image.LoadFromResource(&screen, 225));
    const QImage square = image.MakeSquareBitmap();
    QCOMPARE(square.format(), QImage::Format_RGB16);
    QCOMPARE(square.pixel(0, 0), 0xffffffffu);
}

void TestImaging::failures()
{
    CDecodedImage image;
    QVERIFY(!image.LoadFromResource(nullptr, 205)); // a number the table skips
    QCOMPARE(image.GetWidth(), 0);
    QCOMPARE(image.GetHeight(), 0);
    QVERIFY(image.MakeSquareBitmap().isNull());
    // Number 193 loads in builtInPictures, so this failure shows that the type takes part in the
    // lookup as well as the number.
    QVERIFY(!image.LoadFromResource(nullptr, 193, QStringLiteral("BITMAP")));

    // A resource that is missing changes nothing; bytes that do not decode
    // leave no picture.
    QVERIFY(image.LoadFromResource(nullptr, 225));
    QVERIFY(!image.LoadFromResource(nullptr, 99999));
    QCOMPARE(image.GetWidth(), 15);
    // The length keeps the final zero byte. The data stops after the signature and one 16-bit
    // field, before the header is complete.
    CResourceReader garbage(QByteArray("GIF89a\x01\x00", 8));
    QVERIFY(!image.LoadFromReader(nullptr, garbage));
    QCOMPARE(image.GetWidth(), 0);
    QCOMPARE(image.GetHeight(), 0);
    QCOMPARE(image.GetCornerPixel(), QRgb(0));
}

// The two lists run in parallel: entry i of got is the count returned for request i of wanted, on
// one reader that keeps its position.
void TestImaging::readResourceData_data()
{
    QTest::addColumn<QList<quint32>>("wanted");
    QTest::addColumn<QList<quint32>>("got");
    QTest::newRow("pieces, the last one cut")
        << QList<quint32>{4, 4, 4, 4} << QList<quint32>{4, 4, 2, 0};
    QTest::newRow("all at once") << QList<quint32>{10, 1} << QList<quint32>{10, 0};
    QTest::newRow("nothing wanted") << QList<quint32>{0, 3} << QList<quint32>{0, 3};
    // After one byte the position is 1, and 1 + 0xffffffff wraps to 0, which would look like a
    // request within the 10 bytes. The expected answer is the 9 bytes that remain.
    QTest::newRow("a request that would wrap a 32-bit sum")
        << QList<quint32>{1, std::numeric_limits<quint32>::max(), 5} << QList<quint32>{1, 9, 0};
}

void TestImaging::readResourceData()
{
    QFETCH(QList<quint32>, wanted);
    QFETCH(QList<quint32>, got);
    const QByteArray bytes("0123456789");
    CResourceReader reader(bytes);
    QByteArray read;
    for (int i = 0; i < wanted.size(); ++i) {
        // Never more than the 10 bytes of the data can be copied.
        char buffer[16] = {};
        const quint32 n = ReadResourceData(buffer, wanted[i], &reader);
        QCOMPARE(n, got[i]);
        read += QByteArray(buffer, int(n));
    }
    // The joined pieces must be a prefix of the data, which rules out gaps, repeats and a changed
    // order between calls.
    QVERIFY(bytes.startsWith(read));
    // The position advances by what was copied, not by what was asked: requests of 4, 4, 4 and 4
    // end at 10.
    QCOMPARE(reader.m_nPosition, quint32(read.size()));

    char buffer[4];
    QCOMPARE(ReadResourceData(buffer, 4, nullptr), 0u);
    CResourceReader empty;
    QCOMPARE(ReadResourceData(buffer, 4, &empty), 0u);
    // A failed search must leave the reader without data, just as it was before.
    QVERIFY(!empty.FindResource(205, QStringLiteral("IMAGE")));
    QVERIFY(!empty.HasData());
}

QTEST_GUILESS_MAIN(TestImaging)
#include "tst_imaging.moc"
