#!/usr/bin/env python3
"""The real desktop game with a pad beneath SDL (pad_shim.so preloaded): the common layout and a
map file steer, fire and open the chart, a pad pulled mid-hold lets go and one plugged in again
is found; the replay the game saves holds those logical buttons and verifies.
Usage: pad_game_test.py GAME SHIM HEADLESS"""
import glob, os, shutil, struct, subprocess, sys, tempfile

GAME, SHIM, HEADLESS = (os.path.abspath(p) for p in sys.argv[1:4])
A, B, DOWN, UP, LEFT, RIGHT, START = 1 << 0, 1 << 1, 1 << 2, 1 << 3, 1 << 4, 1 << 5, 1 << 7
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def changes(path):
    """The (frame, buttons) changes of an ordinary (not daily) replay."""
    b = open(path, "rb").read()
    at = 7 + b[6] + 28  # seed, best, start, end, gold, picture hash
    count = struct.unpack_from("<I", b, at)[0]
    return [struct.unpack_from("<IH", b, at + 4 + 6 * i) for i in range(count)]


def play(script, pad_file=None):
    """Runs the game over the script; returns its replay's (frame, buttons) changes and stderr."""
    home = tempfile.mkdtemp(prefix="qb-pad-")
    try:
        os.makedirs(os.path.join(home, ".Quillbrine"))
        if pad_file is not None:
            open(os.path.join(home, ".Quillbrine", "pad"), "w").write(pad_file)
        script_path = os.path.join(home, "script.txt")
        open(script_path, "w").write(script)
        env = dict(os.environ, HOME=home, LD_PRELOAD=SHIM, QB_PAD_SCRIPT=script_path,
                   SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                   ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=0")
        run = subprocess.run([GAME], cwd=home, env=env, capture_output=True, text=True,
                             timeout=120)
        check(run.returncode == 0, "the game ends by its own quit (status %d)" % run.returncode)
        saved = [p for p in glob.glob(os.path.join(home, ".Quillbrine", "replays", "*.qbr"))
                 if not p.endswith(("last.qbr", "best.qbr"))]
        check(len(saved) == 1, "F9 saved one replay")
        if len(saved) != 1:
            print(run.stderr)
            return [], run.stderr
        held = changes(saved[0])
        verify = subprocess.run([HEADLESS, "--replay", saved[0], "--verify"], capture_output=True,
                                text=True, timeout=300,
                                env=dict(env, LD_PRELOAD="", HOME=home))
        check(verify.returncode == 0, "the saved replay verifies: " + verify.stdout.strip())
        return held, run.stderr
    finally:
        shutil.rmtree(home)


# Milliseconds from the game's first look at the joysticks; each step lasts a quarter second or
# more (ten frames), so none falls between two frames even on a loaded machine.
# Plugged in after the game has looked for a pad at least once (every two seconds).
common = """
2500 plug
2900 hat 1
3200 hat 0
3400 axis 0 -32768
3700 axis 0 -9000
3900 axis 1 32767
4200 axis 1 0
4400 button 0 1
4700 button 0 0
4900 button 7 1
5200 button 7 0
5400 button 2 1
5700 button 2 0
5900 hat 8
6200 pull
8200 plug
8700 axis 0 32767
9000 axis 0 0
9200 key F9
9500 quit
"""
played, _ = play(common)
held = [buttons for _, buttons in played]
print("held in turn:", [hex(h) for h in held])
# hat up; stick left (then inside the dead zone); stick down; A; Start; X (nothing); hat left
# until pulled; stick right once plugged in again.
check(held == [UP, 0, LEFT, 0, DOWN, 0, A, 0, START, 0, LEFT, 0, RIGHT, 0],
      "common layout: hat, stick, A and Start play; the pull lets go; plugged again it plays")
if len(played) == 14:
    # Pulled 300 ms into the hold, plugged again two seconds later: let go at the pull (about
    # 12 frames), not at the plug (over 80).
    frames = played[11][0] - played[10][0]
    check(frames < 30, "the pull let go of the hat after %d frames" % frames)

mapped = """
0 plug
400 button 0 1
700 button 0 0
900 button 3 1
1200 button 3 0
1400 axis 3 32767
1700 axis 3 0
1900 hat 2
2200 hat 0
2400 button 5 1
2700 button 5 0
2900 key F9
3200 quit
"""
played, stderr = play(mapped, "# an odd pad\nbutton 3 = A\naxis 3 = vertical inverted\n"
                            "button 5 = Fire\nbutton 9 = Start\n")
held = [buttons for _, buttons in played]
print("held in turn:", [hex(h) for h in held])
check(held == [A, 0, UP, 0], "map file: button 3 is A, axis 3 inverted is up, the rest nothing")
check('pad line 4: "button 5 = Fire" ignored' in stderr, "the bad line is named with its number")

sys.exit(1 if failures else 0)
