#!/usr/bin/env python3
"""Every C++ file of the tree as clang-format writes it with the committed .clang-format.

    python3 tools/check_format.py [ROOT] [--clang-format PROGRAM]

Checks the .cpp and .h files under ROOT (default: this repository), the build
folders left out, and prints each file that clang-format would change. Exit 0
when none would, 1 when some would, 2 when clang-format is missing or of
another major version than the one the tree is formatted with: versions
format some constructs differently, so another one would report changes that
are none. Fix with `clang-format -i FILE`.
"""

import os
import shutil
import subprocess
import sys

FORMAT_MAJOR = 14
SOURCE_SUFFIXES = (".cpp", ".h")


def sources(root):
    for base, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and not d.startswith("build"))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(base, name)


def find_clang_format(requested):
    if requested:
        return shutil.which(requested)
    return shutil.which(f"clang-format-{FORMAT_MAJOR}") or shutil.which("clang-format")


def major_version(program):
    out = subprocess.run([program, "--version"], capture_output=True, text=True).stdout
    # "Debian clang-format version 14.0.6", "clang-format version 14.0.0 (...)"
    for word in out.split():
        if word[:1].isdigit() and "." in word:
            return int(word.split(".")[0])
    return None


def main(argv):
    args = argv[1:]
    requested = None
    if "--clang-format" in args:
        at = args.index("--clang-format")
        if at + 1 >= len(args):
            print(__doc__, file=sys.stderr)
            return 2
        requested = args[at + 1]
        del args[at : at + 2]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))

    program = find_clang_format(requested)
    if not program:
        print("clang-format not found (Debian package clang-format)", file=sys.stderr)
        return 2
    major = major_version(program)
    if major != FORMAT_MAJOR:
        print(f"{program} is version {major}; the tree is formatted with clang-format "
              f"{FORMAT_MAJOR}", file=sys.stderr)
        return 2

    files = list(sources(root))
    changed = []
    # A few hundred names per run keeps the command line short.
    for start in range(0, len(files), 200):
        batch = files[start : start + 200]
        result = subprocess.run([program, "--dry-run", "--Werror", "--style=file", *batch],
                                capture_output=True, text=True, cwd=root)
        if result.returncode == 0:
            continue
        named = [path for path in batch if path + ":" in result.stderr]
        if not named:
            # A failure that names no file: say what clang-format said.
            print(result.stderr, file=sys.stderr)
            return 2
        changed += named
    for path in changed:
        print(f"{os.path.relpath(path, root)}: differs from clang-format")
    if changed:
        print("Fix with: clang-format -i FILE...", file=sys.stderr)
    return 1 if changed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
