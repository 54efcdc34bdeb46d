#!/usr/bin/env python3
# daily_test.py: the board with the real headless runner: an honest daily voyage's replay
# (recorded by the runner's autopilot for the board's "today") is ranked with the gold its play
# gives; forged ones are refused: header gold raised, a button changed after the fact, an
# ordinary game, a day outside the window, damaged bytes, a game cut before its game over or run
# on past it; copies of the honest run with other bytes are named as that run; the run's
# picture is the runner's own dump of its last frame.
# Or alone: python3 -m pytest tests/board/daily_test.py
# Usage: daily_test.py BOARD_BINARY HEADLESS_BINARY REPLAYS_FOLDER  (77: the runner has no --daily)
import glob, json, os, shutil, struct, subprocess, sys, tempfile
from boardlib import Board, Checks, png_pixels, script_case

if __name__ != "__main__":
    # Under pytest the whole file is one case, run as its script with the build's programs.
    test_with_the_runner = script_case(__file__, "quillbrine-board", "quillbrine-headless", "replays")


def main():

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

        def at(b, offset):
            return 7 + b[6] + offset    # a field's place after the version text

        def count_at(b):
            # the changes' count, after the daily flag, the day and (version 3) the rules
            return at(b, 33 + (4 if b[4] >= 3 else 0))

        def changes_of(b):
            count = struct.unpack_from("<I", b, count_at(b))[0]
            return [struct.unpack_from("<IH", b, count_at(b) + 4 + 6 * i) for i in range(count)]

        def rebuilt(b, changes, end=None, version=None, best=None):
            text = b[7:7 + b[6]] if version is None else version
            head = bytearray(b[:6] + bytes([len(text)]) + text + b[7 + b[6]:count_at(b)])
            if end is not None:
                struct.pack_into("<I", head, at(head, 12), end)
            if best is not None:
                struct.pack_into("<i", head, at(head, 4), best)
            return bytes(head) + struct.pack("<I", len(changes)) + b"".join(
                struct.pack("<IH", f, k) for f, k in changes)

        def settled(b):
            # The header's gold and picture made those its play gives, so only what the board
            # itself asks (a game over, a run of its own) can refuse it.
            p = os.path.join(work, "settle.qbr")
            open(p, "wb").write(b)
            v = json.loads(subprocess.run([headless, "--replay", p, "--verify", "--json"],
                                          capture_output=True, text=True, env=env).stdout)
            out = bytearray(b)
            struct.pack_into("<iQ", out, at(b, 16), v["gold"], int(v["hash"], 16))
            return bytes(out)

        def forged_buttons(b):
            # Steering swapped (Left for Right, bits 4 and 5) in every change of the second half.
            at = count_at(b)
            count = struct.unpack_from("<I", b, at)[0]
            out = bytearray(b)
            for i in range(count // 2, count):
                change = at + 4 + 6 * i + 4
                buttons = struct.unpack_from("<H", out, change)[0]
                swapped = (buttons & ~0x30) | ((buttons & 0x10) << 1) | ((buttons & 0x20) >> 1)
                struct.pack_into("<H", out, change, swapped)
            return bytes(out)

        # More uploads than the default rate lets one address send in a burst.
        board = Board(board_bin, "sqlite:" + os.path.join(work, "board.sqlite"), "--verifier",
                      headless, "--today", DAY, "--scratch", work, "--uploads-per-minute", "100000",
                      "--upload-burst", "100000", env=env)
        try:
            ordinary = open(os.path.join(replays, "short-loss.qbr"), "rb").read()
            end = played["frames"] - 1
            moves = changes_of(honest)
            cut_at = moves[len(moves) // 2][0]
            cut = settled(rebuilt(honest, [m for m in moves if m[0] <= cut_at], end=cut_at))
            # A held on the high-score card for 1,000 frames: the same game, begun late.
            late = [(0, 1)] + ([] if moves[0][0] == 0 else [(1000, 0)])
            held = settled(rebuilt(honest, late + [(f + 1000, k) for f, k in moves], end=end + 1000))
            p = os.path.join(work, "held.qbr")
            open(p, "wb").write(held)
            v = subprocess.run([headless, "--replay", p, "--verify", "--json"], capture_output=True,
                               text=True, env=env)
            said = json.loads(v.stdout or "{}")
            c.check(v.returncode == 2 and said.get("oneGame") is False and
                    said.get("frames") == played["frames"] and "frame 1000" in v.stderr,
                    "--verify --json: A held on the card is not one game, its frames the game's "
                    "own: %r %r" % (said, v.stderr))
            c.check(played.get("oneGame") is True, "the honest run is one game: %r" % played)
            for k, (body, want, what) in enumerate(((forged_gold(honest), 422, "header gold raised"),
                                     (forged_buttons(honest), 400, "buttons changed after the fact (lost before its end)"),
                                     (ordinary, 422, "an ordinary game"),
                                     (honest[:-4], 400, "damaged bytes"),
                                     (cut, 422, "cut before its game over"),
                                     (held, 400, "A held on the card for 1,000 frames"),
                                     (settled(rebuilt(honest, moves, end=end + 40)), 400,
                                      "40 frames past its game over"))):
                # each from an address of its own: a forger's address waits before its next upload
                s, h, j = board.post("Forger %d" % k, body, source="127.0.0.%d" % (10 + k))
                c.check(s == want and "error" in j, "%s: %r" % (what, (s, j)))
            s, h, j = board.post("Honest", honest)
            c.check(s == 201 and j["gold"] == played["gold"] and j["frames"] == played["frames"] and
                    j["day"] == DAY, "the honest run ranked with its played gold: %r %r" % (j, played))
            honest_id = j.get("id")
            # Its picture is the runner's own last frame, pixel for pixel (and each pixel a 2 x 2
            # block at 2x): the runner dumps that frame of the same replay for comparison.
            dumped = os.path.join(work, "dumped")
            r = subprocess.run([headless, "--replay", path, "--dump-at", str(end), "--out", dumped,
                                "--present", "no"], capture_output=True, text=True, env=env)
            _, _, frame = png_pixels(open(os.path.join(dumped, "frame-%06d.png" % end), "rb").read())
            s1, _, one = board.request("GET", "/api/runs/%s.png" % honest_id)
            s2, _, two = board.request("GET", "/api/runs/%s@2x.png" % honest_id)
            if c.check(s1 == 200 and s2 == 200, "the honest run's pictures: %r %r" % (s1, s2)):
                w1, h1, rows1 = png_pixels(one)
                w2, h2, rows2 = png_pixels(two)
                c.check((w1, h1, w2, h2) == (160, 120, 320, 240), "their sizes")
                c.check(rows1 == frame, "the 1x picture is the runner's dump of the last frame")
                doubled = [bytes(b for i in range(0, len(row), 3) for b in row[i:i + 3] * 2)
                           for row in frame for _ in range(2)]
                c.check(rows2 == doubled, "the 2x picture is it doubled")
                c.check(len(set(rows1)) > 10, "a picture with something in it")
            # Its ghost track is the runner's own --track of the same replay, served while the
            # day is sealed (its buttons are not), and named by the day as its leader's.
            own = os.path.join(work, "own.track")
            r = subprocess.run([headless, "--replay", path, "--track", own], capture_output=True,
                               text=True, env=env)
            s, h, track = board.request("GET", "/api/runs/%s.track" % honest_id)
            c.check(r.returncode == 0 and s == 200 and track == open(own, "rb").read(),
                    "the honest run's track is the runner's own: %r %r" % (s, r.stderr))
            c.equal(h.get("content-type"), "application/octet-stream", "the track's type")
            c.equal(board.request("GET", "/api/runs/%s.qbr" % honest_id)[0], 403,
                    "its replay is sealed meanwhile")
            c.equal(json.loads(board.request("GET", "/api/days/" + DAY)[2])["leaderTrack"],
                    "/api/runs/%s.track" % honest_id, "the day names its leader's track")
            # Copies: the same buttons from the game's start to its game over, other bytes.
            g = next(i for i in range(len(moves) - 1) if moves[i + 1][0] - moves[i][0] >= 2)
            again = moves[:g + 1] + [(moves[g][0] + 1, moves[g][1])] + moves[g + 1:]
            # Each bit no screen reads (Space, Escape, the three spares), set in one change.
            unread = [(rebuilt(honest, [(f, k | bit) if i == 1 else (f, k)
                                        for i, (f, k) in enumerate(moves)]),
                       "the unread button bit 0x%03x" % bit)
                      for bit in (0x040, 0x100, 0x200, 0x400, 0x800)]
            # ...or pressed for a frame between two changes: a press the game never sees.
            unread.append((rebuilt(honest, moves[:g + 1] + [(moves[g][0] + 1, moves[g][1] | 0x40)]
                                   + moves[g + 1:]), "Space pressed for a frame"))
            for k, (body, what) in enumerate(((rebuilt(honest, moves, version=b"9.9.9-mine"), "another version text"),
                                              *unread,
                                              (rebuilt(honest, again), "a change that changes nothing"),
                                              (settled(rebuilt(honest, moves, best=99999)), "another best"))):
                s, h, j = board.post("Copier %d" % k, body)
                c.check(s == 409 and j.get("id") == honest_id and j.get("name") == "Honest",
                        "a copy with %s: %r" % (what, (s, j)))
        finally:
            board.stop()
        # The same run sent to a board whose today is two days later: its day is closed, so it
        # is kept as late, unranked; 31 days later it is refused from its header, before any
        # play (so its address is not held back as a forger's).
        later = Board(board_bin, "sqlite:" + os.path.join(work, "later.sqlite"), "--verifier",
                      headless, "--today", "2026-12-17", "--scratch", work, env=env)
        try:
            s, h, j = later.post("Honest", honest)
            c.check(s == 201 and j.get("late") is True and "rank" not in j,
                    "a closed day's run kept as late: %r" % ((s, j),))
        finally:
            later.stop()
        later = Board(board_bin, "sqlite:" + os.path.join(work, "later31.sqlite"), "--verifier",
                      headless, "--today", "2027-01-15", "--scratch", work, env=env)
        try:
            s, h, j = later.post("Late", honest, source="127.0.0.40")
            c.check(s == 422 and "last 30 days" in j.get("error", ""), "31 days back: %r" % ((s, j),))
            s, h, j = later.post("Late", honest[:-4], source="127.0.0.40")
            c.check(s == 400, "refused from the header, its address is not held back: %r" % ((s, j),))
        finally:
            later.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("daily_test: %s" % ("all passed" if not c.failed else "%d checks FAILED" % c.failed))
    sys.exit(1 if c.failed else 0)


if __name__ == "__main__":
    main()
