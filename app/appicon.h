#pragma once
// The program's icon: the big geocache picture of the built-in pictures.

#include <QIcon>

// Null when the pictures are not built in.
QIcon AppIcon();
