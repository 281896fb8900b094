#pragma once
// The waypoint kind icons, cut from the icon strip the list shows: one
// 16-pixel cell per kind, its white made transparent.

#include <QImage>
#include <QVector>

constexpr int kKindIconWidth = 16;

// One icon per cell of the strip, by kind; empty when the strip is missing.
QVector<QImage> CutKindIcons();
