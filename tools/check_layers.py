#!/usr/bin/env python3
"""The layer rule of CODINGSTYLE.md, checked.

    python3 tools/check_layers.py [ROOT]     checks the tree at ROOT (default: this repository)
    python3 tools/check_layers.py --self-test  checks the checker on small trees of its own

Reads the numbered layer list and the "Outside the layers" paragraph under
"## Layers" in ROOT/CODINGSTYLE.md. Every `#include "folder/..."` in a layer's
sources must name its own folder or one on a later line of the list. A folder
of sources that is neither a layer nor outside them fails too, so that the
list stays the one the code has.

A folder may hold the sources of more than one library (the rows of list/ are
core, its view is widgets), so the folders alone cannot see a core file
including a widgets header. The CMake lists say which target each file is
compiled into (`target_sources`, `add_executable`) and what each target may
use (`target_link_libraries`): an include in a layer's source must also name
a file of a target that every target of the including file links, directly or
through public links. A file of a layer that no CMake list names fails too
(a header without a list of its own goes with its .cpp).

Prints one line per offence and exits 1 when there is any, 0 otherwise; 2
when the list cannot be read.
"""

import os
import re
import sys
import tempfile

SOURCE_SUFFIXES = (".cpp", ".cc", ".h", ".hpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*"(([^"/]+)/[^"]*)"')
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


CMAKE_COMMAND = re.compile(r"\b(add_library|add_executable|target_sources|target_link_libraries|set)"
                           r"\s*\(([^)]*)\)", re.IGNORECASE)
VISIBILITY = {"PUBLIC", "PRIVATE", "INTERFACE"}
TARGET_KEYWORDS = {"STATIC", "SHARED", "OBJECT", "MODULE", "WIN32", "MACOSX_BUNDLE",
                   "EXCLUDE_FROM_ALL", "IMPORTED", "ALIAS", "GLOBAL"}


def cmake_words(text, variables):
    """The words of a CMake command's arguments, ${VAR} of the same list expanded."""
    words = []
    for word in text.split():
        match = re.fullmatch(r"\$\{([A-Za-z0-9_]+)\}", word)
        if match:
            words.extend(variables.get(match.group(1), []))
        else:
            words.append(word)
    return words


def read_targets(root):
    """Returns ({relative source path: {targets}}, {target: set of (target, visibility)}).

    Only the project's own targets count: a link to Qt6::Core or pugixml adds
    nothing to what a file may include of the tree."""
    files, links, known = {}, {}, set()
    lists = []
    for base, dirs, names in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and not d.startswith("build"))
        if "CMakeLists.txt" in names:
            lists.append(os.path.join(base, "CMakeLists.txt"))
    for path in sorted(lists):
        folder = os.path.relpath(os.path.dirname(path), root)
        with open(path, encoding="utf-8") as f:
            text = re.sub(r"#[^\n]*", "", f.read())
        variables = {}
        for match in CMAKE_COMMAND.finditer(text):
            command = match.group(1).lower()
            words = cmake_words(match.group(2), variables)
            if not words:
                continue
            name, rest = words[0], words[1:]
            if command == "set":
                variables[name] = rest
                continue
            if command in ("add_library", "add_executable"):
                known.add(name)
                links.setdefault(name, set())
            if command == "target_link_libraries":
                visibility = "PUBLIC"
                for word in rest:
                    if word in VISIBILITY:
                        visibility = word
                    else:
                        links.setdefault(name, set()).add((word, visibility))
                continue
            for word in rest:
                if word in VISIBILITY or word in TARGET_KEYWORDS or "$" in word:
                    continue
                if not word.endswith(SOURCE_SUFFIXES):
                    continue
                source = os.path.normpath(os.path.join(folder, word))
                files.setdefault(source, set()).add(name)
    links = {t: {(d, v) for d, v in deps if d in known} for t, deps in links.items()}
    return files, links


def usable_targets(target, links):
    """The targets whose headers the sources of `target` may include: itself,
    what it links, and what those pass on through public links."""
    usable = {target}
    pending = [d for d, _ in links.get(target, ())]
    while pending:
        dep = pending.pop()
        if dep in usable:
            continue
        usable.add(dep)
        pending.extend(d for d, v in links.get(dep, ()) if v != "PRIVATE")
    return usable


def targets_of(path, files):
    """The targets a file is compiled into; a header no list names goes with its .cpp."""
    if path in files:
        return files[path]
    stem, suffix = os.path.splitext(path)
    if suffix in (".h", ".hpp"):
        for source in (stem + ".cpp", stem + ".cc"):
            if source in files:
                return files[source]
    return set()


def source_files(folder):
    for base, dirs, files in os.walk(folder):
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(base, name)


def check(root, planted=None):
    """The offences in the tree at `root`, one text each. `planted` maps a
    relative path to lines read as if they ended that file (for the self-test
    on the real tree)."""
    planted = planted or {}
    style = os.path.join(root, "CODINGSTYLE.md")
    levels, outside = read_layers(style)
    if not levels:
        raise ValueError(f"{style}: no numbered layer list under '## Layers'")
    files_of, links = read_targets(root)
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
            relative = os.path.relpath(path, root)
            own = targets_of(relative, files_of)
            if files_of and not own:
                offences.append(f"{relative}: is in no target of the CMake lists")
            with open(path, encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines() + planted.get(relative, "").splitlines()
            for number, line in enumerate(lines, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                header, target = os.path.normpath(match.group(1)), match.group(2)
                where = f"{relative}:{number}"
                if target != folder:
                    if target in levels:
                        if levels[target] <= levels[folder]:
                            offences.append(
                                f"{where}: includes {target}/, which is not below {folder}/"
                            )
                            continue
                    elif target in outside:
                        offences.append(f"{where}: includes {target}/, which is outside the layers")
                        continue
                    elif os.path.isdir(os.path.join(root, target)):
                        offences.append(
                            f"{where}: includes {target}/, which is not in the layer list"
                        )
                        continue
                theirs = targets_of(header, files_of)
                if not own or not theirs:
                    continue
                for mine in sorted(own):
                    if not theirs & usable_targets(mine, links):
                        offences.append(
                            f"{where}: includes {header} of {', '.join(sorted(theirs))}, "
                            f"which {mine} does not link"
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
    # Libraries that share a folder, as the CMake lists build them.
    libraries = {
        "CMakeLists.txt": "add_library(core STATIC)\nadd_library(gui STATIC)\n"
                          "target_link_libraries(gui PUBLIC core)\n"
                          "add_library(widgets STATIC) # a comment (with parentheses)\n"
                          "target_link_libraries(widgets PUBLIC gui Qt6::Widgets)\n"
                          "add_library(hidden STATIC)\nadd_library(user STATIC)\n"
                          "target_link_libraries(user PRIVATE hidden)\n",
        "top/CMakeLists.txt": "set(SHARED_SOURCES a.cpp a.h)\n"
                              "add_executable(tool main.cpp ${SHARED_SOURCES})\n"
                              "target_link_libraries(tool PRIVATE user core)\n",
        "mid/CMakeLists.txt": "target_sources(core PRIVATE rows.cpp rows.h only.cpp)\n"
                              "target_sources(widgets PRIVATE\n  view.cpp view.h)\n"
                              "target_sources(gui PRIVATE paint.cpp paint.h)\n",
        "low/CMakeLists.txt": "target_sources(hidden PRIVATE l.cpp l.h)\n"
                              "target_sources(user PRIVATE u.cpp u.h)\n",
    }
    for name, extra, expected in [
        ("libraries: each include into a library linked", {
            "mid/view.cpp": '#include "mid/rows.h"\n#include "mid/paint.h"',
            "mid/rows.cpp": '#include "mid/rows.h"', "mid/rows.h": "", "mid/only.h": "",
            "mid/paint.cpp": '#include "mid/only.h"', "low/u.cpp": '#include "low/l.h"',
            "top/main.cpp": '#include "top/a.h"\n#include "low/u.h"'}, 0),
        ("libraries: a core file including a widgets header of its folder", {
            "mid/rows.cpp": '#include "mid/view.h"'}, 1),
        ("libraries: a core file including a library above it", {
            "mid/rows.h": '#include "mid/paint.h"'}, 1),
        ("libraries: a private link is not passed on", {
            "top/a.cpp": '#include "low/l.h"'}, 1),
        ("libraries: a file in no target", {"mid/stray.cpp": ""}, 1),
    ]:
        cases.append((name, {**libraries, **extra}, expected))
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
    # The tree itself, with a widgets header planted into a core file of a
    # folder that holds both.
    repository = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
    planted = check(repository, {"list/rowfilter.cpp": '#include "viewer/htmlview.h"'})
    clean = check(repository)
    added = [offence for offence in planted if offence not in clean]
    if len(added) != 1 or "wayfold_widgets" not in added[0]:
        failures.append(f"a widgets header planted in list/rowfilter.cpp: got {added}")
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
