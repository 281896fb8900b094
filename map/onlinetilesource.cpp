/*
 * Fetches tiles over the network without making the caller wait. Tile answers from memory, or
 * queues the key and returns a null image; StartNext turns queued keys into running requests, and
 * OnFinished stores the picture, emits tileArrived and calls StartNext again. A drawing that
 * follows the signal then finds the tile in m_tiles. A key waits in m_queued, runs in
 * m_runningKeys or rests in m_failed, and Tile queues none of these again; BeginFrame empties only
 * the waiting part.
 */
#include "map/onlinetilesource.h"

#include "geo/mercator.h"
#include "viewer/nocookiejar.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

int KeyZoom(quint64 key)
{
    // KeyZoom, KeyX and KeyY undo CTileSource::Key and must follow its layout: zoom from bit 48, x
    // in bits 24 to 47, y in the low 24.
    return int(key >> 48);
}
int KeyX(quint64 key)
{
    return int((key >> 24) & 0xffffff);
}
int KeyY(quint64 key)
{
    return int(key & 0xffffff);
}

} // namespace

COnlineTileSource::COnlineTileSource(const QString& strTemplate, const QString& strAttribution,
                                     const QString& cacheFolder, QObject* parent)
    : CTileSource(parent), m_strTemplate(strTemplate), m_bUsable(IsFetchableTileUrl(strTemplate)),
      m_pNetwork(new QNetworkAccessManager(this))
{
    m_strAttribution = strAttribution;
    if (!m_bUsable)
        m_strError = QStringLiteral("The tile address \"%1\" is not an http or https address.")
                         .arg(strTemplate);
    m_pNetwork->setCookieJar(new CNoCookieJar(m_pNetwork));
    // A redirect may go from http to https, never the other way.
    m_pNetwork->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!cacheFolder.isEmpty()) {
        auto* cache = new QNetworkDiskCache(m_pNetwork);
        cache->setCacheDirectory(cacheFolder);
        cache->setMaximumCacheSize(kCacheBytes);
        m_pNetwork->setCache(cache);
    }
    connect(m_pNetwork, &QNetworkAccessManager::finished, this, &COnlineTileSource::OnFinished);
}

COnlineTileSource::~COnlineTileSource()
{
    // The replies are the manager's children; none may report to a half-gone
    // source.
    disconnect(m_pNetwork, nullptr, this, nullptr);
    // abort() emits finished at once. Were OnFinished still connected, it would erase from
    // m_running and start queued requests during this loop.
    const auto running = m_running.keys();
    for (QNetworkReply* reply : running)
        reply->abort();
}

QString COnlineTileSource::UserAgent()
{
    return QStringLiteral("Wayfold/%1.%2.%3.%4")
        .arg(WAYFOLD_VERSION_MAJOR)
        .arg(WAYFOLD_VERSION_MINOR)
        .arg(WAYFOLD_VERSION_PATCH)
        .arg(WAYFOLD_VERSION_BUILD);
}

QImage COnlineTileSource::CachedTile(int zoom, int x, int y)
{
    if (const QImage* cached = m_tiles.object(Key(zoom, x, y)))
        return *cached;
    return QImage();
}

QImage COnlineTileSource::Tile(int zoom, int x, int y)
{
    // Tested before Key, which keeps only 24 bits of x and y and would turn -1 into 16777215.
    if (!m_bUsable || zoom < m_nMinZoom || zoom > m_nMaxZoom || x < 0 || y < 0 ||
        x >= TileCount(zoom) || y >= TileCount(zoom))
        return QImage();
    const quint64 key = Key(zoom, x, y);
    if (const QImage* cached = m_tiles.object(key))
        return *cached;
    if (m_failed.contains(key) || m_runningKeys.contains(key) || m_queued.contains(key))
        return QImage();
    m_queue.push_back(key);
    m_queued.insert(key);
    StartNext();
    return QImage();
}

void COnlineTileSource::BeginFrame()
{
    // Both are cleared together: a key left in m_queued alone would be turned away by Tile and
    // never fetched. Running requests go on and can still fill the cache.
    m_queue.clear();
    m_queued.clear();
}

bool COnlineTileSource::IsBusy() const
{
    return !m_queue.empty() || !m_running.isEmpty();
}

void COnlineTileSource::StartNext()
{
    while (m_running.size() < kMaxConnections && !m_queue.empty()) {
        const quint64 key = m_queue.front();
        m_queue.pop_front();
        m_queued.remove(key);
        QNetworkRequest request(
            QUrl(ExpandTileUrl(m_strTemplate, KeyZoom(key), KeyX(key), KeyY(key))));
        request.setHeader(QNetworkRequest::UserAgentHeader, UserAgent());
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        // The default: a fresh cached tile is used as it is, a stale one is
        // checked with the server first.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::PreferNetwork);
        // In milliseconds. A silent server would otherwise hold one of the two slots; after 30
        // seconds without data the request ends as an error.
        request.setTransferTimeout(30000);
        QNetworkReply* reply = m_pNetwork->get(request);
        m_running.insert(reply, key);
        m_runningKeys.insert(key);
    }
}

void COnlineTileSource::OnFinished(QNetworkReply* reply)
{
    // Deferred because the reply is still emitting its signal; it stays readable for the rest of
    // this function.
    reply->deleteLater();
    const auto it = m_running.find(reply);
    if (it == m_running.end())
        return;
    const quint64 key = it.value();
    m_running.erase(it);
    m_runningKeys.remove(key);
    QImage image;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An answer without an error can still lack a picture, such as a 204; its image stays null and
    // the key counts as failed.
    if (reply->error() == QNetworkReply::NoError && status == 200)
        image.loadFromData(reply->readAll());
    if (image.isNull()) {
        m_failed.insert(key);
        // Until one tile has come, the plain ground says why it is plain.
        if (m_nArrived == 0) {
            const QString reason =
                reply->error() != QNetworkReply::NoError
                    ? reply->errorString()
                    : QStringLiteral("the server answered %1 without a picture").arg(status);
            m_strError = QStringLiteral("No map tiles could be fetched from %1: %2.")
                             .arg(reply->url().host(), reason);
            // No tile came, but the signal asks for a new drawing, which can then read m_strError.
            emit tileArrived();
        }
    } else {
        ++m_nArrived;
        m_strError.clear();
        m_tiles.insert(key, new QImage(image));
        emit tileArrived();
    }
    // Runs after failures too, so that a freed slot takes the next waiting key.
    StartNext();
}
