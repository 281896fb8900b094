#pragma once
// Fetching the pictures of cache descriptions into the picture store, once
// the user has agreed to it: two requests at a time, no cookie sent or kept,
// the program's User-Agent, and each picture given up when its server is
// slow, sends more than 20 MB, redirects anywhere but to http or https (or
// from https to http) or sends something that is not a picture. Never
// blocks: the job runs in the event loop and reports its progress.

#include "pictures/picturestore.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class CWayfoldDoc;

// The web pictures the descriptions of `records` name (the src of their
// image elements with an absolute http or https address), each once, in the
// order first named; records without a cache element name none.
QList<QUrl> DescriptionPictures(const CWayfoldDoc& doc, const std::vector<int>& records);
// How many distinct hosts `urls` come from.
int HostCount(const QList<QUrl>& urls);

struct CPictureFetchSummary
{
    int nStored = 0;  // fetched and kept
    int nAlready = 0; // kept before, not asked for
    int nFailed = 0;  // given up
    bool bCancelled = false;
};

class CPictureFetchJob : public QObject
{
    Q_OBJECT
public:
    // Fetches `urls` into `store` (not owned, outliving the job), keeping it
    // within `capBytes`.
    CPictureFetchJob(CPictureStore& store, const QList<QUrl>& urls, qint64 capBytes,
                     QObject* parent = nullptr);
    ~CPictureFetchJob() override;

    static constexpr int kParallel = 2;
    static constexpr qint64 kMaxPictureBytes = 20LL * 1024 * 1024;
    static constexpr int kDefaultTimeoutMs = 30000;
    static constexpr int kMaxRedirects = 5;
    // The whole time one picture may take, from its request to its last byte.
    void SetTimeoutMs(int ms) { m_nTimeoutMs = ms; }

    // Starts the transfers; returns at once. A job with nothing to fetch
    // finishes from the event loop.
    void Start();
    // Gives up every transfer under way and every one not started yet.
    void Cancel();

    bool IsFinished() const { return m_bFinished; }
    const CPictureFetchSummary& Summary() const { return m_summary; }
    int Total() const { return int(m_urls.size()); }
    int Done() const { return m_summary.nStored + m_summary.nAlready + m_summary.nFailed; }
    // Requests sent, redirects not counted.
    int RequestCount() const { return m_nRequests; }
    static QString UserAgent();

signals:
    void progress(int nDone, int nTotal);
    void finished();

private:
    void StartNext();
    void OnFinished(QNetworkReply* reply);
    void GiveUp(QNetworkReply* reply);
    void Settle(QNetworkReply* reply);
    void FinishIfDone();

    CPictureStore& m_store;
    QList<QUrl> m_urls;
    qint64 m_nCapBytes;
    int m_nNext = 0;
    int m_nTimeoutMs = kDefaultTimeoutMs;
    int m_nRequests = 0;
    bool m_bStarted = false;
    bool m_bFinished = false;
    QNetworkAccessManager* m_pManager = nullptr;
    struct Transfer
    {
        QUrl url;
        QByteArray bytes;
        QTimer* pTimer = nullptr;
    };
    QHash<QNetworkReply*, Transfer> m_running;
    CPictureFetchSummary m_summary;
};
