#include "map/onlinetilesource.h"

#include "common/textformat.h"
#include "geo/mercator.h"
#include "viewer/nocookiejar.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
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
    m_strFailedWhat = QStringLiteral("did not come from %1").arg(QUrl(strTemplate).host());
    m_pNetwork->setCookieJar(new CNoCookieJar(m_pNetwork));
    // Each redirect is looked at: only one on the same server is followed, so
    // that nothing goes to a host the settings never named.
    m_pNetwork->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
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
    const auto running = m_running.keys();
    for (QNetworkReply* reply : running) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
    }
}

QString COnlineTileSource::UserAgent()
{
    return QStringLiteral("Wayfold/%1.%2.%3.%4")
        .arg(WAYFOLD_VERSION_MAJOR)
        .arg(WAYFOLD_VERSION_MINOR)
        .arg(WAYFOLD_VERSION_PATCH)
        .arg(WAYFOLD_VERSION_BUILD);
}

void COnlineTileSource::SetTimeLimits(int nStallMs, int nBudgetMs)
{
    m_nStallMs = nStallMs > 0 ? nStallMs : kStallMs;
    m_nBudgetMs = nBudgetMs > 0 ? nBudgetMs : kBudgetMs;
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
        QNetworkReply* reply = m_pNetwork->get(request);
        // The network's thread stops reading once this much waits unread,
        // so that a server faster than this thread fills no queue.
        reply->setReadBufferSize(kReadBufferBytes);
        m_running.insert(reply, Running{key, CTileTransfer(request.url())});
        m_runningKeys.insert(key);

        // The stall timer starts again with every sign of life; the budget
        // runs once. Both belong to the reply and go with it.
        auto* stall = new QTimer(reply);
        stall->setSingleShot(true);
        connect(stall, &QTimer::timeout, this, [this, reply, ms = m_nStallMs] {
            GiveUp(reply, CFormat("the server sent nothing for %d s", (ms + 999) / 1000));
        });
        stall->start(m_nStallMs);
        QTimer::singleShot(m_nBudgetMs, reply, [this, reply, ms = m_nBudgetMs] {
            GiveUp(reply, CFormat("a tile took longer than %d s", (ms + 999) / 1000));
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply, stall] {
            stall->start();
            const auto it = m_running.find(reply);
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // A redirect is judged when it is redirected (or, without a
            // target, when it ends).
            if (it == m_running.end() || !status.isValid() ||
                (status.toInt() >= 300 && status.toInt() < 400))
                return;
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            const qint64 declared = length.isValid() ? length.toLongLong() : -1;
            // Another status ends by itself, its body counted against the cap.
            if (!it->transfer.Headers(status.toInt(), declared) &&
                CTileTransfer::DeclaredTooLong(declared))
                GiveUp(reply, QString());
        });
        connect(reply, &QNetworkReply::redirected, this, [this, reply, stall](const QUrl& target) {
            stall->start();
            const auto it = m_running.find(reply);
            if (it == m_running.end())
                return;
            if (it->transfer.Redirect(reply->url().resolved(target)))
                emit reply->redirectAllowed();
            else
                GiveUp(reply, QString());
        });
        connect(reply, &QNetworkReply::readyRead, this, [this, reply, stall] {
            stall->start();
            const auto it = m_running.find(reply);
            if (it == m_running.end())
                return;
            // Taken as it comes, so the reply never holds more than the cap.
            if (!it->transfer.Data(reply->readAll()))
                GiveUp(reply, QString());
        });
    }
}

void COnlineTileSource::GiveUp(QNetworkReply* reply, const QString& reason)
{
    const auto it = m_running.find(reply);
    if (it == m_running.end())
        return;
    if (!reason.isEmpty())
        it->transfer.Fail(reason);
    // Reports through OnFinished, at once or from the event loop.
    reply->abort();
}

void COnlineTileSource::OnFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    const auto it = m_running.find(reply);
    if (it == m_running.end())
        return;
    const quint64 key = it->key;
    CTileTransfer transfer = std::move(it->transfer);
    m_running.erase(it);
    m_runningKeys.remove(key);
    if (reply->error() != QNetworkReply::NoError)
        transfer.Fail(reply->errorString());
    else
        transfer.Data(reply->readAll());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!transfer.Failed())
        transfer.Headers(status.toInt(), -1);
    const QImage image = transfer.Finish();
    if (image.isNull()) {
        m_failed.insert(key);
        NoteFailedTile(transfer.Reason());
        // Until one tile has come, the plain ground says why it is plain.
        if (m_nArrived == 0)
            m_strError = QStringLiteral("No map tiles could be fetched from %1: %2.")
                             .arg(QUrl(m_strTemplate).host(), transfer.Reason());
        emit tileArrived();
    } else {
        ++m_nArrived;
        m_strError.clear();
        m_tiles.insert(key, new QImage(image));
        emit tileArrived();
    }
    StartNext();
}
