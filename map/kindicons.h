#pragma once
// The waypoint kind icons, cut from the icon strip the list shows: one
// 16-pixel cell per kind, its white made transparent.

#include <QImage>
#include <QVector>

constexpr int kKindIconWidth = 16;

// One icon per cell of the strip, by kind; empty when the strip is missing.
QVector<QImage> CutKindIcons();

class CWaypoint;

// The small marks drawn over a kind icon for the user's own data.
enum UserOverlay : unsigned
{
    kOverlayDidNotFind = 1, // a blue disc with a white bar, bottom right
    kOverlayFlag = 2,       // a red pennant, top right
    kOverlayCorrected = 4,  // a green cross hair, bottom left
    kOverlayCount = 8,      // the number of combinations
};

// The overlays a record shows: its mark in force, flag and correction.
unsigned UserOverlays(const CWaypoint& waypoint);
// A copy of `icon` with `overlays` drawn on it; `icon` itself for none.
QImage WithUserOverlays(const QImage& icon, unsigned overlays);
// What a record's icon is, as one number: its shown kind plus kKindCount
// times its overlays.
int IconCode(const CWaypoint& waypoint);
