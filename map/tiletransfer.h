#pragma once
// One tile's answer, judged as it comes and apart from the network so that
// every step can be tried with any bytes: the status and declared length,
// each redirect, each piece of the body, and at the end the picture. A body
// past the cap, a redirect to another server, an answer other than 200 and
// bytes that are no picture (or too large a one) each give up the tile with
// a reason.

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QString>
#include <QUrl>

// The largest tile body taken; a larger one is given up as it comes.
constexpr qint64 kMaxTileBytes = 2 * 1024 * 1024;
// The largest side of a tile's picture; tiles are 256 or 512 pixels, and a
// picture of this side fits the decoder's limit below.
constexpr int kMaxTileSide = 2048;
// What one decoded picture may take, in megabytes.
constexpr int kMaxPictureMegabytes = 20;

// The picture in `bytes`; a null image, with `reason` set, for bytes that
// are no picture or a picture larger than a tile may be (checked before it
// is decoded, so a small file that unpacks to gigabytes is refused).
QImage DecodeTile(const QByteArray& bytes, QString& reason);

// Whether `to` is on the same server as `from`: the same scheme, host and
// port (the scheme's default port when none is given). False for any
// address that is not valid.
bool IsSameServer(const QUrl& from, const QUrl& to);

class CTileTransfer
{
public:
    explicit CTileTransfer(const QUrl& url) : m_url(url) {}

    // The answer's status and the length its headers declare (-1 when none):
    // false when the tile is given up (an answer other than 200, or a
    // declared length past the cap; only the latter needs the transfer
    // stopped, see DeclaredTooLong).
    bool Headers(int status, qint64 declaredLength);
    // The server sends the request on to `target`: false, giving the tile
    // up, unless it stays on the same server.
    bool Redirect(const QUrl& target);
    // A piece of the body: false, giving the tile up, once the body grows
    // past the cap; the body of an answer given up already is only counted.
    bool Data(QByteArrayView bytes);
    // The tile is given up for `reason` (a stall, the time budget, the
    // network's error); the first reason stays.
    void Fail(const QString& reason);
    // The answer is complete: its picture, or a null image with Reason() set.
    QImage Finish();

    static bool DeclaredTooLong(qint64 declaredLength) { return declaredLength > kMaxTileBytes; }
    bool Failed() const { return !m_strReason.isEmpty(); }
    const QString& Reason() const { return m_strReason; }
    qint64 BodySize() const { return m_body.size(); }

private:
    QUrl m_url;
    QByteArray m_body;
    qint64 m_nReceived = 0;
    QString m_strReason;
    int m_nStatus = 0;
};
