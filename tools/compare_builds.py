#!/usr/bin/env python3
"""Byte-for-byte comparison of what two builds of wayfold-cli print and write.

    tools/compare_builds.py [--ref-commit REV] [--new-cli PATH] [--gengpx PATH]
                            [--fixtures DIR]... [--generate COUNT:SEED]...
                            [--jobs N] [--quick] [--sets] [--keep DIR]

A change that is meant to make the program faster, and nothing else, must
leave every output as it was. This script builds a reference wayfold-cli from
REV (by default the merge base of HEAD and main) in build-ref/, then runs
`list`, `list --json`, `list --sort K`, `page NAME`, `page NAME --hints`,
`info` and `export` of both builds on every input and compares standard
output, standard error, the exit code and the exported file's bytes.

Inputs: every file of each --fixtures folder (by default the shared real-world
fixtures when present), examples/sample.gpx, tests/fixtures/*.gpx, the loader's
fuzz seeds, and files written by wayfold-gengpx (--generate COUNT:SEED, by
default 300:1, 2500:5 and 12000:9). Each runs under three settings profiles,
locales and time zones, so dates, units, notations, sort keys, hints on the
page and external links all take more than one value.

Pages: every distinct name of a small file, a sample of names (first, last,
some in between) of a large one, plus names no waypoint has.

With --sets, the same commands also run on sets of several files at once:
each fixtures folder, the test fixtures with the sample, the generated files,
and every input together (failing ones included), each in the order above and
the generated files also backwards.

With --keep, every difference is written to DIR as N.cmd (the profile and
the command), N.ref and N.new (each side's standard output, then a line
"--- stderr ---" and its standard error), so that a change meant to alter
some outputs can be checked difference by difference.

Exit code 0 when everything is identical, 1 on any difference (the first few
are printed with the command that shows them), 2 when a build failed.
"""

import argparse
import concurrent.futures
import hashlib
import itertools
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SHARED_FIXTURES = "/work/shared/fixtures/gpx-real"

# (name, settings file text, environment, extra options)
PROFILES = [
    ("default-C-UTC", "", {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "TZ": "UTC"}, []),
    (
        "statute-dm-hints-de-Berlin",
        "[Settings]\nMetrics=1\nCoord=1\nShowHints=1\nExternalLinks=1\nSortDir=-2\n"
        "[RefPoints]\n.=Home\n[RefPoints/Home]\nLat=52.370000\nLon=4.890000\n",
        {"LANG": "de_DE.UTF-8", "LC_ALL": "de_DE.UTF-8", "TZ": "Europe/Berlin"},
        [],
    ),
    (
        "nautical-us-NewYork-home",
        "[Settings]\nMetrics=2\nSortDir=5\n",
        {"LANG": "en_US.UTF-8", "LC_ALL": "en_US.UTF-8", "TZ": "America/New_York"},
        ["--home", "-33.9,151.2"],
    ),
]

MISSING_NAMES = ["NO SUCH WAYPOINT", "", "a \"quoted\" 'name'"]
ALL_PAGES_UP_TO = 400  # files with at most this many waypoints get every page
SAMPLED_PAGES = 12


def run(cmd, cwd=None):
    return subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True)


def build_reference(rev, jobs):
    sha = run(["git", "rev-parse", rev], cwd=ROOT).stdout.strip()
    if not sha or " " in sha:
        sys.exit("cannot resolve %s" % rev)
    base = os.path.join(ROOT, "build-ref")
    src = os.path.join(base, "src-" + sha[:12])
    bld = os.path.join(base, "build-" + sha[:12])
    cli = os.path.join(bld, "cli", "wayfold-cli")
    if os.path.exists(cli):
        return sha, cli
    if not os.path.isdir(src):
        os.makedirs(src + ".tmp", exist_ok=True)
        archive = subprocess.Popen(["git", "archive", sha], cwd=ROOT, stdout=subprocess.PIPE)
        subprocess.run(["tar", "-x", "-C", src + ".tmp"], stdin=archive.stdout, check=True)
        if archive.wait() != 0:
            sys.exit("git archive %s failed" % sha)
        os.rename(src + ".tmp", src)
    for cmd in (["cmake", "-S", src, "-B", bld, "-G", "Ninja", "-DWAYFOLD_GUI=OFF",
                 "-DWAYFOLD_TESTS=OFF", "-DWAYFOLD_BENCH=OFF"],
                ["cmake", "--build", bld, "-j", str(jobs), "--target", "wayfold-cli"]):
        result = run(cmd)
        if result.returncode != 0:
            print(result.stdout)
            sys.exit(2)
    return sha, cli


def inputs(args, work):
    files = []
    for folder in args.fixtures:
        if os.path.isdir(folder):
            files += sorted(os.path.join(folder, f) for f in os.listdir(folder))
    files.append(os.path.join(ROOT, "examples", "sample.gpx"))
    for folder in ("tests/fixtures", "fuzz/corpus/loader"):
        path = os.path.join(ROOT, folder)
        if os.path.isdir(path):
            files += sorted(os.path.join(path, f) for f in os.listdir(path))
    for request in args.generate:
        count, seed = request.split(":")
        out = os.path.join(work, "gen-%s-%s.gpx" % (count, seed))
        result = run([args.gengpx, count, out, seed])
        if result.returncode != 0:
            print(result.stdout)
            sys.exit(2)
        files.append(out)
    return [f for f in files if os.path.isfile(f)]


class Runner:
    def __init__(self, work):
        self.work = work
        self.homes = {}
        for name, settings, _env, _opts in PROFILES:
            home = os.path.join(work, "profile-" + name)
            os.makedirs(os.path.join(home, "config", "Quilmar"), exist_ok=True)
            with open(os.path.join(home, "config", "Quilmar", "Wayfold.conf"), "w") as f:
                f.write(settings)
            self.homes[name] = home

    def env(self, profile):
        name, _settings, extra, _opts = profile
        env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
        env.update(extra)
        env["HOME"] = self.homes[name]
        env["XDG_CONFIG_HOME"] = os.path.join(self.homes[name], "config")
        env["QT_QPA_PLATFORM"] = "offscreen"
        return env

    def once(self, cli, profile, argv, out_file):
        if out_file and os.path.exists(out_file):
            os.remove(out_file)
        result = subprocess.run([cli] + argv[:1] + profile[3] + argv[1:], env=self.env(profile),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        written = b""
        if out_file and os.path.exists(out_file):
            with open(out_file, "rb") as f:
                written = f.read()
        return result.returncode, result.stdout, result.stderr, written


def names_of(cli, runner, paths):
    code, out, _err, _ = runner.once(cli, PROFILES[0], ["list"] + paths + ["--json"], None)
    try:
        return [row["name"] for row in json.loads(out.decode("utf-8"))]
    except (ValueError, UnicodeDecodeError):
        return []


def page_names(names):
    distinct = list(dict.fromkeys(names))
    if len(distinct) > ALL_PAGES_UP_TO:
        rng = random.Random(len(distinct))
        picked = [distinct[0], distinct[-1], distinct[len(distinct) // 2]]
        picked += rng.sample(distinct, SAMPLED_PAGES - len(picked))
        distinct = list(dict.fromkeys(picked))
    return distinct + MISSING_NAMES


def commands(paths, names, profile_index):
    cmds = [["list"] + paths, ["list"] + paths + ["--json"], ["info"] + paths,
            ["export"] + paths + ["@OUT"]]
    if profile_index == 0:
        for key in range(1, 7):
            cmds.append(["list"] + paths + ["--sort", str(key)])
            cmds.append(["list"] + paths + ["--sort", str(-key), "--json"])
    for name in names:
        cmds.append(["page"] + paths + [name])
        cmds.append(["page"] + paths + [name, "--hints"])
    return cmds


def sets_of(args, files, work):
    """The sets --sets opens: groups of the inputs, each of several files."""
    groups = []
    for folder in args.fixtures:
        groups.append([f for f in files if os.path.dirname(f) == os.path.normpath(folder)])
    tests = os.path.join(ROOT, "tests", "fixtures")
    groups.append([f for f in files if os.path.dirname(f) == tests] +
                  [os.path.join(ROOT, "examples", "sample.gpx")])
    generated = [f for f in files if os.path.dirname(f) == work]
    groups += [generated, generated[::-1], files]
    return [g for g in groups if len(g) > 1]


def describe(code, out, err, written):
    return "exit %d, stdout %d bytes (%s), stderr %r, file %d bytes (%s)" % (
        code, len(out), hashlib.sha1(out).hexdigest()[:10], err[:200], len(written),
        hashlib.sha1(written).hexdigest()[:10])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--ref-commit", default=None)
    parser.add_argument("--ref-cli", default=None, help="an already built reference")
    parser.add_argument("--new-cli", default=os.path.join(ROOT, "build", "cli", "wayfold-cli"))
    parser.add_argument("--gengpx", default=os.path.join(ROOT, "build", "bench", "wayfold-gengpx"))
    parser.add_argument("--fixtures", action="append", default=None)
    parser.add_argument("--generate", action="append", default=None)
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--quick", action="store_true",
                        help="one profile, fewer pages, no large generated file")
    parser.add_argument("--sets", action="store_true",
                        help="also every command on sets of several inputs")
    parser.add_argument("--keep", default=None, help="a folder for every difference")
    args = parser.parse_args()
    if args.fixtures is None:
        args.fixtures = [SHARED_FIXTURES]
    if args.generate is None:
        args.generate = ["300:1", "2500:5"] + ([] if args.quick else ["12000:9"])
    if args.ref_cli:
        ref_cli, sha = args.ref_cli, "given"
    else:
        rev = args.ref_commit
        if rev is None:
            rev = run(["git", "merge-base", "HEAD", "main"], cwd=ROOT).stdout.strip()
        sha, ref_cli = build_reference(rev, min(args.jobs, 8))
    print("reference %s: %s" % (sha[:12], ref_cli))
    print("new: %s" % args.new_cli)

    work = tempfile.mkdtemp(prefix="wayfold-compare-")
    try:
        runner = Runner(work)
        files = inputs(args, work)
        profiles = PROFILES[:1] if args.quick else PROFILES
        items = [[path] for path in files]
        if args.sets:
            items += sets_of(args, files, work)
        jobs = []
        for paths in items:
            names = page_names(names_of(ref_cli, runner, paths))
            if args.quick:
                names = names[:6]
            for index, profile in enumerate(profiles):
                for argv in commands(paths, names, index):
                    jobs.append((profile, argv))

        def compare(job):
            profile, argv = job
            results = []
            for side, cli in (("ref", ref_cli), ("new", args.new_cli)):
                out_file = None
                real = list(argv)
                if "@OUT" in real:
                    out_file = os.path.join(work, "out-%d-%s.psp" % (next(counter), side))
                    real[real.index("@OUT")] = out_file
                results.append(runner.once(cli, profile, real, out_file))
                if out_file and os.path.exists(out_file):
                    os.remove(out_file)
            # stderr may name the output file, which differs between the sides.
            ref, new = results
            same = ref[0] == new[0] and ref[1] == new[1] and ref[3] == new[3]
            if same and "@OUT" not in argv:
                same = ref[2] == new[2]
            return job, same, ref, new

        counter = itertools.count()
        differences = []
        with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
            for job, same, ref, new in pool.map(compare, jobs):
                if not same:
                    differences.append((job, ref, new))
        print("%d inputs, %d sets, %d profiles, %d commands per build" % (
            len(files), len(items) - len(files), len(profiles), len(jobs)))
        for (profile, argv), ref, new in differences[:10]:
            print("DIFFERENT under %s: wayfold-cli %s" % (profile[0], " ".join(argv)))
            print("  ref: " + describe(*ref))
            print("  new: " + describe(*new))
        if args.keep:
            os.makedirs(args.keep, exist_ok=True)
            for n, ((profile, argv), ref, new) in enumerate(differences):
                base = os.path.join(args.keep, "%05d" % n)
                with open(base + ".cmd", "w") as f:
                    f.write("%s\n%s\n" % (profile[0], "\0".join(argv)))
                for side, result in (("ref", ref), ("new", new)):
                    with open(base + "." + side, "wb") as f:
                        f.write(result[1] + b"\n--- stderr ---\n" + result[2])
        if differences:
            print("%d differences" % len(differences))
            return 1
        print("identical")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
