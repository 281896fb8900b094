#pragma once
// What the open of a file says when it cannot read one, and the look at a
// path that comes before any open: a path that would make the open wait (a
// FIFO without a writer) or read without end (a device) is told apart
// without opening it.

#include <QString>

// Why `strPath` cannot be opened to be read, found by looking at it without
// opening it (links followed to what they name): the system's words when it
// does not exist or cannot be looked at ("No such file or directory");
// "is not a regular file" for a folder or a socket, and for a FIFO or a
// device unless `bStreams` lets those through; "is empty" for a regular file
// of no bytes. Empty when the path may be opened; also for an empty path,
// which the open itself refuses.
QString FileRefusal(const QString& strPath, bool bStreams);

// The message of an open that failed: "Load failed: PATH: REASON", or
// "Load failed: PATH is empty" where the reason is such a statement about
// the file (it begins with "is "). The path stands as it was given. An
// empty reason gives "Load failed: PATH".
QString LoadFailedText(const QString& strPath, const QString& strReason);
