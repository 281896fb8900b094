#!/usr/bin/env python3
"""Checks that the README's set-up still says what the build does: the
command it offers for building only the two programs names targets this
build has, that it says how long the first run takes, and that "The
program" starts by telling how to set home.

    python3 tools/check_readme.py SOURCE_DIR BUILD_DIR

Exit 0 when it holds, 1 otherwise.
"""

import re
import subprocess
import sys


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    source, build = sys.argv[1], sys.argv[2]
    with open(source + "/README.md", encoding="utf-8") as f:
        text = f.read()
    failures = []
    setup = text.split("## Set up", 1)[-1].split("\n## ", 1)[0]
    match = re.search(r"cmake --build build --target ([\w -]+?)`", setup)
    if not match:
        failures.append("the set-up offers no command that builds only the programs")
    else:
        targets = match.group(1).split()
        if sorted(targets) != ["wayfold", "wayfold-cli"]:
            failures.append("the build-only command builds %s" % targets)
        # A dry run: every target must exist in this build.
        r = subprocess.run(["cmake", "--build", build, "--target", *targets, "--", "-n"],
                           capture_output=True, text=True)
        if r.returncode != 0:
            failures.append("cmake --build --target %s: %s" % (" ".join(targets),
                                                               (r.stdout + r.stderr)[-400:]))
    if not re.search(r"first run takes .*?minutes", setup, re.S):
        failures.append("the set-up does not say how long the first run takes")
    program = text.split("## The program", 1)[-1].lstrip().split("\n\n", 1)[0]
    if "Home pos" not in program or "Settings" not in program:
        failures.append("\"The program\" does not begin with how to set home: %r" % program)
    for failure in failures:
        print("FAIL: " + failure)
    print("README set-up: %s" % ("FAILED" if failures else "ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
