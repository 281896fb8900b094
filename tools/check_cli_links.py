#!/usr/bin/env python3
"""Checks which Qt libraries a program loads at start-up (its whole closure of
shared libraries, as `ldd` lists it).

    tools/check_cli_links.py PROGRAM          fails when PROGRAM loads Qt Gui,
                                              Network, DBus, Widgets, or the
                                              archive library (QuaZip and its
                                              Qt Core5Compat)
    tools/check_cli_links.py --loads PROGRAM  fails unless it loads Qt Gui

wayfold-cli must start without them (an archive's reader is loaded when an
archive is read); the second form keeps the check honest
on wayfold-cli-paint, which does load Gui. Exit 0 when the rule holds.
"""

import subprocess
import sys

HEAVY = ("libQt6Gui.", "libQt6Network.", "libQt6DBus.", "libQt6Widgets.", "libquazip",
         "libQt6Core5Compat.")


def main(argv):
    expect_gui = len(argv) == 3 and argv[1] == "--loads"
    if len(argv) != (3 if expect_gui else 2):
        print(__doc__, file=sys.stderr)
        return 2
    r = subprocess.run(["ldd", argv[-1]], capture_output=True, text=True)
    if r.returncode != 0:
        print("ldd %s failed: %s" % (argv[-1], r.stderr), file=sys.stderr)
        return 1
    loaded = [line.split()[0] for line in r.stdout.splitlines() if line.strip()]
    heavy = [name for name in loaded if name.startswith(HEAVY)]
    if expect_gui:
        if not any(name.startswith("libQt6Gui.") for name in heavy):
            print("%s does not load Qt Gui" % argv[-1], file=sys.stderr)
            return 1
        return 0
    if heavy:
        print("%s loads %s" % (argv[-1], ", ".join(heavy)), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
