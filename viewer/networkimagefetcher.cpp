/*
 * Downloads pictures over HTTP without blocking and hands each decoded one out by signal. Fetch
 * starts a transfer and enters its reply in m_received, where OnReadyRead gathers the bytes until
 * OnFinished decodes them. A reply missing from that table is no longer wanted, so late signals
 * for it are ignored. Addresses stay in m_asked even after a failure, so only Reset allows another
 * try.
 */
#include "viewer/networkimagefetcher.h"

#include "viewer/nocookiejar.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
constexpr int kMaxRedirects = 5;
} // namespace

CNetworkImageFetcher::CNetworkImageFetcher(QObject* parent) : QObject(parent) {}

CNetworkImageFetcher::~CNetworkImageFetcher()
{
    // Runs while the members still exist; the manager, a child object, is deleted later by the
    // QObject base.
    Reset();
}

bool CNetworkImageFetcher::IsFetchable(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

void CNetworkImageFetcher::Fetch(const QUrl& url)
{
    if (!IsFetchable(url) || m_asked.contains(url))
        return;
    m_asked.insert(url);
    if (!m_pManager) {
        m_pManager = new QNetworkAccessManager(this);
        m_pManager->setCookieJar(new CNoCookieJar(m_pManager));
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    QNetworkReply* reply = m_pManager->get(request);
    ++m_nRequests;
    m_received.insert(reply, QByteArray());
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { OnReadyRead(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { OnFinished(reply); });
}

void CNetworkImageFetcher::Reset()
{
    const QList<QNetworkReply*> replies = m_received.keys();
    // Emptied before any abort, hence the copied keys above.
    m_received.clear();
    m_asked.clear();
    for (QNetworkReply* reply : replies)
        GiveUp(reply);
}

void CNetworkImageFetcher::GiveUp(QNetworkReply* reply)
{
    // Must precede abort(), which emits finished() itself.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void CNetworkImageFetcher::OnReadyRead(QNetworkReply* reply)
{
    auto it = m_received.find(reply);
    if (it == m_received.end())
        return;
    it->append(reply->readAll());
    // Exactly 8388608 bytes still pass; one more ends the transfer.
    if (it->size() > kMaxImageBytes) {
        m_received.erase(it);
        GiveUp(reply);
    }
}

void CNetworkImageFetcher::OnFinished(QNetworkReply* reply)
{
    auto it = m_received.find(reply);
    if (it == m_received.end())
        return;
    QByteArray bytes = *it + reply->readAll();
    // Removed before the signal, so a slot may call Reset or Fetch.
    m_received.erase(it);
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError || bytes.size() > kMaxImageBytes)
        return;
    const QImage image = QImage::fromData(bytes);
    // After a redirect this is still the address asked for, not the final one.
    if (!image.isNull())
        emit imageArrived(reply->request().url(), image);
}
