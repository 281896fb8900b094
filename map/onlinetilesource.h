#pragma once
// Tiles from a tile server, fetched only because the user chose "Online
// tiles": http or https only, at most two requests at a time, one request per
// tile however often it is asked for, no cookies sent or kept, and a disk
// cache (capped at 200 MB) that keeps tiles as long as the server allows.
// Whatever the server does, a tile costs bounded memory and time: its body
// is given up past 2 MB, a transfer that sends nothing for 15 s or takes
// longer than its budget is given up, and a redirect is followed only on the
// same server. A tile given up is counted (FailureText) and not asked again.

#include "map/tilesource.h"
#include "map/tiletransfer.h"

#include <QHash>
#include <QSet>

#include <deque>

class QNetworkAccessManager;
class QNetworkReply;

class COnlineTileSource : public CTileSource
{
    Q_OBJECT
public:
    // `strTemplate` with {z}, {x} and {y}; one that does not expand to an
    // http or https address leaves ErrorText set and never fetches.
    // `cacheFolder` holds the disk cache; an empty folder keeps none.
    COnlineTileSource(const QString& strTemplate, const QString& strAttribution,
                      const QString& cacheFolder, QObject* parent = nullptr);
    ~COnlineTileSource() override;

    QImage Tile(int zoom, int x, int y) override;
    QImage CachedTile(int zoom, int x, int y) override;
    void BeginFrame() override;
    bool IsBusy() const override;

    // "Wayfold/" and the program's version.
    static QString UserAgent();
    // How long a transfer may go without a byte, and how long it may take in
    // all, in milliseconds; for transfers started after the call. Values
    // below 1 keep the defaults.
    void SetTimeLimits(int nStallMs, int nBudgetMs);

    static constexpr int kMaxConnections = 2;
    static constexpr qint64 kCacheBytes = 200LL * 1024 * 1024;
    static constexpr int kStallMs = 15000;
    static constexpr int kBudgetMs = 30000;
    static constexpr qint64 kReadBufferBytes = 256 * 1024;

private:
    struct Running
    {
        quint64 key = 0;
        CTileTransfer transfer;
    };

    void StartNext();
    void OnFinished(QNetworkReply* reply);
    // Gives the transfer up for `reason` and ends it.
    void GiveUp(QNetworkReply* reply, const QString& reason);

    QString m_strTemplate;
    bool m_bUsable = false;
    QNetworkAccessManager* m_pNetwork;
    std::deque<quint64> m_queue; // asked for, not started, oldest first
    QSet<quint64> m_queued;
    QHash<QNetworkReply*, Running> m_running;
    QSet<quint64> m_runningKeys;
    QSet<quint64> m_failed; // not asked for again in this session
    int m_nArrived = 0;     // tiles that came, to tell a dead server from a gap
    int m_nStallMs = kStallMs;
    int m_nBudgetMs = kBudgetMs;
};
