// The map: MBTiles files good and bad, what the panel fetches (nothing unless
// online tiles are chosen, and then politely), the keys and the mouse, and
// the pins and the list's rows selecting each other.

#include "guisupport.h"
#include "testsupport.h"

#include "app/mainframe.h"
#include "app/wayfoldapp.h"
#include "common/settingsstore.h"
#include "geo/mercator.h"
#include "list/rowfilter.h"
#include "map/maprenderer.h"
#include "map/mapsettings.h"
#include "map/mapwidget.h"
#include "map/mbtilessource.h"
#include "map/onlinetilesource.h"
#include "settings/settingspropsheet.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <cmath>

namespace {

// The colour the map shows where no tile covers it. mbtilesDamaged expects exactly this value, and
// homeUnderPins uses it to tell bare ground from painted pixels, so a new ground colour in the
// renderer has to be repeated here. qRgb sets alpha to 255, which lets it match pixel() on both
// RGB32 and ARGB32 images.
const QRgb kGround = qRgb(0xee, 0xeb, 0xe4);

// A view at `zoom` centred on (lat, lon), `size` pixels large.
MapViewport ViewAt(int zoom, double lat, double lon, const QSize& size)
{
    // The centre is kept in unit coordinates, where the whole world spans 0 to 1 whatever the
    // zoom: x grows eastward and y grows southward. A zoom change therefore leaves the centre's
    // numbers alone, which several tests compare directly.
    MapViewport view;
    view.nZoom = zoom;
    view.dCenterX = UnitX(lon);
    view.dCenterY = UnitY(lat);
    view.nWidth = size.width();
    view.nHeight = size.height();
    return view;
}

// One solid 256x256 tile as PNG bytes. PNG is lossless, so a test can compare a drawn pixel with
// the exact colour it passed in, without a tolerance.
QByteArray PngOf(QColor color)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A tile to store, with its row counted from the south as MBTiles does. The map's row is 2^zoom -
// 1 - tmsRow: at zoom 1, tmsRow 1 is map row 0, the northern one.
struct MbTile
{
    int zoom, column, tmsRow;
    QColor color;
};

// An MBTiles file with these tiles and metadata rows.
void WriteMbTiles(const QString& path, const QList<MbTile>& tiles,
                  const QList<QPair<QString, QString>>& metadata)
{
    {
        // The inner block exists for the lifetimes: db and q must both be gone before
        // removeDatabase below, because Qt complains that a connection is still in use while any
        // handle to it lives. Keep new queries inside the block.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "write-mbtiles");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("CREATE TABLE metadata (name TEXT, value TEXT)"));
        QVERIFY(q.exec("CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, "
                       "tile_row INTEGER, tile_data BLOB)"));
        for (const auto& m : metadata) {
            q.prepare("INSERT INTO metadata VALUES (?, ?)");
            q.addBindValue(m.first);
            q.addBindValue(m.second);
            QVERIFY(q.exec());
        }
        for (const MbTile& t : tiles) {
            q.prepare("INSERT INTO tiles VALUES (?, ?, ?, ?)");
            q.addBindValue(t.zoom);
            q.addBindValue(t.column);
            q.addBindValue(t.tmsRow);
            q.addBindValue(PngOf(t.color));
            QVERIFY(q.exec());
        }
        db.close();
    }
    // Frees the connection name, so that the next call can register "write-mbtiles" again for
    // another file.
    QSqlDatabase::removeDatabase("write-mbtiles");
}

// A database made by `statements`; a statement with a "?" gets `blob`.
void WriteDatabase(const QString& path, const QStringList& statements,
                   const QByteArray& blob = QByteArray())
{
    {
        // As in WriteMbTiles, the block ends the handles before the connection name is removed.
        // This variant takes raw SQL, so tests can build schemas that a regular MBTiles file would
        // not have.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "write-db");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const QString& statement : statements) {
            // Statements are prepared one at a time, each after the one before it has run: SQLite
            // cannot prepare an INSERT into a table that does not exist yet, so the order of the
            // list matters.
            QVERIFY(q.prepare(statement));
            // The placeholder is found by looking for the character in the SQL text, and the blob
            // is bound once, so a statement can have one "?" at most. Each statement that has one
            // gets the same blob.
            if (statement.contains(u'?'))
                q.addBindValue(blob);
            QVERIFY2(q.exec(), qPrintable(statement + ": " + q.lastError().text()));
        }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("write-db");
}

// The regular tiles schema. The word "tiles" occurs in it just once, as the table's name, since
// the columns begin with "tile_". The capitals row of mbtilesHostile_data relies on that when it
// replaces "tiles" with "TILES" and leaves the columns as they are.
const QString kTilesTable = QStringLiteral(
    "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data "
    "BLOB)");
// Rows without end, none of them kept: a query over it never returns.
const QString kEndless = QStringLiteral(
    "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n AS a FROM r "
    "WHERE n < 0");

// A tile server on the loopback interface that answers every GET with a
// PNG after a short delay, and keeps what each request carried.
class TileServer : public QObject
{
    Q_OBJECT
public:
    // What one GET carried. The user agent keeps its original letter case, and bCookie tells
    // whether a Cookie header was present at all.
    struct Request
    {
        QByteArray path;
        QByteArray userAgent;
        bool bCookie = false;
    };
    // In order of arrival. onlineTiles splits the list at an index to tell the requests of the
    // first map from those of the second.
    QList<Request> requests;
    // Requests read but not yet answered. maxOpen is the highest value this has reached, which is
    // what the connection limit is checked against.
    int open = 0;
    int maxOpen = 0;
    // Sent with each picture as the Cache-Control value. It is read when the answer goes out, so a
    // test sets it before the first fetch.
    QByteArray cacheControl = "max-age=86400";

    TileServer()
    {
        png = PngOf(QColor(40, 160, 60));
        connect(&server, &QTcpServer::newConnection, this, &TileServer::Accept);
    }
    // Port 0 lets the system pick a free port, so tests running side by side do not collide. The
    // port is known only after this call, so Template() must come later.
    bool Start() { return server.listen(QHostAddress::LocalHost, 0); }
    QString Template() const
    {
        return QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(server.serverPort());
    }

private:
    void Accept()
    {
        // One newConnection signal can stand for several waiting connections, so the queue is
        // emptied each time.
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            // Each connection has its own buffer, because a request can arrive in pieces and one
            // kept-alive connection can carry several. It is freed together with the socket when
            // the client disconnects.
            auto* buffer = new QByteArray;
            connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
                delete buffer;
                socket->deleteLater();
            });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                // A GET has no body, so the blank line ends the request. If one and a half
                // requests have arrived, the loop records the first, cuts it off with its four end
                // bytes, and leaves the half in the buffer for the next readyRead.
                for (qsizetype end; (end = buffer->indexOf("\r\n\r\n")) >= 0;) {
                    const QList<QByteArray> lines = buffer->left(end).split('\n');
                    buffer->remove(0, end + 4);
                    Request r;
                    // "GET /3/4/2.png HTTP/1.1" splits at the spaces into three parts, and part 1
                    // is the path. value() gives an empty path for a malformed line where an index
                    // would assert.
                    r.path = lines.value(0).split(' ').value(1);
                    for (const QByteArray& line : lines) {
                        // Header names are matched without regard to case, as HTTP requires. The
                        // lowered copy serves the match alone; the value is cut from the original
                        // line. trimmed() also removes the carriage return that splitting at the
                        // newline leaves behind.
                        const QByteArray lower = line.trimmed().toLower();
                        if (lower.startsWith("user-agent:"))
                            r.userAgent = line.mid(line.indexOf(':') + 1).trimmed();
                        if (lower.startsWith("cookie:"))
                            r.bCookie = true;
                    }
                    requests << r;
                    maxOpen = qMax(maxOpen, ++open);
                    // The delay lets requests overlap. Answered at once, each could be finished
                    // before the next arrived, and maxOpen would say nothing about how many
                    // connections the client opens together. The socket is the timer's context, so
                    // no answer is written to one that has been destroyed meanwhile.
                    QTimer::singleShot(30, socket, [this, socket] {
                        --open;
                        // Each answer tries to set a cookie, so that onlineTiles can check that
                        // later requests do not carry one. The Content-Length tells the client
                        // where the picture ends and leaves the connection open for another
                        // request.
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                                      "Cache-Control: " +
                                      cacheControl +
                                      "\r\n"
                                      "Set-Cookie: visitor=1; Path=/\r\nContent-Length: " +
                                      QByteArray::number(png.size()) + "\r\n\r\n" + png);
                    });
                }
            });
        }
    }

    QTcpServer server;
    QByteArray png;
};

// A tile server on the loopback interface that answers each request the way
// a broken or hostile one would.
class HostileTileServer : public QObject
{
    Q_OBJECT
public:
    // Chooses the branch in Answer. A value without a branch of its own, such as "good", gets a
    // plain green tile with status 200.
    QByteArray mode;
    QByteArray redirectTo; // the Location of "redirect"
    // Counts each complete request, including the second one that follows a redirect to this
    // server. The tests use it to show that a failed tile is not asked for again.
    int requests = 0;
    // Payload bytes that Flood has handed to sockets. Headers and chunk framing are left out, as
    // are the answers of the other modes.
    qint64 written = 0;

    explicit HostileTileServer(const QByteArray& m) : mode(m)
    {
        connect(&server, &QTcpServer::newConnection, this, &HostileTileServer::Accept);
        // Made before the first request: encoding it takes long enough on a
        // busy machine for the client to give the server up as silent.
        if (mode == "huge picture") {
            QImage image(3000, 3000, QImage::Format_RGB32);
            image.fill(Qt::red);
            QBuffer buffer(&hugePicture);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        }
    }
    bool Start() { return server.listen(QHostAddress::LocalHost, 0); }
    quint16 Port() const { return server.serverPort(); }
    QString Template() const
    {
        return QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(Port());
    }

private:
    void Accept()
    {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            auto* request = new QByteArray;
            // The buffer goes with the socket object and not with the disconnect, so the readyRead
            // handler has a valid buffer for as long as the socket can call it.
            connect(socket, &QObject::destroyed, this, [request] { delete request; });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
                request->append(socket->readAll());
                for (qsizetype end; (end = request->indexOf("\r\n\r\n")) >= 0;) {
                    // The second word of the header block is the path, which Answer needs to tell
                    // a first request from one already redirected to "/moved".
                    const QByteArray path = request->left(end).split(' ').value(1);
                    request->remove(0, end + 4);
                    ++requests;
                    Answer(socket, path);
                }
            });
        }
    }

    // Sends 64 KB pieces for ever, as fast as the client takes them.
    void Flood(QTcpSocket* socket, bool chunked)
    {
        const QByteArray piece(64 * 1024, 'x');
        auto more = [this, socket, piece, chunked] {
            // At most about 1 MB waits in the socket at a time. Without that limit the loop would
            // not end, since write() just queues; with it, `written` grows only as fast as the
            // client reads, which is what the final check of hostileTileServer measures.
            while (socket->state() == QAbstractSocket::ConnectedState &&
                   socket->bytesToWrite() < 1024 * 1024) {
                // A chunk begins with its length in hexadecimal: 10000 is 65536, the 64 KB of
                // `piece`. Change the size of `piece` and this text has to change with it.
                if (chunked)
                    socket->write("10000\r\n" + piece + "\r\n");
                else
                    socket->write(piece);
                written += piece.size();
            }
        };
        // The first call below fills the queue, and each bytesWritten then tops it up. The
        // connection holds its own copy of the lambda, so the flood outlives this method and stops
        // with the socket.
        connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
    }

    void Answer(QTcpSocket* socket, const QByteArray& path)
    {
        // The request has been counted and the connection stays open, but no byte is sent, so
        // nothing but the client's own time limit can end the wait.
        if (mode == "silent")
            return;
        // Two ways to be too large. "endless" gives no length, so the body would end only with the
        // connection, and the client has to count bytes. The other declares 3221225472 bytes, 3 x
        // 1024^3, so the client can refuse it from the header.
        if (mode == "endless" || mode == "declared 3 GB") {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n" +
                          QByteArray(mode == "endless" ? "Connection: close\r\n"
                                                       : "Content-Length: 3221225472\r\n") +
                          "\r\n");
            Flood(socket, false);
        } else if (mode == "endless chunked") {
            // No closing chunk of length zero is ever sent, and there is no total to check
            // beforehand, so here too the client must count what arrives.
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n\r\n");
            Flood(socket, true);
        } else if (mode == "drip") {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                          "Content-Length: 100000\r\n\r\n");
            // One byte every 50 ms keeps the connection from looking silent, yet 100000 bytes
            // would take 5000 seconds. This gets past a limit on silence and has to be ended by
            // the limit on the whole tile. The timer is the socket's child and stops with it.
            auto* timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [socket] { socket->write("x"); });
            timer->start(50);
        } else if (mode == "redirect" || (mode == "redirect here" && !path.startsWith("/moved"))) {
            // "redirect here" sends /3/4/2.png on to /moved/3/4/2.png on this same server. That
            // path no longer meets the condition above, so the second request falls through to the
            // green tile. Plain "redirect" goes wherever the test has pointed redirectTo.
            const QByteArray to = mode == "redirect" ? redirectTo : "/moved" + path;
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + to +
                          "\r\nContent-Length: 0\r\n\r\n");
        } else {
            // The body of "no picture", sent as image/png all the same, so the client has to find
            // out by decoding. The other modes that reach this branch replace it with a real PNG.
            QByteArray body = "this is no picture";
            if (mode == "huge picture") {
                body = hugePicture;
            } else if (mode != "no picture") {
                body = PngOf(Qt::green);
            }
            // "missing" sends a valid green PNG under status 404. The test expects the tile to
            // fail all the same, so the status has to decide and not whether the body can be
            // decoded.
            socket->write("HTTP/1.1 " + QByteArray(mode == "missing" ? "404 Not Found" : "200 OK") +
                          "\r\nContent-Type: image/png\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\n\r\n" + body);
        }
    }

    QTcpServer server;
    // Filled by the constructor for "huge picture" and empty in the other modes.
    QByteArray hugePicture;
};

// Fills the caller's document with three caches, records 0 to 2, and returns its address so that
// the call can stand inside a CMapWidget constructor. Nothing is allocated: the caller owns the
// document and declares it before the map, so it outlives the map.
CWayfoldDoc* NewDoc(CWayfoldDoc& doc)
{
    OpenGpx(doc, GpxFile(Wpt("52.5", "13.4", "GC1", "Geocache") +
                         Wpt("52.52", "13.45", "GC2", "Geocache|Traditional Cache") +
                         Wpt("52.45", "13.3", "GC3", "Geocache")));
    return &doc;
}

// Draws the map once, without a window or an event loop. That suits the MBTiles source, which
// returns a tile from the call itself; an online source would have nothing to show on a first
// drawing.
QImage Paint(const MapViewport& view, const CMapScene& scene, CTileSource* tiles)
{
    QImage image(view.nWidth, view.nHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    PaintMap(painter, view, scene, tiles, MapDecor());
    return image;
}

// Empties the disk cache that maps share. onlineTiles needs this so that its first map cannot be
// served from an earlier row's tiles, and nothingFetched so that a folder found at the end must
// have been made during the test.
void ClearTileCache()
{
    QDir(TileCacheFolder()).removeRecursively();
}

} // namespace

class TestMap : public QObject
{
    Q_OBJECT
private slots:
    void fitLeavesOutliers_data();
    void fitLeavesOutliers();
    void homeUnderPins();
    void graticuleInNotation_data();
    void graticuleInNotation();
    void keysZoomAboutSelection();
    void textsKeepClear_data();
    void textsKeepClear();
    void mbtilesRowFlip();
    void mbtilesDamaged_data();
    void mbtilesDamaged();
    void mbtilesHostile_data();
    void mbtilesHostile();
    void mbtilesLeavesFolderAlone();
    void mbtilesFailuresFailTheCommand();
    void nothingFetched_data();
    void nothingFetched();
    void onlineTiles_data();
    void onlineTiles();
    void badTileAddress();
    void hostileTileServer_data();
    void hostileTileServer();
    void keysAndWheel();
    void selectionBothWays();
    void contextMenuOnPin();
    void lateChangesKeepTheView();
    void doubleClickOpensPage();
    void filterApplies();
    void anotherFileRefits();
    void settingsPage();
    void dockKeptWithWindow();
    void lowerZoomUntilTileArrives();
};

namespace {

// `count` pins on a grid of about 0.05 degrees around Canberra, then
// `outliers` single pins hundreds of kilometres away in every direction.
std::vector<MapPin> TownAndOutliers(int count, int outliers)
{
    // The town is filled in rows of ten, 0.005 degrees apart: pin 37 is in column 7 of row 3.
    // Records run on through the outliers, so the numbers stay unique. With `outliers` 0 the
    // town's pins are the same as in a call that has some.
    std::vector<MapPin> pins;
    for (int i = 0; i < count; ++i)
        pins.push_back({i, 2, UnitX(149.10 + 0.005 * (i % 10)), UnitY(-35.30 + 0.005 * (i / 10))});
    // Latitude first, then longitude, which is why UnitX below takes index 1. More than four
    // outliers would repeat these places.
    const double far[][2] = {{-31.9, 115.8}, {-12.4, 130.8}, {-42.9, 147.3}, {-27.5, 153.0}};
    for (int i = 0; i < outliers; ++i)
        pins.push_back({count + i, 2, UnitX(far[i % 4][1]), UnitY(far[i % 4][0])});
    return pins;
}

// A pin counts as seen when its centre is in the panel or on its edge; how large its icon is drawn
// plays no part.
bool InView(const MapViewport& view, const MapPin& pin)
{
    return QRectF(0, 0, view.nWidth, view.nHeight).contains(view.ToScreen(pin.dX, pin.dY));
}

} // namespace

// The rows sit on both sides of two limits. By share, 1 of 101 and 2 of 102 (1.96 %) are left out,
// while 3 of 103 (2.9 %) are too many. By number, 49 pins are all fitted, while from 50 on the
// share applies, and 1 of 50 is exactly 2 % and still left out.
void TestMap::fitLeavesOutliers_data()
{
    QTest::addColumn<int>("town");
    QTest::addColumn<int>("outliers");
    QTest::addColumn<bool>("outliersLeftOut");
    QTest::newRow("one far stage among 100") << 100 << 1 << true;
    QTest::newRow("two among 100, under 2 %") << 100 << 2 << true;
    QTest::newRow("three among 100, over 2 %") << 100 << 3 << false;
    QTest::newRow("49 in all: every pin") << 48 << 1 << false;
    QTest::newRow("50 in all: the share") << 49 << 1 << true;
}

void TestMap::fitLeavesOutliers()
{
    QFETCH(int, town);
    QFETCH(int, outliers);
    QFETCH(bool, outliersLeftOut);
    const QSize size(500, 400);
    const std::vector<MapPin> pins = TownAndOutliers(town, outliers);
    // The yardstick: the same town fitted with no outliers. Both fits use one panel size, so zoom
    // and centre can be compared directly.
    const MapViewport townOnly = FitViewport(TownAndOutliers(town, 0), 0, 0, size);
    const MapViewport view = FitViewport(pins, 0, 0, size);
    int seen = 0;
    for (const MapPin& pin : pins)
        seen += InView(view, pin);
    if (outliersLeftOut) {
        // The town's view, as if the far ones were not there.
        QCOMPARE(view.nZoom, townOnly.nZoom);
        QCOMPARE(seen, town);
        // The town's own centre must land within a pixel of (250, 200), the middle of the 500x400
        // panel, so the outliers have not pulled the view their way either.
        const QPointF middle = view.ToScreen(townOnly.dCenterX, townOnly.dCenterY);
        QVERIFY(std::fabs(middle.x() - 250) < 1 && std::fabs(middle.y() - 200) < 1);
    } else {
        QVERIFY(view.nZoom < townOnly.nZoom);
        // At least one outlier must have come into view. With 103 pins, 98 % is 100.94, so the
        // check below asks for 101, which is town + 1; with 49 pins it is 48.02, so all 49 are
        // needed.
        QVERIFY(seen >= town + 1);
    }
    // Whatever it leaves out, the fit holds at least 98 % of the pins.
    QVERIFY(seen >= std::ceil(0.98 * double(pins.size())));
}

void TestMap::homeUnderPins()
{
    // A disc of three and a lone pin, drawn with home far away and then on
    // each of them: the disc's count and the pin's icon stay as they were.
    const MapViewport view = ViewAt(12, -35.28, 149.13, QSize(200, 200));
    // The three pins lie 0.00001 degrees apart, a small fraction of a pixel at zoom 12, so they
    // merge into one disc. The lone pin is 0.02 degrees further east, about 58 pixels, far enough
    // to keep its own icon.
    std::vector<MapPin> pins;
    for (int i = 0; i < 3; ++i)
        pins.push_back({i, 2, UnitX(149.12 + 0.00001 * i), UnitY(-35.28)});
    pins.push_back({3, 2, UnitX(149.14), UnitY(-35.28)});
    CMapScene scene;
    scene.SetPins(pins);
    // Moves home in the one shared scene and draws it again, so two pictures differ in nothing but
    // where home is.
    const auto draw = [&](double lat, double lon) {
        scene.SetHome(lat, lon);
        QImage image(view.nWidth, view.nHeight, QImage::Format_ARGB32);
        QPainter painter(&image);
        PaintMap(painter, view, scene, nullptr, MapDecor());
        return image;
    };
    // The reference picture: home at (10, 10) is far outside this view, so it holds just the disc
    // and the pin on plain ground.
    const QImage away = draw(10, 10);
    for (double lon : {149.12, 149.14}) {
        const QImage atHome = draw(-35.28, lon);
        QVERIFY(atHome != away); // the house shows around it
        // Every pixel the disc or the icon paints is theirs.
        const QPoint at = view.ToScreen(UnitX(lon), UnitY(-35.28)).toPoint();
        // The loop looks at a square of 13x13 pixels, 169 in all, around the pin. Pixels that are
        // ground in the reference are skipped, since the house may show there. The count guards
        // against a hollow success: if nothing had been drawn, there would be nothing to compare.
        int painted = 0;
        for (int dy = -6; dy <= 6; ++dy) {
            for (int dx = -6; dx <= 6; ++dx) {
                const QPoint p = at + QPoint(dx, dy);
                if (away.pixel(p) == kGround)
                    continue;
                ++painted;
                QCOMPARE(atHome.pixel(p), away.pixel(p));
            }
        }
        QVERIFY(painted > 40);
    }
}

void TestMap::graticuleInNotation_data()
{
    QTest::addColumn<int>("coord");
    QTest::addColumn<QStringList>("some");
    // Zoom 11 around S 35 15, E 149 07.5: lines every 5' in degrees and
    // minutes, every 0.1 degree in decimal degrees.
    QTest::newRow("degrees and minutes")
        << 1 << QStringList{"S 35\u00B0 15'", "E 149\u00B0 05'", "E 149\u00B0 10'"};
    QTest::newRow("decimal degrees") << 0 << QStringList{"S 35.3", "E 149.1"};
}

void TestMap::graticuleInNotation()
{
    QFETCH(int, coord);
    QFETCH(QStringList, some);
    const MapViewport view = ViewAt(11, -35.25, 149.125, QSize(600, 400));
    CMapScene scene;
    scene.SetHome(10, 10);
    MapDecor decor;
    // 1 asks for degrees and minutes, 0 for decimal degrees, as the data rows and the pattern
    // below pair them.
    decor.nCoord = coord;
    QStringList labels;
    for (const MapText& label : LayOutMapTexts(view, scene, decor, true).labels)
        labels << label.strText;
    for (const QString& label : some)
        QVERIFY2(labels.contains(label), qPrintable(labels.join(" | ")));
    // Finding the expected labels would not notice an extra one in the wrong notation, so each
    // label must also match this form: two digits of minutes, as in "E 149° 05'", or exactly one
    // decimal, as in "S 35.3".
    const QRegularExpression form(coord == 1 ? "^[NSEW] \\d+\u00B0 \\d\\d'$"
                                             : "^[NSEW] \\d+\\.\\d$");
    for (const QString& label : labels)
        QVERIFY2(form.match(label).hasMatch(), qPrintable(label));
}

void TestMap::keysZoomAboutSelection()
{
    TestEnv env;
    CWayfoldDoc doc;
    CMapWidget map(NewDoc(doc));
    map.resize(400, 300);
    map.SetShownRecords({0, 1, 2});
    map.show();
    QVERIFY(QTest::qWaitForWindowExposed(&map));
    // Records and pins are numbered apart: PinOfRecord turns the document's record into an index
    // into Pins(). The pin is then copied, so its position can be projected anew after each key.
    const int pin = map.Scene().PinOfRecord(1);
    const MapPin p = map.Scene().Pins()[size_t(pin)];
    map.SetSelectedRecord(1);
    const QPointF before = map.Viewport().ToScreen(p.dX, p.dY);
    QVERIFY(QRectF(map.rect()).contains(before));
    // The selected pin must be clearly off the middle of the 400x300 map. If it were near (200,
    // 150), zooming about the middle would hold it in place too, and the loop below would prove
    // nothing.
    QVERIFY((before - QPointF(200, 150)).manhattanLength() > 20);
    // In view: the selected waypoint stays where it is.
    for (Qt::Key key : {Qt::Key_Plus, Qt::Key_Minus, Qt::Key_Minus}) {
        // Each result is compared with the first position and not with the previous one, so small
        // shifts would add up and show. The keys zoom in once and out twice, which ends one level
        // below the start.
        QTest::keyClick(&map, key);
        const QPointF after = map.Viewport().ToScreen(p.dX, p.dY);
        QVERIFY((after - before).manhattanLength() < 1e-6);
    }
    // Out of view: about the middle.
    MapViewport away = map.Viewport();
    // Longitude 0 is more than 13 degrees west of the pins, which puts the selected one outside
    // the panel at this zoom. It stays selected, so this shows that being in view matters, not
    // just being selected.
    away.dCenterX = UnitX(0);
    map.SetViewport(away);
    QTest::keyClick(&map, Qt::Key_Plus);
    QCOMPARE(map.Viewport().dCenterX, away.dCenterX);
    QCOMPARE(map.Viewport().nZoom, away.nZoom + 1);
}

void TestMap::textsKeepClear_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QSize>("size");
    QTest::newRow("zoom 9, small panel") << 9 << QSize(240, 160);
    QTest::newRow("zoom 12, wide panel") << 12 << QSize(640, 180);
    QTest::newRow("zoom 15") << 15 << QSize(400, 300);
}

void TestMap::textsKeepClear()
{
    // A row of pins along the top labels and a column along the left ones;
    // the view moves in small steps so that lines pass under every box and
    // off both edges.
    QFETCH(int, zoom);
    QFETCH(QSize, size);
    std::vector<MapPin> pins;
    MapViewport view = ViewAt(zoom, 52.5, 13.4, size);
    const double world = WorldSize(zoom);
    // The steps of 29 and 31 pixels wrap around at the panel's width and height, which spreads 40
    // pins along the top at y 6 and 40 down the left side at x 12. The second group's records
    // start at 100 to keep them apart from the first.
    for (int i = 0; i < 40; ++i) {
        double ux = 0, uy = 0;
        view.ToUnit(QPointF(i * 29 % size.width(), 6), ux, uy);
        pins.push_back({i, 0, ux, uy});
        view.ToUnit(QPointF(12, i * 31 % size.height()), ux, uy);
        pins.push_back({100 + i, 0, ux, uy});
    }
    CMapScene scene;
    scene.SetPins(pins);
    scene.SetHome(52.5, 13.4);
    MapDecor decor;
    // Both texts must be set, because the loop requires a box for each of them that is not empty.
    decor.strAttribution = "\u00a9 the map's makers";
    decor.strPointer = "N 52\u00b030.000  E 13\u00b024.000";
    int shown = 0;
    // 48 steps of 7 and 5 pixels move the view by 336 and 240 in all. Small uneven steps bring the
    // lines into many different positions relative to the boxes and the edges, where one fixed
    // view would test a single arrangement.
    for (int step = 0; step < 48; ++step) {
        view.PanBy(7, 5);
        const MapTextLayout texts = LayOutMapTexts(view, scene, decor, true);
        QVERIFY(!texts.scaleBox.isEmpty() && !texts.attributionBox.isEmpty() &&
                !texts.pointerBox.isEmpty());
        std::vector<QRectF> drawn;
        for (const PinCluster& c : scene.ClustersAt(zoom).Clusters()) {
            // Clusters are in world pixels at this zoom, while ToScreen takes unit coordinates,
            // hence the division by the world's size. The pins above needed none, as they are
            // stored in units.
            const QPointF p = view.ToScreen(c.dX / world, c.dY / world);
            const double r = CMapScene::Sizes().RadiusOf(c.nCount);
            // A disc counts as the square around it, which is a little stricter than the circle
            // itself: a label that touches just a corner of the square fails as well.
            drawn.push_back(QRectF(p.x() - r, p.y() - r, 2 * r, 2 * r));
        }
        for (const QRect& box : {texts.scaleBox, texts.attributionBox, texts.pointerBox})
            drawn.push_back(box);
        const QRectF panel(0, 0, size.width(), size.height());
        for (const MapText& label : texts.labels) {
            QVERIFY2(panel.contains(label.rect), qPrintable(label.strText));
            for (const QRectF& other : drawn)
                QVERIFY2(!other.intersects(label.rect), qPrintable(label.strText));
            // A label joins the obstacles once it has been checked, so each later label is
            // compared with it too. No pair is missed, and none is compared with itself.
            drawn.push_back(label.rect);
        }
        shown += int(texts.labels.size());
    }
    // Clear of everything, yet still labelled somewhere.
    QVERIFY2(shown > 0, qPrintable(QString::number(shown)));
}

void TestMap::mbtilesRowFlip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("world.mbtiles");
    // Western half only; the tile east of it is there but outside.
    WriteMbTiles(
        path,
        {{1, 0, 1, Qt::red}, {1, 0, 0, Qt::blue}, {1, 1, 1, Qt::green}, {2, 0, 3, Qt::yellow}},
        {{"minzoom", "1"},
         {"maxzoom", "1"},
         {"bounds", "-180,-85.0511,0,85.0511"},
         {"attribution", "Test data"}});
    CMbTilesSource source(path);
    QCOMPARE(source.ErrorText(), QString());
    QCOMPARE(source.Attribution(), QStringLiteral("Test data"));
    QCOMPARE(source.MaxZoom(), 1);
    // Rows count from the south in the file, from the north on the map.
    QCOMPARE(source.Tile(1, 0, 0).pixel(5, 5), QColor(Qt::red).rgb());
    // Map row 1 at zoom 1 is row 2 - 1 - 1 = 0 in the file, the blue one. Without the flip the red
    // and blue answers would be exchanged.
    QCOMPARE(source.Tile(1, 0, 1).pixel(5, 5), QColor(Qt::blue).rgb());
    QVERIFY(source.Tile(1, 1, 0).isNull()); // outside the bounds
    QVERIFY(source.Tile(1, 1, 1).isNull()); // outside and missing
    // The file does hold this tile: row 3 at zoom 2 is map row 0, the yellow one. So it is the
    // maxzoom entry that keeps it back, not a missing row.
    QVERIFY(source.Tile(2, 0, 0).isNull()); // above maxzoom
    QVERIFY(source.Tile(0, 0, 0).isNull()); // below minzoom
    // Zoom 1 has rows 0 and 1. Row 5 would flip to -4 and must give a null image.
    QVERIFY(source.Tile(1, 0, 5).isNull());

    // Above its last zoom the map draws the file's tiles scaled up: the
    // north-west quarter of the world at zoom 2 is red.
    CMapScene scene;
    MapViewport view;
    // At zoom 2 the world is 1024 pixels wide, so 512 pixels centred on 0.25 show exactly its
    // north-west quarter, which is tile 1/0/0 at twice its size. The first sampled pixel lies
    // where the yellow zoom-2 tile would be drawn if maxzoom were ignored.
    view.nZoom = 2;
    view.nWidth = view.nHeight = 512;
    view.dCenterX = 0.25;
    view.dCenterY = 0.25;
    const QImage image = Paint(view, scene, &source);
    QCOMPARE(image.pixel(100, 100), QColor(Qt::red).rgb());
    QCOMPARE(image.pixel(400, 400), QColor(Qt::red).rgb());
}

// The second column is an instruction as much as content: "dir" makes a folder, "db" an SQLite
// database without a tiles table, and empty makes nothing. Other values are written to the file as
// they stand.
void TestMap::mbtilesDamaged_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("missing") << "missing.mbtiles" << QByteArray();
    QTest::newRow("text") << "text.mbtiles" << QByteArray("these are not tiles\n");
    // The length is given because the text contains a zero byte, at which a plain conversion would
    // stop. The 18 bytes are the 15 visible characters, the zero, the byte 0x10 and the literal's
    // own closing zero.
    QTest::newRow("cut short") << "short.mbtiles" << QByteArray("SQLite format 3\0\x10", 18);
    QTest::newRow("no tiles table") << "empty-db.mbtiles" << QByteArray("db");
    QTest::newRow("folder") << "folder.mbtiles" << QByteArray("dir");
    QTest::newRow("none chosen") << "" << QByteArray();
}

void TestMap::mbtilesDamaged()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = name.isEmpty() ? QString() : dir.filePath(name);
    if (bytes == "dir") {
        QVERIFY(QDir().mkpath(path));
    } else if (bytes == "db") {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "empty");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec("CREATE TABLE metadata (name TEXT, value TEXT)"));
        db.close();
        // Assigning an empty QSqlDatabase drops the last handle to the connection, doing what the
        // inner block does in WriteDatabase. Without it removeDatabase would find the connection
        // still in use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("empty");
    } else if (!bytes.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // By default SQLite creates a database that is not there. The source must open the path
    // without doing so, which the last check of this test confirms for the missing file.
    CMbTilesSource source(path);
    QVERIFY2(source.ErrorText().startsWith("The MBTiles file \"" + path + "\" cannot be read: "),
             qPrintable(source.ErrorText()));
    QVERIFY(source.Tile(1, 0, 0).isNull());
    // The map is drawn on the plain ground, with the message.
    CMapScene scene;
    MapViewport view;
    view.nWidth = view.nHeight = 300;
    // Tile() giving null must lead to bare ground, not to undefined pixels. The point is near the
    // bottom edge, and the message must not reach that far.
    QCOMPARE(Paint(view, scene, &source).pixel(150, 280), kGround);
    // Nothing was made where there was nothing.
    if (bytes.isEmpty())
        QVERIFY(!QFileInfo::exists(path) || path.isEmpty());
}

// Each row builds a file with raw SQL and fills in at most one of the two text columns: `error`
// when the file is refused on opening, `failure` when it opens but its tile cannot be drawn. Both
// are empty for files that work and for the row with a budget of 0.
void TestMap::mbtilesHostile_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<int>("tileBudget");
    // Why the file is refused; empty when it opens.
    QTest::addColumn<QString>("error");
    // Why tile 0/0/0 could not be drawn; empty when it is drawn red.
    QTest::addColumn<QString>("failure");
    const QString insert = QStringLiteral("INSERT INTO tiles VALUES (0, 0, 0, ?)");
    const int budget = CMbTilesSource::kTileBudgetMs;
    QTest::newRow("tiles a view without end")
        << QStringList{"CREATE VIEW tiles AS SELECT a AS zoom_level, a AS tile_column, a AS "
                       "tile_row, a AS tile_data FROM (" +
                       kEndless + ")"}
        << QByteArray() << budget << "its tiles are a view, not a table." << QString();
    QTest::newRow("a column missing")
        << QStringList{"CREATE TABLE tiles (zoom_level, tile_column, tile_row, data)"}
        << QByteArray() << budget << "its tiles table has no column tile_data." << QString();
    // The tiles are sound here, and just the metadata would run without end. The source is
    // expected to open and draw the red tile all the same, so unreadable metadata is no reason to
    // refuse a file.
    QTest::newRow("metadata a view without end")
        << QStringList{kTilesTable, insert,
                       "CREATE VIEW metadata AS SELECT a AS name, a AS value FROM (" + kEndless +
                           ")"}
        << PngOf(Qt::red) << budget << QString() << QString();
    QTest::newRow("table name in capitals")
        << QStringList{QString(kTilesTable).replace("tiles", "TILES"), insert} << PngOf(Qt::red)
        << budget << QString() << QString();
    QTest::newRow("not a picture") << QStringList{kTilesTable, insert} << QByteArray("hello")
                                   << budget << QString() << "a tile is not a picture.";
    // A single colour compresses so well that this PNG stays under the limit on bytes. It has to
    // be refused for its 3000x3000 pixels, as the expected text says.
    QImage huge(3000, 3000, QImage::Format_RGB32);
    huge.fill(Qt::red);
    QByteArray hugePng;
    QBuffer buffer(&hugePng);
    buffer.open(QIODevice::WriteOnly);
    huge.save(&buffer, "PNG");
    QTest::newRow("picture larger than a tile")
        << QStringList{kTilesTable, insert} << hugePng << budget << QString()
        << "a tile is a picture of 3000x3000 pixels, larger than a tile may be.";
    // SQLite makes the 3000000 bytes itself with zeroblob, so there is no "?" and the blob column
    // stays empty. The limit is 2 x 1024 x 1024 = 2097152 bytes.
    QTest::newRow("blob past the cap")
        << QStringList{kTilesTable, "INSERT INTO tiles VALUES (0, 0, 0, zeroblob(3000000))"}
        << QByteArray() << budget << QString()
        << "a tile has 3000000 bytes, more than the 2097152 a tile may have.";
    // Thousands of rows without an index, and no time to look at them.
    QTest::newRow("lookup past its budget")
        << QStringList{kTilesTable,
                       "INSERT INTO tiles WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + "
                       "1 FROM r WHERE n < 5000) SELECT 0, n, n, x'00' FROM r"}
        << QByteArray() << 0 << QString() << QString();
}

void TestMap::mbtilesHostile()
{
    // However the file is made, the map is drawn within a bound of time: a
    // schema that could run any query is refused, every query has a budget,
    // and tiles that are no pictures are counted and said.
    QFETCH(QStringList, statements);
    QFETCH(QByteArray, blob);
    QFETCH(int, tileBudget);
    QFETCH(QString, error);
    QFETCH(QString, failure);
    QTemporaryDir dir;
    const QString path = dir.filePath("hostile.mbtiles");
    WriteDatabase(path, statements, blob);
    // Started before the source is built, so the time to open the file counts as well as the
    // lookups.
    QElapsedTimer clock;
    clock.start();
    CMbTilesSource source(path);
    // Set after the constructor has run, so opening the file keeps its own budget and a value of 0
    // affects just the lookups.
    source.SetTileBudget(tileBudget);
    if (!error.isEmpty()) {
        QCOMPARE(source.ErrorText(), "The MBTiles file \"" + path + "\" cannot be read: " + error);
        QVERIFY(source.Tile(0, 0, 0).isNull());
    } else if (tileBudget == 0) {
        QCOMPARE(source.ErrorText(), QString());
        // The file opened without an error, and this lookup turns the source into a refused one:
        // the error text is empty before it and set after it.
        QVERIFY(source.Tile(0, 0, 0).isNull());
        QCOMPARE(source.ErrorText(), "The MBTiles file \"" + path +
                                         "\" cannot be read: looking up a tile took longer than "
                                         "0 ms.");
        // Refused from then on: no further lookup holds the map up.
        QVERIFY(source.Tile(1, 1, 1).isNull());
    } else if (!failure.isEmpty()) {
        QCOMPARE(source.ErrorText(), QString());
        QVERIFY(source.Tile(0, 0, 0).isNull());
        QCOMPARE(source.FailureText(),
                 "1 map tile of the MBTiles file \"" + path + "\" could not be drawn: " + failure);
        // Asking for the same bad tile again must not raise the count, or each repaint of the map
        // would make the reported number grow.
        QVERIFY(source.Tile(0, 0, 0).isNull());
        QCOMPARE(source.FailedTiles(), 1);
    } else {
        QCOMPARE(source.ErrorText(), QString());
        QCOMPARE(source.Tile(0, 0, 0).pixel(5, 5), QColor(Qt::red).rgb());
        QCOMPARE(source.FailureText(), QString());
    }
    // The open's budget and a lookup's, with room to spare.
    QVERIFY2(clock.elapsed() < 3 * CMbTilesSource::kOpenBudgetMs + 5000,
             qPrintable(QString::number(clock.elapsed())));
}

void TestMap::mbtilesLeavesFolderAlone()
{
    // A file in WAL mode, opened and read: nothing is made beside it, and
    // it is not changed.
    QTemporaryDir dir;
    const QString path = dir.filePath("wal.mbtiles");
    // WAL mode is recorded in the file itself, so it is still on when the source opens it. Reading
    // such a database normally creates "-wal" and "-shm" files beside it, which is what this test
    // rules out.
    WriteDatabase(path,
                  {"PRAGMA journal_mode=WAL", kTilesTable, "INSERT INTO tiles VALUES (0, 0, 0, ?)"},
                  PngOf(Qt::red));
    const QStringList before =
        QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // A check on the setup: the writer has closed cleanly and left no log behind. Otherwise a
    // leftover of its own could be mistaken for one made by the source.
    QCOMPARE(before, QStringList{"wal.mbtiles"});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    {
        CMbTilesSource source(path);
        QCOMPARE(source.ErrorText(), QString());
        QCOMPARE(source.Tile(0, 0, 0).pixel(5, 5), QColor(Qt::red).rgb());
        // Listed while the source is still open, because SQLite may remove its side files on
        // closing; the listing after the block could miss them.
        QCOMPARE(
            QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            before);
    }
    QCOMPARE(QDir(dir.path())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             before);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

void TestMap::mbtilesFailuresFailTheCommand()
{
    // Tiles that are no pictures give the picture without them, a line on
    // standard error and exit code 1; a refused file the same, with its
    // reason.
    TestEnv env;
    QTemporaryDir dir;
    const QString gpx = dir.filePath("one.gpx");
    QVERIFY(WriteBytes(gpx, GpxFile(Wpt("52.5", "13.4", "GC1", "Geocache"))));
    const QString bad = dir.filePath("bad.mbtiles");
    WriteDatabase(bad, {kTilesTable, "INSERT INTO tiles VALUES (0, 0, 0, ?)"}, "hello");
    const QString view = dir.filePath("view.mbtiles");
    WriteDatabase(view, {"CREATE VIEW tiles AS SELECT a AS zoom_level, a AS tile_column, a AS "
                         "tile_row, a AS tile_data FROM (" +
                         kEndless + ")"});
    const QList<QPair<QString, QString>> cases = {
        {bad, "1 map tile of the MBTiles file \"" + bad +
                  "\" could not be drawn: a tile is not a picture.\n"},
        {view, "The MBTiles file \"" + view +
                   "\" cannot be read: its tiles are a view, not a "
                   "table.\n"}};
    for (const auto& [file, err] : cases) {
        QProcess p;
        // At zoom 0 the whole world is one tile, so a 256x256 picture asks for 0/0/0 alone. That
        // is why the expected text can say exactly "1 map tile".
        p.start(QStringLiteral(WAYFOLD_CLI), {"map", gpx, dir.filePath("map.png"), "--zoom", "0",
                                              "--size", "256x256", "--background", file});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        // The whole of standard error is compared, so a second line or a warning from a library
        // fails the test as well.
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()), err);
        QVERIFY(QImage(dir.filePath("map.png")).size() == QSize(256, 256));
    }
}

void TestMap::nothingFetched_data()
{
    QTest::addColumn<int>("background");
    QTest::addColumn<bool>("goodFile");
    QTest::newRow("no background") << int(kMapNoBackground) << false;
    QTest::newRow("MBTiles file") << int(kMapMbTilesFile) << true;
    QTest::newRow("damaged MBTiles file") << int(kMapMbTilesFile) << false;
}

// `goodFile` decides whether the MBTiles file is written at all. When it is false, the stored path
// names a file that does not exist, which serves as the bad one.
void TestMap::nothingFetched()
{
    QFETCH(int, background);
    QFETCH(bool, goodFile);
    TestEnv env;
    ClearTileCache();
    TileServer server;
    QVERIFY(server.Start());
    QTemporaryDir dir;
    const QString path = dir.filePath("tiles.mbtiles");
    if (goodFile)
        WriteMbTiles(path, {{0, 0, 0, Qt::red}}, {});
    // The server's address is stored and pictures from the web are allowed:
    // neither may make the map fetch.
    WriteProfileInt(kMapSection, kMapBackgroundEntry, background);
    WriteProfileString(kMapSection, kMapTileUrlEntry, server.Template());
    WriteProfileString(kMapSection, kMapMbTilesEntry, path);
    // The switch for pictures in waypoint pages is turned on to show that it has no say over the
    // map's tiles.
    g_bExternalImages = true;
    CWayfoldDoc doc;
    CMapWidget map(NewDoc(doc));
    map.resize(400, 300);
    map.SetShownRecords({0, 1, 2});
    map.show();
    QVERIFY(QTest::qWaitForWindowExposed(&map));
    map.repaint();
    QTest::keyClick(&map, Qt::Key_Minus);
    map.repaint();
    // Whatever the map asked for has been answered (a source that fetches
    // nothing is never busy).
    QTRY_VERIFY(!map.TileSource() || !map.TileSource()->IsBusy());
    QCOMPARE(server.requests.size(), 0);
    // Without a background there is no source object at all. With the MBTiles choice there is one
    // even if its file is bad, because it has to carry the error text that the next check reads.
    QCOMPARE(map.TileSource() != nullptr, background != kMapNoBackground);
    if (map.TileSource())
        QCOMPARE(map.TileSource()->ErrorText().isEmpty(), goodFile);
    // The cache folder was removed at the start, so its absence shows that these backgrounds do
    // not even create it.
    QVERIFY(!QDir(TileCacheFolder()).exists());
}

// The second column tells whether a second map has to go to the server again. The server gives no
// validator and answers with a full picture each time, so "no-cache" costs as many requests as
// "no-store".
void TestMap::onlineTiles_data()
{
    QTest::addColumn<QByteArray>("cacheControl");
    QTest::addColumn<bool>("fetchedAgain");
    QTest::newRow("kept for a day") << QByteArray("max-age=86400") << false;
    QTest::newRow("checked each time") << QByteArray("no-cache") << true;
    QTest::newRow("not to be stored") << QByteArray("no-store") << true;
}

void TestMap::onlineTiles()
{
    QFETCH(QByteArray, cacheControl);
    QFETCH(bool, fetchedAgain);
    TestEnv env;
    ClearTileCache();
    TileServer server;
    server.cacheControl = cacheControl;
    QVERIFY(server.Start());
    WriteProfileInt(kMapSection, kMapBackgroundEntry, kMapOnlineTiles);
    WriteProfileString(kMapSection, kMapTileUrlEntry, server.Template());
    CWayfoldDoc doc;
    NewDoc(doc);
    int firstCount = 0;
    // Both rounds show the same document at the same size and so need the same tiles. The first
    // map and its source are destroyed before the second is made, so tiles can pass between them
    // through the disk cache alone.
    for (int open = 0; open < 2; ++open) {
        CMapWidget map(&doc);
        map.resize(600, 500);
        map.SetShownRecords({0, 1, 2});
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        map.repaint();
        QVERIFY(map.TileSource());
        QTRY_VERIFY_WITH_TIMEOUT(!map.TileSource()->IsBusy(), 15000);
        // Asking again for tiles it has, or has asked for, asks nobody.
        // A tile asked for again would make the source busy at once.
        map.repaint();
        map.repaint();
        QVERIFY(!map.TileSource()->IsBusy());
        // The first round sets the number to compare with. If 6 tiles were fetched, the second
        // round must leave the total at 6 when they may be kept, and at 12 when they may not.
        if (open == 0) {
            firstCount = int(server.requests.size());
            // A 600x500 view covers at least 3x2 tiles.
            QVERIFY2(firstCount >= 6, qPrintable(QString::number(firstCount)));
        } else {
            // Everything came from the disk cache while the server allowed
            // it, and from the server again (once a tile) when it did not.
            QCOMPARE(int(server.requests.size()), fetchedAgain ? 2 * firstCount : firstCount);
        }
        // The picture shows the served tiles.
        const QImage shot = map.grab().toImage();
        QCOMPARE(shot.pixel(300, 40), QColor(40, 160, 60).rgb());
    }
    QSet<QByteArray> paths;
    for (qsizetype i = 0; i < server.requests.size(); ++i) {
        const TileServer::Request& r = server.requests[i];
        // At this index the second map's requests begin. Emptying the set allows a path to come
        // once more, so the rule checked is once per map and not once in all.
        if (i == firstCount)
            paths.clear();
        QCOMPARE(r.userAgent, QByteArray("Wayfold/1.3.4.721"));
        QVERIFY(!r.bCookie);
        QVERIFY2(!paths.contains(r.path), r.path.constData());
        paths.insert(r.path);
        QVERIFY(r.path.startsWith("/"));
    }
    QVERIFY(server.maxOpen >= 1);
    // Both rounds count toward the peak. The server's 30 ms delay makes requests pile up, so a
    // client without a limit would show here.
    QVERIFY2(server.maxOpen <= COnlineTileSource::kMaxConnections,
             qPrintable(QString::number(server.maxOpen)));
    QVERIFY(QDir(TileCacheFolder()).exists());
}

void TestMap::badTileAddress()
{
    // A file: address has to be refused in the constructor, before a tile is asked for. The source
    // must then never become busy.
    COnlineTileSource source(QStringLiteral("file:///etc/{z}/{x}/{y}"), QString(), QString());
    QVERIFY(!source.ErrorText().isEmpty());
    QVERIFY(source.Tile(0, 0, 0).isNull());
    QVERIFY(!source.IsBusy());

    // A server that is not there: the map says so, and asks once per tile.
    QTcpServer gone;
    QVERIFY(gone.listen(QHostAddress::LocalHost, 0));
    const quint16 port = gone.serverPort();
    gone.close();
    COnlineTileSource dead(QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(port),
                           QString(), QString());
    // The address is well formed, so there is no error yet. It appears after the first fetch has
    // failed.
    QCOMPARE(dead.ErrorText(), QString());
    QVERIFY(dead.Tile(1, 0, 0).isNull());
    QTRY_VERIFY(!dead.IsBusy());
    QVERIFY2(dead.ErrorText().startsWith("No map tiles could be fetched from 127.0.0.1: "),
             qPrintable(dead.ErrorText()));
    // The failed tile is remembered: asking again gives null at once and leaves the source idle,
    // so repainting does not send the same request over and over.
    QVERIFY(dead.Tile(1, 0, 0).isNull());
    QVERIFY(!dead.IsBusy());
}

// Each reason is the start of the expected text and not all of it, since the test compares with
// startsWith. The times of 1 s and 2 s in two of them come from SetTimeLimits in the test and have
// to change with it.
void TestMap::hostileTileServer_data()
{
    QTest::addColumn<QByteArray>("mode");
    // Empty when the tile comes.
    QTest::addColumn<QString>("reason");
    QTest::newRow("body without end")
        << QByteArray("endless") << "the server sent a tile of more than the 2097152 bytes";
    QTest::newRow("chunks without end")
        << QByteArray("endless chunked") << "the server sent a tile of more than the 2097152 bytes";
    QTest::newRow("3 GB declared")
        << QByteArray("declared 3 GB") << "the server offered a tile of 3221225472 bytes";
    QTest::newRow("no answer") << QByteArray("silent") << "the server sent nothing for 1 s";
    QTest::newRow("a byte now and then") << QByteArray("drip") << "a tile took longer than 2 s";
    QTest::newRow("redirect to another port")
        << QByteArray("redirect") << "the server sent the request on to another server (127.0.0.1)";
    QTest::newRow("redirect to another host")
        << QByteArray("redirect elsewhere")
        << "the server sent the request on to another server (localhost)";
    QTest::newRow("redirect to https")
        << QByteArray("redirect https") << "the server sent the request on to another server";
    QTest::newRow("redirect on the same server") << QByteArray("redirect here") << QString();
    QTest::newRow("not found") << QByteArray("missing")
                               << "the server answered 404 without a picture";
    QTest::newRow("not a picture") << QByteArray("no picture") << "a tile is not a picture";
    QTest::newRow("picture larger than a tile")
        << QByteArray("huge picture")
        << "a tile is a picture of 3000x3000 pixels, larger than a tile may be";
}

void TestMap::hostileTileServer()
{
    // Whatever the server does, the tile ends within its bounds, is counted
    // as failed with the reason, and is not asked for again; nothing is
    // asked of a server the template does not name.
    QFETCH(QByteArray, mode);
    QFETCH(QString, reason);
    // A server that would answer properly if asked. The plain "redirect" row points at its port,
    // and at the end it must have received no request, in that row and in the others.
    HostileTileServer other("good");
    QVERIFY(other.Start());
    // The three refused redirects differ just in their target, so the server runs them all as
    // "redirect" with its own redirectTo. "redirect here" is a separate mode, because the server
    // builds that target itself.
    HostileTileServer server(mode.startsWith("redirect") && mode != "redirect here" ? "redirect"
                                                                                    : mode);
    QVERIFY(server.Start());
    // Each target changes one part of the address: another port on the same host, then the name
    // localhost with the same port, then https with the same host and port. Any one of these makes
    // it another server.
    if (mode == "redirect")
        server.redirectTo =
            QByteArray("http://127.0.0.1:") + QByteArray::number(other.Port()) + "/t.png";
    else if (mode == "redirect elsewhere")
        server.redirectTo =
            QByteArray("http://localhost:") + QByteArray::number(server.Port()) + "/t.png";
    else if (mode == "redirect https")
        server.redirectTo =
            QByteArray("https://127.0.0.1:") + QByteArray::number(server.Port()) + "/t.png";
    COnlineTileSource source(server.Template(), QString(), QString());
    // Milliseconds: first the longest silence, then the longest time for a whole tile. "silent"
    // runs into the first, while "drip" sends a byte every 50 ms and so reaches the second.
    source.SetTimeLimits(1000, 2000);
    QElapsedTimer clock;
    clock.start();
    // The call returns null at once and starts the fetch; the result is known when IsBusy turns
    // false.
    QVERIFY(source.Tile(3, 4, 2).isNull());
    QTRY_VERIFY_WITH_TIMEOUT(!source.IsBusy(), 10000);
    QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
    if (reason.isEmpty()) {
        QCOMPARE(source.FailureText(), QString());
        QCOMPARE(source.Tile(3, 4, 2).pixel(9, 9), QColor(Qt::green).rgb());
        // One request for the tile and one for the /moved address. The Tile call just above adds
        // none, because the picture is already held.
        QCOMPARE(server.requests, 2);
    } else {
        QCOMPARE(source.FailedTiles(), 1);
        QVERIFY2(
            source.FailureText().startsWith("1 map tile did not come from 127.0.0.1: " + reason),
            qPrintable(source.FailureText()));
        QVERIFY2(source.ErrorText().startsWith("No map tiles could be fetched from 127.0.0.1: " +
                                               reason),
                 qPrintable(source.ErrorText()));
        QVERIFY(source.Tile(3, 4, 2).isNull());
        QVERIFY(!source.IsBusy());
        QCOMPARE(server.requests, 1);
    }
    QCOMPARE(other.requests, 0);
    // What the server pushed is bounded by the cap and the socket buffers,
    // not by how long it could go on.
    QVERIFY2(server.written < 64 * 1024 * 1024, qPrintable(QString::number(server.written)));
}

void TestMap::keysAndWheel()
{
    TestEnv env;
    CWayfoldDoc doc;
    CMapWidget map(NewDoc(doc));
    map.resize(400, 300);
    map.SetShownRecords({0, 1, 2});
    map.show();
    QVERIFY(QTest::qWaitForWindowExposed(&map));
    const MapViewport fitted = map.Viewport();
    // A check that the fit has zoomed in on the three caches, so the steps below start well away
    // from the lowest zoom.
    QVERIFY(fitted.nZoom > 5);
    QTest::keyClick(&map, Qt::Key_Plus);
    QCOMPARE(map.Viewport().nZoom, fitted.nZoom + 1);
    QTest::keyClick(&map, Qt::Key_Minus);
    QTest::keyClick(&map, Qt::Key_Minus);
    // One step in and two out end one level below the fitted zoom.
    QCOMPARE(map.Viewport().nZoom, fitted.nZoom - 1);
    QTest::keyClick(&map, Qt::Key_Right);
    QVERIFY(map.Viewport().dCenterX > fitted.dCenterX);
    QTest::keyClick(&map, Qt::Key_Up);
    // Unit y grows southward, so moving the view up makes the centre's y smaller.
    QVERIFY(map.Viewport().dCenterY < fitted.dCenterY);
    QTest::keyClick(&map, Qt::Key_Home);
    QCOMPARE(map.Viewport().nZoom, fitted.nZoom);
    QCOMPARE(map.Viewport().dCenterX, fitted.dCenterX);

    // The wheel zooms about the pointer: the place under it stays there.
    const QPointF at(300, 80);
    double ux0 = 0, uy0 = 0, ux1 = 0, uy1 = 0;
    map.Viewport().ToUnit(at, ux0, uy0);
    // An angle of 120 is one notch of an ordinary mouse wheel and must change the zoom by one
    // level.
    QWheelEvent wheel(at, map.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&map, &wheel);
    QCOMPARE(map.Viewport().nZoom, fitted.nZoom + 1);
    map.Viewport().ToUnit(at, ux1, uy1);
    QVERIFY(std::fabs(ux1 - ux0) < 1e-9 && std::fabs(uy1 - uy0) < 1e-9);

    // Dragging pans by the pointer's way.
    const double cx = map.Viewport().dCenterX;
    QTest::mousePress(&map, Qt::LeftButton, {}, QPoint(200, 150));
    // The event is built by hand: a move has no button of its own, while the held left button is
    // given in the buttons field, which is how a widget recognises a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 150), map.mapToGlobal(QPointF(100, 150)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&map, &move);
    QTest::mouseRelease(&map, Qt::LeftButton, {}, QPoint(100, 150));
    // The pointer goes 100 pixels to the left and the map follows it, so the centre moves 100
    // pixels east. Multiplying by the world's size turns the change in units back into pixels.
    QVERIFY(std::fabs((map.Viewport().dCenterX - cx) * WorldSize(map.Viewport().nZoom) - 100) <
            1e-6);
}

namespace {

// Two caches in Berlin (the second with a description of markup as text)
// and one in Munich.
QByteArray BerlinAndMunich()
{
    return GpxFile(Wpt("52.5", "13.4", "GC1", "Geocache") +
                   Wpt("52.52", "13.45", "GC2", "Geocache|Traditional Cache", {}, nullptr,
                       "Fish &amp; &lt;b&gt;chips&lt;/b&gt;") +
                   Wpt("48.1", "11.5", "GC3", "Geocache"));
}

// Where record `record`'s pin is on the map's screen.
QPoint PinPoint(const CMapWidget& map, int record)
{
    const MapPin& pin = map.Scene().Pins()[size_t(map.Scene().PinOfRecord(record))];
    return map.Viewport().ToScreen(pin.dX, pin.dY).toPoint();
}

} // namespace

void TestMap::selectionBothWays()
{
    TestEnv env;
    ShownMainWindow shown(BerlinAndMunich(), "three.gpx", QSize(1000, 600));
    QVERIFY(shown.frame);
    QVERIFY(QTest::qWaitForWindowExposed(shown.frame));
    CMapWidget* map = shown.map;
    CWayfoldView* view = shown.view;
    QVERIFY(map->isVisible());
    QCOMPARE(int(map->Scene().Pins().size()), 3);
    // Ctrl+M hides and shows the map.
    QAction* toggle = shown.frame->ViewMenu()->actions().value(0);
    QVERIFY(toggle);
    QCOMPARE(toggle->text(), QStringLiteral("Map"));
    QCOMPARE(toggle->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
    toggle->trigger();
    QVERIFY(!map->isVisible());
    toggle->trigger();
    QVERIFY(map->isVisible());

    // A pin clicked selects its row; GC3 is in Munich, the others in Berlin.
    map->SetViewport(ViewAt(12, 52.5, 13.4, map->size()));
    QTest::mouseClick(map, Qt::LeftButton, {}, PinPoint(*shown.map, 0));
    QCOMPARE(view->RecordIndexOfRow(view->currentIndex().row()), 0);
    QCOMPARE(map->Scene().m_nSelectedRecord, 0);
    // Off the pins nothing changes.
    QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(5, map->height() - 40));
    QCOMPARE(view->RecordIndexOfRow(view->currentIndex().row()), 0);

    // A row selected in the list highlights its pin and, outside the view,
    // brings it to the middle.
    view->setCurrentIndex(view->model()->index(view->RowOfRecord(2), 0));
    QCOMPARE(map->Scene().m_nSelectedRecord, 2);
    QVERIFY(std::fabs(map->Viewport().dCenterX - UnitX(11.5)) < 1e-12);
    QVERIFY(std::fabs(map->Viewport().dCenterY - UnitY(48.1)) < 1e-12);
    // One inside the view leaves the view where it is.
    const MapViewport before = map->Viewport();
    view->setCurrentIndex(view->model()->index(view->RowOfRecord(2), 0));
    QCOMPARE(map->Viewport().dCenterX, before.dCenterX);
    // RecordAt undoes PinPoint: the pixel where the pin is drawn must lead back to its record.
    QCOMPARE(map->RecordAt(PinPoint(*shown.map, 2)), 2);
}

void TestMap::lateChangesKeepTheView()
{
    // The change states come after the list is shown; a map the user has
    // moved meanwhile stays where it is.
    TestEnv env;
    ShownMainWindow shown(BerlinAndMunich(), "three.gpx", QSize(1000, 600));
    QVERIFY(shown.frame);
    QVERIFY(QTest::qWaitForWindowExposed(shown.frame));
    CMapWidget* map = shown.map;
    // Stands for the user's own choice of view. The zoom and centre differ from the fit of all
    // three caches, so a new fit would show in the comparisons below.
    map->SetViewport(ViewAt(14, 52.52, 13.45, map->size()));
    const MapViewport before = map->Viewport();
    // Plays the late arrival of the change states, which makes the view tell the map about its
    // records again.
    shown.view->OnChangesApplied();
    map->Scene();
    QCOMPARE(map->Viewport().nZoom, before.nZoom);
    QCOMPARE(map->Viewport().dCenterX, before.dCenterX);
    QCOMPARE(map->Viewport().dCenterY, before.dCenterY);
}

void TestMap::contextMenuOnPin()
{
    TestEnv env;
    ShownMainWindow shown(BerlinAndMunich(), "three.gpx", QSize(1000, 600));
    QVERIFY(shown.frame);
    QVERIFY(QTest::qWaitForWindowExposed(shown.frame));
    CMapWidget* map = shown.map;
    map->SetViewport(ViewAt(14, 52.52, 13.45, map->size()));
    QStringList items;
    // The list's menu, for the pin's waypoint: measure from it.
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions())
            items << action->text();
        // Choosing the first entry, "Distance from This", does two jobs: it closes the menu so
        // that the test can go on, and it makes the sorting by distance that is checked at the
        // end.
        menu->setActiveAction(menu->actions().first());
        QTest::keyClick(menu, Qt::Key_Return);
    });
    const QPoint at = PinPoint(*shown.map, 1);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, map->mapToGlobal(at));
    QApplication::sendEvent(map, &event);
    // The marking commands too, as on the list.
    QCOMPARE(items, (QStringList{"Distance from This", "Distance from Home", "Set new Home", "",
                                 "Found it...", "Didn't find it...", "Write note...", "Clear mark",
                                 "", "Flag", "Personal note...", "Corrected coordinates..."}));
    // Holding the button still on a pin opens the same menu, and its release
    // is no click.
    {
        CModalDriver driver;
        QTest::mousePress(map, Qt::LeftButton, {}, at);
        // No release has been sent yet, so the menu must come from the held button alone. The wait
        // leaves time for the hold to be recognised.
        QTRY_COMPARE(driver.menus, 1);
        QTest::mouseRelease(map, Qt::LeftButton, {}, at);
        QVERIFY(driver.menuItems.value(0).startsWith("Distance from This"));
    }
    // Sorted by the distance from GC2, which is now the first row at 0 m.
    QCOMPARE(shown.view->GetItemText(0, 0), QStringLiteral("GC2"));
    QCOMPARE(shown.view->GetItemText(0, 2), QStringLiteral("0 m"));
    // Sorting moved GC2 to the first row, and the current row must have gone with it: it still
    // stands for record 1.
    QCOMPARE(shown.view->RecordIndexOfRow(shown.view->currentIndex().row()), 1);
}

void TestMap::doubleClickOpensPage()
{
    TestEnv env;
    ShownMainWindow shown(BerlinAndMunich(), "three.gpx", QSize(1000, 600));
    QVERIFY(shown.frame);
    QVERIFY(QTest::qWaitForWindowExposed(shown.frame));
    CMapWidget* map = shown.map;
    map->SetViewport(ViewAt(14, 52.52, 13.45, map->size()));
    // The tooltip names the waypoint and its description, as text.
    QHelpEvent help(QEvent::ToolTip, PinPoint(*shown.map, 1),
                    map->mapToGlobal(PinPoint(*shown.map, 1)));
    QApplication::sendEvent(map, &help);
    QVERIFY2(QToolTip::text().contains("GC2<br>Fish &amp; &lt;b&gt;chips&lt;/b&gt;"),
             qPrintable(QToolTip::text()));
    QToolTip::hideText();

    // Created before the double click, so that it is in place to record the page when it opens.
    CModalDriver driver;
    QTest::mouseDClick(map, Qt::LeftButton, {}, PinPoint(*shown.map, 1));
    // The page of GC2, as the list opens it, and GC2's row selected.
    QCOMPARE(driver.pages.size(), 1);
    QVERIFY(driver.pages[0].contains("GC2"));
    // GC1 lies close by in the same file. Its absence shows that the page holds the one waypoint
    // that was clicked.
    QVERIFY(!driver.pages[0].contains("GC1"));
    QCOMPARE(shown.view->RecordIndexOfRow(shown.view->currentIndex().row()), 1);
    // Off the pins a double click opens nothing.
    QTest::mouseDClick(map, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(driver.pages.size(), 1);
    // Enter on the map opens the selected waypoint's page.
    map->setFocus();
    QTest::keyClick(map, Qt::Key_Return);
    QCOMPARE(driver.pages.size(), 2);
    QVERIFY(driver.pages[1].contains("GC2"));
}

void TestMap::anotherFileRefits()
{
    TestEnv env;
    ShownMainWindow shown(BerlinAndMunich(), "three.gpx", QSize(1000, 600));
    QVERIFY(shown.frame);
    QVERIFY(QTest::qWaitForWindowExposed(shown.frame));
    CMapWidget* map = shown.map;
    // Selects a record number that the next file does not have. It holds one waypoint, record 0,
    // so a selection carried over would point past its end.
    shown.view->SelectRecord(2);
    QCOMPARE(map->Scene().m_nSelectedRecord, 2);
    const QString other = shown.dir.filePath("one.gpx");
    QFile file(other);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(GpxFile(Wpt("-33.87", "151.21", "GC9", "Geocache")));
    file.close();
    shown.app.OpenDocumentFile(other);
    QCOMPARE(shown.view->GetItemCount(), 1);
    QCOMPARE(int(map->Scene().Pins().size()), 1);
    QCOMPARE(map->Scene().Pins()[0].nRecord, 0);
    // Fitted to the new file, with nothing of the old one selected.
    QVERIFY(std::fabs(map->Viewport().dCenterX - UnitX(151.21)) < 1e-9);
    QVERIFY(map->Scene().m_nSelectedRecord != 2);

    // A file added to the set fits the map to the whole set anew, though the
    // first file is the same.
    const QString added = shown.dir.filePath("two.gpx");
    QVERIFY(WriteBytes(added, GpxFile(Wpt("-33.87", "151.41", "GC8", "Geocache"))));
    // The second argument adds the file to the open set instead of replacing it. The caches at
    // 151.21 and 151.41 then have their middle at 151.31, where the map must be centred.
    shown.app.OpenDocumentFiles({added}, true);
    QCOMPARE(int(map->Scene().Pins().size()), 2);
    QVERIFY(std::fabs(map->Viewport().dCenterX - UnitX(151.31)) < 1e-6);
}

void TestMap::filterApplies()
{
    TestEnv env;
    ShownMainWindow shown(BerlinAndMunich(), "three.gpx", QSize(1000, 600));
    QVERIFY(shown.frame);
    QVERIFY(QTest::qWaitForWindowExposed(shown.frame));
    CMapWidget* map = shown.map;
    QCOMPARE(int(map->Scene().Pins().size()), 3);
    CRowFilter filter;
    filter.strText = QStringLiteral("GC3");
    shown.view->SetFilter(filter);
    QCOMPARE(int(map->Scene().Pins().size()), 1);
    QCOMPARE(map->Scene().Pins()[0].nRecord, 2);
    // Every filter that leaves waypoints fits the map to them, wherever the
    // user had taken it.
    const MapViewport one = FitViewport(map->Scene().Pins(), 0, 0, map->size());
    QCOMPARE(map->Viewport().nZoom, one.nZoom);
    QVERIFY(std::fabs(map->Viewport().dCenterX - UnitX(11.5)) < 1e-9);
    const MapViewport berlin = ViewAt(13, 52.5, 13.4, map->size());
    // Moves the map away from the fit, so that clearing the filter has to bring it back; a map
    // that had simply stayed would fail.
    map->SetViewport(berlin);
    shown.view->SetFilter(CRowFilter());
    QCOMPARE(int(map->Scene().Pins().size()), 3);
    const MapViewport fitted = FitViewport(map->Scene().Pins(), 0, 0, map->size());
    QCOMPARE(map->Viewport().nZoom, fitted.nZoom);
    QCOMPARE(map->Viewport().dCenterX, fitted.dCenterX);
    // Three caches from Berlin to Munich need a lower zoom than one alone, which shows that the
    // two fits compared above really differ.
    QVERIFY(fitted.nZoom < one.nZoom);
    // One that leaves none keeps the view.
    map->SetViewport(berlin);
    CRowFilter none;
    none.strText = QStringLiteral("no such cache");
    shown.view->SetFilter(none);
    QCOMPARE(int(map->Scene().Pins().size()), 0);
    QCOMPARE(map->Viewport().nZoom, berlin.nZoom);
    QCOMPARE(map->Viewport().dCenterX, berlin.dCenterX);
    // Brings the three pins back, so the next step starts from the full list and the single pin at
    // the end must come from the filter set while the map was hidden.
    shown.view->SetFilter(CRowFilter());

    // Hidden, the map does no work until it is seen again.
    shown.frame->MapDock()->toggleViewAction()->trigger();
    QVERIFY(!map->isVisible());
    shown.view->SetFilter(filter);
    shown.frame->MapDock()->toggleViewAction()->trigger();
    QCOMPARE(int(map->Scene().Pins().size()), 1);
}

void TestMap::settingsPage()
{
    TestEnv env;
    ClearTileCache();
    TileServer server;
    QVERIFY(server.Start());
    ShownMainWindow shown(BerlinAndMunich(), "three.gpx", QSize(1000, 600));
    QVERIFY(shown.frame);
    QVERIFY(QTest::qWaitForWindowExposed(shown.frame));
    shown.map->repaint();
    QVERIFY(!shown.map->TileSource());

    bool defaultsShown = false;
    QStringList messagesOnBadAddress;
    // The first function opens the sheet and the second works on it while it is open. A failed
    // QVERIFY in the second leaves that function alone, so results are kept in variables outside
    // and checked after the sheet has closed.
    const ModalRun run = RunModal(
        [&] { shown.frame->SettingsAction()->trigger(); },
        [&](QDialog* dialog) {
            auto* sheet = qobject_cast<CSettingsPropSheet*>(dialog);
            QVERIFY(sheet);
            ClickTab(*sheet, CSettingsPropSheet::kPageMap);
            CPropMap& page = sheet->m_pageMap;
            defaultsShown =
                Child<QRadioButton>(page, "backgroundNone")->isChecked() &&
                Child<QLineEdit>(page, "tileUrl")->text() == DefaultTileUrl() &&
                Child<QLineEdit>(page, "tileUrl")->cursorPosition() == 0 &&
                Child<QLineEdit>(page, "attribution")->text() == DefaultTileAttribution() &&
                !Child<QLineEdit>(page, "tileUrl")->isEnabled() &&
                !Child<QLineEdit>(page, "mbTilesFile")->isEnabled();
            // The click goes near the left edge, on the round indicator. The widget can be wider
            // than its text, and a click in its middle could then miss the part that reacts.
            QTest::mouseClick(
                Child<QRadioButton>(page, "backgroundOnline"), Qt::LeftButton, {},
                QPoint(8, Child<QRadioButton>(page, "backgroundOnline")->height() / 2));
            QVERIFY(Child<QLineEdit>(page, "tileUrl")->isEnabled());
            // An address tiles cannot be fetched from keeps the sheet open.
            TypeText(Child<QLineEdit>(page, "tileUrl"), "file:///tmp/{z}/{x}/{y}.png");
            QTest::mouseClick(DialogButton(*sheet, QDialogButtonBox::Ok), Qt::LeftButton);
            // The messages are copied and cleared after the first OK, so the check at the end
            // covers just what came later: the good address must be accepted without any message.
            messagesOnBadAddress = env.ui.messages;
            env.ui.messages.clear();
            QVERIFY(sheet->isVisible());
            TypeText(Child<QLineEdit>(page, "tileUrl"), server.Template());
            QTest::mouseClick(DialogButton(*sheet, QDialogButtonBox::Ok), Qt::LeftButton);
        });
    QVERIFY(!run.leftOpen);
    QVERIFY(defaultsShown);
    QCOMPARE(messagesOnBadAddress.size(), 1);
    QVERIFY(messagesOnBadAddress[0].startsWith("The tile address must be an http or https"));
    const MapSettings stored = ReadMapSettings();
    QCOMPARE(stored.nBackground, int(kMapOnlineTiles));
    QCOMPARE(stored.strTileUrl, server.Template());
    // Only what was changed is written.
    QVERIFY(!OpenProfile()->contains("Map/Attribution"));
    QVERIFY(!OpenProfile()->contains("Map/MbTiles"));
    // The map takes the new choice at once and fetches from it.
    QVERIFY(shown.map->TileSource());
    shown.map->repaint();
    QTRY_VERIFY_WITH_TIMEOUT(!server.requests.isEmpty(), 10000);
    QCOMPARE(env.ui.messages, QStringList());
}

void TestMap::dockKeptWithWindow()
{
    // Outlives all three windows, so what one stores on closing is there for the next. The first
    // moves the dock, the second finds it moved and hides it, and the third finds it hidden.
    TestEnv env;
    {
        ShownMainWindow shown(BerlinAndMunich(), "three.gpx", QSize(1000, 600));
        QVERIFY(shown.frame);
        QVERIFY(QTest::qWaitForWindowExposed(shown.frame));
        CMapDock* dock = shown.frame->MapDock();
        // Beside the list on the right at first.
        QCOMPARE(shown.frame->dockWidgetArea(dock), Qt::RightDockWidgetArea);
        shown.frame->addDockWidget(Qt::LeftDockWidgetArea, dock);
        shown.frame->resizeDocks({dock}, {300}, Qt::Horizontal);
        // The width settles after the call, hence the wait, and the layout may not grant it to the
        // pixel, hence the 10 pixels either way.
        QTRY_VERIFY(std::abs(dock->width() - 300) <= 10);
        // Closing is what stores the layout, so the dock must have its new place and width before
        // this line.
        shown.frame->close();
    }
    {
        ShownMainWindow shown(BerlinAndMunich(), "three.gpx", QSize(1000, 600));
        QVERIFY(QTest::qWaitForWindowExposed(shown.frame));
        CMapDock* dock = shown.frame->MapDock();
        QCOMPARE(shown.frame->dockWidgetArea(dock), Qt::LeftDockWidgetArea);
        QVERIFY(dock->isVisible());
        QVERIFY2(std::abs(dock->width() - 300) <= 10, qPrintable(QString::number(dock->width())));
        QTest::keyClick(shown.frame, Qt::Key_M, Qt::ControlModifier);
        QVERIFY(!dock->isVisible());
        shown.frame->close();
    }
    ShownMainWindow shown(BerlinAndMunich(), "three.gpx", QSize(1000, 600));
    QVERIFY(QTest::qWaitForWindowExposed(shown.frame));
    QVERIFY(!shown.frame->MapDock()->isVisible());
    // The menu's check mark has to agree with the hidden dock, or the first Ctrl+M in the new
    // window would do the wrong thing.
    QVERIFY(!shown.frame->MapDock()->toggleViewAction()->isChecked());
}

void TestMap::lowerZoomUntilTileArrives()
{
    // Zoom 0 is in the file, zoom 1 is not: the zoom-1 view shows the world
    // tile scaled up instead of the plain ground.
    QTemporaryDir dir;
    const QString path = dir.filePath("low.mbtiles");
    QImage world(256, 256, QImage::Format_RGB32);
    // Blue with the north-west quarter red. Tiles of one colour would not show whether each zoom-1
    // tile is filled from the matching quarter of the world tile.
    world.fill(Qt::blue);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            world.setPixel(x, y, qRgb(255, 0, 0));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "low");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, "
                       "tile_row INTEGER, tile_data BLOB)"));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        world.save(&buffer, "PNG");
        q.prepare("INSERT INTO tiles VALUES (0, 0, 0, ?)");
        q.addBindValue(bytes);
        QVERIFY(q.exec());
        db.close();
    }
    QSqlDatabase::removeDatabase("low");
    CMbTilesSource source(path);
    QCOMPARE(source.ErrorText(), QString());
    CMapScene scene;
    MapViewport view;
    // At zoom 1 the world is 512 pixels wide and fills the picture, with the zoom-0 tile at twice
    // its size. Pixel (60, 60) comes from (30, 30) in the red quarter, while (450, 60) comes from
    // (225, 30), which is blue.
    view.nZoom = 1;
    view.nWidth = view.nHeight = 512;
    const QImage image = Paint(view, scene, &source);
    // The red quarter of the world tile covers the north-west tile.
    QCOMPARE(image.pixel(60, 60), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(450, 60), QColor(Qt::blue).rgb());
    QCOMPARE(image.pixel(60, 450), QColor(Qt::blue).rgb());
}

// Makes the QApplication that the widgets need and runs the private slots in the order they are
// declared. The include after it is required because classes with Q_OBJECT are defined in a .cpp,
// so their generated code has to be compiled in here.
QTEST_MAIN(TestMap)
#include "tst_map.moc"
