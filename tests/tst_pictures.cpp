// Pictures kept for offline use: the job against a server on the loopback
// interface (what is asked, how, and what is given up), and the store's cap.

#include "testsupport.h"

#include "pictureserver.h"

#include "document/wayfolddoc.h"
#include "pictures/picturefetch.h"
#include "pictures/picturestore.h"

#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs a job to its end and returns its summary. The spy is made before Start so that it is
// connected by the time the signal can come.
CPictureFetchSummary RunJob(CPictureFetchJob& job)
{
    QSignalSpy done(&job, &CPictureFetchJob::finished);
    job.Start();
    // A job with nothing left to fetch may finish within Start, and waiting would then last the
    // full 30 seconds for a signal already sent. QVERIFY contains a plain return, which a function
    // with a result does not allow, hence the lambda.
    if (!job.IsFinished())
        [&] { QVERIFY(done.wait(30000)); }();
    return job.Summary();
}

// Sets the file's modification time back, so that a test can decide which picture is the oldest
// without waiting. The file must already exist, since opening it for reading and writing would
// create an empty one.
void Age(const QString& path, int secondsAgo)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo),
                             QFileDevice::FileModificationTime));
}

// Well above what these tests store, so the cap plays no part in the tests of the job.
constexpr qint64 kLarge = 100LL * 1024 * 1024;

} // namespace

class TestPictures : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void keepsPicturesAndGivesUpBadServers_data();
    void keepsPicturesAndGivesUpBadServers();
    void askedOnceWithoutCookiesTwoAtATime();
    void cancelStopsEverything();
    void capDropsTheOldestFirst();
    void descriptionPictures();

private:
    // Shared by the tests of the class, so each of them keeps its store in a subfolder of its own.
    QTemporaryDir m_dir;
};

void TestPictures::init()
{
    QVERIFY(m_dir.isValid());
}

void TestPictures::keepsPicturesAndGivesUpBadServers_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("kept");
    QTest::newRow("a picture") << QByteArray("/red.png") << true;
    QTest::newRow("redirected within http") << QByteArray("/to-red.png") << true;
    QTest::newRow("redirected to another scheme") << QByteArray("/to-ftp.png") << false;
    QTest::newRow("not a picture") << QByteArray("/text.png") << false;
    QTest::newRow("not found") << QByteArray("/missing.png") << false;
    QTest::newRow("over 20 MB, said up front") << QByteArray("/huge.png") << false;
    QTest::newRow("over 20 MB, streamed") << QByteArray("/stream.png") << false;
    // The server's delay has to outlast the timeout set in the test for this row to fail as
    // expected.
    QTest::newRow("slow") << QByteArray("/slow.png") << false;
}

void TestPictures::keepsPicturesAndGivesUpBadServers()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, kept);
    CPictureServer server;
    QVERIFY(server.IsListening());
    // A new folder for each row, so that the store starts empty and its count can be compared
    // exactly.
    QTemporaryDir dir;
    CPictureStore store(dir.path());
    const QUrl url(server.Url(path.constData()));
    CPictureFetchJob job(store, {url}, kLarge);
    // Far below the 30 seconds RunJob waits, so the slow row is ended by the job itself and
    // counted as failed.
    job.SetTimeoutMs(1500);
    const CPictureFetchSummary s = RunJob(job);
    QCOMPARE(s.nStored, kept ? 1 : 0);
    QCOMPARE(s.nFailed, kept ? 0 : 1);
    // A redirected picture is kept under the address that was asked for: the row for /to-red.png
    // looks it up by that address, not by the one it was sent on to.
    QCOMPARE(store.Contains(url), kept);
    QCOMPARE(store.Count(), kept ? 1 : 0);
    // Decoding a pixel shows that the picture's own bytes were kept, not just that some file is
    // there.
    if (kept)
        QCOMPARE(store.Image(url).pixelColor(0, 0), QColor(Qt::red));
}

void TestPictures::askedOnceWithoutCookiesTwoAtATime()
{
    CPictureServer server;
    CPictureStore store(m_dir.filePath("store"));
    // Five different addresses, more than can be under way at once, so some must wait for a place.
    const QList<QUrl> urls = {QUrl(server.Url("/red.png")), QUrl(server.Url("/blue.png")),
                              QUrl(server.Url("/green.png")), QUrl(server.Url("/red-2.png")),
                              QUrl(server.Url("/blue-2.png"))};
    CPictureFetchJob job(store, urls, kLarge);
    QList<int> progress;
    connect(&job, &CPictureFetchJob::progress, this, [&](int done, int) { progress << done; });
    const CPictureFetchSummary first = RunJob(job);
    QCOMPARE(first.nStored, 5);
    QCOMPARE(first.nFailed, 0);
    // One report for each finished picture, with the count going up by one in whatever order the
    // answers arrive.
    QCOMPARE(progress, (QList<int>{1, 2, 3, 4, 5}));
    QCOMPARE(server.requests.size(), 5);
    // Never more than two at a time (a busy machine may let them overlap less).
    QVERIFY2(server.maxActive >= 1 && server.maxActive <= 2,
             qPrintable(QString::number(server.maxActive)));
    for (const CPictureServer::Request& r : server.requests) {
        QVERIFY2(!r.headers.contains("cookie"), r.path.constData());
        // The version macro must be a string literal, as it is joined to the prefix when
        // compiling.
        QCOMPARE(r.headers.value("user-agent"), QByteArray("Wayfold/" WAYFOLD_VERSION_TEXT));
    }
    // What is kept is not asked for again.
    CPictureFetchJob again(store, urls, kLarge);
    // Uses the same store as the first job: all five count as already there, and the server's list
    // of requests stays at five.
    const CPictureFetchSummary second = RunJob(again);
    QCOMPARE(second.nAlready, 5);
    QCOMPARE(second.nStored, 0);
    QCOMPARE(again.RequestCount(), 0);
    QCOMPARE(server.requests.size(), 5);
}

void TestPictures::cancelStopsEverything()
{
    CPictureServer server;
    CPictureStore store(m_dir.filePath("cancel"));
    // The two slow addresses take both places, which keeps the third waiting until the cancel. The
    // "?2" makes the second a different address from the first.
    CPictureFetchJob job(store,
                         {QUrl(server.Url("/slow.png")), QUrl(server.Url("/slow.png?2")),
                          QUrl(server.Url("/red.png"))},
                         kLarge);
    QSignalSpy done(&job, &CPictureFetchJob::finished);
    job.Start();
    // Waits until the server has heard both requests. Cancelling sooner could stop one before it
    // arrives, and the count of 2 below would not be certain.
    QTRY_COMPARE(server.requests.size(), 2);
    job.Cancel();
    // Nothing runs the event loop between Cancel and these checks, so Cancel itself must end the
    // job and send finished, exactly once.
    QVERIFY(job.IsFinished());
    QCOMPARE(done.size(), 1);
    QVERIFY(job.Summary().bCancelled);
    QCOMPARE(job.Summary().nStored, 0);
    // The third is never asked for: the job sent no more, so the server
    // can hear of no more.
    QCOMPARE(job.RequestCount(), 2);
    QCOMPARE(server.requests.size(), 2);
    QCOMPARE(store.Count(), 0);
}

void TestPictures::capDropsTheOldestFirst()
{
    CPictureStore store(m_dir.filePath("cap"));
    const QByteArray kilobyte(1024, 'a');
    const QUrl a("http://example.org/a.png"), b("https://example.org/b.png"),
        c("http://example.org/c.png");
    // 1024 and then 2048 bytes, both within the cap of 3000, so nothing is dropped yet.
    QVERIFY(store.Put(a, kilobyte, 3000));
    QVERIFY(store.Put(b, kilobyte, 3000));
    // The two files are written almost at the same moment; the set times make a clearly the older
    // one.
    Age(store.FileOf(a), 100);
    Age(store.FileOf(b), 50);
    // A third does not fit beside both: the oldest goes.
    QVERIFY(store.Put(c, kilobyte, 2500));
    QVERIFY(!store.Contains(a));
    QVERIFY(store.Contains(b));
    QVERIFY(store.Contains(c));
    QCOMPARE(store.TotalBytes(), qint64(2048));
    // Larger than the whole cap: refused, nothing dropped for it.
    QVERIFY(!store.Put(a, QByteArray(4000, 'b'), 2500));
    QCOMPARE(store.Count(), 2);
    // Empty data is refused as well, though it would fit under any cap.
    QVERIFY(!store.Put(a, QByteArray(), 2500));
    // A smaller cap set later: trimmed to it, oldest first.
    QCOMPARE(store.Trim(1024), 1);
    QVERIFY(store.Contains(c));
    // Addresses name files by their hash, never by their text.
    QVERIFY(store.FileOf(QUrl("http://x/../../etc/passwd")).startsWith(store.Folder() + u'/'));
    // Exactly one more slash than the folder's path: the file lies directly in the folder, with no
    // part of the address becoming a subfolder.
    QCOMPARE(store.FileOf(QUrl("http://x/../../etc/passwd")).count(u'/'),
             store.Folder().count(u'/') + 1);
}

void TestPictures::descriptionPictures()
{
    TestEnv env;
    CWayfoldDoc doc;
    // The descriptions mix double, single and missing quotes and both letter cases. The address
    // with a query is escaped twice: the XML reader turns &amp;amp; into &amp;, and reading the
    // HTML turns that into a plain &.
    OpenGpx(doc, GpxFile(Wpt("1", "1", "GC1", "Geocache",
                             "<groundspeak:short_description html=\"True\">&lt;img "
                             "src=\"http://a.example/1.jpg\"&gt;</groundspeak:short_description>"
                             "<groundspeak:long_description html=\"True\">&lt;IMG alt=x "
                             "SRC='https://b.example/2.png?x=1&amp;amp;y=2'&gt; &lt;img "
                             "src=http://a.example/1.jpg&gt; &lt;img src=\"smile\"&gt; &lt;img "
                             "src=\"file:///etc/passwd\"&gt; &lt;img src=\"ftp://c.example/3\"&gt;"
                             "</groundspeak:long_description>") +
                         Wpt("1", "1", "PLAIN", "Waypoint")));
    // The picture used in both descriptions is listed once, at its first place. The relative, file
    // and ftp addresses are left out, and the plain waypoint, which has no description, adds
    // nothing.
    const QList<QUrl> urls = DescriptionPictures(doc, {0, 1});
    QCOMPARE(urls, (QList<QUrl>{QUrl("http://a.example/1.jpg"),
                                QUrl("https://b.example/2.png?x=1&y=2")}));
    QCOMPARE(HostCount(urls), 2);
}

// The jobs need an event loop but no window, and QImage works without a GUI application.
QTEST_GUILESS_MAIN(TestPictures)
#include "tst_pictures.moc"
