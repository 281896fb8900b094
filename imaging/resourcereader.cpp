#include "imaging/resourcereader.h"

#include <QFileInfo>
#include <QResource>

#include <cstring>
#include <limits>

CResourceReader::CResourceReader() = default;

CResourceReader::CResourceReader(const QByteArray& bytes)
{
    Take(bytes);
}

bool CResourceReader::FindResource(quint32 nNumber, const QString& strType)
{
    if (isOpen())
        close();
    m_resource.clear();
    m_pData = nullptr;
    m_nSize = 0;
    m_nPosition = 0;

    const QString path =
        QLatin1String(":/") + strType.toLower() + QLatin1Char('/') + QString::number(nNumber);
    const QResource resource(path);
    if (!resource.isValid() || QFileInfo(path).isDir())
        return false;
    // rcc may have compressed the file; the decoder wants the file's own bytes.
    Take(resource.uncompressedData());
    return true;
}

void CResourceReader::Take(const QByteArray& bytes)
{
    m_resource = bytes;
    m_pData = m_resource.constData();
    m_nSize = quint32(qMin<qsizetype>(m_resource.size(), std::numeric_limits<quint32>::max()));
    m_nPosition = 0;
    // Unbuffered, so every read the decoder makes goes through ReadResourceData.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

bool CResourceReader::seek(qint64 pos)
{
    if (pos < 0 || pos > qint64(m_nSize) || !QIODevice::seek(pos))
        return false;
    m_nPosition = quint32(pos);
    return true;
}

qint64 CResourceReader::readData(char* data, qint64 maxSize)
{
    const quint32 wanted = quint32(qBound<qint64>(0, maxSize, std::numeric_limits<quint32>::max()));
    return ReadResourceData(data, wanted, this);
}

quint32 ReadResourceData(char* pBuffer, quint32 nWanted, CResourceReader* pReader)
{
    if (!pReader || !pReader->m_pData)
        return 0;
    // Cut to what remains. Comparing with the remaining count rather than
    // testing position + wanted > size cannot wrap for a huge request.
    const quint32 remaining = pReader->m_nSize - pReader->m_nPosition;
    const quint32 count = nWanted > remaining ? remaining : nWanted;
    if (count == 0)
        return 0;
    std::memcpy(pBuffer, pReader->m_pData + pReader->m_nPosition, count);
    pReader->m_nPosition += count;
    return count;
}
