#!/usr/bin/env python3
"""Check the bundled pictures against the table the program relies on.

Each file in resources/images and resources/bitmaps is decoded here with a
reader of its own (not the writer's code) and checked for its format, size,
colour table, transparency and top-left (background) colour. The picture
decoder keys the top-left colour out, so on a picture whose background is not
white, and on the list bitmaps (whose white is keyed out), no pixel of the
background colour may sit enclosed inside the drawing: it would turn into a
hole. Finally every file must still match its pixel map under maps/, and
resources/pictures.qrc must map every number to its file.

Exits 0 when everything matches, 1 otherwise (one line per problem).
"""

import os
import struct
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
RESOURCES = os.path.join(ROOT, "resources")

WHITE = "FFFFFF"
GREY = "C0C0C0"
BLACK = "000000"
MAGENTA = "FF00F0"

# name, resource number, qrc prefix, format, width, height,
# transparent colour (True / False; None for BMP), top-left colour
TABLE = [
    ("normalbig", 193, "image", "gif", 32, 32, True, WHITE),
    ("multibig", 194, "image", "gif", 32, 32, True, WHITE),
    ("virtual", 195, "image", "gif", 32, 32, True, WHITE),
    ("letterbox", 196, "image", "gif", 32, 32, True, BLACK),
    ("eventbig", 197, "image", "gif", 32, 32, True, WHITE),
    ("unknownbig", 198, "image", "gif", 32, 32, True, BLACK),
    ("webcambig", 199, "image", "gif", 32, 32, True, WHITE),
    ("locationlessbig", 200, "image", "gif", 32, 32, True, WHITE),
    ("citobig", 227, "image", "gif", 32, 32, True, WHITE),
    ("earthbig", 239, "image", "gif", 32, 32, True, WHITE),
    ("wherigobig", 240, "image", "gif", 32, 32, True, WHITE),
    ("megabig", 241, "image", "gif", 32, 32, True, WHITE),
    ("gigabig", 242, "image", "gif", 32, 32, True, WHITE),
    ("labbig", 243, "image", "gif", 32, 32, True, WHITE),
    ("celebrationbig", 244, "image", "gif", 32, 32, True, WHITE),
    ("hqbig", 245, "image", "gif", 32, 32, True, WHITE),
    ("apebig", 246, "image", "gif", 32, 32, True, WHITE),
    ("icamera", 201, "image", "gif", 16, 14, False, WHITE),
    ("ihappy", 202, "image", "gif", 15, 15, True, GREY),
    ("inote", 203, "image", "gif", 15, 15, True, MAGENTA),
    ("iremove", 204, "image", "gif", 15, 15, False, WHITE),
    ("itrcone", 234, "image", "gif", 16, 16, True, WHITE),
    ("ismile", 206, "image", "gif", 15, 15, True, GREY),
    ("ismileeightball", 207, "image", "gif", 15, 15, True, WHITE),
    ("ismileangry", 208, "image", "gif", 15, 15, True, GREY),
    ("ismileapprove", 210, "image", "gif", 15, 15, True, GREY),
    ("ismilebig", 211, "image", "gif", 15, 15, True, GREY),
    ("ismileblackeye", 212, "image", "gif", 15, 15, True, GREY),
    ("ismileblush", 213, "image", "gif", 15, 15, True, GREY),
    ("ismileclown", 214, "image", "gif", 15, 15, True, GREY),
    ("ismilecool", 215, "image", "gif", 15, 15, True, GREY),
    ("ismiledead", 216, "image", "gif", 15, 15, True, GREY),
    ("ismiledisapprove", 217, "image", "gif", 15, 15, True, GREY),
    ("ismileevil", 218, "image", "gif", 15, 15, True, GREY),
    ("ismilekisses", 219, "image", "gif", 15, 15, True, GREY),
    ("ismilequestion", 220, "image", "gif", 15, 15, True, GREY),
    ("ismilesad", 221, "image", "gif", 15, 15, True, GREY),
    ("ismileshocked", 222, "image", "gif", 15, 15, True, GREY),
    ("ismilesleepy", 223, "image", "gif", 15, 15, True, GREY),
    ("ismiletongue", 224, "image", "gif", 15, 15, True, GREY),
    ("ismilewink", 225, "image", "gif", 15, 15, True, GREY),
    ("ismileshy", 226, "image", "gif", 15, 15, True, GREY),
    ("ismilefrown", 228, "image", "gif", 15, 15, True, GREY),
    ("ipublish", 254, "image", "gif", 15, 15, True, WHITE),
    ("ienable", 255, "image", "gif", 15, 15, True, WHITE),
    ("idisable", 256, "image", "gif", 15, 15, True, WHITE),
    ("ineedsmaint", 257, "image", "gif", 15, 15, True, WHITE),
    ("imaint", 258, "image", "gif", 15, 15, True, WHITE),
    ("icoords", 259, "image", "gif", 15, 15, True, WHITE),
    ("ireviewer", 260, "image", "gif", 15, 15, True, WHITE),
    ("cache", 229, "image", "bmp", 16, 16, None, WHITE),
    ("cacheopen", 230, "image", "bmp", 16, 16, None, WHITE),
    ("wptparking", 247, "image", "bmp", 16, 16, None, WHITE),
    ("wptvirtual", 248, "image", "bmp", 16, 16, None, WHITE),
    ("wptphysical", 249, "image", "bmp", 16, 16, None, WHITE),
    ("wptfinal", 250, "image", "bmp", 16, 16, None, WHITE),
    ("wptreference", 251, "image", "bmp", 16, 16, None, WHITE),
    ("wpttrailhead", 252, "image", "bmp", 16, 16, None, WHITE),
    ("wptplain", 253, "image", "bmp", 16, 16, None, WHITE),
    ("kinds181", 181, "bitmap", "bmp", 27 * 16, 14, None, WHITE),
    ("sortdown236", 236, "bitmap", "bmp", 14, 14, None, WHITE),
    ("sortup237", 237, "bitmap", "bmp", 14, 14, None, WHITE),
]

FOLDERS = {"image": "images", "bitmap": "bitmaps"}


class Bad(Exception):
    pass


class Decoded:
    def __init__(self, width, height, palette, indices):
        self.width = width
        self.height = height
        self.palette = palette  # "RRGGBB" per index
        self.indices = indices  # row-major, top row first
        self.gif_has_global_table = None
        self.transparent = None  # GIF transparent index, if any

    def colour(self, x, y):
        return self.palette[self.indices[y * self.width + x]]


# ---------------------------------------------------------------- GIF


def lzw_decode(data, min_code_size, count):
    clear = 1 << min_code_size
    end = clear + 1
    size = min_code_size + 1
    table = [bytes([i]) for i in range(clear)] + [b"", b""]
    out = bytearray()
    prev = None
    bitpos = 0
    total = len(data) * 8
    while bitpos + size <= total:
        code = 0
        for i in range(size):
            byte = data[(bitpos + i) >> 3]
            code |= ((byte >> ((bitpos + i) & 7)) & 1) << i
        bitpos += size
        if code == clear:
            size = min_code_size + 1
            table = table[:end + 1]
            prev = None
            continue
        if code == end:
            break
        if prev is None:
            if code >= len(table):
                raise Bad("LZW code %d before any entry" % code)
            entry = table[code]
        elif code < len(table):
            entry = table[code]
            if len(table) < 4096:
                table.append(table[prev] + entry[:1])
        elif code == len(table):
            entry = table[prev] + table[prev][:1]
            if len(table) < 4096:
                table.append(entry)
        else:
            raise Bad("LZW code %d out of range" % code)
        out += entry
        prev = code
        if len(table) == (1 << size) and size < 12:
            size += 1
    else:
        raise Bad("LZW data ends without an end code")
    if len(out) != count:
        raise Bad("LZW data holds %d pixels, not %d" % (len(out), count))
    return list(out)


def read_gif(data):
    if data[:6] != b"GIF89a":
        raise Bad("not a GIF89a file (%r)" % data[:6])
    width, height, packed, _background, _pixel_ratio = struct.unpack_from("<HHBBB", data, 6)
    pos = 13
    palette = []
    has_global = bool(packed & 0x80)
    if has_global:
        entries = 2 << (packed & 7)
        for i in range(entries):
            palette.append(data[pos + 3 * i:pos + 3 * i + 3].hex().upper())
        pos += 3 * entries
    transparent = None
    frames = []
    while True:
        if pos >= len(data):
            raise Bad("GIF ends without its trailer")
        block = data[pos]
        if block == 0x3B:
            break
        if block == 0x21:
            label = data[pos + 1]
            pos += 2
            if label == 0xF9:
                if data[pos] != 4:
                    raise Bad("graphic control extension of size %d" % data[pos])
                flags = data[pos + 1]
                if flags & 1:
                    transparent = data[pos + 4]
            while data[pos]:
                pos += data[pos] + 1
            pos += 1
        elif block == 0x2C:
            x, y, w, h, flags = struct.unpack_from("<HHHHB", data, pos + 1)
            pos += 10
            if flags & 0x80:
                raise Bad("image has a local colour table")
            min_code_size = data[pos]
            pos += 1
            chunks = bytearray()
            while data[pos]:
                chunks += data[pos + 1:pos + 1 + data[pos]]
                pos += data[pos] + 1
            pos += 1
            frames.append((x, y, w, h, flags & 0x40, min_code_size, bytes(chunks)))
        else:
            raise Bad("unknown GIF block 0x%02X" % block)
    if len(frames) != 1:
        raise Bad("%d images in the file, not one" % len(frames))
    x, y, w, h, interlaced, min_code_size, chunks = frames[0]
    if (x, y, w, h) != (0, 0, width, height):
        raise Bad("image at %d,%d %dx%d does not fill the %dx%d screen"
                  % (x, y, w, h, width, height))
    indices = lzw_decode(chunks, min_code_size, w * h)
    if interlaced:
        order = [r for start, step in ((0, 8), (4, 8), (2, 4), (1, 2))
                 for r in range(start, h, step)]
        rows = [None] * h
        for n, r in enumerate(order):
            rows[r] = indices[n * w:(n + 1) * w]
        indices = [i for row in rows for i in row]
    decoded = Decoded(width, height, palette, indices)
    decoded.gif_has_global_table = has_global
    decoded.transparent = transparent
    return decoded


# ---------------------------------------------------------------- BMP


def read_bmp4(data):
    if data[:2] != b"BM":
        raise Bad("not a BMP file")
    file_size, _r1, _r2, offset = struct.unpack_from("<IHHI", data, 2)
    if file_size != len(data):
        raise Bad("header says %d bytes, file has %d" % (file_size, len(data)))
    (header, width, height, planes, bits, compression, _image_size, _xppm,
     _yppm, used, _important) = struct.unpack_from("<IiiHHIIiiII", data, 14)
    if header != 40:
        raise Bad("info header of %d bytes, not 40" % header)
    if planes != 1 or bits != 4:
        raise Bad("%d planes of %d bits per pixel, not 1 of 4" % (planes, bits))
    if compression != 0:
        raise Bad("compressed (method %d)" % compression)
    entries = used or 16
    if entries > 16:
        raise Bad("%d palette entries" % entries)
    palette = []
    for i in range(entries):
        b, g, r = data[54 + 4 * i:57 + 4 * i]
        palette.append("%02X%02X%02X" % (r, g, b))
    bottom_up = height > 0
    height = abs(height)
    stride = ((width * 4 + 31) // 32) * 4
    if offset + stride * height > len(data):
        raise Bad("pixel data is cut short")
    rows = []
    for r in range(height):
        line = data[offset + r * stride:offset + (r + 1) * stride]
        rows.append([(line[x // 2] >> (0 if x % 2 else 4)) & 15 for x in range(width)])
    if bottom_up:
        rows.reverse()
    return Decoded(width, height, palette, [i for row in rows for i in row])


# ---------------------------------------------------------------- checks


def enclosed_background(decoded, x0, x1, background):
    """Pixels of the background colour in columns x0..x1-1 that the border
    of that area cannot reach through background-coloured pixels."""
    w, h = decoded.width, decoded.height
    is_bg = {(x, y) for y in range(h) for x in range(x0, x1)
             if decoded.colour(x, y) == background}
    reached = set()
    todo = [p for p in is_bg if p[0] in (x0, x1 - 1) or p[1] in (0, h - 1)]
    while todo:
        p = todo.pop()
        if p in reached:
            continue
        reached.add(p)
        x, y = p
        for q in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if q in is_bg and q not in reached:
                todo.append(q)
    return sorted(is_bg - reached, key=lambda p: (p[1], p[0]))


def check_picture(entry, problems):
    name, number, group, kind, width, height, transparent, corner = entry
    path = os.path.join(RESOURCES, FOLDERS[group], name + "." + kind)
    where = "%s (%d)" % (os.path.relpath(path, ROOT), number)

    def bad(text):
        problems.append((name, "%s: %s" % (where, text)))

    if not os.path.exists(path):
        bad("missing")
        return None
    with open(path, "rb") as f:
        data = f.read()
    try:
        decoded = read_gif(data) if kind == "gif" else read_bmp4(data)
    except (Bad, IndexError, struct.error) as e:
        bad("cannot be read: %s" % e)
        return None

    if (decoded.width, decoded.height) != (width, height):
        bad("is %dx%d, not %dx%d" % (decoded.width, decoded.height, width, height))
        return decoded
    if any(i >= len(decoded.palette) for i in decoded.indices):
        bad("uses a colour index beyond its colour table")
        return decoded
    if kind == "gif":
        if not decoded.gif_has_global_table:
            bad("has no global colour table")
        if transparent and decoded.transparent is None:
            bad("has no transparent colour index")
        if not transparent and decoded.transparent is not None:
            bad("has a transparent colour index (%d)" % decoded.transparent)
        if (decoded.transparent is not None
                and decoded.transparent != decoded.indices[0]):
            bad("transparent index %d is not the top-left pixel's %d"
                % (decoded.transparent, decoded.indices[0]))
    if decoded.colour(0, 0) != corner:
        bad("top-left colour %s, not %s" % (decoded.colour(0, 0), corner))

    keyed = group == "bitmap" or corner != WHITE
    if keyed:
        cell = 16 if name == "kinds181" else decoded.width
        for x0 in range(0, decoded.width, cell):
            holes = enclosed_background(decoded, x0, x0 + cell, corner)
            if holes:
                bad("%d enclosed pixel(s) of the background colour %s would be "
                    "keyed out, first at %d,%d" % (len(holes), corner, *holes[0]))
    return decoded


def check_maps(decoded_by_name, problems):
    sys.dont_write_bytecode = True
    sys.path.insert(0, HERE)
    import make_pictures  # the pixel maps are the drawings' source

    try:
        pictures = {p.name: p for p in make_pictures.load_maps()}
    except make_pictures.MapError as e:
        problems.append((None, "maps: %s" % e))
        return
    expected = {e[0]: e for e in TABLE}
    for name in sorted(set(pictures) - set(expected)):
        problems.append((None, "maps/%s.txt: not a picture of the table" % name))
    for name, decoded in decoded_by_name.items():
        pic = pictures.get(name)
        if pic is None:
            problems.append((name, "maps/%s.txt: missing" % name))
            continue
        if pic.number != expected[name][1] or pic.group != expected[name][2]:
            problems.append((name, "maps/%s.txt: says %s %d, the table %s %d"
                             % (name, pic.group, pic.number,
                                expected[name][2], expected[name][1])))
        drawn = ["%02X%02X%02X" % rgb for row in pic.rgb_rows() for rgb in row]
        stored = [decoded.palette[i] for i in decoded.indices]
        if drawn != stored:
            problems.append((name, "%s: differs from maps/%s.txt; run make_pictures.py"
                             % (pic.relative_path, name)))


def check_qrc(problems):
    path = os.path.join(RESOURCES, "pictures.qrc")

    def bad(text):
        problems.append(("pictures.qrc", text))

    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError) as e:
        bad("resources/pictures.qrc: %s" % e)
        return
    found = {}
    for resource in root.iter("qresource"):
        prefix = resource.get("prefix", "")
        for f in resource.iter("file"):
            key = (prefix, f.get("alias"))
            if key in found:
                bad("pictures.qrc: %s/%s given twice" % key)
            found[key] = f.text
    wanted = {("/" + e[2], str(e[1])): "%s/%s.%s" % (FOLDERS[e[2]], e[0], e[3])
              for e in TABLE}
    for key in sorted(set(wanted) | set(found)):
        if key not in found:
            bad("pictures.qrc: no %s/%s" % key)
        elif key not in wanted:
            bad("pictures.qrc: %s/%s is not in the table" % key)
        elif found[key] != wanted[key]:
            bad("pictures.qrc: %s/%s is %s, not %s"
                            % (key + (found[key], wanted[key])))


def main():
    problems = []
    decoded_by_name = {}
    for entry in TABLE:
        before = len(problems)
        decoded = check_picture(entry, problems)
        if decoded is not None and len(problems) == before:
            decoded_by_name[entry[0]] = decoded
    check_maps(decoded_by_name, problems)
    check_qrc(problems)
    for _, text in problems:
        print(text)
    checked = [e[0] for e in TABLE] + ["pictures.qrc"]
    failed = {name for name, _ in problems}
    failed_count = len([n for n in checked if n in failed]) + (None in failed)
    print("pictures: %d passed, %d failed"
          % (len(checked) - len(failed & set(checked)), failed_count))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
