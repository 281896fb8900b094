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
// IsReadableFileKind): "Load failed: PATH is not a regular file", as the
// open says it; empty for a readable
// or a missing path (a missing file is the loader's to report).
QString FileRefusal(const QString& path);

// Why the open of a document refuses `path` before reading it, said as the
// end of "Load failed: PATH ...": the system's words when nothing is there
// ("No such file or directory"), "is not a regular file" for what
// IsReadableFileKind refuses, "is empty" for a regular file of no bytes.
// Empty when it may be read, and for the empty path.
QString LoadRefusalReason(const QString& path);

// The message of an open that failed: "Load failed: PATH: REASON", or
// "Load failed: PATH is empty" where the reason is a statement about the file
// (it begins with "is "). The path stands as it was given, its control
// characters replaced. An empty reason gives "Load failed: PATH".
QString LoadFailedText(const QString& path, const QString& reason);

// Opens `path` for reading into `file` without ever blocking: the open does
// not wait for a writer, and what was opened is checked again (it may have
// changed since it was looked at). False, with `file` closed, for anything
// IsReadableFileKind refuses or that cannot be opened.
bool OpenReadableFile(const QString& path, QFile& file);
