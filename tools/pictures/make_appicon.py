#!/usr/bin/env python3
"""Draws the application icon for the desktop: a folded paper map with a
route and a red waypoint pin, as PNG files at the sizes the icon theme asks
for (resources/icons/<N>/wayfold.png). The drawing is a handful of shapes in a
unit square, sampled 8 x 8 times per pixel, so every size is drawn from the
same shapes rather than scaled from one picture. Python 3 standard library
only; the files are committed, so building needs no Python.

    python3 tools/pictures/make_appicon.py [--check]

--check draws them again and exits 1 when a committed file differs.
"""

import math
import os
import struct
import sys
import zlib

SIZES = (16, 32, 48, 64, 128, 256)
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
OUT = os.path.join(ROOT, "resources", "icons")
SAMPLES = 8


def inside_polygon(x, y, points):
    result = False
    n = len(points)
    for i in range(n):
        x1, y1 = points[i]
        x2, y2 = points[(i + 1) % n]
        if (y1 > y) != (y2 > y):
            if x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
                result = not result
    return result


def near_segment(x, y, a, b, width):
    (x1, y1), (x2, y2) = a, b
    dx, dy = x2 - x1, y2 - y1
    t = max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy)))
    px, py = x1 + t * dx, y1 + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2


# The map: three panels, folded, the middle one in shadow.
PANELS = [
    ([(0.08, 0.22), (0.36, 0.12), (0.36, 0.86), (0.08, 0.96)], (0x7F, 0xC8, 0x8A)),
    ([(0.36, 0.12), (0.64, 0.22), (0.64, 0.96), (0.36, 0.86)], (0x5E, 0xA8, 0x6C)),
    ([(0.64, 0.22), (0.92, 0.12), (0.92, 0.86), (0.64, 0.96)], (0x7F, 0xC8, 0x8A)),
]
WATER = [(0.64, 0.62), (0.92, 0.52), (0.92, 0.86), (0.64, 0.96)]
ROUTE = [(0.16, 0.84), (0.28, 0.66), (0.46, 0.70), (0.56, 0.52)]
OUTLINE = (0x1F, 0x3A, 0x2A)
PIN = (0xD8, 0x2B, 0x2B)
PIN_DARK = (0x8E, 0x14, 0x14)
WHITE = (0xFF, 0xFF, 0xFF)


def colour_at(x, y, size):
    """The colour of the drawing at (x, y) in the unit square (y down), or
    None where it is transparent."""
    # Lines get no thinner than about a pixel at the small sizes.
    line = max(0.035, 1.3 / size)
    colour = None
    for points, fill in PANELS:
        if inside_polygon(x, y, points):
            colour = fill
    if colour and inside_polygon(x, y, WATER):
        colour = (0x6A, 0xB4, 0xE0)
    if colour:
        for a, b in zip(ROUTE, ROUTE[1:]):
            if near_segment(x, y, a, b, line * 1.4):
                colour = (0xF4, 0xE2, 0x9A)
        for points, _ in PANELS:
            for a, b in zip(points, points[1:] + points[:1]):
                if near_segment(x, y, a, b, line):
                    colour = OUTLINE
    # The pin: a head and a point, standing on the route's end.
    cx, cy, r = 0.62, 0.30, 0.20
    tip = (0.56, 0.70)
    d = math.hypot(x - cx, y - cy)
    in_head = d <= r
    in_point = inside_polygon(x, y, [(cx - r * 0.82, cy + r * 0.56), (cx + r * 0.82, cy + r * 0.56), tip])
    if in_head or in_point:
        colour = PIN
        # The right half in shadow, as if lit from the left.
        if x > cx + (y - cy) * (tip[0] - cx) / (tip[1] - cy):
            colour = PIN_DARK
        if math.hypot(x - cx, y - cy) <= r * 0.42:
            colour = WHITE
    return colour


def draw(size):
    pixels = []
    for py in range(size):
        row = []
        for px in range(size):
            rs = gs = bs = count = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    c = colour_at(x, y, size)
                    if c:
                        rs += c[0]
                        gs += c[1]
                        bs += c[2]
                        count += 1
            if count:
                row += [rs // count, gs // count, bs // count, 255 * count // (SAMPLES * SAMPLES)]
            else:
                row += [0, 0, 0, 0]
        pixels.append(bytes(row))
    return pixels


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    check = "--check" in sys.argv[1:]
    bad = 0
    for size in SIZES:
        data = png(size, draw(size))
        path = os.path.join(OUT, str(size), "wayfold.png")
        if check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                print("differs from its drawing: " + path)
                bad += 1
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        print(path)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
