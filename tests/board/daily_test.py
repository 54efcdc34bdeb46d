#!/usr/bin/env python3
# daily_test.py: the board with the real headless runner: an honest daily voyage's replay
# (recorded by the runner's autopilot for the board's "today") is ranked with the gold its play
# gives; forged ones are refused: header gold raised, a button changed after the fact, an
# ordinary game, a day outside the window, damaged bytes.
# Usage: daily_test.py BOARD_BINARY HEADLESS_BINARY REPLAYS_FOLDER  (77: the runner has no --daily)
import glob, json, os, shutil, struct, subprocess, sys, tempfile
from boardlib import Board, Checks

board_bin, headless, replays = (os.path.abspath(a) for a in sys.argv[1:4])
c = Checks()
work = tempfile.mkdtemp(prefix="board-daily-")
env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
DAY = "2026-12-15"

try:
    probe = subprocess.run([headless, "--daily", DAY, "--frames", "1", "--present", "no",
                            "--home", work], capture_output=True, text=True, env=env)
    if probe.returncode != 0:
        print("daily_test: skipped: this runner plays no daily voyage (%s)" % probe.stderr.strip())
        sys.exit(77)
    # An honest run: the autopilot sails the day until its ship is lost.
    home = os.path.join(work, "home")
    os.makedirs(home)
    r = subprocess.run([headless, "--daily", DAY, "--source", "autopilot", "--present", "no",
                        "--record", "yes", "--frames", "60000", "--home", home],
                       capture_output=True, text=True, env=env)
    kept = glob.glob(os.path.join(home, ".Quillbrine", "replays", "daily-%s.qbr" % DAY))
    if not c.check(r.returncode == 0 and kept, "an autopilot daily run recorded: %r" % r.stderr):
        sys.exit(1)
    honest = open(kept[0], "rb").read()
    path = os.path.join(work, "honest.qbr")
    open(path, "wb").write(honest)
    verify = subprocess.run([headless, "--replay", path, "--verify", "--json"], capture_output=True,
                            text=True, env=env)
    played = json.loads(verify.stdout)

    def forged_gold(b):
        at = 7 + b[6] + 16
        gold = struct.unpack_from("<i", b, at)[0]
        return b[:at] + struct.pack("<i", gold + 100) + b[at + 4:]

    def forged_buttons(b):
        # Steering swapped (Left for Right, bits 4 and 5) in every change of the second half.
        at = 7 + b[6] + 28 + 5          # the changes' count, after the daily flag and day
        count = struct.unpack_from("<I", b, at)[0]
        out = bytearray(b)
        for i in range(count // 2, count):
            change = at + 4 + 6 * i + 4
            buttons = struct.unpack_from("<H", out, change)[0]
            swapped = (buttons & ~0x30) | ((buttons & 0x10) << 1) | ((buttons & 0x20) >> 1)
            struct.pack_into("<H", out, change, swapped)
        return bytes(out)

    board = Board(board_bin, "sqlite:" + os.path.join(work, "board.sqlite"), "--verifier",
                  headless, "--today", DAY, "--scratch", work, env=env)
    try:
        ordinary = open(os.path.join(replays, "short-loss.qbr"), "rb").read()
        for k, (body, want, what) in enumerate(((forged_gold(honest), 422, "header gold raised"),
                                 (forged_buttons(honest), 422, "buttons changed after the fact"),
                                 (ordinary, 422, "an ordinary game"),
                                 (honest[:-4], 400, "damaged bytes"))):
            s, h, j = board.post("Forger %d" % k, body)
            c.check(s == want and "error" in j, "%s: %r" % (what, (s, j)))
        s, h, j = board.post("Honest", honest)
        c.check(s == 201 and j["gold"] == played["gold"] and j["frames"] == played["frames"] and
                j["day"] == DAY, "the honest run ranked with its played gold: %r %r" % (j, played))
    finally:
        board.stop()
    # The same run sent to a board whose today is two days later: outside the window.
    later = Board(board_bin, "sqlite:" + os.path.join(work, "later.sqlite"), "--verifier",
                  headless, "--today", "2026-12-17", "--scratch", work, env=env)
    try:
        s, h, j = later.post("Honest", honest)
        c.check(s == 422 and "error" in j, "a day outside the window: %r" % ((s, j),))
    finally:
        later.stop()
finally:
    shutil.rmtree(work, ignore_errors=True)
print("daily_test: %s" % ("all passed" if not c.failed else "%d checks FAILED" % c.failed))
sys.exit(1 if c.failed else 0)
