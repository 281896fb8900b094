/*
 * Accepts connections on a local port, parses each request head, records it and sends an answer
 * picked by its path. A request passes from Serve to Answer, which waits briefly and then writes
 * through Send or straight to the socket. Serve raises the count of open requests and Done lowers
 * it, so maxActive ends up as the most that were under way at one time. It all runs on signals and
 * timers, so the test's thread must keep its event loop running for anything to be answered.
 */
#pragma once
// A picture server on the loopback interface for the tests of pictures kept
// offline: it answers a few paths with pictures and with the ways a server
// goes wrong, and records every request it was sent.

#include <QBuffer>
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

class CPictureServer : public QObject
{
public:
    struct Request
    {
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // lower-case names
    };

    CPictureServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                Serve(socket);
        });
        // Port 0 lets the system pick a free one, which keeps parallel test runs apart; Url reads
        // the port back.
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    bool IsListening() const { return m_server.isListening(); }
    QString Url(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    // A PNG of `size` pixels in `colour`.
    static QByteArray Png(QSize size, QColor colour)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    QList<Request> requests;
    // The highest number of requests open at once, for tests of a limit on parallel transfers.
    int maxActive = 0;

private:
    void Serve(QTcpSocket* socket)
    {
        // Each connection has its own buffer, shared with the lambda so that it outlives this call
        // and keeps its bytes between reads.
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, received] {
            *received += socket->readAll();
            // The head may arrive in pieces; nothing is parsed until the blank line that ends it
            // is there.
            const qsizetype end = received->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = received->left(end).split('\n');
            received->remove(0, end + 4);
            Request request;
            // "GET /red.png HTTP/1.1" gives "/red.png". value() yields an empty array where a part
            // is missing, and such a path ends in the 404 below.
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
            }
            requests << request;
            ++m_nActive;
            maxActive = std::max(maxActive, m_nActive);
            Answer(socket, request.path);
        });
    }

    void Done(QTcpSocket* socket)
    {
        --m_nActive;
        // disconnectFromHost() waits until the written bytes have gone out, so it may directly
        // follow a write.
        socket->disconnectFromHost();
    }

    void Send(QTcpSocket* socket, const QByteArray& status, const QByteArray& type,
              const QByteArray& body, const QByteArray& extra = QByteArray())
    {
        // The cookie goes out with each answer made here, so the recorded headers of later
        // requests show whether a client sends it back. `extra` holds whole header lines, each
        // with its own line end, because the blank line before the body follows directly.
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: " + type +
                      "\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nSet-Cookie: session=secret; Path=/\r\nConnection: close\r\n" + extra +
                      "\r\n" + body);
    }

    void Answer(QTcpSocket* socket, const QByteArray& path)
    {
        // Each answer waits a moment, so that transfers overlap and the
        // number of them at a time shows.
        QTimer::singleShot(50, socket, [this, socket, path] {
            // Matching by prefix gives a test many distinct addresses for one colour, and it also
            // serves "/red-moved.png", where the redirect below leads.
            if (path.startsWith("/red") || path.startsWith("/blue") || path.startsWith("/green")) {
                const QColor colour = path.startsWith("/red")    ? QColor(Qt::red)
                                      : path.startsWith("/blue") ? QColor(Qt::blue)
                                                                 : QColor(Qt::green);
                Send(socket, "200 OK", "image/png", Png(QSize(40, 30), colour));
                Done(socket);
            } else if (path == "/text.png") {
                Send(socket, "200 OK", "text/html", "<html>not a picture</html>");
                Done(socket);
            } else if (path == "/missing.png") {
                Send(socket, "404 Not Found", "text/plain", "gone");
                Done(socket);
            } else if (path == "/to-ftp.png") {
                Send(socket, "302 Found", "text/plain", "", "Location: ftp://127.0.0.1/x.png\r\n");
                Done(socket);
            } else if (path == "/to-red.png") {
                Send(socket, "302 Found", "text/plain", "", "Location: /red-moved.png\r\n");
                Done(socket);
            } else if (path == "/huge.png") {
                // Says more than 20 MB before sending any of it.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                              "Content-Length: 25000000\r\nConnection: close\r\n\r\n");
                // Closes with none of the announced body sent, so a client can refuse the picture
                // by its Content-Length alone.
                Done(socket);
            } else if (path == "/stream.png") {
                // Says nothing of its size and sends more than 20 MB.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                              "Connection: close\r\n\r\n");
                // 22 blocks of 1,048,576 bytes make 23,068,672. Without a Content-Length the body
                // ends when the connection closes, so a client has to count what it receives.
                const QByteArray mb(1024 * 1024, 'x');
                for (int i = 0; i < 22 && socket->state() == QAbstractSocket::ConnectedState; ++i)
                    socket->write(mb);
                Done(socket);
            } else if (path == "/slow.png") {
                // A byte now and then, never the whole picture.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                              "Content-Length: 100000\r\nConnection: close\r\n\r\n");
                // At one byte every 100 ms the 100,000 bytes would take 10,000 seconds, so in
                // practice the client has to give up. The timer belongs to the socket and goes
                // with it.
                auto* drip = new QTimer(socket);
                connect(drip, &QTimer::timeout, socket, [socket] { socket->write("x"); });
                drip->start(100);
                // Done is not called on this path, so the request stops counting as open only when
                // the connection ends.
                connect(socket, &QTcpSocket::disconnected, this, [this] { --m_nActive; });
            } else {
                Send(socket, "404 Not Found", "text/plain", "");
                Done(socket);
            }
        });
    }

    QTcpServer m_server;
    int m_nActive = 0;
};
