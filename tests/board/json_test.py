#!/usr/bin/env python3
# json_test.py: hostile JSON through everything the board reads as JSON or puts into its
# answers: the runner's verdict with duplicate keys, bad escapes, lone surrogates, broken
# UTF-8, numbers such as "-" or "007" and wrong shapes refused as a broken check (500) and
# nothing stored; odd but valid text stored and served back exactly; a runner's message of
# broken bytes and a day full of quotes answered as valid JSON; hostile names refused.
# Each answer must be valid UTF-8 JSON with no raw <, > or &.
# Usage: json_test.py BOARD_BINARY [GROUP...] (the groups: verdicts, messages, names)
import json, os, shutil, sys, tempfile
from boardlib import Board, Checks, STAND_IN, replay

BINARY = os.path.abspath(sys.argv[1])
TODAY = "2026-12-15"
work = tempfile.mkdtemp(prefix="board-json-")
said = os.path.join(work, "said")
os.makedirs(said)
c = Checks()
count = [0]


def board(name):
    return Board(BINARY, "sqlite:" + os.path.join(work, name), "--verifier", STAND_IN,
                 "--today", TODAY, "--scratch", work, "--uploads-per-minute", "100000",
                 "--upload-burst", "100000")


def strict(data, what):
    """The answer's body as JSON, checked to be valid UTF-8 without raw <, > or &."""
    try:
        text = data.decode("utf-8")
        c.check(not any(ch in text for ch in "<>&"), what + ": raw <, > or & in %r" % text)
        return json.loads(text)
    except ValueError as e:
        c.check(False, "%s: not UTF-8 JSON (%s): %r" % (what, e, data))
        return None


def send(b, out, err=b"", status=0, name=None):
    """Uploads a replay whose stand-in runner prints out and err and ends with status."""
    count[0] += 1
    key = "case%d" % count[0]
    with open(os.path.join(said, key), "w") as f:
        json.dump({"out": out.hex(), "err": err.hex(), "status": status}, f)
    from urllib.parse import quote
    s, h, data = b.request("POST", "/api/runs?name=" + quote(name or "Json%d" % count[0]),
                           replay("say:" + key, seed=count[0]),
                           {"Content-Type": "application/octet-stream"},
                           # each from an address of its own: a refusal once played holds its
                           # address back
                           source="127.0.%d.%d" % (1 + count[0] // 250, 1 + count[0] % 250))
    return s, data


def verdict(verified=b"true", daily=b'"2026-12-15"', gameOver=b"true", gold=b"50",
            frames=b"4000", hash=b'"00000000000012ab"', version=b'"v"', extra=b""):
    """The runner's line with each value's raw JSON text as given."""
    return (b'{"verified": ' + verified + b', "daily": ' + daily + b', "gameOver": ' + gameOver +
            b', "gold": ' + gold + b', "frames": ' + frames + b', "hash": ' + hash +
            b', "version": ' + version + extra + b"}\n")


# Refused: the board cannot trust what it read, so the check is broken (500), nothing stored.
REFUSED = [
    ("a key twice", verdict(extra=b', "gold": 90000')),
    ("a key twice, once escaped", verdict(extra=b', "g\\u006fld": 90000')),
    ("a key twice in a nested object", verdict(extra=b', "more": {"a": 1, "a": 2}')),
    ("a bad escape", verdict(version=b'"\\uzzzz"')),
    ("a short escape", verdict(version=b'"\\u12"')),
    ("an unknown escape", verdict(version=b'"\\x41"')),
    ("a lone high surrogate", verdict(version=b'"\\ud800"')),
    ("a lone low surrogate", verdict(version=b'"\\udc00"')),
    ("a high surrogate before a letter", verdict(version=b'"\\ud800\\u0041"')),
    ("a bare minus", verdict(gold=b"-")),
    ("a leading zero", verdict(gold=b"007")),
    ("a negative leading zero", verdict(gold=b"-07")),
    ("a plus sign", verdict(gold=b"+5")),
    ("a fraction", verdict(gold=b"1.5")),
    ("an exponent", verdict(frames=b"4e3")),
    ("past 64 bits", verdict(gold=b"18446744073709551616")),
    ("past a signed 64 bits", verdict(gold=b"9223372036854775808")),
    ("a byte that is no UTF-8", verdict(version=b'"\xff"')),
    ("an overlong slash", verdict(version=b'"\xc0\xaf"')),
    ("an overlong three-byte slash", verdict(version=b'"\xe0\x80\xaf"')),
    ("a surrogate written as UTF-8", verdict(version=b'"\xed\xa0\x80"')),
    ("a cut sequence", verdict(version=b'"\xe2\x82"')),
    ("a raw control byte", verdict(version=b'"a\x01b"')),
    ("a string for a truth", verdict(verified=b'"true"')),
    ("a number for the hash", verdict(hash=b"5")),
    ("a number for the day", verdict(daily=b"20261215")),
    ("a number for the version", verdict(version=b"5")),
    ("null for game over", verdict(gameOver=b"null")),
    ("an object for the gold", verdict(gold=b'{"gold": 50}')),
    ("nothing", b""),
    ("an array", b"[]\n"),
    ("two objects", verdict() + verdict()),
    ("a word after it", verdict() + b"x"),
    ("cut short", verdict()[:-3]),
    ("a trailing comma", verdict(extra=b",")),
    ("single quotes", verdict().replace(b'"verified"', b"'verified'")),
]

# Accepted: valid JSON, however odd, is taken and its text served back exactly.
STORED = [
    ("quotes, backslashes and escapes", b'"q\\"b\\\\s\\u0001\\t\\/</script>&\\u007f"',
     'q"b\\s\x01\t/</script>&\x7f'),
    ("a surrogate pair", b'"\\ud83d\\ude00 \\u00e9"', "\U0001F600 \u00e9"),
    ("raw UTF-8", '"\u00e9\u4e2d\U0001F600"'.encode(), "\u00e9\u4e2d\U0001F600"),
    ("an empty version", b'""', ""),
]


def verdicts():
    b = board("verdicts.sqlite")
    try:
        for what, out in REFUSED:
            s, data = send(b, out)
            j = strict(data, what)
            c.check(s == 500 and j == {"error": "The replay could not be checked."},
                    "%s: refused as a broken check: %r %r" % (what, s, j))
        for what, version, want in STORED:
            s, data = send(b, verdict(version=version))
            j = strict(data, what)
            if not c.check(s == 201 and j and "id" in j, "%s: stored: %r %r" % (what, s, j)):
                continue
            s, h, data = b.request("GET", "/api/runs/%d" % j["id"])
            j = strict(data, what + ", served")
            c.check(s == 200 and j and j.get("version") == want,
                    "%s: served back: %r" % (what, j and j.get("version")))
        # Only the stored runs are on the day's board.
        s, h, data = b.request("GET", "/api/days/" + TODAY)
        j = strict(data, "the day's board")
        c.equal(len(j["runs"]) if j else None, len(STORED), "runs on the day's board")
    finally:
        b.stop()


def messages():
    """Text the runner wrote that the board puts into an answer: its line on stderr for a
    damaged file and the day of its verdict."""
    b = board("messages.sqlite")
    try:
        cases = [
            ("bytes that are no UTF-8", b"bad \xff\xfe, overlong \xc0\xaf and \xe0\x80\xaf, cut \xe2\x82"),
            ("quotes, backslashes, controls and markup", b'"q" \\ \x01\x1f\x7f </b> & {"a": 1}'),
            ("an escape written out", b"\\u0000 \\ud800"),
        ]
        for what, err in cases:
            s, data = send(b, b"", err + b"\nsecond line\n", 2)
            j = strict(data, what)
            want = "Not a usable replay: " + err.decode("utf-8", "replace") + "."
            c.check(s == 400 and j == {"error": want}, "%s: %r %r" % (what, s, j))
        day = '2026"12\\15\x00<'
        s, data = send(b, verdict(daily=json.dumps(day).encode()))
        j = strict(data, "a day of quotes")
        c.check(s == 422 and j and j["error"].endswith("this one is of " + day + "."),
                "a day of quotes: %r %r" % (s, j))
    finally:
        b.stop()


def names():
    """Names that must not reach an answer: each refused as a JSON error."""
    b = board("names.sqlite")
    try:
        from urllib.parse import quote
        for i, name in enumerate((b'A"b', b"A\\b", b"A\x01b", b"A\x00b", b"A\xffb", b"A\xc0\xafb",
                                  b"A\xe0\x80\xafb", b"</script>", "\u00c5sa".encode())):
            s, h, data = b.request("POST", "/api/runs?name=" + quote(name),
                                   replay("daily:" + TODAY, seed=i),
                                   {"Content-Type": "application/octet-stream"})
            j = strict(data, "name %r" % name)
            c.check(s == 400 and j and list(j) == ["error"] and "name" in j["error"],
                    "name %r refused: %r %r" % (name, s, j))
    finally:
        b.stop()


try:
    groups = (verdicts, messages, names)
    chosen = sys.argv[2:] or [g.__name__ for g in groups]
    for group in groups:
        if group.__name__ in chosen:
            group()
            print("%-10s done" % group.__name__, flush=True)
finally:
    shutil.rmtree(work, ignore_errors=True)
print("json_test: %s" % ("all passed" if not c.failed else "%d checks FAILED" % c.failed))
sys.exit(1 if c.failed else 0)
