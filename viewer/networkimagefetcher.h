#pragma once
// Fetches the web pictures of a page in the background, once the user has
// allowed pictures from the network. Only http and https addresses are
// fetched; no cookie is sent or kept, a slow or oversized transfer is given
// up, and a redirect may not lead to a less safe scheme.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

class CNetworkImageFetcher : public QObject
{
    Q_OBJECT
public:
    explicit CNetworkImageFetcher(QObject* parent = nullptr);
    ~CNetworkImageFetcher() override;

    // True for an absolute http or https address with a host.
    static bool IsFetchable(const QUrl& url);

    // Starts fetching `url` unless it is not fetchable or was already asked
    // for since the last Reset. Never blocks.
    void Fetch(const QUrl& url);
    // Gives up every transfer under way and forgets what was asked for; no
    // picture of before arrives afterwards.
    void Reset();

    // Transfers started since this object was made.
    int RequestCount() const { return m_nRequests; }

    static constexpr int kTransferTimeoutMs = 20000;
    static constexpr qint64 kMaxImageBytes = 8 * 1024 * 1024;

signals:
    // A picture arrived and decoded. Failures are silent.
    void imageArrived(const QUrl& url, const QImage& image);

private:
    void OnReadyRead(QNetworkReply* reply);
    void OnFinished(QNetworkReply* reply);
    // Stops a transfer that is no longer wanted: nothing more of it reaches
    // this object, and the reply goes once control returns to the event loop.
    void GiveUp(QNetworkReply* reply);

    QNetworkAccessManager* m_pManager = nullptr; // made at the first fetch
    QHash<QNetworkReply*, QByteArray> m_received;
    QSet<QUrl> m_asked;
    int m_nRequests = 0;
};
