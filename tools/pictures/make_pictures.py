#!/usr/bin/env python3
"""Redraw Wayfold's built-in pictures and list bitmaps from their pixel maps.

Every picture is drawn in one text file under maps/ (format in README.md).
This script turns them into the files the Qt resource file bundles:

    resources/images/NAME.gif   single-frame GIF89a, global colour table,
                                transparent index in a Graphic Control
                                Extension when the map names one
    resources/images/NAME.bmp   uncompressed 4-bit BMP
    resources/bitmaps/NAME.bmp  uncompressed 4-bit BMP
    resources/pictures.qrc      alias = resource number

and a contact sheet PNG (4x zoom, each picture as drawn and as the viewer
shows it after keying out its corner colour) for looking the drawings over.

Only the standard library is used, so the pictures can be redrawn anywhere.
"""

import argparse
import os
import struct
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
MAPS = os.path.join(HERE, "maps")
RESOURCES = os.path.join(ROOT, "resources")

FOLDERS = {"image": "images", "bitmap": "bitmaps"}
EXTENSIONS = {"gif": ".gif", "bmp4": ".bmp"}


class MapError(Exception):
    pass


class Picture:
    """One parsed pixel map: palette in index order and rows of indices."""

    def __init__(self, path):
        self.path = path
        self.name = None
        self.number = None
        self.format = None
        self.group = None
        self.transparent = None  # palette key, or None for "none"
        self.keys = []  # palette keys in index order
        self.colours = []  # (r, g, b) per index
        self.rows = []  # lists of indices, top row first

    @property
    def width(self):
        return len(self.rows[0])

    @property
    def height(self):
        return len(self.rows)

    @property
    def transparent_index(self):
        if self.transparent is None:
            return None
        return self.keys.index(self.transparent)

    @property
    def file_name(self):
        return self.name + EXTENSIONS[self.format]

    @property
    def relative_path(self):
        return FOLDERS[self.group] + "/" + self.file_name

    def rgb_rows(self):
        return [[self.colours[i] for i in row] for row in self.rows]


def parse_map(path):
    pic = Picture(path)
    blocks = []
    section = None
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for number, raw in enumerate(lines, 1):
        where = "%s:%d" % (os.path.basename(path), number)
        line = raw.rstrip()
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        head, sep, value = line.partition(":")
        if sep and head.strip() in ("name", "number", "format", "group",
                                    "transparent", "palette", "pixels"):
            key = head.strip()
            value = value.strip()
            section = None
            if key == "name":
                pic.name = value
            elif key == "number":
                pic.number = int(value)
            elif key == "format":
                if value not in EXTENSIONS:
                    raise MapError("%s: unknown format %r" % (where, value))
                pic.format = value
            elif key == "group":
                if value not in FOLDERS:
                    raise MapError("%s: unknown group %r" % (where, value))
                pic.group = value
            elif key == "transparent":
                pic.transparent = None if value == "none" else value
            elif key == "palette":
                section = "palette"
            elif key == "pixels":
                section = "pixels"
                blocks.append([])
            continue
        if section == "palette":
            parts = line.split()
            if len(parts[0]) != 1 or len(parts) < 2 or len(parts[1]) != 6:
                raise MapError("%s: palette line must be 'C RRGGBB'" % where)
            if parts[0] in pic.keys:
                raise MapError("%s: key %r given twice" % (where, parts[0]))
            rgb = parts[1]
            pic.keys.append(parts[0])
            pic.colours.append((int(rgb[0:2], 16), int(rgb[2:4], 16),
                                int(rgb[4:6], 16)))
        elif section == "pixels":
            row = line.strip()
            try:
                blocks[-1].append([pic.keys.index(c) for c in row])
            except ValueError:
                bad = [c for c in row if c not in pic.keys]
                raise MapError("%s: %r is not in the palette" % (where, bad[0]))
        else:
            raise MapError("%s: line outside any section" % where)

    for field in ("name", "number", "format", "group"):
        if getattr(pic, field) is None:
            raise MapError("%s: no %s" % (path, field))
    if not blocks or not blocks[0]:
        raise MapError("%s: no pixels" % path)
    # Several pixel blocks stand side by side (the cells of a strip).
    height = len(blocks[0])
    for block in blocks:
        if len(block) != height:
            raise MapError("%s: pixel blocks differ in height" % path)
        width = len(block[0])
        if any(len(r) != width for r in block):
            raise MapError("%s: rows differ in length" % path)
    pic.rows = [sum((block[y] for block in blocks), []) for y in range(height)]
    if pic.transparent is not None and pic.transparent not in pic.keys:
        raise MapError("%s: transparent key is not in the palette" % path)
    limit = 16 if pic.format == "bmp4" else 256
    if len(pic.keys) > limit:
        raise MapError("%s: more than %d colours" % (path, limit))
    if pic.format == "bmp4" and pic.transparent is not None:
        raise MapError("%s: BMP files carry no transparent colour" % path)
    pic.block_width = len(blocks[0][0])
    return pic


def load_maps(folder=MAPS):
    pictures = [parse_map(os.path.join(folder, n))
                for n in sorted(os.listdir(folder)) if n.endswith(".txt")]
    seen = {}
    for pic in pictures:
        key = (pic.group, pic.number)
        if key in seen:
            raise MapError("%s and %s share number %d"
                           % (seen[key], pic.path, pic.number))
        seen[key] = pic.path
    return pictures


# ---------------------------------------------------------------- GIF


def lzw_encode(indices, min_code_size):
    """Variable-width LZW as GIF wants it, codes packed LSB first."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bits = 0
    nbits = 0

    def emit(code, size):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    size = min_code_size + 1
    table = {}
    next_code = end + 1
    emit(clear, size)
    prefix = None
    for pixel in indices:
        if prefix is None:
            prefix = pixel
            continue
        key = (prefix, pixel)
        code = table.get(key)
        if code is not None:
            prefix = code
            continue
        emit(prefix, size)
        if next_code < 4096:
            table[key] = next_code
            next_code += 1
            # The decoder adds its entries one code later, so it widens
            # when the entry just made is the first that needs the extra bit.
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear, size)
            table = {}
            next_code = end + 1
            size = min_code_size + 1
        prefix = pixel
    if prefix is not None:
        emit(prefix, size)
    emit(end, size)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def gif_bytes(pic):
    bits = 1
    while (1 << bits) < len(pic.colours):
        bits += 1
    table = list(pic.colours) + [(0, 0, 0)] * ((1 << bits) - len(pic.colours))
    transparent = pic.transparent_index
    background = transparent if transparent is not None else pic.rows[0][0]

    out = bytearray(b"GIF89a")
    packed = 0x80 | ((bits - 1) << 4) | (bits - 1)
    out += struct.pack("<HHBBB", pic.width, pic.height, packed, background, 0)
    for r, g, b in table:
        out += bytes((r, g, b))
    if transparent is not None:
        # Graphic Control Extension: no disposal, no delay, transparency on.
        out += struct.pack("<BBBBHBB", 0x21, 0xF9, 4, 0x01, 0, transparent, 0)
    out += struct.pack("<BHHHHB", 0x2C, 0, 0, pic.width, pic.height, 0)
    min_code_size = max(2, bits)
    data = lzw_encode([i for row in pic.rows for i in row], min_code_size)
    out.append(min_code_size)
    for start in range(0, len(data), 255):
        chunk = data[start:start + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    out.append(0x3B)
    return bytes(out)


# ---------------------------------------------------------------- BMP


def bmp4_bytes(pic):
    palette = list(pic.colours) + [(0, 0, 0)] * (16 - len(pic.colours))
    stride = ((pic.width * 4 + 31) // 32) * 4
    pixels = bytearray()
    for row in reversed(pic.rows):  # bottom-up
        line = bytearray(stride)
        for x, index in enumerate(row):
            if x % 2 == 0:
                line[x // 2] |= index << 4
            else:
                line[x // 2] |= index
        pixels += line
    offset = 14 + 40 + 16 * 4
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, pic.width, pic.height, 1, 4, 0,
                       len(pixels), 2835, 2835, 16, 0)
    quads = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return header + info + quads + bytes(pixels)


def file_bytes(pic):
    return gif_bytes(pic) if pic.format == "gif" else bmp4_bytes(pic)


# ---------------------------------------------------------------- qrc


def qrc_text(pictures):
    lines = ["<!DOCTYPE RCC>", '<RCC version="1.0">']
    for group in ("image", "bitmap"):
        lines.append('<qresource prefix="/%s">' % group)
        for pic in sorted((p for p in pictures if p.group == group),
                          key=lambda p: p.number):
            lines.append('    <file alias="%d">%s</file>'
                         % (pic.number, pic.relative_path))
        lines.append("</qresource>")
    lines.append("</RCC>")
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------- sheet

# 3 x 5 digits, for labelling the sheet with resource numbers.
DIGITS = {
    "0": "111101101101111", "1": "010110010010111", "2": "111001111100111",
    "3": "111001111001111", "4": "101101111001001", "5": "111100111001111",
    "6": "111100111101111", "7": "111001001001001", "8": "111101111101111",
    "9": "111101111001111",
}


def keyed_square(pic):
    """What the viewer shows: a white square, the corner colour keyed out."""
    side = max(pic.width, pic.height)
    corner = pic.colours[pic.rows[0][0]]
    square = [[(255, 255, 255)] * side for _ in range(side)]
    for y, row in enumerate(pic.rgb_rows()):
        for x, rgb in enumerate(row):
            if rgb != corner:
                square[y][x] = rgb
    return square


def list_cells(pic):
    """The strip as the list shows it: white keyed out over a selected row."""
    highlight = (48, 96, 200)
    return [[highlight if rgb == (255, 255, 255) else rgb for rgb in row]
            for row in pic.rgb_rows()]


def contact_sheet(pictures, path, zoom=4):
    tiles = []
    for pic in sorted(pictures, key=lambda p: (p.group != "image", p.number)):
        views = [pic.rgb_rows()]
        if pic.group == "image":
            views.append(keyed_square(pic))
        elif pic.number == 181:
            views.append(list_cells(pic))
        tiles.append((pic.number, views))

    pad = 6
    columns = 6
    tile_w = 2 * 32 * zoom + 3 * pad
    tile_h = 32 * zoom + 5 * 2 + 3 * pad
    strip = [t for t in tiles if t[0] == 181]
    others = [t for t in tiles if t[0] != 181]
    rows_n = (len(others) + columns - 1) // columns
    width = columns * tile_w + pad
    strip_h = 2 * (14 * zoom + pad) + 5 * 2 + 2 * pad if strip else 0
    strip_w = max((len(view[0]) for _, views in strip for view in views), default=0)
    width = max(width, strip_w * zoom + 2 * pad)
    height = rows_n * tile_h + strip_h + pad
    canvas = [[(236, 236, 236)] * width for _ in range(height)]

    def put(image, ox, oy):
        for y, row in enumerate(image):
            for x, rgb in enumerate(row):
                for dy in range(zoom):
                    for dx in range(zoom):
                        canvas[oy + y * zoom + dy][ox + x * zoom + dx] = rgb

    def label(text, ox, oy):
        for n, ch in enumerate(text):
            glyph = DIGITS[ch]
            for i, bit in enumerate(glyph):
                if bit == "1":
                    for dy in range(2):
                        for dx in range(2):
                            canvas[oy + (i // 3) * 2 + dy][
                                ox + n * 8 + (i % 3) * 2 + dx] = (0, 0, 0)

    for n, (number, views) in enumerate(others):
        ox = pad + (n % columns) * tile_w
        oy = pad + (n // columns) * tile_h
        label(str(number), ox, oy)
        x = ox
        for image in views:
            put(image, x, oy + 14)
            x += 32 * zoom + pad
    if strip:
        number, views = strip[0]
        oy = pad + rows_n * tile_h
        label(str(number), pad, oy)
        y = oy + 14
        for image in views:
            put(image, pad, y)
            y += 14 * zoom + pad

    raw = bytearray()
    for row in canvas:
        raw.append(0)
        for rgb in row:
            raw += bytes(rgb)

    def chunk(kind, data):
        body = kind + data
        return (struct.pack(">I", len(data)) + body
                + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF))

    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
           + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


# ---------------------------------------------------------------- main


def write_if_changed(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return False
    with open(path, "wb") as f:
        f.write(data)
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=RESOURCES,
                        help="resources folder to write (default: the tree's)")
    parser.add_argument("--sheet", default=os.path.join(
        tempfile.gettempdir(), "wayfold-pictures", "contact.png"),
        help="where to write the contact sheet PNG")
    args = parser.parse_args()
    try:
        pictures = load_maps()
    except MapError as e:
        print("error:", e, file=sys.stderr)
        return 1
    changed = 0
    for pic in pictures:
        target = os.path.join(args.out, FOLDERS[pic.group], pic.file_name)
        changed += write_if_changed(target, file_bytes(pic))
    changed += write_if_changed(os.path.join(args.out, "pictures.qrc"),
                                qrc_text(pictures).encode("ascii"))
    os.makedirs(os.path.dirname(args.sheet), exist_ok=True)
    contact_sheet(pictures, args.sheet)
    print("%d pictures, %d files changed; contact sheet %s"
          % (len(pictures), changed, args.sheet))
    return 0


if __name__ == "__main__":
    sys.exit(main())
