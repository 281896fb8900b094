#!/usr/bin/env python3
"""The layer rule of CODINGSTYLE.md, checked.

    python3 tools/check_layers.py [ROOT]     checks the tree at ROOT (default: this repository)
    python3 tools/check_layers.py --self-test  checks the checker on small trees of its own

Reads the numbered layer list and the "Outside the layers" paragraph under
"## Layers" in ROOT/CODINGSTYLE.md. Every `#include "folder/..."` in a layer's
sources must name its own folder or one on a later line of the list. A folder
of sources that is neither a layer nor outside them fails too, so that the
list stays the one the code has. Prints one line per offence and exits 1 when
there is any, 0 otherwise; 2 when the list cannot be read.
"""

import os
import re
import sys
import tempfile

SOURCE_SUFFIXES = (".cpp", ".cc", ".h", ".hpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/')
FOLDER = re.compile(r"`([A-Za-z0-9_.-]+)/`")


def read_layers(style_path):
    """Returns ({folder: level}, {outside folders}); level 0 is the top."""
    with open(style_path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    levels, outside = {}, set()
    in_section = False
    paragraph = None
    for line in lines:
        if line.startswith("## "):
            in_section = line.strip() == "## Layers"
            continue
        if not in_section:
            continue
        numbered = re.match(r"^\s*\d+\.\s+(.*)$", line)
        if numbered:
            # The folders are the ones named before the line's description.
            head = numbered.group(1).split(":", 1)[0]
            level = len(set(levels.values()))
            for folder in FOLDER.findall(head):
                levels[folder] = level
            continue
        if line.startswith("Outside the layers"):
            paragraph = []
        if paragraph is not None:
            if not line.strip():
                outside.update(FOLDER.findall(" ".join(paragraph)))
                paragraph = None
            else:
                paragraph.append(line)
    if paragraph:
        outside.update(FOLDER.findall(" ".join(paragraph)))
    return levels, outside


def source_files(folder):
    for base, dirs, files in os.walk(folder):
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(base, name)


def check(root):
    """The offences in the tree at `root`, one text each."""
    style = os.path.join(root, "CODINGSTYLE.md")
    levels, outside = read_layers(style)
    if not levels:
        raise ValueError(f"{style}: no numbered layer list under '## Layers'")
    offences = []
    top_folders = sorted(
        d
        for d in os.listdir(root)
        if os.path.isdir(os.path.join(root, d))
        and not d.startswith(".")
        and not d.startswith("build")
    )
    for folder in top_folders:
        if folder in outside:
            continue
        files = list(source_files(os.path.join(root, folder)))
        if folder not in levels:
            if files:
                offences.append(
                    f"{folder}/: holds sources but is not in the layer list of CODINGSTYLE.md"
                )
            continue
        for path in files:
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = match.group(1)
                    if target == folder:
                        continue
                    where = f"{os.path.relpath(path, root)}:{number}"
                    if target in levels:
                        if levels[target] <= levels[folder]:
                            offences.append(
                                f"{where}: includes {target}/, which is not below {folder}/"
                            )
                    elif target in outside:
                        offences.append(f"{where}: includes {target}/, which is outside the layers")
                    elif os.path.isdir(os.path.join(root, target)):
                        offences.append(
                            f"{where}: includes {target}/, which is not in the layer list"
                        )
    return offences


def self_test():
    """Small trees with a known answer; returns the failures."""
    style = """# Style

## Layers

1. `top/`, `side/`: two programs
2. `mid/`: uses `low/` a lot: its line names only itself
3. `low/`: the bottom

Outside the layers, free to include any of them: `tests/`,
`tools/`.

## Code
"""
    cases = [
        ("a clean tree", {"top/a.cpp": '#include "mid/m.h"\n#include "low/l.h"\n#include "top/b.h"',
                          "mid/m.h": '#include "low/l.h"', "tests/t.cpp": '#include "top/a.h"',
                          "tools/x/y.cpp": '#include "side/s.h"'}, 0),
        ("an include up the list", {"low/l.cpp": '#include "mid/m.h"', "mid/m.h": ""}, 1),
        ("an include sideways", {"top/a.cpp": ' #  include "side/s.h"', "side/s.h": ""}, 1),
        ("a layer including a test", {"mid/m.cpp": '#include "tests/t.h"', "tests/t.h": ""}, 1),
        ("a folder of sources not listed", {"extra/e.cpp": "", "top/a.cpp": ""}, 1),
        ("an include of a folder not listed", {"mid/m.cpp": '#include "extra/e.h"',
                                               "extra/e.h": ""}, 2),
        ("an include in a subfolder of a layer", {"low/deep/d.cpp": '#include "top/a.h"'}, 1),
    ]
    failures = []
    for name, files, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            with open(os.path.join(root, "CODINGSTYLE.md"), "w", encoding="utf-8") as f:
                f.write(style)
            for path, text in files.items():
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w", encoding="utf-8") as f:
                    f.write(text + "\n")
            found = check(root)
            if len(found) != expected:
                failures.append(f"{name}: expected {expected} offences, got {found}")
    return failures


def main(argv):
    if argv[1:] == ["--self-test"]:
        failures = self_test()
        for failure in failures:
            print(failure)
        return 1 if failures else 0
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    try:
        offences = check(os.path.abspath(root))
    except (OSError, ValueError) as error:
        print(error, file=sys.stderr)
        return 2
    for offence in offences:
        print(offence)
    return 1 if offences else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
