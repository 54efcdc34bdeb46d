#!/usr/bin/env python3
# stand_in_verifier.py: answers `--replay FILE --verify --json` as the headless runner does,
# from the header alone, so the board's tests choose every answer: the game-version text says
# what to be ("daily:YYYY-MM-DD", "differs:...", "unfinished:YYYY-MM-DD" a daily one that does not
# end at its game over, "ordinary", "hang", "crash", "garbage",
# "leaks:YYYY-MM-DD" a daily one only when no descriptor of the board reached it,
# "say:KEY" exactly the bytes and status in the file said/KEY in the board's --scratch
# folder, a JSON object {"out": HEX, "err": HEX, "status": N});
# the header's gold, end frame and picture hash are the answer's (and the picture hash, as one
# colour, its last picture's PNG when asked for one). `--rules` says 1, or the number in
# $QB_STAND_IN_RULES; a daily file (version 2 or 3) of those rules is answered as verified for
# its own day, one of other rules refused as the runner does (status 4). With `--track F` it
# writes a small track: the track magic, version 1, the day, the rules and the header's end frame.
import json, os, signal, struct, sys, time, zlib

args = sys.argv[1:]
RULES = int(os.environ.get("QB_STAND_IN_RULES", "1"))
if args == ["--rules"]:
    print(RULES)
    sys.exit(0)
track = None
if len(args) >= 2 and args[-2] == "--track":
    track = args[-1]
    args = args[:-2]
pictures = {}
if len(args) == 8 and args[4] == "--last-picture" and args[6] == "--last-picture-2x":
    pictures = {1: args[5], 2: args[7]}
    args = args[:4]
if len(args) != 4 or args[0] != "--replay" or args[2:] != ["--verify", "--json"]:
    print("stand-in verifier: wants --replay FILE --verify --json [--last-picture F --last-picture-2x F] "
          "[--track F]",
          file=sys.stderr)
    sys.exit(2)
data = open(args[1], "rb").read()
if data[:4] != b"QBRP" or len(data) < 7:
    print("run.qbr: not a Quillbrine replay", file=sys.stderr)
    sys.exit(2)
n = data[6]
text = data[7:7 + n].decode("ascii", "replace")
seed, best, start, end, gold, picture, count = struct.unpack_from("<IiIIiQI", data, 7 + n)
version = struct.unpack_from("<H", data, 4)[0]
if version >= 2:
    flags, day = struct.unpack_from("<BI", data, 7 + n + 28)
    rules = struct.unpack_from("<I", data, 7 + n + 33)[0] if version >= 3 else 1
    if rules != RULES:
        print("stand-in verifier: run.qbr: recorded with rules %d; this runner plays rules %d"
              % (rules, RULES), file=sys.stderr)
        sys.exit(4)
    text = "daily:%04d-%02d-%02d" % (day // 10000, day // 100 % 100, day % 100)
if os.environ.get("HOME", "") != os.path.join(os.getcwd(), "home"):
    text = "garbage"   # the board promised a HOME of the scratch folder's own
if text == "hang":
    time.sleep(600)
if text == "crash":
    os.kill(os.getpid(), signal.SIGSEGV)
if text.startswith("say:"):
    # the scratch folder is --scratch/quillbrine-board-PID-XXXXXX/vN
    with open(os.path.join(os.getcwd(), "..", "..", "said", text[4:])) as f:
        said = json.load(f)
    sys.stdout.buffer.write(bytes.fromhex(said["out"]))
    sys.stderr.buffer.write(bytes.fromhex(said["err"]))
    sys.exit(said["status"])
if text == "garbage":
    print("this is not JSON")
    sys.exit(0)
if text.startswith("leaks:"):
    # a descriptor past the three standard ones (and the listing's own) is one of the board's
    leaked = [fd for fd in map(int, os.listdir("/proc/self/fd")) if fd > 2]
    text = "daily:" + text[6:] if len(leaked) <= 1 else "garbage"
daily = text[6:] if text.startswith("daily:") else None
differs = text.startswith("differs:")
if differs:
    daily = text[8:]
unfinished = text.startswith("unfinished:")
if unfinished:
    daily = text[11:]
# The last picture: one colour from the header's picture hash, as the runner's PNG would be.
for scale, path in pictures.items():
    w, h = 160 * scale, 120 * scale
    pixel = bytes(((picture >> 16) & 255, (picture >> 8) & 255, picture & 255))
    rows = b"".join(b"\0" + pixel * w for _ in range(h))
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    try:
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                    chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    except OSError as e:
        print("stand-in verifier: cannot write %s: %s" % (path, e), file=sys.stderr)
        sys.exit(3)   # as the runner: the machine could not, not the file's fault
if track:
    day_number = int(daily.replace("-", "")) if daily else 0
    try:
        with open(track, "wb") as f:
            f.write(b"QBTK\x01" + struct.pack("<III", day_number, RULES, end))
    except OSError as e:
        print("stand-in verifier: cannot write %s: %s" % (track, e), file=sys.stderr)
        sys.exit(3)
print(json.dumps({"verified": not differs, "daily": daily, "gameOver": not unfinished,
                  "gold": gold, "frames": end,
                  "hash": "%016x" % picture, "version": "stand-in"}))
sys.exit(1 if differs else 0)
