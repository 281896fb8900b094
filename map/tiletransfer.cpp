/*
 * Collects one tile's answer and turns it into a picture or a reason for refusal. Headers records
 * the status, Data gathers the body under a byte cap, and Finish decodes what was gathered. The
 * reason text doubles as the failed state: once it is set, the other steps stop accepting the
 * tile. A redirect has to go to Redirect and not Headers, which fails any status but 200.
 */
#include "map/tiletransfer.h"

#include "common/textformat.h"

#include <QBuffer>
#include <QImageReader>

QImage DecodeTile(const QByteArray& bytes, QString& reason)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kMaxPictureMegabytes);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxTileSide || size.height() > kMaxTileSide)) {
        reason = CFormat("a tile is a picture of %dx%d pixels, larger than a tile may be",
                         size.width(), size.height());
        return QImage();
    }
    // Some formats give no size before decoding, so the result is measured again below; until then
    // only the allocation limit bounds the work.
    QImage image = reader.read();
    if (image.isNull())
        reason = QStringLiteral("a tile is not a picture");
    else if (image.width() > kMaxTileSide || image.height() > kMaxTileSide) {
        reason = CFormat("a tile is a picture of %dx%d pixels, larger than a tile may be",
                         image.width(), image.height());
        image = QImage();
    }
    return image;
}

bool IsSameServer(const QUrl& from, const QUrl& to)
{
    if (!from.isValid() || !to.isValid() || from.host().isEmpty())
        return false;
    const QString scheme = from.scheme().toLower();
    const int defaultPort = scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1;
    return to.scheme().toLower() == scheme &&
           to.host().compare(from.host(), Qt::CaseInsensitive) == 0 &&
           to.port(defaultPort) == from.port(defaultPort);
}

bool CTileTransfer::Headers(int status, qint64 declaredLength)
{
    if (Failed())
        return false;
    m_nStatus = status;
    if (status != 200) {
        Fail(CFormat("the server answered %d without a picture", status));
        return false;
    }
    // A length of -1 passes here, which leaves the cap to the count in Data.
    if (declaredLength > kMaxTileBytes) {
        Fail(CFormat("the server offered a tile of %lld bytes, more than the %lld a tile may have",
                     static_cast<long long>(declaredLength),
                     static_cast<long long>(kMaxTileBytes)));
        return false;
    }
    return true;
}

bool CTileTransfer::Redirect(const QUrl& target)
{
    if (Failed())
        return false;
    // What came before the redirect was no tile.
    m_body.clear();
    // The cap applies to the final answer alone, so bytes of a redirect's body must not count
    // towards it.
    m_nReceived = 0;
    if (IsSameServer(m_url, target)) {
        m_url = target;
        return true;
    }
    Fail(QStringLiteral("the server sent the request on to another server (%1), which is "
                        "not followed")
             .arg(target.host().isEmpty() ? target.scheme() : target.host()));
    return false;
}

bool CTileTransfer::Data(QByteArrayView bytes)
{
    // An answer given up already is counted on and dropped, so that a
    // refusal without end is stopped too.
    m_nReceived += bytes.size();
    // Exactly 2097152 bytes still pass; one more fails.
    if (m_nReceived > kMaxTileBytes) {
        m_body.clear();
        Fail(CFormat("the server sent a tile of more than the %lld bytes a tile may have",
                     static_cast<long long>(kMaxTileBytes)));
        return false;
    }
    if (!Failed())
        m_body.append(bytes);
    // True here means keep reading, not that the tile is good: a failed answer under the cap also
    // gets it.
    return true;
}

void CTileTransfer::Fail(const QString& reason)
{
    // Failed() tests this text, so a reason must not be empty.
    if (m_strReason.isEmpty())
        m_strReason = reason;
}

QImage CTileTransfer::Finish()
{
    if (Failed())
        return QImage();
    // Still 0 if Headers never ran, so that is refused too.
    if (m_nStatus != 200) {
        Fail(CFormat("the server answered %d without a picture", m_nStatus));
        return QImage();
    }
    QString reason;
    QImage image = DecodeTile(m_body, reason);
    m_body.clear();
    if (image.isNull())
        Fail(reason);
    return image;
}
