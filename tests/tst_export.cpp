// The pushpin file, byte by byte.

#include "testsupport.h"

#include "document/wayfolddoc.h"
#include "export/pushpinexport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// A file that can't be opened comes back as an empty array, so it is the caller's comparison with
// the expected bytes that reports the problem.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Reads a little-endian 16-bit number: the bytes 01 20 give 0x2001, which is 8193. The casts to
// quint8 matter where char is signed, since a byte such as 0xFC would otherwise widen to a
// negative int and its high bits would swamp the OR. The caller has to make sure that at + 1 is
// still inside the array.
quint16 U16At(const QByteArray& bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8));
}

// The first 12 of the header's 32 bytes. The two-byte waypoint count follows at offset 12, then 18
// zero bytes, and the first record starts at 32.
const QByteArray kHeaderStart = QByteArray::fromHex("316E6950"
                                                    "20000000"
                                                    "08000000");

} // namespace

// The tests fill a document, export it into m_dir and check raw bytes at fixed offsets, or the
// messages that TestEnv hands over. Within a record the identifier is at 0, the quadrant at 4,
// latitude and longitude at 5 and 13 as doubles in radians, the symbol at 25, and three texts
// follow from 29 on. The texts vary in length, so a later record is found only by adding up the
// sizes of those before it.
class TestExport : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void emptyDocument();
    void recordLayout();
    void quadrant_data();
    void quadrant();
    void symbol_data();
    void symbol();
    void textFields_data();
    void textFields();
    void identifiersGoOnAcrossExports();
    void manyWaypoints();
    void tooManyForTheCount();
    void unwritable();
    void specialFilesStayAsTheyAre_data();
    void specialFilesStayAsTheyAre();

private:
    // One folder serves the whole run and is deleted with the test object. Data rows that reuse a
    // name, such as q.psp, therefore write over the file of the row before.
    QTemporaryDir m_dir;
};

// Qt Test calls this before each test function and each data row. A check that fails here keeps
// the test body from running.
void TestExport::init()
{
    QVERIFY(m_dir.isValid());
}

void TestExport::emptyDocument()
{
    TestEnv env;
    CWayfoldDoc doc;
    const QString path = m_dir.filePath("empty.psp");
    QVERIFY(ExportPushpins(doc, path));
    // With no waypoints the count is zero too, so the 20 bytes after the fixed 12 are all zero and
    // the file ends with its header.
    QCOMPARE(ReadAll(path), kHeaderStart + QByteArray(20, '\0'));
}

void TestExport::recordLayout()
{
    TestEnv env;
    CWayfoldDoc doc;
    // 1.2 and 18.4 are degrees whose radians differ when the division by 180
    // is not done as a multiplication by the stored 1/180 after the one by pi.
    doc.AddWaypoint("GC12AB", "T", 1, 1.2, 18.4, 0, 0);
    doc.AddWaypoint("X", "", 11, -33.9, -122.3, 0, 0);
    const QString path = m_dir.filePath("two.psp");
    QVERIFY(ExportPushpins(doc, path));
    const QByteArray bytes = ReadAll(path);

    QCOMPARE(bytes.left(32), kHeaderStart + QByteArray::fromHex("0200") + QByteArray(18, '\0'));
    // The identifier is read from the file, not written down here, because numbering goes on from
    // one export to the next and so depends on which tests ran before.
    const quint16 id = U16At(bytes, 32);
    QByteArray first;
    first += char(id & 0xFF);
    first += char(id >> 8);
    first += QByteArray::fromHex("0000"
                                 "00"
                                 "7889c9c25472953f"
                                 "67ceab3a918dd43f"
                                 "14000000"
                                 "07000000"
                                 "06"
                                 "4700"
                                 "4300"
                                 "3100"
                                 "3200"
                                 "4100"
                                 "4200"
                                 "01"
                                 "5400"
                                 "00");
    QCOMPARE(bytes.mid(32, first.size()).toHex(' '), first.toHex(' '));
    const qsizetype second = 32 + first.size();
    QCOMPARE(U16At(bytes, second), quint16(id + 1));
    // Two zero bytes, then quadrant 7: 4 for a southern latitude plus 3 for a longitude west of
    // -90.
    QCOMPARE(bytes.mid(second + 2, 3).toHex(), QByteArray("000007"));
    // Skips the 16 coordinate bytes and compares everything up to the end of the file: 4 + 4 bytes
    // of numbers, 3 for the name "X" and one zero length each for the title and the third text, 13
    // in all.
    QCOMPARE(bytes.mid(second + 21).toHex(' '), QByteArray::fromHex("14000000"
                                                                    "0b000000"
                                                                    "01"
                                                                    "5800"
                                                                    "00"
                                                                    "00")
                                                    .toHex(' '));
    QCOMPARE(bytes.size(), second + 21 + 13);
}

// The longitude picks 0 from zero up to 90, 1 from 90 on, 2 from -90 up to zero and 3 below -90; a
// latitude below zero adds 4. So -33.9, 18.4 gives 4 + 0 and -0.5, -1.0 gives 4 + 2. The rows at
// exactly 90 and -90 pin down which side each limit belongs to.
void TestExport::quadrant_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<int>("code");
    QTest::newRow("south africa") << -33.9 << 18.4 << 4;
    QTest::newRow("seattle") << 47.4 << -122.3 << 3;
    QTest::newRow("zero") << 0.0 << 0.0 << 0;
    // Minus zero compares equal to zero, so it must not count as south or west. Code that looked
    // at the sign bit would give 6 here.
    QTest::newRow("minus zero") << -0.0 << -0.0 << 0;
    QTest::newRow("lon 90") << 10.0 << 90.0 << 1;
    QTest::newRow("lon -90") << 10.0 << -90.0 << 2;
    QTest::newRow("just below -90") << 10.0 << -90.000001 << 3;
    QTest::newRow("south east") << -10.0 << 100.0 << 5;
    QTest::newRow("south west") << -0.5 << -1.0 << 6;
    QTest::newRow("south far west") << -45.0 << -180.0 << 7;
}

void TestExport::quadrant()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(int, code);
    TestEnv env;
    CWayfoldDoc doc;
    doc.AddWaypoint("A", "", 0, lat, lon, 0, 0);
    const QString path = m_dir.filePath("q.psp");
    QVERIFY(ExportPushpins(doc, path));
    QCOMPARE(int(quint8(ReadAll(path).at(32 + 4))), code);
}

void TestExport::symbol_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    // Indexed by kind: kind 1 becomes 7 and kind 3 becomes 40. Kind 7 shares code 7 with kind 1,
    // so a kind can't be worked out again from its code.
    const int codes[] = {4, 7, 18, 40, 0, 1, 30, 7, 8, 9, 10, 11};
    for (int kind = 0; kind < 12; ++kind)
        QTest::addRow("kind %d", kind) << kind << codes[kind];
    // Every kind from 12 on, the new cache types and child waypoints among
    // them, is its own symbol.
    for (int kind = 12; kind < 27; ++kind)
        QTest::addRow("kind %d is its own code", kind) << kind << kind;
    QTest::newRow("kind 31 is its own code") << 31 << 31;
    // The kind is taken modulo 32 before the lookup: 33 leaves 1, whose code is 7. Kind 31 is the
    // highest that is not wrapped.
    QTest::newRow("kind 33 wraps to 1") << 33 << 7;
}

void TestExport::symbol()
{
    QFETCH(int, kind);
    QFETCH(int, code);
    TestEnv env;
    CWayfoldDoc doc;
    doc.AddWaypoint("A", "", kind, 1, 1, 0, 0);
    const QString path = m_dir.filePath("s.psp");
    QVERIFY(ExportPushpins(doc, path));
    // The symbol takes four bytes from offset 25, low byte first, so for these codes the first
    // byte holds the whole value.
    QCOMPARE(int(quint8(ReadAll(path).at(32 + 25))), code);
}

// A text is one byte with the number of UTF-16 units, then the units, low byte first, with no
// terminator. The single length byte is what limits a text to 255 units; characters outside the
// basic plane take two of them.
void TestExport::textFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("empty") << QString() << QByteArray::fromHex("00");
    QTest::newRow("latin-1") << QString::fromUtf8("M\u00fchle")
                             << QByteArray::fromHex("05"
                                                    "4d00"
                                                    "fc00"
                                                    "6800"
                                                    "6c00"
                                                    "6500");
    QTest::newRow("beyond latin-1") << QString::fromUtf8("\u20ac\u2013\u0141")
                                    << QByteArray::fromHex("03ac201320"
                                                           "4101");
    QTest::newRow("surrogate pair")
        << QString::fromUtf8("\U0001F986") << QByteArray::fromHex("023ed886dd");
    QString a255(255, u'a');
    // The explicit length 2 keeps the zero byte in the pattern, which a plain C string would lose.
    QTest::newRow("255 units fit")
        << a255 << QByteArray(1, char(255)) + QByteArray("a\0", 2).repeated(255);
    QTest::newRow("cut at 255") << QString(300, u'a')
                                << QByteArray(1, char(255)) + QByteArray("a\0", 2).repeated(255);
    // A cut at 255 would fall between the two halves of the pair, so the whole pair goes and the
    // length is 254. The "b" after it must not move up into the free place.
    QTest::newRow("pair not split")
        << QString(254, u'a') + QString::fromUtf8("\U0001F986") + "b"
        << QByteArray(1, char(254)) + QByteArray("a\0", 2).repeated(254);
    // 253 units plus the pair make exactly 255, so the pair stays and just the "b" is dropped.
    QTest::newRow("pair that fits")
        << QString(253, u'a') + QString::fromUtf8("\U0001F986") + "b"
        << QByteArray(1, char(255)) + QByteArray("a\0", 2).repeated(253) +
               QByteArray::fromHex("3ed886dd");
}

void TestExport::textFields()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, field);
    TestEnv env;
    CWayfoldDoc doc;
    doc.AddWaypoint(text, text, 0, 1, 1, 0, 0);
    const QString path = m_dir.filePath("t.psp");
    QVERIFY(ExportPushpins(doc, path));
    const QByteArray bytes = ReadAll(path);
    // Name, then the title, then the empty third text.
    QCOMPARE(bytes.mid(32 + 29).toHex(' '), (field + field + QByteArray(1, '\0')).toHex(' '));
}

void TestExport::identifiersGoOnAcrossExports()
{
    TestEnv env;
    CWayfoldDoc doc;
    OpenGpx(doc, GpxFile(Wpt("1", "2", "A", "Geocache") + Wpt("3", "4", "B", "Geocache") +
                         Wpt("5", "6", "C", "Geocache")));
    QCOMPARE(doc.GetWaypointCount(), 3);
    const QString one = m_dir.filePath("one.psp");
    const QString two = m_dir.filePath("two.psp");
    QVERIFY(ExportPushpins(doc, one));
    QVERIFY(ExportPushpins(doc, two));
    const QByteArray a = ReadAll(one);
    const QByteArray b = ReadAll(two);
    QCOMPARE(a.size(), b.size());
    // Dividing by three works because the three records have equal length.
    const qsizetype record = (a.size() - 32) / 3;
    const quint16 first = U16At(a, 32);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(U16At(a, 32 + i * record), quint16(first + i));
        // The second export carries on where the first stopped: with first = 10 the files hold 10
        // to 12 and 13 to 15. The cast lets the expected value wrap past 65535 as the 16-bit field
        // does.
        QCOMPARE(U16At(b, 32 + i * record), quint16(first + 3 + i));
    }
    // Apart from the identifiers the two files are the same.
    QByteArray aa = a, bb = b;
    for (int i = 0; i < 3; ++i) {
        aa[32 + i * record] = bb[32 + i * record] = 0;
        aa[33 + i * record] = bb[33 + i * record] = 0;
    }
    QCOMPARE(aa, bb);
}

void TestExport::manyWaypoints()
{
    TestEnv env;
    CWayfoldDoc doc;
    for (int i = 0; i < 8193; ++i)
        doc.AddWaypoint("W", "", 0, 1, 1, 0, 0);
    const QString path = m_dir.filePath("many.psp");
    QVERIFY(ExportPushpins(doc, path));
    // Above 8192 waypoints the export warns, yet it still succeeds and writes every record, as the
    // count and the file size below show.
    QCOMPARE(env.TakeMessages(), QStringList{"Attempt to write too many waypoints"});
    const QByteArray bytes = ReadAll(path);
    QCOMPARE(U16At(bytes, 12), quint16(8193));
    QCOMPARE(bytes.size(), 32 + 8193 * (29 + 3 + 1 + 1));

    // 8192 is still quiet.
    CWayfoldDoc fewer;
    for (int i = 0; i < 8192; ++i)
        fewer.AddWaypoint("W", "", 0, 1, 1, 0, 0);
    QVERIFY(ExportPushpins(fewer, path));
}

void TestExport::tooManyForTheCount()
{
    TestEnv env;
    CWayfoldDoc doc;
    // The <= adds one waypoint more than the limit. The count field has two bytes, so 65536 would
    // be stored as 0; the export has to refuse instead.
    for (int i = 0; i <= kMaxPushpins; ++i)
        doc.AddWaypoint("W", "", 0, 1, 1, 0, 0);
    const QString path = m_dir.filePath("full.psp");
    {
        // The inner block closes the file, which flushes it, before the export runs.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    QVERIFY(!ExportPushpins(doc, path));
    const QStringList messages = env.TakeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].contains("65536") && messages[0].contains(path), qPrintable(messages[0]));
    QCOMPARE(ReadAll(path), QByteArray("keep me"));
}

void TestExport::unwritable()
{
    TestEnv env;
    CWayfoldDoc doc;
    doc.AddWaypoint("W", "", 0, 1, 1, 0, 0);
    const QString inMissingFolder = m_dir.filePath("no/such/folder/x.psp");
    QVERIFY(!ExportPushpins(doc, inMissingFolder));
    const QStringList messages = env.TakeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].contains(inMissingFolder), qPrintable(messages[0]));
    // The missing parent folders must not be created along the way.
    QVERIFY(!QFile::exists(inMissingFolder));

    // A folder of that name stays a folder, with its content.
    const QString folder = m_dir.filePath("folder.psp");
    QVERIFY(QDir().mkpath(folder + "/inside"));
    QVERIFY(!ExportPushpins(doc, folder));
    const QStringList folderMessages = env.TakeMessages();
    QCOMPARE(folderMessages.size(), 1);
    QVERIFY(folderMessages[0].contains(folder));
    QVERIFY(QFileInfo(folder + "/inside").isDir());
}

void TestExport::specialFilesStayAsTheyAre_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("folder") << "folder";
    QTest::newRow("device") << "device";
    QTest::newRow("link to a FIFO") << "link to fifo";
    QTest::newRow("link to a device") << "link to device";
}

void TestExport::specialFilesStayAsTheyAre()
{
    // Writing through a temporary file renamed over the target would turn
    // any of them into a regular file; nothing is written.
    QFETCH(QString, kind);
    TestEnv env;
    CWayfoldDoc doc;
    doc.AddWaypoint("W", "", 0, 1, 1, 0, 0);
    const QString fifo = m_dir.filePath(kind + ".fifo");
    QString path = m_dir.filePath(kind + ".psp");
    if (kind == "fifo") {
        // Nobody reads this FIFO, so an export that opened it for writing would hang here. The
        // kind is part of the file name because mkfifo fails on a name that exists.
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == "link to fifo") {
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(QFile::link(fifo, path));
    } else {
        // A node of its own, never the system's /dev/null: were the check to
        // fail, that is what the export would replace.
        const QString device = kind == "device" ? path : m_dir.filePath(kind + ".node");
        if (mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("making a device node needs the right to");
        if (device != path)
            QVERIFY(QFile::link(device, path));
    }
    struct stat before
    {
    };
    // lstat looks at the link itself, not its target, so a link replaced by a regular file shows
    // up as a changed mode or inode.
    QCOMPARE(lstat(QFile::encodeName(path).constData(), &before), 0);
    QVERIFY(!ExportPushpins(doc, path));
    QCOMPARE(env.TakeMessages(),
             QStringList{"Export failed: \"" + path + "\" is not a regular file."});
    struct stat after
    {
    };
    QCOMPARE(lstat(QFile::encodeName(path).constData(), &after), 0);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_ino, before.st_ino);
    // Looks for temporary files left beside the target, hidden ones included. The .fifo and .node
    // helpers don't match these patterns.
    QCOMPARE(QDir(m_dir.path()).entryList({"*.psp.*", ".*.psp*"}, QDir::AllEntries | QDir::Hidden),
             QStringList());
}

QTEST_GUILESS_MAIN(TestExport)
#include "tst_export.moc"
