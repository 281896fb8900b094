#pragma once
// The built-in pictures that the code asks for by itself, by their resource
// paths. The pages name their pictures by name instead (viewer/imageresources.h).

#include <QString>

// The list's kind icons, one 16-pixel cell per kind, left to right.
inline const QString kBitmapKindStrip = QStringLiteral(":/bitmap/181");
// The sort marks of the list's header.
inline const QString kBitmapSortDown = QStringLiteral(":/bitmap/236");
inline const QString kBitmapSortUp = QStringLiteral(":/bitmap/237");
// The big picture of a traditional cache, which is also the program's icon.
inline const QString kImageBigCache = QStringLiteral(":/image/193");
