#pragma once
// Where the map's tiles come from. A source hands out the tiles it has and,
// if it is one that fetches, starts getting the ones it lacks; it says when
// one arrived so the map can be drawn again. "No background" is no source at
// all, so nothing of the map is ever fetched without one being made.

#include <QCache>
#include <QImage>
#include <QObject>
#include <QString>

#include <memory>

struct MapSettings;

class CTileSource : public QObject
{
    Q_OBJECT
public:
    explicit CTileSource(QObject* parent = nullptr);

    // The tile to draw now, or a null image while it is not there (a source
    // that fetches starts fetching it) or does not exist. Zooms outside
    // MinZoom..MaxZoom and rows outside the world give a null image.
    virtual QImage Tile(int zoom, int x, int y) = 0;
    // The tile only when it is already at hand; never starts a fetch.
    virtual QImage CachedTile(int zoom, int x, int y) = 0;
    // Before a frame asks for its tiles: fetches asked for by earlier frames
    // and not started yet are dropped, so a pan never queues a trail of
    // tiles nobody sees.
    virtual void BeginFrame() {}
    // True while a fetch is queued or running.
    virtual bool IsBusy() const { return false; }

    int MinZoom() const { return m_nMinZoom; }
    int MaxZoom() const { return m_nMaxZoom; }
    // What has to be drawn on the map beside the tiles; may be empty.
    QString Attribution() const { return m_strAttribution; }
    // Why the source gives no tiles at all (a file that cannot be read, an
    // address that is not a web address); empty while it works.
    QString ErrorText() const { return m_strError; }
    // Tiles that were asked for and could not be drawn (a server's refusal,
    // a stalled or oversized answer, bytes that are no picture): "3 map tiles
    // did not come from HOST: REASON." with the last reason; empty while none
    // failed. Missing tiles of a file are gaps, not failures.
    QString FailureText() const;
    int FailedTiles() const { return m_nFailedTiles; }

    static quint64 Key(int zoom, int x, int y);

signals:
    // A tile has arrived; drawing again shows it.
    void tileArrived();

protected:
    void NoteFailedTile(const QString& reason);

    int m_nMinZoom = 0;
    int m_nMaxZoom = 19;
    QString m_strAttribution;
    QString m_strError;
    // What the failure text says of the failed tiles: "did not come from HOST".
    QString m_strFailedWhat;
    int m_nFailedTiles = 0;
    QString m_strFailureReason;
    // Decoded tiles, about 64 MB at most.
    QCache<quint64, QImage> m_tiles{256};
};

// The source of the stored (or given) choice, or nullptr for "No
// background". The source is made in any case for the other two choices;
// its ErrorText says when it cannot give tiles.
std::unique_ptr<CTileSource> MakeTileSource(const MapSettings& settings);

// The folder of the online tiles' disk cache.
QString TileCacheFolder();
