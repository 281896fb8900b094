#include "common/filecheck.h"

#include <QFile>

#include <sys/stat.h>

#include <cerrno>

QString FileRefusal(const QString& strPath, bool bStreams)
{
    if (strPath.isEmpty())
        return QString();
    // stat() follows links: a link is what it points to, so a link to a
    // device is refused as the device would be.
    struct stat info = {};
    if (stat(QFile::encodeName(strPath).constData(), &info) != 0)
        return qt_error_string(errno);
    const bool stream = S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode);
    if (stream && bStreams)
        return QString();
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("is not a regular file");
    if (info.st_size == 0)
        return QStringLiteral("is empty");
    return QString();
}

QString LoadFailedText(const QString& strPath, const QString& strReason)
{
    QString text = QStringLiteral("Load failed: ") + strPath;
    if (strReason.isEmpty())
        return text;
    text += strReason.startsWith(QLatin1String("is ")) ? QStringLiteral(" ") : QStringLiteral(": ");
    return text + strReason;
}
