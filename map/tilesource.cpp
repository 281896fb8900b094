/*
 * Packs tile coordinates into cache keys, and tallies failed tiles for the sentence that
 * FailureText builds.
 */
#include "map/tilesource.h"

#include "common/textformat.h"

CTileSource::CTileSource(QObject* parent) : QObject(parent) {}

quint64 CTileSource::Key(int zoom, int x, int y)
{
    // 24 bits each for x and y, zoom above them; KeyZoom, KeyX and KeyY in onlinetilesource.cpp
    // unpack this layout, so change them together.
    return (quint64(quint8(zoom)) << 48) | (quint64(quint32(x) & 0xffffff) << 24) |
           (quint32(y) & 0xffffff);
}

QString CTileSource::FailureText() const
{
    if (m_nFailedTiles == 0)
        return QString();
    return CFormat("%d map %s ", m_nFailedTiles, m_nFailedTiles == 1 ? "tile" : "tiles") +
           m_strFailedWhat + QStringLiteral(": ") + m_strFailureReason + u'.';
}

void CTileSource::NoteFailedTile(const QString& reason)
{
    ++m_nFailedTiles;
    m_strFailureReason = reason;
}
