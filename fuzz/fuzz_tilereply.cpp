// A tile server's answer, any bytes: header lines ("200", "Content-Length:
// N", "Location: URL") up to an empty line, then the body, cut into pieces
// at every 0xff byte. However the answer goes, the tile's body never grows
// past the cap, a redirect is followed only on the same server, and a
// picture that comes is within a tile's size.

#include "fuzzsupport.h"

#include "map/tiletransfer.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype headEnd = input.indexOf("\n\n");
    const QByteArray head = headEnd < 0 ? input : input.left(headEnd);
    const QByteArray body = headEnd < 0 ? QByteArray() : input.mid(headEnd + 2);
    const QUrl requested(QStringLiteral("http://tiles.example:8080/3/4/2.png"));
    CTileTransfer transfer(requested);
    bool gaveUp = false;
    QUrl at = requested;
    for (const QByteArray& rawLine : head.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith("Location:")) {
            const QUrl target = at.resolved(QUrl::fromEncoded(line.mid(9).trimmed()));
            const bool followed = transfer.Redirect(target);
            FUZZ_CHECK(!followed || IsSameServer(requested, target));
            if (followed)
                at = target;
            gaveUp = gaveUp || !followed;
        } else if (line.startsWith("Content-Length:")) {
            bool ok = false;
            const qint64 length = line.mid(15).trimmed().toLongLong(&ok);
            if (!transfer.Headers(200, ok ? length : -1))
                gaveUp = true;
            FUZZ_CHECK(!ok || length <= kMaxTileBytes || transfer.Failed());
        } else if (!line.isEmpty()) {
            bool ok = false;
            const int status = line.toInt(&ok);
            if (ok && !transfer.Headers(status, -1))
                gaveUp = true;
        }
    }
    // The body comes in pieces; repeated, a small one stands for a long one.
    const QList<QByteArray> pieces = body.split('\xff');
    for (int round = 0; round < (body.size() < 64 ? 4 : 1); ++round)
        for (const QByteArray& piece : pieces) {
            transfer.Data(piece);
            FUZZ_CHECK(transfer.BodySize() <= kMaxTileBytes);
        }
    const QImage image = transfer.Finish();
    FUZZ_CHECK(image.isNull() == transfer.Failed());
    FUZZ_CHECK(!gaveUp || image.isNull());
    FUZZ_CHECK(image.width() <= kMaxTileSide && image.height() <= kMaxTileSide);
    return 0;
}
