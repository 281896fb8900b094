#!/usr/bin/env python3
"""Runs the performance table of two builds in turns and prints both side by side.

    tools/bench_side_by_side.py OLD_BENCH NEW_BENCH FILE... [--rounds N] [--repeats N]
                                [--no-process] [--no-desktop]

OLD_BENCH and NEW_BENCH are wayfold-bench-table programs of the two builds
(each starts its own build's wayfold-cli). For every file the two run in
turns, N rounds each (old, new, old, new, ...), and every row's figure is the
median over the rounds of what each run reported; each run's own figures are
already medians of interleaved runs against a bare parse. A row shows the
value and the ratio to the bare parse measured in the same run, so that the
load of a shared machine cancels out of the ratios.
"""

import argparse
import re
import statistics
import subprocess
import sys

ROW = re.compile(r"^  (\S.*?)\s{2,}\s*([0-9.]+) (ms|MiB)\s+([0-9.]+)x (bare|the file|the open)")
PLAIN = re.compile(r"^  (\S.*?)\s{2,}\s*([0-9.]+) ms\s*$")


def parse(text):
    rows = {}
    order = []
    for line in text.splitlines():
        m = ROW.match(line)
        if m:
            key = m.group(1).strip()
            rows[key] = (float(m.group(2)), m.group(3), float(m.group(4)), m.group(5))
        else:
            m = PLAIN.match(line)
            if not m:
                continue
            key = m.group(1).strip()
            rows[key] = (float(m.group(2)), "ms", None, None)
        if key not in order:
            order.append(key)
    return order, rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("files", nargs="+")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--no-process", action="store_true",
                        help="skip the rows that start child processes")
    parser.add_argument("--no-desktop", action="store_true", help="skip the desktop rows")
    args = parser.parse_args()
    for path in args.files:
        runs = {"old": [], "new": []}
        order = []
        for _ in range(args.rounds):
            for side in ("old", "new"):
                command = [getattr(args, side), "--file", path, "--repeats", str(args.repeats)]
                command += ["--no-process"] if args.no_process else []
                command += ["--no-desktop"] if args.no_desktop else []
                out = subprocess.run(command, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
                if out.returncode != 0:
                    print("%s failed on %s" % (side, path))
                    return 1
                keys, rows = parse(out.stdout)
                order = order or keys
                runs[side].append(rows)
                if side == "new" and not runs.get("title"):
                    runs["title"] = out.stdout.splitlines()[0]
        print(runs["title"].split(": ", 1)[-1])
        print("  %-30s %24s %24s" % ("", "old", "new"))
        for key in order:
            cells = []
            for side in ("old", "new"):
                values = [r[key] for r in runs[side] if key in r]
                if not values:
                    cells.append("%24s" % "-")
                    continue
                value = statistics.median(v[0] for v in values)
                unit = values[0][1]
                if values[0][2] is None:
                    cells.append("%14.2f %-3s%6s" % (value, unit, ""))
                else:
                    ratio = statistics.median(v[2] for v in values)
                    cells.append("%10.2f %-3s %7.3fx" % (value, unit, ratio))
            print("  %-30s %s %s" % (key, cells[0], cells[1]))
        sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
