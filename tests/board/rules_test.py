#!/usr/bin/env python3
# rules_test.py: a board keeping two releases' runners side by side: each is asked its rules at
# start, each upload goes to the runner of its own rules (the real runner, and the stand-in
# verifier playing the next rules), a file of rules no runner plays is refused before play in a
# player's words with no wait after it, and start-up stops on a runner that cannot answer or on
# two that play the same rules.
# Usage: rules_test.py BOARD_BINARY HEADLESS_BINARY REPLAYS_FOLDER [CASE...]
#    or: python3 -m pytest tests/board/rules_test.py -k CASE
import atexit, os, shutil, stat, struct, subprocess, tempfile
from boardlib import CHECKS, argument, case, run_cases, Board, STAND_IN

BINARY = argument(1, "quillbrine-board")
HEADLESS = argument(2, "quillbrine-headless")
REPLAYS = argument(3, "replays")
work = tempfile.mkdtemp(prefix="board-rules-")
atexit.register(shutil.rmtree, work, True)
c = CHECKS
ENV = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
RULES = int(subprocess.run([HEADLESS, "--rules"], capture_output=True, text=True).stdout)


def script(name, body):
    """An executable shell script in the work folder (the board runs it with no shell)."""
    path = os.path.join(work, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body + "\n")
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


# The next release's runner: the stand-in verifier answering for rules one past the build's.
NEXT = script("next-release", 'QB_STAND_IN_RULES=%d exec python3 %s "$@"' % (RULES + 1, STAND_IN))


def as_rules(b, rules, day=None):
    """The daily file b rewritten as version 3 of the given rules (and day, with its seed)."""
    n = b[6]
    after_day = 7 + n + 33
    kept = 4 if b[4] >= 3 else 0
    out = bytearray(b[:4] + struct.pack("<H", 3) + b[6:after_day] + struct.pack("<I", rules)
                    + b[after_day + kept:])
    if day:
        number = int(day.replace("-", ""))
        struct.pack_into("<I", out, 7 + n, number)           # the seed is the day's
        struct.pack_into("<I", out, 7 + n + 29, number)      # the day, after the flags
    return bytes(out)


def read(name):
    with open(os.path.join(REPLAYS, name), "rb") as f:
        return f.read()


# This build's committed daily game, and the next release's: another game (daily-short.qbr's
# buttons) of the same day under the next rules, which only the stand-in plays.
OURS = read("daily-rules-%d.qbr" % RULES)
_, OURS_DAY = struct.unpack_from("<BI", OURS, 7 + OURS[6] + 28)
DAY = "%04d-%02d-%02d" % (OURS_DAY // 10000, OURS_DAY // 100 % 100, OURS_DAY % 100)
THEIRS = as_rules(read("daily-short.qbr"), RULES + 1, DAY)


def two_runner_board(name, *args):
    return Board(BINARY, "sqlite:" + os.path.join(work, name), "--verifier", HEADLESS,
                 "--verifier", NEXT, "--today", DAY, "--scratch", work, *args, env=ENV)


@case
def test_each_file_to_its_rules_runner():
    b = two_runner_board("two.sqlite")
    try:
        # Rules no runner plays: refused before play in a player's words, and no wait follows
        # (the next upload from the address is ranked at once).
        s, h, j = b.post("Later", as_rules(OURS, RULES + 2))
        c.check(s == 422 and "rules %d" % (RULES + 2) in j.get("error", "")
                and "Update your game" in j.get("error", ""), "rules no runner plays: %r" % ((s, j),))
        # Each runner refuses the other's file (status 4), so a ranked run proves its route.
        s, h, ours = b.post("Today", OURS)
        c.check(s == 201 and ours.get("rules") == RULES, "this release's run: %r" % ((s, ours),))
        s, h, theirs = b.post("Tomorrow", THEIRS)
        c.check(s == 201 and theirs.get("rules") == RULES + 1,
                "the next release's run: %r" % ((s, theirs),))
        s, h, j = b.json("GET", "/api/days/" + DAY)
        c.equal(sorted((r["name"], r["rules"]) for r in j["runs"]),
                [("Today", RULES), ("Tomorrow", RULES + 1)], "the day's board names each run's rules")
        s, h, j = b.json("GET", "/api/runs/%d" % theirs["id"])
        c.equal(j.get("rules"), RULES + 1, "/api/runs/ID names its rules")
        s, h, page = b.request("GET", "/days/" + DAY)
        c.check(s == 200 and b"rules %d" % (RULES + 1) in page, "the day's page names the rules")
    finally:
        b.stop()


@case
def test_a_runner_that_is_not_what_it_says():
    # A runner whose --rules names rules it does not play refuses the file (status 4): still
    # another release's game in the player's words, never a forgery's wait.
    liar = script("liar", 'if [ "$1" = --rules ]; then echo %d; else exec %s "$@"; fi'
                  % (RULES + 5, HEADLESS))
    b = Board(BINARY, "sqlite:" + os.path.join(work, "liar.sqlite"), "--verifier", liar,
              "--today", DAY, "--scratch", work, env=ENV)
    try:
        s, h, j = b.post("Liar", as_rules(OURS, RULES + 5))
        c.check(s == 422 and "Update your game" in j.get("error", ""), "refused as other rules: %r" % ((s, j),))
        s, h, j = b.post("Liar", OURS)
        c.check(s == 422 and "rules %d" % RULES in j.get("error", ""),
                "the next upload is answered at once, not held back: %r" % ((s, j),))
    finally:
        b.stop()


@case
def test_start_up_refusals():
    silent = script("silent", "exit 0")
    garbled = script("garbled", "echo rules one")
    for verifiers, what in (([silent], "a runner that says no rules"),
                            ([garbled], "a runner whose answer is no number"),
                            ([HEADLESS, NEXT, HEADLESS], "two runners of the same rules")):
        args = [BINARY, "--listen", "127.0.0.1:0", "--database", "sqlite:" + os.path.join(work, "no.sqlite")]
        for v in verifiers:
            args += ["--verifier", v]
        r = subprocess.run(args, capture_output=True, text=True, timeout=60, env=ENV)
        c.check(r.returncode != 0 and len(r.stderr.splitlines()) == 1 and "rules" in r.stderr,
                "%s stops start-up in one line: %r" % (what, (r.returncode, r.stderr)))
    c.check(not os.path.exists(os.path.join(work, "no.sqlite")), "no database made by a refused start")


if __name__ == "__main__":
    run_cases("rules_test", first_name=4)
