#pragma once
// Files named from outside (on the command line, in a dialog, in the recent
// files, found beside another file) are looked at before they are read:
// open() of a FIFO without a writer waits for ever, and a device such as
// /dev/zero never ends. Links are followed to what they name. Only regular
// files are read, and the standard input when it is named /dev/stdin and is
// a pipe or a file, so that `... | wayfold-cli list /dev/stdin` works.

#include <QString>

class QFile;

enum class FileKind
{
    Missing, // nothing there, a dangling link, or a path that cannot be looked at
    Regular,
    Other, // a folder, a FIFO, a device, a socket
};

// What `path` names once every link is followed, found without opening it;
// Missing for the empty path.
FileKind ExamineFile(const QString& path);

// Whether `path` may be read: a regular file, or /dev/stdin as said above.
// False for a missing path.
bool IsReadableFileKind(const QString& path);

// The message for a path that exists and must not be read (see
// IsReadableFileKind): "PATH is not a regular file"; empty for a readable
// or a missing path (a missing file is the loader's to report).
QString FileRefusal(const QString& path);

// Opens `path` for reading into `file` without ever blocking: the open does
// not wait for a writer, and what was opened is checked again (it may have
// changed since it was looked at). False, with `file` closed, for anything
// IsReadableFileKind refuses or that cannot be opened.
bool OpenReadableFile(const QString& path, QFile& file);
