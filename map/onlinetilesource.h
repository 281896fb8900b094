#pragma once
// Tiles from a tile server, fetched only because the user chose "Online
// tiles": http or https only, at most two requests at a time, one request per
// tile however often it is asked for, no cookies sent or kept, and a disk
// cache (capped at 200 MB) that keeps tiles as long as the server allows.

#include "map/tilesource.h"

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

    static constexpr int kMaxConnections = 2;
    static constexpr qint64 kCacheBytes = 200LL * 1024 * 1024;

private:
    void StartNext();
    void OnFinished(QNetworkReply* reply);

    QString m_strTemplate;
    bool m_bUsable = false;
    QNetworkAccessManager* m_pNetwork;
    std::deque<quint64> m_queue; // asked for, not started, oldest first
    QSet<quint64> m_queued;
    QHash<QNetworkReply*, quint64> m_running;
    QSet<quint64> m_runningKeys;
    QSet<quint64> m_failed; // not asked for again in this session
    int m_nArrived = 0;     // tiles that came, to tell a dead server from a gap
};
