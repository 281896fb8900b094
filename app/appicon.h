#pragma once
// The program's icon: the very pictures the desktop entry installs, at each
// of their sizes, so the window and the desktop's menu show the same one.

#include <QIcon>

// Null when the icons are not built in.
QIcon AppIcon();
