// The .zip reader: members read into memory within their bounds, and every
// kind of archive it must refuse.

#include "testsupport.h"

#include "archive/ziparchive.h"

#include <QBuffer>
#include <QTest>

#include <cstring>

namespace {

using Result = CZipArchive::ReadResult;

// Byte offsets of the fields of a zip's local and central-directory headers.
constexpr int kLocalMethod = 8, kLocalPacked = 18, kLocalSize = 22;
// Each central offset is two more than its local one, because the central header has an extra
// two-byte version field in front.
constexpr int kCentralMethod = 10, kCentralPacked = 20, kCentralSize = 24;

void Put16(QByteArray& bytes, qsizetype at, quint16 value)
{
    bytes[at] = char(value & 0xff);
    bytes[at + 1] = char(value >> 8);
}

// Writes the low byte first, as zip stores its numbers: (1 << 30) + 1 becomes 01 00 00 40. The
// four bytes at the offset must already exist.
void Put32(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

// Rewrites a field of the first member in both of its headers; a local field
// of 0 (sizes written after the data) stays 0.
void Patch(QByteArray& zip, int localAt, int centralAt, int width, quint32 value)
{
    const qsizetype local = zip.indexOf(QByteArray("PK\x03\x04", 4));
    const qsizetype central = zip.indexOf(QByteArray("PK\x01\x02", 4));
    // A failed check leaves this helper only; the calling data function goes on with the bytes
    // unpatched.
    QVERIFY(local >= 0 && central > local);
    for (const qsizetype at : {local + localAt, central + centralAt}) {
        const bool zero = width == 2 ? zip.mid(at, 2) == QByteArray(2, '\0')
                                     : zip.mid(at, 4) == QByteArray(4, '\0');
        // The method is exempt from the zero rule because 0 is a real value there, stored: the
        // "unknown method" row changes a local 0 to 99.
        if (at == local + localAt && zero && localAt != kLocalMethod)
            continue;
        if (width == 2)
            Put16(zip, at, quint16(value));
        else
            Put32(zip, at, value);
    }
}

// Gives exactly the asked number of letters, the same on each run, so a shorter text is the
// beginning of a longer one.
QByteArray Text(int size)
{
    // Varied enough that deflate packs it to well under the ratio bound.
    QByteArray text;
    quint32 x = 12345;
    while (text.size() < size) {
        // The product wraps at 32 bits, and the letter comes from the upper half because the low
        // bits of such a generator repeat quickly. From 12345 the first x is 3554416254, its upper
        // half 54236, which is 0 modulo 26: the letter a.
        x = x * 1103515245u + 12345u;
        text += char('a' + (x >> 16) % 26);
    }
    return text;
}

} // namespace

class TestArchive : public QObject
{
    Q_OBJECT
private slots:
    void readMember_data();
    void readMember();
    void notAnArchive_data();
    void notAnArchive();
    void membersInDirectoryOrder();
};

// Each row is an archive with one member, the result that reading it must give, and the bytes. The
// third value of a member is its zip method: 0 stored, 8 deflate, 12 bzip2.
void TestArchive::readMember_data()
{
    QTest::addColumn<QByteArray>("zip");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray text = Text(5000);
    QTest::newRow("stored") << ZipFile({{"a.gpx", text, 0}}) << int(Result::Ok) << text;
    QTest::newRow("deflated") << ZipFile({{"a.gpx", text}}) << int(Result::Ok) << text;
    QTest::newRow("empty member") << ZipFile({{"a.gpx", QByteArray()}}) << int(Result::Ok)
                                  << QByteArray();
    QTest::newRow("encrypted") << ZipFile({{"a.gpx", text, 8, "secret"}}) << int(Result::Encrypted)
                               << QByteArray();
    QTest::newRow("bzip2") << ZipFile({{"a.gpx", text, 12}}) << int(Result::UnsupportedMethod)
                           << QByteArray();
    // A megabyte of one letter packs to about a kilobyte: past 200 to 1.
    QTest::newRow("ratio bomb") << ZipFile({{"a.gpx", QByteArray(1 << 20, 'a')}})
                                << int(Result::TooLarge) << QByteArray();

    // Stored, so that the ratio bound holds for a declared size of a gigabyte.
    const QByteArray big = ZipFile({{"a.gpx", Text(5600000), 0}});
    // 1 GiB over 5600000 stored bytes is about 192 to 1, below the ratio bound, so it is the
    // single byte above 1 GiB that gets this row refused as too large.
    QByteArray huge = big;
    Patch(huge, kLocalSize, kCentralSize, 4, (1u << 30) + 1);
    QTest::newRow("declares more than 1 GiB") << huge << int(Result::TooLarge) << QByteArray();
    // Exactly 1 GiB is still allowed. The read then fails because the data ends after 5600000
    // bytes, hence Damaged and not TooLarge.
    QByteArray gigabyte = big;
    Patch(gigabyte, kLocalSize, kCentralSize, 4, 1u << 30);
    QTest::newRow("declares 1 GiB: past the bounds' checks")
        << gigabyte << int(Result::Damaged) << QByteArray();
    QByteArray packed = ZipFile({{"a.gpx", text}});
    // Both sizes are raised so that the ratio is a harmless 2 to 1 and neither bound answers
    // first.
    Patch(packed, kLocalPacked, kCentralPacked, 4, 1u << 29);
    Patch(packed, kLocalSize, kCentralSize, 4, 1u << 30);
    QTest::newRow("packed larger than the archive")
        << packed << int(Result::Damaged) << QByteArray();

    QByteArray shortSize = ZipFile({{"a.gpx", text}});
    Patch(shortSize, kLocalSize, kCentralSize, 4, 100);
    QTest::newRow("unpacks past its declared size")
        << shortSize << int(Result::Damaged) << QByteArray();

    QByteArray longSize = ZipFile({{"a.gpx", text}});
    Patch(longSize, kLocalSize, kCentralSize, 4, 6000);
    QTest::newRow("ends before its declared size")
        << longSize << int(Result::Damaged) << QByteArray();

    QByteArray flipped = ZipFile({{"a.gpx", text}});
    // The first "a.gpx" is the name in the local header, as the directory comes last. The 5 steps
    // over the name, and the exclusive or changes the byte whatever it was.
    flipped[flipped.indexOf("a.gpx") + 5 + 40] ^= 0x55; // inside the packed data
    QTest::newRow("damaged data") << flipped << int(Result::Damaged) << QByteArray();

    QByteArray method = ZipFile({{"a.gpx", text, 0}});
    Patch(method, kLocalMethod, kCentralMethod, 2, 99);
    QTest::newRow("unknown method") << method << int(Result::UnsupportedMethod) << QByteArray();
}

void TestArchive::readMember()
{
    QFETCH(QByteArray, zip);
    QFETCH(int, result);
    QFETCH(QByteArray, expected);
    QBuffer device(&zip);
    QVERIFY(device.open(QIODevice::ReadOnly));
    CZipArchive archive(&device);
    // Opening succeeds for each row, even the damaged ones: these faults show only when the member
    // is read.
    QVERIFY(archive.Open());
    QCOMPARE(archive.Members().size(), size_t(1));
    QCOMPARE(archive.Members()[0].strName, QStringLiteral("a.gpx"));
    // The buffer starts filled, so the comparison below also shows that a failed read empties it.
    QByteArray bytes("left over");
    QCOMPARE(int(archive.Read(0, bytes)), result);
    QCOMPARE(bytes, expected);
    // The one member has index 0, so 1 is just past the end. Both bad indexes must be answered
    // with a result, not with an access outside the list.
    QCOMPARE(int(archive.Read(1, bytes)), int(Result::Damaged));
    QCOMPARE(int(archive.Read(-1, bytes)), int(Result::Damaged));
}

void TestArchive::notAnArchive_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray zip = ZipFile({{"a.gpx", Text(3000)}, {"b.gpx", Text(3000)}});
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("a GPX file") << GpxFile(Wpt("1", "2", "GC1", "Geocache"));
    // The end record takes 22 bytes when it has no comment, so cutting 30 also reaches into the
    // last directory entry.
    QTest::newRow("cut in its directory") << zip.left(zip.size() - 30);
    QTest::newRow("cut in the data") << zip.left(zip.size() / 3);
    QByteArray directory = zip;
    // The last signature belongs to the second entry, so the first one is still whole; the archive
    // must be refused all the same.
    directory[directory.lastIndexOf(QByteArray("PK\x01\x02", 4))] = 'X';
    QTest::newRow("broken directory entry") << directory;
}

void TestArchive::notAnArchive()
{
    QFETCH(QByteArray, bytes);
    QBuffer device(&bytes);
    QVERIFY(device.open(QIODevice::ReadOnly));
    CZipArchive archive(&device);
    QVERIFY(!archive.Open());
    // No partial list may stay behind, even where the first entry could be parsed.
    QVERIFY(archive.Members().empty());
    QByteArray out;
    QCOMPARE(int(archive.Read(0, out)), int(Result::Damaged));
}

void TestArchive::membersInDirectoryOrder()
{
    // The names are neither sorted nor unique, and the middle member is stored, so order and
    // lookup cannot lean on names or on one method.
    QByteArray zip = ZipFile({{"pq/z.gpx", "Z"}, {"a-wpts.gpx", "A", 0}, {"pq/z.gpx", "again"}});
    QBuffer device(&zip);
    QVERIFY(device.open(QIODevice::ReadOnly));
    CZipArchive archive(&device);
    QVERIFY(archive.Open());
    QCOMPARE(archive.Members().size(), size_t(3));
    QCOMPARE(archive.Members()[0].strName, QStringLiteral("pq/z.gpx"));
    QCOMPARE(archive.Members()[1].strName, QStringLiteral("a-wpts.gpx"));
    QCOMPARE(archive.Members()[1].nSize, quint64(1));
    // Members of the same name are told apart by their place.
    QByteArray bytes;
    // Reading the last member before the first shows that a read does not depend on the one
    // before, and that it replaces the buffer's content.
    QCOMPARE(int(archive.Read(2, bytes)), int(Result::Ok));
    QCOMPARE(bytes, QByteArray("again"));
    QCOMPARE(int(archive.Read(0, bytes)), int(Result::Ok));
    QCOMPARE(bytes, QByteArray("Z"));
    // The device stays open and usable for its owner.
    QVERIFY(device.isOpen());
}

QTEST_GUILESS_MAIN(TestArchive)
#include "tst_archive.moc"
