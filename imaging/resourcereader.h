#pragma once
// The bytes of one built-in picture, handed to the image decoder in the pieces
// it asks for. Pictures live in the program's resources under a type folder
// and a number (":/image/193"), the way the pages name them by number.

#include <QByteArray>
#include <QIODevice>
#include <QString>

class CResourceReader : public QIODevice
{
    Q_OBJECT
public:
    // A reader with no data: every read gives 0 bytes.
    CResourceReader();
    // A reader over `bytes` (kept alive by the reader), open for reading.
    explicit CResourceReader(const QByteArray& bytes);

    // Looks up resource `nNumber` of `strType` ("IMAGE" is the folder
    // ":/image") and, when it exists, takes its bytes and opens the reader at
    // position 0. Returns false and leaves the reader without data when there
    // is no such resource.
    bool FindResource(quint32 nNumber, const QString& strType);
    bool HasData() const { return m_pData != nullptr; }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_nSize; }
    // Positions beyond the end are refused, so a read never starts past it.
    bool seek(qint64 pos) override;

    quint32 m_nPosition = 0; // bytes already handed out
    quint32 m_nSize = 0;     // size of the resource in bytes
    const char* m_pData = nullptr;
    QByteArray m_resource; // keeps m_pData valid

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void Take(const QByteArray& bytes);
};

// The decoder's data callback: copies up to `nWanted` bytes from the reader's
// position into `pBuffer`, fewer when fewer remain, advances the position and
// returns the count; 0 at the end of the data or without a reader.
quint32 ReadResourceData(char* pBuffer, quint32 nWanted, CResourceReader* pReader);
