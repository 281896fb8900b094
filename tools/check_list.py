#!/usr/bin/env python3
"""Recompute what `wayfold-cli list FILE --json` must print and compare.

This is a second, independent implementation of the list rows (loader,
distance and bearing, distance and compass texts, the list's sort order),
written in Python so that it shares no code with the C++ core. It runs

    CLI list FILE --json --sort K --home LAT,LON --units UNITS

and compares the cli's records with its own (a GPX file's with those of its
companion waypoints file, a .zip pocket query's main member's with those of
its companion member), member by member: integers,
texts and doubles exactly (a double must come back from the JSON as the
very same double). The "Placed" and "Logged" texts are locale short dates,
so for those only "empty exactly when the time is 0" is checked. It also
checks that the cli's rows are in the order the sort key asks for.

    tools/check_list.py --cli build/cli/wayfold-cli FILE.gpx --home 48.9,13.4
    tools/check_list.py --dump FILE.gpx --home 48.9,13.4 --units statute

Exit status: 0 when everything matches, 1 on any difference (or when the
cli fails), 2 for a usage error. Run it with the same TZ as the cli: the
time values are local calendar times.

How the file is read, as the core's XML layer (pugixml, default options)
reads it: element names are qualified names as written, prefixes are never
resolved; text nodes that hold only blanks, tabs and line ends are dropped;
comments and processing instructions are dropped; CDATA sections are kept.
pugixml also keeps going where a strict parser stops: it decodes character
references that XML 1.0 forbids (&#xB;) and keeps unknown entity references
and stray ampersands as literal text. Those are rewritten before expat sees
them so that such files are checked too.
"""

import argparse
import datetime
import functools
import json
import math
import os
import re
import subprocess
import sys
import tempfile
import struct
import time
import unicodedata
import xml.parsers.expat
import zipfile
import zlib

# ---------------------------------------------------------------- XML tree


class Element:
    __slots__ = ("name", "attrs", "children")

    def __init__(self, name, attrs):
        self.name = name
        self.attrs = attrs
        self.children = []


class Text:
    __slots__ = ("data", "cdata")

    def __init__(self, data, cdata):
        self.data = data
        self.cdata = cdata


_XML_BLANKS = " \t\r\n"

# Markers for the references that expat refuses but pugixml accepts. The
# payload between them is the hex of the UTF-8 of the text they stand for.
_MARK_OPEN = "\ue000"
_MARK_CLOSE = "\ue001"
_MARK_RE = re.compile(_MARK_OPEN + "([0-9a-f]*)" + _MARK_CLOSE)

_PREDEFINED = {b"lt", b"gt", b"amp", b"apos", b"quot"}
_AMP_RE = re.compile(rb"&(#x[0-9A-Fa-f]+;|#[0-9]+;|[A-Za-z_:][-A-Za-z0-9._:]*;)?")


def _xml_char_ok(cp):
    return (cp in (0x9, 0xA, 0xD) or 0x20 <= cp <= 0xD7FF
            or 0xE000 <= cp <= 0xFFFD or 0x10000 <= cp <= 0x10FFFF)


def _marker(text):
    payload = text.encode("utf-8", "surrogatepass").hex()
    return ("&#xE000;" + payload + "&#xE001;").encode("ascii")


def _lenient(data):
    """Rewrite references that pugixml reads and expat rejects.

    Only for ASCII-compatible encodings (an ampersand is then the byte 0x26
    and never part of a multi-byte character); UTF-16 files go to expat as
    they are. CDATA sections are left alone: pugixml reads them raw too.
    """
    head = data[:4]
    if head[:2] in (b"\xff\xfe", b"\xfe\xff") or (len(head) == 4 and 0 in head[:2]):
        return data

    out = []
    pos = 0
    for m in re.finditer(rb"<!\[CDATA\[.*?\]\]>|<!--.*?-->", data, re.S):
        out.append(_lenient_refs(data[pos:m.start()]))
        out.append(m.group(0))
        pos = m.end()
    out.append(_lenient_refs(data[pos:]))
    return b"".join(out)


def _lenient_refs(chunk):
    def fix(m):
        ref = m.group(1)
        if ref is None:  # a stray ampersand stays literal text
            return _marker("&")
        if ref.startswith(b"#"):
            cp = int(ref[2:-1], 16) if ref[1:2] in (b"x", b"X") else int(ref[1:-1])
            if _xml_char_ok(cp):
                return m.group(0)
            if cp > 0x10FFFF:
                return _marker(m.group(0).decode("ascii"))
            return _marker(chr(cp))
        if ref[:-1] in _PREDEFINED:
            return m.group(0)
        return _marker(m.group(0).decode("ascii"))

    return _AMP_RE.sub(fix, chunk)


def _unmark(s):
    if _MARK_OPEN not in s:
        return s
    return _MARK_RE.sub(lambda m: bytes.fromhex(m.group(1)).decode("utf-8", "surrogatepass"), s)


def parse_xml(path):
    """Parse a file into a tree of Element and Text; None when it cannot be parsed."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return None
    return parse_xml_bytes(data)


def parse_xml_bytes(data):
    """The same for the bytes of a file."""
    data = _lenient(data)

    root = Element("#document", {})
    stack = [root]
    state = {"cdata": False, "buf": [], "buf_cdata": False}

    def flush():
        if state["buf"]:
            text = "".join(state["buf"])
            state["buf"] = []
            if state["buf_cdata"] or text.strip(_XML_BLANKS):
                stack[-1].children.append(Text(_unmark(text), state["buf_cdata"]))

    def start(name, attrs):
        flush()
        el = Element(name, {k: _unmark(v) for k, v in attrs.items()})
        stack[-1].children.append(el)
        stack.append(el)

    def end(name):
        flush()
        stack.pop()

    def chars(data):
        if state["buf"] and state["buf_cdata"] != state["cdata"]:
            flush()
        state["buf_cdata"] = state["cdata"]
        state["buf"].append(data)

    def cdata_start():
        flush()
        state["cdata"] = True
        state["buf_cdata"] = True

    def cdata_end():
        if not state["buf"]:  # an empty CDATA section is a node all the same
            stack[-1].children.append(Text("", True))
        flush()
        state["cdata"] = False
        state["buf_cdata"] = False

    p = xml.parsers.expat.ParserCreate()  # no namespace processing
    p.buffer_text = False
    p.StartElementHandler = start
    p.EndElementHandler = end
    p.CharacterDataHandler = chars
    p.StartCdataSectionHandler = cdata_start
    p.EndCdataSectionHandler = cdata_end
    try:
        p.Parse(data, True)
    except xml.parsers.expat.ExpatError:
        return None
    return root


def node_text(node):
    """The text of a node: all character data of its descendants."""
    if isinstance(node, Text):
        return node.data
    parts = []
    todo = [node]
    while todo:
        n = todo.pop()
        if isinstance(n, Text):
            parts.append(n.data)
        else:
            todo.extend(reversed(n.children))
    return "".join(parts)


def child_elements(node, name):
    return [c for c in node.children if isinstance(c, Element) and c.name == name]


def select_first(node, path):
    """First node, in document order, of a child path such as "a:b/a:c"."""
    steps = path.split("/")

    def walk(n, i):
        if i == len(steps):
            return n
        for c in child_elements(n, steps[i]):
            found = walk(c, i + 1)
            if found is not None:
                return found
        return None

    return walk(node, 0)


def all_wpt(root):
    """Every element named wpt, at any depth, in document order ("//wpt")."""
    found = []
    todo = [root]
    while todo:
        n = todo.pop()
        if n is not root and n.name == "wpt":
            found.append(n)
        todo.extend(c for c in reversed(n.children) if isinstance(c, Element))
    return found


def local_name(name):
    return name.split(":", 1)[1] if ":" in name else name


# ---------------------------------------------------------------- numbers and times

_SCAN_DOUBLE = re.compile(r"[ \t\n\v\f\r]*([+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)")


def scan_double(text):
    """Read a number the way "%lf" does: leading white space, sign, digits,
    point, exponent; whatever follows is ignored. No number gives 0.0."""
    if text is None:
        return 0.0
    m = _SCAN_DOUBLE.match(text)
    return float(m.group(1)) if m else 0.0


_SCAN_INT = re.compile(r"[ \t\n\v\f\r]*([+-]?[0-9]*)")


def scan_int(text):
    m = _SCAN_INT.match(text)
    digits = m.group(1)
    return int(digits) if digits.lstrip("+-") else 0


def utf16_slice(text, start, length):
    units = text.encode("utf-16-le", "surrogatepass")
    return units[2 * start:2 * (start + length)].decode("utf-16-le", "replace")


INT32_MIN, INT32_MAX = -2 ** 31, 2 ** 31 - 1


def parse_gpx_time(text):
    """Six decimal fields at fixed positions, as local calendar time; 0 for
    invalid calendar fields and for values outside signed 32 bits."""
    fields = [scan_int(utf16_slice(text, s, n))
              for s, n in ((0, 4), (5, 2), (8, 2), (11, 2), (14, 2), (17, 2))]
    year, month, day, hour, minute, second = fields
    if not (1 <= month <= 12 and 0 <= hour <= 23 and 0 <= minute <= 59 and 0 <= second <= 59):
        return 0
    if year < 1 or year > 9999:
        return 0
    leap = year % 4 == 0 and (year % 100 != 0 or year % 400 == 0)
    days = (31, 29 if leap else 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31)[month - 1]
    if not 1 <= day <= days:
        return 0
    try:
        t = time.mktime((year, month, day, hour, minute, second, 0, 0, -1))
    except (OverflowError, ValueError):
        return 0
    t = int(t)
    return t if INT32_MIN <= t <= INT32_MAX else 0


# ---------------------------------------------------------------- loader

KIND_BY_TYPE = (
    ("Webcam Cache", 3), ("Letterbox Hybrid", 8), ("Multi-Cache", 2),
    ("Locationless (Reverse) Cache", 10), ("Virtual Cache", 9), ("Unknown Cache", 4),
    ("Event Cache", 5), ("Cache In Trash Out Event", 7), ("Earthcache", 11),
    ("Wherigo Cache", 12), ("Mega-Event Cache", 13), ("Giga-Event Cache", 14),
    ("Lab Cache", 15), ("Adventure Lab", 15),
    ("Community Celebration Event", 16), ("Geocaching HQ Celebration", 16),
    ("Geocaching HQ Block Party", 16), ("Groundspeak Block Party", 16),
    ("Lost and Found Event Cache", 16),
    ("GPS Adventures Exhibit", 17), ("Geocaching HQ", 17), ("Groundspeak HQ", 17),
    ("Project APE Cache", 18),
)

KIND_BY_CHILD_TYPE = (
    ("Parking Area", 20), ("Virtual Stage", 21), ("Question to Answer", 21),
    ("Physical Stage", 22), ("Stages of a Multicache", 22), ("Final Location", 23),
    ("Reference Point", 24), ("Trailhead", 25), ("Trail Head", 25),
)

KIND_BY_SYM = (("Geocache", 0), ("Geocache Found", 1)) + KIND_BY_CHILD_TYPE

PLAIN_WAYPOINT = 26

_ASCII_FOLD = str.maketrans("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz")


def fold(text):
    """Trimmed, with A-Z (and nothing else) in lower case."""
    return text.strip().translate(_ASCII_FOLD)


def find_kind(table, text):
    key = fold(text)
    for entry, kind in table:
        if key == fold(entry):
            return kind
    return None


def after_prefix(text, prefix):
    """The trimmed rest after a case-less prefix of the trimmed text, or None."""
    text = text.strip()
    if fold(text[:len(prefix)]) != fold(prefix):
        return None
    return text[len(prefix):].strip()


def cache_element(wpt):
    """The wpt's first groundspeak:cache child, else that of its first
    extensions child."""
    for c in child_elements(wpt, "groundspeak:cache"):
        return c
    for ext in child_elements(wpt, "extensions"):
        for c in child_elements(ext, "groundspeak:cache"):
            return c
        return None
    return None


def has_child_nodes(node):
    return bool(node.children)


def qt_trimmed(text):
    """QString::trimmed: white space as QChar::isSpace has it."""
    def space(c):
        if ord(c) < 128:
            return c == " " or "\t" <= c <= "\r"
        return c in "\x85\xa0" or unicodedata.category(c) in ("Zs", "Zl", "Zp")
    start, end = 0, len(text)
    while start < end and space(text[start]):
        start += 1
    while end > start and space(text[end - 1]):
        end -= 1
    return text[start:end]


_WHOLE_NUMBER = re.compile(r"[+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?")
SIZES = ("Micro", "Small", "Regular", "Large", "Other", "Virtual", "Not chosen")
FIND_LOGS = ("Found it", "Attended", "Webcam Photo Taken")


def rating(node):
    """1 to 5 as a float (single precision, as stored); None otherwise."""
    text = qt_trimmed(node_text(node)) if node is not None else ""
    if not _WHOLE_NUMBER.fullmatch(text):
        return None
    value = float(text)
    if not 1 <= value <= 5:
        return None
    return struct.unpack("f", struct.pack("f", value))[0]


def cache_facts(wpt, cache):
    """The members of the added columns; None where the record has none."""
    facts = {"difficulty": None, "terrain": None, "container": None, "owner": None,
             "lastFound": None, "logCount": None, "favourites": None, "country": None,
             "state": None}
    gsak = None
    for c in child_elements(wpt, "gsak:wptExtension"):
        gsak = c
        break
    if gsak is None:
        for ext in child_elements(wpt, "extensions"):
            for c in child_elements(ext, "gsak:wptExtension"):
                gsak = c
                break
            break
    if gsak is not None:
        for fav in child_elements(gsak, "gsak:FavPoints"):
            text = qt_trimmed(node_text(fav))
            if re.fullmatch(r"[ \t\n\v\f\r]*[+-]?[0-9]+", text) and 0 <= int(text) <= INT32_MAX:
                facts["favourites"] = int(text)
            break
    if cache is None:
        return facts

    def first(name):
        for c in child_elements(cache, "groundspeak:" + name):
            return c
        return None

    def text_of(name):
        node = first(name)
        return qt_trimmed(node_text(node)) if node is not None else ""

    facts["difficulty"] = rating(first("difficulty"))
    facts["terrain"] = rating(first("terrain"))
    if first("container") is not None:
        size = text_of("container").lower()
        for name in SIZES:
            if size == name.lower():
                facts["container"] = name
        if size == "unknown":
            facts["container"] = "Not chosen"
    facts["owner"] = text_of("owner") or text_of("placed_by") or None
    facts["country"] = text_of("country") or None
    facts["state"] = text_of("state") or None
    count, newest = 0, 0
    logs = first("logs")
    for log in child_elements(logs, "groundspeak:log") if logs is not None else []:
        count += 1
        types = child_elements(log, "groundspeak:type")
        if not types or qt_trimmed(node_text(types[0])) not in FIND_LOGS:
            continue
        dates = child_elements(log, "groundspeak:date")
        date = parse_gpx_time(node_text(dates[0]) if dates else "")
        if date != 0 and (newest == 0 or date > newest):
            newest = date
    facts["logCount"] = count
    facts["lastFound"] = newest or None
    return facts


def own_text(node):
    """The character data of a node's descendants, leaving out what nested
    wpt elements hold."""
    parts = []
    todo = list(reversed(node.children))
    while todo:
        n = todo.pop()
        if isinstance(n, Text):
            parts.append(n.data)
        elif n.name != "wpt":
            todo.extend(reversed(n.children))
    return "".join(parts)


_ISO_DAY = re.compile(r"([0-9]{4})-([0-9]{2})-([0-9]{2})")


def gsak_values(wpt, rec):
    """The user's data a GSAK extension carries (flag, didn't find, found
    date, note, the listing's position of a corrected cache), as the list's
    JSON shows it with an empty store of the user's own. A corrected cache's
    lat/lon become the listing's; its own position stays the one measured."""
    user = {"mark": None, "markDate": None, "note": None, "flag": False, "corrected": None}
    rec["listingLat"], rec["listingLon"] = rec["lat"], rec["lon"]
    gsak = None
    for c in child_elements(wpt, "gsak:wptExtension"):
        gsak = c
        break
    if gsak is None:
        for ext in child_elements(wpt, "extensions"):
            for c in child_elements(ext, "gsak:wptExtension"):
                gsak = c
                break
            break
    if gsak is None:
        return user
    before = {}
    for child in gsak.children:
        if not isinstance(child, Element):
            continue
        local = local_name(child.name)
        text = qt_trimmed(own_text(child))
        is_true = text.lower() == "true"
        if local == "UserFlag":
            user["flag"] = is_true
        elif local == "DNF":
            if is_true and user["mark"] is None:
                user["mark"] = "dnf"
        elif local == "UserFound":
            m = _ISO_DAY.fullmatch(text[:10])
            day = None
            if m:
                try:
                    day = datetime.date(int(m.group(1)), int(m.group(2)), int(m.group(3)))
                except ValueError:
                    day = None
            if day is not None:
                user["mark"] = "found"
                epoch = (day - datetime.date(1970, 1, 1)).days * 86400
                user["markDate"] = day.isoformat() + "T00:00:00Z" if epoch > 0 else None
        elif local == "GcNote":
            note = own_text(child)
            user["note"] = note if note else None
        elif local in ("LatBeforeCorrect", "LonBeforeCorrect"):
            m = _SCAN_DOUBLE.match(text)
            value = float(m.group(1)) if m else math.nan
            limit = 90 if local == "LatBeforeCorrect" else 180
            before[local] = value if abs(value) <= limit else None
    if before.get("LatBeforeCorrect") is not None and before.get("LonBeforeCorrect") is not None:
        user["corrected"] = {"lat": rec["lat"], "lon": rec["lon"]}
        rec["listingLat"] = before["LatBeforeCorrect"]
        rec["listingLon"] = before["LonBeforeCorrect"]
    return user


def load_waypoints(root):
    """The records, in document order of //wpt. Every wpt starts from fresh
    values: empty texts, kind 0, position 0.0, times 0."""
    records = []
    for wpt in all_wpt(root):
        rec = {"name": "", "urlname": "", "kind": 0, "placed": 0, "logged": 0}
        rec["lat"] = scan_double(wpt.attrs.get("lat"))
        rec["lon"] = scan_double(wpt.attrs.get("lon"))
        sym_kind = None
        own_type = None
        link = None
        has_urlname = False
        for child in wpt.children:
            if not isinstance(child, Element):
                continue
            base = local_name(child.name)
            if base == "name":
                rec["name"] = node_text(child)
            elif base == "urlname":
                rec["urlname"] = node_text(child)
                has_urlname = True
            elif base == "sym":
                kind = find_kind(KIND_BY_SYM, node_text(child))
                if kind is not None:
                    sym_kind = kind
            elif base == "time":
                rec["placed"] = parse_gpx_time(node_text(child))
            elif base == "type" and own_type is None:
                own_type = node_text(child)
            elif base == "link" and link is None:
                link = child
        if not has_urlname and link is not None:
            for part in link.children:
                if isinstance(part, Element) and local_name(part.name) == "text":
                    rec["urlname"] = node_text(part)
                    break
        cache = cache_element(wpt)
        if sym_kind is None and own_type is not None:
            child_type = after_prefix(own_type, "Waypoint|")
            if child_type is not None:
                sym_kind = find_kind(KIND_BY_CHILD_TYPE, child_type)
        if sym_kind is not None:
            rec["kind"] = sym_kind
        elif cache is None:
            rec["kind"] = PLAIN_WAYPOINT
        # "type" is the kind as if no sym said found: a found cache is a
        # cache of its own type.
        rec["type"] = rec["kind"] if sym_kind != 1 else 0
        rec["found"] = sym_kind == 1
        if cache is not None:
            node = select_first(cache, "groundspeak:type")
            ctype = node_text(node) if node is not None else ""
            rest = after_prefix(ctype, "Geocache|")
            kind = find_kind(KIND_BY_TYPE, rest if rest is not None else ctype)
            if kind is not None:
                rec["type"] = kind
                if rec["kind"] != 1:
                    rec["kind"] = kind
        logs = select_first(cache, "groundspeak:logs") if cache is not None else None
        if logs is not None and has_child_nodes(logs):
            date = select_first(logs, "groundspeak:log/groundspeak:date")
            rec["logged"] = parse_gpx_time(node_text(date) if date is not None else "")
        rec["facts"] = cache_facts(wpt, cache)
        rec["user"] = gsak_values(wpt, rec)
        records.append(rec)
    return records


# ---------------------------------------------------------------- distance and bearing

DEG_TO_RAD = 0.0174532925199433
RAD_TO_DEG = 57.29577951308231
EARTH_RADIUS = 6366197.72367581
POLE_LIMIT = 89.99999999


def ieee_div(a, b):
    if b != 0.0:
        return a / b
    if a == 0.0 or math.isnan(a):
        return math.nan
    return math.copysign(math.inf, a) * math.copysign(1.0, b)


def clamp_unit(x):
    # NaN stays NaN, as with std::clamp.
    if x > 1.0:
        return 1.0
    if x < -1.0:
        return -1.0
    return x


def pole_limit(lat):
    if lat >= 90.0:
        return POLE_LIMIT
    if lat <= -90.0:
        return -POLE_LIMIT
    return lat


def compute_distance_bearing(rec, home_lat, home_lon):
    a = home_lon * -DEG_TO_RAD
    b = rec["lon"] * -DEG_TO_RAD
    phi1 = pole_limit(home_lat) * DEG_TO_RAD
    phi2 = pole_limit(rec["lat"]) * DEG_TO_RAD
    delta = b - a
    c = math.acos(clamp_unit(((math.cos(delta) * math.cos(phi2)) * math.cos(phi1))
                             + (math.sin(phi2) * math.sin(phi1))))
    rec["distance"] = c * EARTH_RADIUS
    if phi1 != phi2:
        t = math.acos(clamp_unit(ieee_div(math.sin(phi2) - (math.cos(c) * math.sin(phi1)),
                                          math.cos(phi1) * math.sin(c))))
        g = t * RAD_TO_DEG
        rec["bearing"] = 360 - g if math.sin(delta) >= 0 else g


def format_distance(d, units):
    # Python's % formatting rounds as C's printf does (exact binary value,
    # ties to even).
    if units == 0:
        text = "%.0f m" % d if d < 1000 else "%.1f km" % (d * 0.001)
        if d >= 100000:
            text = "%.f km" % (d * 0.001)
    elif units == 1:
        f = d * 3.280839895013123
        text = "%.0f ft" % f if f < 1000 else "%.1f mi" % (f * 0.0001893939393939394)
        if f >= 100000:
            text = "%.f mi" % (f * 0.0001893939393939394)
    elif units == 2:
        n = d * 0.0005399999859600004
        text = "%.2f nm" % n if n < 10 else "%.1f nm" % n
        if n >= 100:
            text = "%.f nm" % n
    else:
        text = ""
    return text


def format_bearing(b):
    s = "N NEE SES SWW NW"
    v = math.fmod((b + 22.5) * 0.022222222222222223, 8.0)
    if not math.isfinite(v):
        return "??"
    i = int(v)
    return s[2 * i:2 * i + 2]


def format_date(t):
    if t == 0:
        return ""
    try:
        return time.strftime("%x", time.localtime(t))
    except (OverflowError, ValueError, OSError):
        return "?"


# ---------------------------------------------------------------- list order


def fold_units(text):
    """Lower-cased UTF-16 code units, one for one (as _wcsicmp compares)."""
    raw = text.encode("utf-16-le", "surrogatepass")
    units = []
    for i in range(0, len(raw), 2):
        u = raw[i] | (raw[i + 1] << 8)
        if not 0xD800 <= u <= 0xDFFF:
            low = chr(u).lower()
            if len(low) == 1:
                u = ord(low)
        units.append(u)
    return units


def _sign(a, b):
    return (a > b) - (a < b)


def compare_rows(ra, rb, key):
    k = abs(key)
    if k == 1:
        r = _sign(fold_units(ra["name"]), fold_units(rb["name"]))
    elif k == 2:
        r = _sign(fold_units(ra["urlname"]), fold_units(rb["urlname"]))
    elif k == 3:
        r = 0 if ra["distance"] == rb["distance"] else (1 if ra["distance"] > rb["distance"] else -1)
    elif k == 4:
        r = 0 if ra["bearing"] == rb["bearing"] else (1 if ra["bearing"] > rb["bearing"] else -1)
    elif k in (5, 6):
        field = "placed" if k == 5 else "logged"
        ua, ub = ra[field] & 0xFFFFFFFF, rb[field] & 0xFFFFFFFF
        r = 0 if ua == ub else (1 if ua > ub else -1)
    else:
        r = 0
    return r if key > 0 else -r


def sort_key_value(key):
    """The stored sort key is 16 bits wide and signed."""
    key &= 0xFFFF
    return key - 0x10000 if key & 0x8000 else key


# ---------------------------------------------------------------- rows


# ---------------------------------------------------------------- pocket query sets
#
# A GPX file opens with its companion, the waypoints file of the same folder
# named like it with "-wpts" (else "_wpts") before ".gpx"; a .zip opens its
# first .gpx member that is no waypoints file and that member's companion.
# Names compare without regard to ASCII letter case only.


def ascii_fold(name):
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in name)


def is_waypoints_name(name):
    folded = ascii_fold(name)
    return folded.endswith(".gpx") and (folded[:-4].endswith("-wpts") or folded[:-4].endswith("_wpts"))


def companion_name(main, names):
    """The companion of `main` among `names`, or None."""
    folded = ascii_fold(main)
    if not folded.endswith(".gpx") or is_waypoints_name(main):
        return None
    for mark in ("-wpts", "_wpts"):
        wanted = folded[:-4] + mark + ".gpx"
        found = [n for n in names if ascii_fold(n) == wanted]
        if found:
            return min(found, key=lambda n: n.encode("utf-8", "surrogateescape"))
    return None


def usable_root(root):
    return root is not None and any(isinstance(c, Element) for c in root.children)


def read_member(archive, info):
    """A member's bytes, or None when it is refused: encrypted, neither stored
    nor deflated, over 1 GiB or packed more than 200 to 1, or damaged."""
    if info.flag_bits & 1 or info.compress_type not in (0, 8):
        return None
    if info.file_size > 1 << 30 or info.file_size > 200 * info.compress_size:
        return None
    try:
        return archive.read(info)
    except (zipfile.BadZipFile, OSError, RuntimeError, EOFError, ValueError, zlib.error):
        return None


def load_set(path):
    """The roots of the main file and its companion (None when there is no
    usable companion); None for the whole when the main file fails."""
    if ascii_fold(path).endswith(".zip"):
        try:
            archive = zipfile.ZipFile(path)
            members = archive.infolist()
        except (zipfile.BadZipFile, OSError, ValueError):
            return None
        names = [m.filename for m in members]
        gpx = [n for n in names if ascii_fold(n).endswith(".gpx")]
        mains = [n for n in gpx if not is_waypoints_name(n)]
        if mains:
            main, companion = mains[0], companion_name(mains[0], names)
        elif gpx:
            main, companion = gpx[0], None
        else:
            return None
        data = read_member(archive, members[names.index(main)])
        root = parse_xml_bytes(data) if data is not None else None
        if not usable_root(root):
            return None
        other = None
        if companion is not None:
            data = read_member(archive, members[names.index(companion)])
            other = parse_xml_bytes(data) if data is not None else None
        return root, other if usable_root(other) else None
    root = parse_xml(path)
    if not usable_root(root):
        return None
    folder = os.path.dirname(path) or "."
    try:
        names = [n for n in os.listdir(folder) if os.path.isfile(os.path.join(folder, n))]
    except OSError:
        names = []
    companion = companion_name(os.path.basename(path), names)
    other = parse_xml(os.path.join(folder, companion)) if companion else None
    return root, other if usable_root(other) else None


def compute_rows(path, home_lat, home_lon, units, key):
    roots = load_set(path)
    if roots is None:
        return None
    records = load_waypoints(roots[0]) + (load_waypoints(roots[1]) if roots[1] else [])
    rows = []
    for index, rec in enumerate(records):
        rec["distance"] = 0.0
        rec["bearing"] = 0.0
        compute_distance_bearing(rec, home_lat, home_lon)
        rows.append({
            **rec["facts"],
            **rec["user"],
            "index": index, "kind": rec["kind"], "type": rec["type"],
            "found": rec["found"] or rec["user"]["mark"] == "found",
            "name": rec["name"], "urlname": rec["urlname"],
            "lat": rec["listingLat"], "lon": rec["listingLon"],
            "distance": rec["distance"], "bearing": rec["bearing"],
            "placed": rec["placed"], "logged": rec["logged"],
            "texts": [rec["name"], rec["urlname"], format_distance(rec["distance"], units),
                      format_bearing(rec["bearing"]), format_date(rec["placed"]), format_date(rec["logged"])],
        })
    rows.sort(key=functools.cmp_to_key(lambda a, b: compare_rows(a, b, key)))
    return rows


MEMBERS = ("index", "kind", "type", "found", "mark", "markDate", "note", "flag", "corrected", "name", "urlname", "lat", "lon", "distance", "bearing", "placed", "logged",
           "difficulty", "terrain", "container", "owner", "lastFound", "logCount", "favourites",
           "country", "state", "texts")


def same_value(a, b):
    """Equal and of the same JSON type; two NaNs count as equal."""
    if type(a) is not type(b):
        return False
    if isinstance(a, float) and math.isnan(a) and math.isnan(b):
        return True
    return a == b


def compare(expected, actual, key):
    problems = []
    if not isinstance(actual, list):
        return ["the cli's output is not a JSON array"]
    if len(actual) != len(expected):
        problems.append(f"{len(actual)} rows from the cli, {len(expected)} expected")
    by_index = {}
    for pos, row in enumerate(actual):
        if not isinstance(row, dict) or not isinstance(row.get("index"), int):
            problems.append(f"row {pos}: not an object with an integer index")
            continue
        if row["index"] in by_index:
            problems.append(f"row {pos}: index {row['index']} appears twice")
        by_index[row["index"]] = row
    for exp in expected:
        i = exp["index"]
        got = by_index.get(i)
        if got is None:
            problems.append(f"index {i} ({exp['name']!r}): missing")
            continue
        extra = set(got) - set(MEMBERS)
        if extra:
            problems.append(f"index {i}: unexpected members {sorted(extra)}")
        for m in MEMBERS:
            if m not in got:
                problems.append(f"index {i}: member {m} missing")
                continue
            if m == "texts":
                problems.extend(compare_texts(i, exp, got["texts"]))
            elif m in ("lat", "lon", "distance", "bearing") or (
                    m in ("difficulty", "terrain") and exp[m] is not None):
                g = got[m]
                if isinstance(g, int) and not isinstance(g, bool):
                    g = float(g)
                if not (isinstance(g, float) and same_value(exp[m], g)):
                    problems.append(f"index {i}: {m} is {got[m]!r}, expected {exp[m]!r}")
            elif not same_value(exp[m], got[m]):
                problems.append(f"index {i}: {m} is {got[m]!r}, expected {exp[m]!r}")
    for i in sorted(set(by_index) - {e["index"] for e in expected}):
        problems.append(f"index {i}: not expected")
    problems.extend(check_order(actual, key))
    return problems


def compare_texts(i, exp, texts):
    if not isinstance(texts, list) or len(texts) != 6 or not all(isinstance(t, str) for t in texts):
        return [f"index {i}: texts is {texts!r}, expected six texts"]
    problems = []
    for col in range(4):
        if texts[col] != exp["texts"][col]:
            problems.append(f"index {i}: column {col} text is {texts[col]!r}, expected {exp['texts'][col]!r}")
    for col, field in ((4, "placed"), (5, "logged")):
        if (texts[col] == "") != (exp[field] == 0):
            problems.append(f"index {i}: column {col} text is {texts[col]!r} for time {exp[field]}")
    return problems


def check_order(actual, key):
    rows = [r for r in actual if isinstance(r, dict)]
    needed = {1: ("name",), 2: ("urlname",), 3: ("distance",), 4: ("bearing",), 5: ("placed",), 6: ("logged",)}
    fields = needed.get(abs(key), ())
    problems = []
    for pos in range(1, len(rows)):
        a, b = rows[pos - 1], rows[pos]
        try:
            if any(not isinstance(r.get(f), (str, int, float)) for r in (a, b) for f in fields):
                continue
            if compare_rows(a, b, key) > 0:
                problems.append(f"rows {pos - 1} and {pos} (indices {a.get('index')}, {b.get('index')}) "
                                f"are out of order for sort key {key}")
        except TypeError:
            problems.append(f"rows {pos - 1} and {pos}: values of the wrong type for sort key {key}")
    return problems


# ---------------------------------------------------------------- self-test

# Worked examples with known answers, as (home, waypoint, distance, bearing,
# metric, statute and nautical texts, compass text).
_EXAMPLES = (
    ((52.0, 5.0), (52.5, 5.5), 65139.79, 31.28, ("65.1 km", "40 mi", "35.2 nm"), "NE"),
    ((52.0, 5.0), (51.5, 4.5), None, 211.96, None, "SW"),
    ((52.0, 5.0), (52.1, 4.9), None, 328.45, None, "NW"),
    ((52.0, 5.0), (53.0, 5.001), 111111.13, None, ("111 km", "69 mi", "60.0 nm"), None),
)
_DISTANCE_TEXTS = (
    (0, 999.4, "999 m"), (0, 999.6, "1000 m"), (0, 1000, "1.0 km"), (0, 99999, "100.0 km"),
    (0, 100000, "100 km"), (1, 300, "984 ft"), (1, 305, "0.2 mi"), (1, 30480, "18.9 mi"),
    (1, 30481, "19 mi"), (2, 18500, "9.99 nm"), (2, 18520, "10.0 nm"), (2, 185200, "100 nm"),
    (3, 1000, ""),
)
_COMPASS_TEXTS = ((22.5, "NE"), (22.4999, "N "), (337.5, "N "), (360, "N "), (0, "N "))


def self_test():
    """Check this script's own arithmetic against worked examples with known answers."""
    failures = []
    for home, wpt, dist, bearing, dtexts, ctext in _EXAMPLES:
        rec = {"lat": wpt[0], "lon": wpt[1], "distance": 0.0, "bearing": 0.0}
        compute_distance_bearing(rec, *home)
        if dist is not None and round(rec["distance"], 2) != dist:
            failures.append(f"{home} to {wpt}: distance {rec['distance']}, expected {dist}")
        if bearing is not None and round(rec["bearing"], 2) != bearing:
            failures.append(f"{home} to {wpt}: bearing {rec['bearing']}, expected {bearing}")
        if dtexts is not None:
            got = tuple(format_distance(rec["distance"], u) for u in range(3))
            if got != dtexts:
                failures.append(f"{home} to {wpt}: distance texts {got}, expected {dtexts}")
        if ctext is not None and format_bearing(rec["bearing"]) != ctext:
            failures.append(f"{home} to {wpt}: compass {format_bearing(rec['bearing'])!r}, expected {ctext!r}")
    same = {"lat": 52.0, "lon": 6.0, "distance": 0.0, "bearing": 0.0}
    compute_distance_bearing(same, 52.0, 5.0)
    if same["bearing"] != 0.0:
        failures.append("a waypoint on the home latitude got a bearing")
    for units, d, text in _DISTANCE_TEXTS:
        if format_distance(d, units) != text:
            failures.append(f"distance {d} in units {units}: {format_distance(d, units)!r}, expected {text!r}")
    for b, text in _COMPASS_TEXTS:
        if format_bearing(b) != text:
            failures.append(f"bearing {b}: {format_bearing(b)!r}, expected {text!r}")
    if parse_gpx_time("2004-11-29T08:00:00Z") != parse_gpx_time("2004-11-29T08:00:00.0000000-08:00"):
        failures.append("a time-zone suffix changed the time")
    if parse_gpx_time("2004-08-25") != parse_gpx_time("2004-08-25T00:00:00"):
        failures.append("a date-only text is not midnight")
    for bad in ("", "2004-02-30T00:00:00", "2004-13-01", "2004-01-01T24:00:00", "2040-01-01"):
        if parse_gpx_time(bad) != 0:
            failures.append(f"time text {bad!r} did not give 0")
    for text, value in (("  49.5abc", 49.5), ("x", 0.0), (None, 0.0), ("-.5e1", -5.0), ("1,5", 1.0)):
        if scan_double(text) != value:
            failures.append(f"number text {text!r}: {scan_double(text)}, expected {value}")
    if compare_rows({"name": "gc12"}, {"name": "GC12"}, 1) != 0:
        failures.append("names are not compared case-insensitively")
    for f in failures:
        print(f)
    print("self-test: " + (f"{len(failures)} failures" if failures else "all passed"))
    return 1 if failures else 0


# ---------------------------------------------------------------- main

UNITS = {"metric": 0, "statute": 1, "nautical": 2}


def main(argv):
    ap = argparse.ArgumentParser(
        description="Recompute the rows of `wayfold-cli list --json` and compare them with the cli.",
        epilog="A negative latitude needs the = form: --home=-35.3,149.1")
    ap.add_argument("file", nargs="?", help="the GPX file (with its companion) or .zip pocket query")
    ap.add_argument("--cli", help="path of wayfold-cli")
    ap.add_argument("--dump", action="store_true", help="print the computed rows as JSON; runs no cli")
    ap.add_argument("--home", default="0,0", help="home position LAT,LON (default 0,0)")
    ap.add_argument("--units", choices=sorted(UNITS), default="metric")
    ap.add_argument("--sort", type=int, default=1, help="sort key, ±1..±6 (default 1)")
    ap.add_argument("--self-test", action="store_true", help="check this script's arithmetic and exit")
    args = ap.parse_args(argv)
    if args.self_test:
        return self_test()
    if args.file is None:
        ap.error("give a GPX file")

    try:
        lat_text, lon_text = args.home.split(",")
        home_lat, home_lon = float(lat_text), float(lon_text)
    except ValueError:
        ap.error(f"--home wants LAT,LON, not {args.home!r}")
    if not args.dump and not args.cli:
        ap.error("give --cli PATH, or --dump")
    units = UNITS[args.units]
    key = sort_key_value(args.sort)

    expected = compute_rows(args.file, home_lat, home_lon, units, key)

    if args.dump:
        if expected is None:
            print(f"{args.file}: cannot be loaded", file=sys.stderr)
            return 1
        json.dump(expected, sys.stdout, ensure_ascii=False, indent=1)
        sys.stdout.write("\n")
        return 0

    cmd = [args.cli, "list", args.file, "--json", "--sort", str(args.sort),
           "--home", args.home, "--units", args.units]
    # An empty store of the user's own data, so that what the rows carry of
    # it is what the file says.
    scratch = tempfile.mkdtemp(prefix="check_list-")
    env = dict(os.environ, XDG_DATA_HOME=scratch)
    try:
        proc = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, timeout=600,
                              env=env)
    except (OSError, subprocess.TimeoutExpired) as e:
        print(f"cannot run {args.cli}: {e}", file=sys.stderr)
        return 1

    if expected is None:
        if proc.returncode == 1:
            print(f"{args.file}: cannot be loaded, and the cli says so (exit 1)")
            return 0
        print(f"{args.file}: cannot be loaded, but the cli exits {proc.returncode}", file=sys.stderr)
        return 1
    if proc.returncode != 0:
        print(f"the cli exits {proc.returncode}: {proc.stderr.decode('utf-8', 'replace').strip()}", file=sys.stderr)
        return 1
    try:
        actual = json.loads(proc.stdout.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as e:
        print(f"the cli's output is not JSON in UTF-8: {e}", file=sys.stderr)
        return 1

    problems = compare(expected, actual, key)
    for p in problems[:200]:
        print(p)
    if len(problems) > 200:
        print(f"... and {len(problems) - 200} more")
    if problems:
        print(f"{args.file}: {len(problems)} differences", file=sys.stderr)
        return 1
    print(f"{args.file}: {len(expected)} rows match")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
