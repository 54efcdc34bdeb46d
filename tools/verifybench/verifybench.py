#!/usr/bin/env python3
"""verifybench.py: checks that two runners give the same verdicts, and times their checks.

    tools/verifybench/verifybench.py BEFORE_RUNNER AFTER_RUNNER [--runs 1000] [--repeats 5]

BEFORE_RUNNER makes --runs sessions of random buttons (most of them daily voyages of varied
days, some ordinary sessions from power-on; each with its own seeds and a frame limit between
4,000 and 40,000, so most reach a game over) and keeps their last.qbr. Each such file also
gets a copy cut at a frame drawn at random before its end (its header's gold and hash then no
longer agree, which the verdict must say the same way). Both runners then check every file
with --verify --json and every field of the two verdicts must agree but the version's text,
which names the build.

A few long autopilot daily games (made by BEFORE_RUNNER, with their cut copies) join them.
Then the timing: the autopilot games are checked by each runner in turn, --repeats times, and the CPU time (user and system, the runner and its
child) of each check is kept; the figures are frames checked per CPU second and that as a
multiple of real time (40 frames a second). --floor times a third runner beside them (one
built to draw no picture at all, not even the last: what the game's own work costs).
"""
import argparse
import json
import os
import random
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

FRAMES_PER_SECOND = 40
AUTOPILOT_GAMES = [("2027-01-10", 60000), ("2027-03-02", 60000), ("2026-12-20", 60000)]


def run(command, env=None):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                          check=False)


def make_session(runner, folder, index, rng):
    """One session of random buttons recorded into its own home; its last.qbr, or None."""
    home = os.path.join(folder, "home-%d" % index)
    command = [runner, "--source", "random", "--record", "yes", "--present", "no",
               "--home", home, "--seed", str(rng.randrange(1, 1 << 31)),
               "--frames", str(rng.randrange(4000, 40001))]
    if rng.random() < 0.85:
        day = "%04d-%02d-%02d" % (rng.choice([2026, 2027, 2028]), rng.randrange(1, 13),
                                  rng.randrange(1, 29))
        command += ["--daily", day]
    env = dict(os.environ, QB_INPUT_SEED=str(rng.randrange(1, 1 << 30)))
    run(command, env)
    made = os.path.join(home, ".Quillbrine", "replays", "last.qbr")
    if not os.path.exists(made):
        shutil.rmtree(home, ignore_errors=True)
        return None
    kept = os.path.join(folder, "run-%04d.qbr" % index)
    os.rename(made, kept)
    shutil.rmtree(home, ignore_errors=True)
    return kept


def cut_copy(path, rng):
    """The file cut at an earlier frame: its end frame lowered, the later changes dropped."""
    data = open(path, "rb").read()
    version = struct.unpack_from("<H", data, 4)[0]
    at = 6 + 1 + data[6]
    game_start, game_end = struct.unpack_from("<II", data, at + 8)
    if game_end <= game_start:
        return None
    end = rng.randrange(game_start, game_end)
    count_at = at + 28 + (5 if version >= 2 else 0)
    count = struct.unpack_from("<I", data, count_at)[0]
    changes = [data[count_at + 4 + 6 * i:count_at + 10 + 6 * i] for i in range(count)]
    kept = [c for c in changes if struct.unpack_from("<I", c)[0] <= end]
    header = bytearray(data[:count_at])
    struct.pack_into("<I", header, at + 12, end)
    cut = path.replace(".qbr", "-cut.qbr")
    with open(cut, "wb") as out:
        out.write(bytes(header) + struct.pack("<I", len(kept)) + b"".join(kept))
    return cut


def verdict(runner, path):
    done = run([runner, "--replay", path, "--verify", "--json"])
    try:
        fields = json.loads(done.stdout.decode() or "null")
    except ValueError:
        fields = {"unreadable": done.stdout.decode()}
    if isinstance(fields, dict):
        fields.pop("version", None)
    return done.returncode, fields


def compare(before, after, files, jobs):
    with ThreadPoolExecutor(jobs) as pool:
        old = list(pool.map(lambda f: verdict(before, f), files))
        new = list(pool.map(lambda f: verdict(after, f), files))
    differ = [(f, a, b) for f, a, b in zip(files, old, new) if a != b]
    for f, a, b in differ[:10]:
        print("differs: %s\n  before %s\n  after  %s" % (f, a, b))
    game_overs = sum(1 for status, fields in old if fields and fields.get("gameOver"))
    verified = sum(1 for status, fields in old if status == 0)
    print("%d files: %d verdicts differ (%d verified, %d end at a game over)"
          % (len(files), len(differ), verified, game_overs))
    return not differ


def cpu_seconds(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = run(command)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    # 1 is a verdict that differs: the floor's, which has no last picture to hash.
    if done.returncode not in (0, 1):
        sys.exit("failed: %s\n%s" % (" ".join(command), done.stderr.decode()))
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def autopilot_games(before, folder):
    games = []
    for day, frames in AUTOPILOT_GAMES:
        home = os.path.join(folder, "autopilot-" + day)
        run([before, "--daily", day, "--source", "autopilot", "--record", "yes", "--present",
             "no", "--home", home, "--seed", "1", "--frames", str(frames)])
        game = os.path.join(home, ".Quillbrine", "replays", "daily-%s.qbr" % day)
        if os.path.exists(game):
            games.append(game)
    if not games:
        sys.exit("the autopilot finished no daily game")
    return games


def timing(runners, games, repeats):
    frames = sum(verdict(runners[0][1], g)[1]["frames"] for g in games)
    print("timing: %d autopilot daily games, %d frames in all, %d repeats" %
          (len(games), frames, repeats))
    spent = {runner: [] for name, runner in runners}
    for _ in range(repeats):
        for name, runner in runners:
            spent[runner].append(sum(cpu_seconds([runner, "--replay", g, "--verify", "--json"])
                                     for g in games))
    for name, runner in runners:
        best, worst = min(spent[runner]), max(spent[runner])
        print("%-6s CPU %.3f to %.3f s: %.0f to %.0f frames a CPU second, %.0fx to %.0fx real time"
              % (name, best, worst, frames / worst, frames / best,
                 frames / worst / FRAMES_PER_SECOND, frames / best / FRAMES_PER_SECOND))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--runs", type=int, default=1000)
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--random-seed", type=int, default=1)
    parser.add_argument("--floor", help="a runner that draws no picture at all, timed too")
    parser.add_argument("--keep", help="a folder to keep the files in")
    args = parser.parse_args()
    before, after = os.path.abspath(args.before), os.path.abspath(args.after)
    folder = args.keep or tempfile.mkdtemp(prefix="verifybench-")
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(args.random_seed)
    plans = [(i, random.Random(rng.randrange(1 << 62))) for i in range(args.runs)]
    try:
        games = autopilot_games(before, folder)
        # Recording waits on the disk's flushes: more sessions than cores at once.
        with ThreadPoolExecutor(2 * args.jobs) as pool:
            made = [f for f in pool.map(lambda p: make_session(before, folder, *p), plans) if f]
        cuts = [c for c in (cut_copy(f, random.Random(f)) for f in made + games) if c]
        print("%d random sessions, %d reached a game over; %d autopilot games; %d cut copies" %
              (args.runs, len(made), len(games), len(cuts)))
        ok = compare(before, after, made + games + cuts, args.jobs)
        if args.repeats > 0:
            runners = [("before", before), ("after", after)]
            if args.floor:
                runners.append(("floor", os.path.abspath(args.floor)))
            timing(runners, games, args.repeats)
    finally:
        if not args.keep:
            shutil.rmtree(folder, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
