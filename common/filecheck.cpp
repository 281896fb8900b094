/*
 * Looks at a path with stat, which follows links and opens nothing, and turns the answer into a
 * kind, a yes or no, or a message for the user. Kept holds the single rule for what may be read.
 * It is applied to the path before an open and, in OpenReadableFile, once more to the descriptor
 * that the open gave.
 */
#include "common/filecheck.h"

#include "common/textformat.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kStdin = QStringLiteral("/dev/stdin");

bool Kept(const QString& path, const struct stat& st)
{
    // The exception for a pipe goes by the exact text: the same pipe named /dev/fd/0 is refused.
    return S_ISREG(st.st_mode) || (path == kStdin && S_ISFIFO(st.st_mode));
}

} // namespace

FileKind ExamineFile(const QString& path)
{
    if (path.isEmpty())
        return FileKind::Missing;
    struct stat st;
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return FileKind::Missing;
    return S_ISREG(st.st_mode) ? FileKind::Regular : FileKind::Other;
}

bool IsReadableFileKind(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat st;
    return stat(QFile::encodeName(path).constData(), &st) == 0 && Kept(path, st);
}

QString FileRefusal(const QString& path)
{
    if (ExamineFile(path) == FileKind::Missing || IsReadableFileKind(path))
        return QString();
    return LoadFailedText(path, QStringLiteral("is not a regular file"));
}

QString LoadRefusalReason(const QString& path)
{
    if (path.isEmpty())
        return QString();
    struct stat st;
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return qt_error_string(errno);
    if (!Kept(path, st))
        return QStringLiteral("is not a regular file");
    // The size is asked of a regular file only; a pipe's st_size does not tell whether data will
    // still arrive.
    if (S_ISREG(st.st_mode) && st.st_size == 0)
        return QStringLiteral("is empty");
    return QString();
}

QString LoadFailedText(const QString& path, const QString& reason)
{
    QString text = QStringLiteral("Load failed: ") + PrintableName(path);
    if (reason.isEmpty())
        return text;
    text += reason.startsWith(QLatin1String("is ")) ? QStringLiteral(" ") : QStringLiteral(": ");
    return text + reason;
}

bool OpenReadableFile(const QString& path, QFile& file)
{
    file.close();
    if (path.isEmpty())
        return false;
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st;
    // Reads block again as usual; only the open had to not wait.
    const int flags = fcntl(fd, F_GETFL);
    // The checks go through the descriptor, so they judge what was really opened even if the path
    // names something else by now. Until QFile::open succeeds the descriptor belongs to this
    // function, which must close it; afterwards AutoCloseHandle makes `file` close it.
    if (fstat(fd, &st) != 0 || !Kept(path, st) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}
