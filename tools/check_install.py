#!/usr/bin/env python3
"""Checks what `cmake --install` and `cpack -G DEB` make of a build: exactly the
expected files, a desktop entry and an AppStream file that their validators
accept, icons of the sizes their folders name, installed programs that run,
and a Debian package holding the same files under /usr.

    python3 tools/check_install.py BUILD_DIR

Needs desktop-file-validate (desktop-file-utils), appstreamcli (appstream) and
dpkg-deb; where lintian is installed, the package must also pass it without an
error. Exit 0 when everything holds, 1 otherwise.
"""

import gzip
import os
import shutil
import struct
import subprocess
import sys
import tempfile

APP_ID = "example.quilmar.Wayfold"
SIZES = (16, 32, 48, 64, 128, 256)
EXPECTED = sorted(
    ["bin/wayfold", "bin/wayfold-cli", "libexec/wayfold/wayfold-cli-paint",
     "libexec/wayfold/wayfold-zip.so",
     "share/applications/%s.desktop" % APP_ID,
     "share/metainfo/%s.metainfo.xml" % APP_ID,
     "share/doc/wayfold/copyright", "share/doc/wayfold/changelog.gz"]
    + ["share/icons/hicolor/%dx%d/apps/%s.png" % (s, s, APP_ID) for s in SIZES])

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def files_under(root):
    found = []
    for folder, _, names in os.walk(root):
        for name in names:
            found.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(found)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def desktop_entry(path):
    entry = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                key, value = line.rstrip("\n").split("=", 1)
                entry[key] = value
    return entry


def check_tree(prefix):
    found = files_under(prefix)
    if found != EXPECTED:
        fail("installed files differ:\n  got      %s\n  expected %s" % (found, EXPECTED))
        return
    desktop = os.path.join(prefix, "share/applications/%s.desktop" % APP_ID)
    r = run(["desktop-file-validate", desktop])
    if r.returncode != 0 or "error:" in r.stdout or "warning:" in r.stdout:
        fail("desktop-file-validate: " + r.stdout + r.stderr)
    entry = desktop_entry(desktop)
    # The program by its installed path: a menu starts it whether or not
    # that folder is on the session's PATH.
    program = os.path.join(prefix, "bin", "wayfold")
    want = {"Name": "Wayfold", "Exec": program + " %f", "TryExec": program,
            "MimeType": "application/gpx+xml;", "Icon": APP_ID, "Type": "Application"}
    for key, value in want.items():
        if entry.get(key) != value:
            fail("desktop entry %s is %r, not %r" % (key, entry.get(key), value))
    categories = entry.get("Categories", "").split(";")
    if "Utility" not in categories or "Geography" not in categories:
        fail("desktop entry categories: " + entry.get("Categories", ""))
    metainfo = os.path.join(prefix, "share/metainfo/%s.metainfo.xml" % APP_ID)
    r = run(["appstreamcli", "validate", "--no-net", metainfo])
    if r.returncode != 0:
        fail("appstreamcli validate: " + r.stdout + r.stderr)
    with open(metainfo, encoding="utf-8") as f:
        text = f.read()
    for needed in ("<screenshot", "<description>", "<launchable type=\"desktop-id\">%s.desktop" % APP_ID,
                   "a map beside the list"):
        if needed not in text:
            fail("metainfo lacks " + needed)
    with gzip.open(os.path.join(prefix, "share/doc/wayfold/changelog.gz"), "rt") as f:
        first = f.readline()
    if not first.startswith("wayfold (") or ") unstable; urgency=" not in first:
        fail("changelog does not begin as a Debian changelog: %r" % first)
    for size in SIZES:
        path = os.path.join(prefix, "share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, APP_ID))
        if png_size(path) != (size, size):
            fail("%s is not a %d x %d PNG" % (path, size, size))
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("QT_QPA_PLATFORM", None)
    for program in ("wayfold", "wayfold-cli"):
        r = run([os.path.join(prefix, "bin", program), "--version"], env=env)
        if r.returncode != 0 or not r.stdout.startswith(program + " "):
            fail("installed %s --version: %r %r" % (program, r.stdout, r.stderr))
    # The installed command line finds its drawing part among the helper
    # programs, and that one draws.
    scratch_map = tempfile.mkdtemp()
    try:
        gpx = os.path.join(scratch_map, "one.gpx")
        with open(gpx, "w") as f:
            f.write('<gpx><wpt lat="52" lon="5"><name>GC1</name><sym>Geocache</sym></wpt></gpx>')
        png = os.path.join(scratch_map, "map.png")
        map_env = dict(env, HOME=scratch_map, XDG_CONFIG_HOME=scratch_map)
        r = run([os.path.join(prefix, "bin", "wayfold-cli"), "map", gpx, png, "--size", "64x64",
                 "--background", "none"], env=map_env)
        if r.returncode != 0 or not os.path.isfile(png):
            fail("installed wayfold-cli map: %r %r" % (r.stdout, r.stderr))
    finally:
        shutil.rmtree(scratch_map)


def check_package(build, scratch):
    out = os.path.join(scratch, "deb")
    r = run(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out],
            cwd=scratch)
    if r.returncode != 0:
        fail("cpack: " + r.stdout + r.stderr)
        return
    debs = [n for n in os.listdir(out) if n.endswith(".deb")]
    if len(debs) != 1:
        fail("cpack made %s" % debs)
        return
    deb = os.path.join(out, debs[0])
    listing = run(["dpkg-deb", "-c", deb]).stdout.splitlines()
    files = sorted(line.split()[-1][len("./usr/"):] for line in listing
                   if line.startswith("-") and line.split()[-1].startswith("./usr/"))
    others = [line for line in listing if not line.split()[-1].startswith("./usr")]
    if files != EXPECTED or others:
        fail("package contents differ:\n  got      %s\n  expected %s\n  outside /usr %s"
             % (files, EXPECTED, others))
    fields = {k: run(["dpkg-deb", "-f", deb, k]).stdout.strip()
              for k in ("Package", "Depends", "Description")}
    if fields["Package"] != "wayfold":
        fail("package name " + fields["Package"])
    description = fields["Description"]
    if ";" in description or "bearing from home" not in description.replace("\n ", " "):
        fail("package description: %r" % description)
    entry = run(["sh", "-c", "dpkg-deb --fsys-tarfile \"$1\" | tar -xO ./usr/share/applications/%s.desktop"
                 % APP_ID, "sh", deb]).stdout
    if "\nExec=/usr/bin/wayfold %f\n" not in "\n" + entry:
        fail("package's desktop entry: %r" % entry)
    if shutil.which("lintian"):
        r = run(["lintian", deb])
        errors = [line for line in r.stdout.splitlines() if line.startswith("E:")]
        if errors:
            fail("lintian: " + "; ".join(errors))
    for needed in ("libqt6widgets6", "qt6-qpa-plugins", "libpugixml1v5",
                   "fonts-noto-color-emoji"):
        if needed not in fields["Depends"]:
            fail("package does not depend on %s: %s" % (needed, fields["Depends"]))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as scratch:
        prefix = os.path.join(scratch, "prefix")
        r = run(["cmake", "--install", build, "--prefix", prefix])
        if r.returncode != 0:
            fail("cmake --install: " + r.stdout + r.stderr)
        else:
            check_tree(prefix)
        check_package(build, scratch)
    print("install tree and package: %s" % ("FAILED" if failures else "ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
