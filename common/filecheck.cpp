#include "common/filecheck.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kStdin = QStringLiteral("/dev/stdin");

bool Kept(const QString& path, const struct stat& st)
{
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
    return path + QStringLiteral(" is not a regular file");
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
    if (fstat(fd, &st) != 0 || !Kept(path, st) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}
