#!/usr/bin/env python3
# board_test.py: the board server over a real socket on SQLite, with the stand-in verifier:
# every answer of the API, names and tokens, ranking, duplicates sent at once, the rate and
# busy answers, kills with every answered run still there, and damaged databases refused.
# Usage: board_test.py BOARD_BINARY [CASE...], or python3 -m pytest tests/board/board_test.py -k CASE
import atexit, concurrent.futures, hashlib, os, random, shutil, signal, socket, sqlite3, subprocess, sys, tempfile, threading, time
from boardlib import CHECKS, argument, case, run_cases, Board, STAND_IN, replay, wait_for_runners

BINARY = argument(1, "quillbrine-board")
TODAY, YESTERDAY = "2026-12-15", "2026-12-14"
work = tempfile.mkdtemp(prefix="board-test-")
atexit.register(shutil.rmtree, work, True)
c = CHECKS


def board(name, *args):
    rate = () if "--uploads-per-minute" in args else ("--uploads-per-minute", "100000",
                                                      "--upload-burst", "100000")
    return Board(BINARY, "sqlite:" + os.path.join(work, name), "--verifier", STAND_IN,
                 "--today", TODAY, "--scratch", work, *rate, *args)


def daily(day=TODAY, **kw):
    return replay("daily:" + day, **kw)


@case
def test_options():
    # Past each bound of the options' table, and values that are not what the option takes.
    for args in (["--bogus"], ["--workers", "0"], ["--workers", "257"], ["--queue", "-1"],
                 ["--upload-burst", "0"], ["--verify-memory", "1048577"], ["--workers", "4x"],
                 ["--listen", "nowhere"], ["--database", "mysql:x"], ["--workers"],
                 ["--metrics-listen", "nowhere"], ["--metrics-listen", "203.0.113.9:0"],
                 ["--today", "2026-02-30"], ["--today", "2026-2-3"],
                 ["--trust-proxy", "10.0.0.0/33"], ["--trust-proxy", "10.0.0.1,"],
                 ["--allow-origin", "*"], ["--allow-origin", "https://portal.example/"],
                 ["--allow-origin", "https://portal.example/games"], ["--allow-origin", "portal.example"],
                 ["--allow-origin", "ftp://portal.example"], ["--allow-origin", "https://portal.example:0"],
                 ["--allow-origin", "https://portal.example:"], ["--allow-origin", "https://a@portal.example"],
                 ["--allow-origin", "https://portal.example,"], ["--allow-origin", "https://[::1"],
                 ["--allow-origin", "https://portal.example?x"]):
        # In the work folder: a value refused only once the board's database is open leaves it there.
        r = subprocess.run([BINARY, *args], capture_output=True, text=True, cwd=work)
        c.equal(r.returncode, 2, "status of %s" % args)
        c.equal(len(r.stderr.splitlines()), 1, "one line for %s: %r" % (args, r.stderr))
    r = subprocess.run([BINARY, "--help"], capture_output=True, text=True)
    c.check(r.returncode == 0 and "--database" in r.stdout, "--help")


@case
def test_docs_hold_the_options_table():
    """docs/board.md's option and limit tables are what the board prints from its table."""
    r = subprocess.run([BINARY, "--help-markdown"], capture_output=True, text=True)
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs",
                           "board.md")) as f:
        docs = f.read()
    start = docs.find("--help-markdown` from board/config.cpp")
    start = docs.find("\n", start) + 1
    end = docs.find("<!-- end of the printed tables -->")
    c.check(r.returncode == 0 and start > 0 and end > start, "the tables are marked in the docs")
    if docs[start:end] != r.stdout:
        import difflib
        c.check(False, "docs/board.md's tables are not what quillbrine-board --help-markdown "
                "prints (paste it in):\n" + "\n".join(list(difflib.unified_diff(
                    docs[start:end].splitlines(), r.stdout.splitlines(), "docs/board.md",
                    "--help-markdown", lineterm=""))[:40]))
        return
    help_text = subprocess.run([BINARY, "--help"], capture_output=True, text=True).stdout
    for line in r.stdout.splitlines():
        if line.startswith("| `--"):
            name = line.split("`")[1].split()[0]
            c.check("  %s " % name in help_text or "  %s\n" % name in help_text,
                    "--help names " + name)


@case
def test_yesterday_across_months():
    """The board's yesterday, by the game's calendar, across a month, a leap day and a year:
    ranked; the day before it is closed, and its run kept as late."""
    for today, yesterday, before in (("2028-03-01", "2028-02-29", "2028-02-28"),
                                     ("2027-03-01", "2027-02-28", "2027-02-27"),
                                     ("2027-01-01", "2026-12-31", "2026-12-30"),
                                     ("2026-05-01", "2026-04-30", "2026-04-29")):
        b = board("yesterday-%s.sqlite" % today, "--today", today)
        try:
            s, h, j = b.post("Ann", daily(yesterday))
            c.check(s == 201 and "late" not in j, "%s's yesterday %s: %r" % (today, yesterday, j))
            s, h, j = b.post("Bob", daily(before))
            c.check(s == 201 and j.get("late") is True, "%s's day before yesterday: %r" % (today, j))
        finally:
            b.stop()


@case
def test_damaged_databases():
    garbage = os.path.join(work, "garbage.sqlite")
    with open(garbage, "wb") as f:
        f.write(b"this is not a database, it only sits where one should" * 100)
    # A real board file with one of its pages overwritten.
    b = board("torn.sqlite")
    b.post("Torn", daily(gold=1))
    b.stop()
    torn = os.path.join(work, "torn.sqlite")
    with sqlite3.connect(torn) as db:
        db.execute("CREATE TABLE filler (x)")
        db.executemany("INSERT INTO filler VALUES (?)", [("x" * 500,)] * 200)
    with open(torn, "r+b") as f:
        f.seek(4096)
        f.write(b"\xff" * 4096 * 3)
    for path in (garbage, torn):
        before = open(path, "rb").read()
        r = subprocess.run([BINARY, "--listen", "127.0.0.1:0", "--database", "sqlite:" + path,
                            "--verifier", STAND_IN], capture_output=True, text=True, timeout=30)
        c.equal(r.returncode, 2, "status on a damaged database " + os.path.basename(path))
        c.equal(len(r.stderr.splitlines()), 1, "one line for a damaged database: %r" % r.stderr)
        c.check(open(path, "rb").read() == before, "damaged database left untouched")


token_of = {}


@case
def test_api():
    web = os.path.join(work, "web")
    os.makedirs(web, exist_ok=True)
    with open(os.path.join(web, "index.html"), "w") as f:
        f.write("<!doctype html><title>game</title>")
    # The wall-time limit ends the hanging replay; it leaves a loaded machine room for the rest.
    b = board("api.sqlite", "--web", web, "--verify-wall", "10", "--uploads-per-minute", "100000",
              "--upload-burst", "100000")
    try:
        # The first run under a name earns its token, shown once.
        s, h, j = b.post("Ann", daily(gold=300, end=5000))
        c.equal(s, 201, "first run")
        c.check(j and len(j.get("token", "")) == 32 and j["rank"] == 1 and j["gold"] == 300 and
                j["day"] == TODAY and j["name"] == "Ann", "first run's answer %r" % j)
        token = token_of["Ann"] = j["token"]
        first = j["id"]
        # The same bytes again, under any name, with or without a token (an answer lost on the
        # way): 409 naming the stored run and its name, before any name check.
        for who, held in (("Ann", token), ("Zed", None), ("", None), ("Ann", "0" * 32)):
            s, h, j = b.post(who, daily(gold=300, end=5000), held)
            c.check(s == 409 and j.get("id") == first and j.get("name") == "Ann" and "error" in j,
                    "same bytes again as %r: %r" % (who, (s, j)))
        # Later runs under the name need its token; the name is the same in any case, and the
        # answer spells it as it was claimed.
        c.equal(b.post("ann", daily(gold=50))[0], 401, "held name without a token")
        c.equal(b.post("ANN", daily(gold=50), "0" * 32)[0], 403, "held name, wrong token")
        s, h, j = b.post("ann", daily(gold=50), token)
        c.check(s == 201 and "token" not in j and j["name"] == "Ann", "second run %r" % ((s, j),))
        # A token the client chose itself holds a new name (kept only as its hash); one that is
        # not 32 to 128 hex digits is refused before anything is played.
        mine = hashlib.sha256(b"Fay's own").hexdigest()[:48]
        s, h, j = b.post("Fay", daily(gold=20, seed=60), mine)
        c.check(s == 201 and "token" not in j and j["name"] == "Fay", "a chosen token: %r" % ((s, j),))
        c.equal(b.post("FAY", daily(gold=21, seed=61), mine.upper())[0], 403, "the token as sent")
        c.equal(b.post("fay", daily(gold=21, seed=61), mine)[0], 201, "the chosen token holds it")
        # ...nor a token anyone would guess: one digit, a short pattern or a count repeated.
        for bad in ("ab" * 15, "xy" * 20, "a" * 129, mine[:32] + " 1", "0" * 32, "F" * 64,
                    "ab" * 16, "0123456789abcdef" * 2, "fedcba9876543210" * 2, "c0ffee" * 6):
            c.equal(b.post("Gus", daily(gold=22, seed=62), bad)[0], 400, "chosen token %r" % bad)
        with sqlite3.connect(os.path.join(work, "api.sqlite")) as db:
            kept = db.execute("SELECT token_hash FROM names WHERE name_key = 'fay'").fetchone()
            clear = db.execute("SELECT COUNT(*) FROM names WHERE name LIKE ? OR token_hash LIKE ?",
                               ("%" + mine + "%", "%" + mine + "%")).fetchone()[0]
        c.check(kept == (hashlib.sha256(mine.encode()).hexdigest(),) and clear == 0,
                "a chosen token kept as its hash only: %r" % (kept,))
        # Unusable names, and SQL in the name, in the day and in the id.
        for name in ("", "x" * 17, "<b>Bo</b>", "a\x01b", " lead", "trail ", "Bø",
                     "x'); DROP TABLE runs;--"):
            c.equal(b.post(name, daily(gold=1, seed=99))[0], 400, "name %r" % name)
        # Damaged bytes and bodies too large.
        for body, what in ((b"", "empty"), (b"PK\x03\x04zip", "not a replay"),
                           (daily()[:-3], "truncated"), (daily() + b"xx", "trailing bytes")):
            s, h, j = b.post("Bea", body)
            c.check(s == 400 and "error" in j, "%s body: %r" % (what, (s, j)))
            c.equal(len(h.get("content-security-policy", "").split("default-src")), 2,
                    "one security policy on an error")
        # Over 1 MiB: answered from the head, before the body is read (a client still sending
        # may find the connection closed under it, so the head goes alone).
        sock = socket.create_connection(("127.0.0.1", b.port), timeout=30)
        sock.sendall(b"POST /api/runs?name=Bea HTTP/1.1\r\nHost: x\r\nContent-Length: 1048577\r\n"
                     b"Content-Type: application/octet-stream\r\n\r\nQBRP")
        data = b""
        while not data.endswith(b"}\n"):
            more = sock.recv(4096)
            if not more:
                break
            data += more
        sock.close()
        c.check(data.startswith(b"HTTP/1.1 413 ") and b'{"error":' in data,
                "body over 1 MiB: %r" % data[:40])
        # Played but differs: a forgery, and its address waits before it may upload again
        # (another address does not).
        s, h, j = b.post("Bea", replay("differs:" + TODAY), source="127.0.0.9")
        c.check(s == 422 and "error" in j, "differs: %r" % ((s, j),))
        s, h, j = b.post("Bea", daily(gold=11), source="127.0.0.9")
        c.check(s == 429 and int(h.get("retry-after", "0")) >= 10 and "error" in j,
                "a forger's next upload held back: %r" % ((s, h.get("retry-after"), j),))
        # Not daily; days outside the window; longer than two hours. Refused once played, the
        # address waits as a forger's does; refused from the header, it does not.
        for i, (body, played, what) in enumerate(((replay("ordinary"), True, "not daily"),
                                                  (daily("2026-11-14"), True, "31 days back"),
                                                  (daily("2026-12-16"), True, "tomorrow"),
                                                  (daily(end=2 * 3600 * 40 + 1), False, "over two hours"),
                                                  (daily(end=2 * 3600 * 40), False, "frame 288,000"))):
            source = "127.0.0.%d" % (60 + i)
            s, h, j = b.post("Bea", body, source=source)
            c.check(s == 422 and "error" in j, "%s: %r" % (what, (s, j)))
            s, h, j = b.post("", daily(gold=12 + i), source=source)  # 400 once let in
            c.check((s == 429 and int(h.get("retry-after", "0")) >= 10) == played and
                    s in (400, 429),
                    "%s: the next upload %s" % (what, "held back" if played else "not held back"))
        c.equal(b.post("Bea", replay("hang"), None)[0], 503, "a replay that hangs the runner")
        bea_token = None
        c.equal(b.post("Bea", replay("crash"), None)[0], 500, "a runner that crashes")
        c.equal(b.post("Bea", replay("garbage"), None)[0], 500, "a runner that answers nonsense")
        s, h, j = b.post("Bea", replay("leaks:" + TODAY))
        c.equal(s, 201, "no descriptor reaches the runner")
        bea_token = j.get("token")
        # Bytes whatever the Content-Type says (curl's default is a form): 12 KiB of changes.
        long_run = daily(gold=7, end=9000, changes=[(100 + 4 * k, k % 2) for k in range(2000)])
        s, h, j = b.json("POST", "/api/runs?name=Bea", long_run,
                         {"Content-Type": "application/octet-stream; charset=binary",
                          "Authorization": "Bearer " + bea_token})
        c.equal(s, 201, "a 12 KiB replay: %r" % j)
        # Uploads other sites' pages could make their visitors send, and bodies of another type.
        octet = "application/octet-stream"
        for headers, want, what in (
                ({"Content-Type": "application/x-www-form-urlencoded"}, 415, "a form"),
                ({"Content-Type": "text/plain"}, 415, "text"),
                ({}, 415, "no type"),
                ({"Content-Type": octet, "Origin": "https://elsewhere.example"}, 403, "another site"),
                ({"Content-Type": octet, "Origin": "null"}, 403, "an opaque Origin"),
                ({"Content-Type": octet, "Sec-Fetch-Site": "cross-site"}, 403, "a cross-site fetch"),
                ({"Content-Type": octet, "Origin": "http://127.0.0.1:%d" % b.port,
                  "Sec-Fetch-Site": "same-origin"}, 201, "the board's own page")):
            s, h, j = b.json("POST", "/api/runs?name=Site", daily(YESTERDAY, gold=8), headers)
            c.check(s == want and ("error" in j) == (want != 201), "%s: %r" % (what, (s, j)))
        # Ranking: each name's best run; ties go to the run stored first, whatever its length.
        tok = {}
        for name, gold, end in (("Cid", 200, 900), ("Dee", 200, 800), ("Eve", 200, 900),
                                ("Cid", 100, 300)):
            s, h, j = b.post(name, daily(gold=gold, end=end, seed=len(tok) + 50), tok.get(name))
            c.equal(s, 201, "run of %s: %r" % (name, j))
            tok.setdefault(name, j.get("token"))
        c.equal(b.post("Old", daily(YESTERDAY, gold=999))[0], 201, "yesterday's run")
        s, h, j = b.json("GET", "/api/days/" + TODAY)
        got = [(r["rank"], r["name"], r["gold"], r["frames"]) for r in j["runs"]]
        c.equal(got, [(1, "Ann", 300, 5000), (2, "Cid", 200, 900), (3, "Dee", 200, 800),
                      (4, "Eve", 200, 900), (5, "Bea", 100, 4000), (6, "Fay", 21, 4000)],
                "today's board")
        c.check(all(set(r) == {"rank", "name", "gold", "frames", "id", "when", "rules"} for r in j["runs"]),
                "a row's fields")
        s, h, j = b.json("GET", "/api/days")
        # Each day counts its games and, as its table shows them, its players.
        c.equal(j, {"days": [{"day": TODAY, "runs": 10, "players": 6},
                             {"day": YESTERDAY, "runs": 2, "players": 2}]}, "days")
        page = b.request("GET", "/days/" + TODAY)[2]
        c.check(b"6 players" in page and b"2 players" in page, "the days list counts players")
        s, h, j = b.json("GET", "/api/runs/%d" % first)
        c.check(s == 200 and j["name"] == "Ann" and j["gold"] == 300 and j["hash"] ==
                "0000000000001234", "a run's record %r" % j)
        s, h, j = b.json("GET", "/api/runs/%d.qbr" % first)
        c.check(s == 403 and j.get("sealedUntil") == "2026-12-17T00:00:00Z", "today's bytes sealed")
        for path in ("/api/runs/999999", "/api/runs/999999.qbr", "/api/days/2026-02-30",
                     "/api/runs/1%20OR%201=1", "/nothing"):
            s, h, data = b.request("GET", path)
            c.check(s == 404 and data.startswith(b'{"error":'), "404 for %s: %r" % (path, s))
        # The pages: today's board saying when Watch opens, security headers everywhere.
        s, h, page = b.request("GET", "/")
        c.check(s == 200 and b"?watch=" not in page and b'Watch opens <time datetime="2026-12-17T00:00:00Z">2026-12-17 00:00 UTC</time>' in page
                and b"<script>" not in page, "today's page")
        s, h, page = b.request("GET", "/days/" + YESTERDAY)
        c.check(s == 200 and b"Old" in page, "yesterday's page")
        for path in ("/", "/api/days", "/nothing", "/play/", "/board-page.js"):
            s, h, data = b.request("GET", path)
            c.check("content-security-policy" in h and h.get("x-content-type-options") == "nosniff"
                    and "permissions-policy" in h and
                    h.get("cross-origin-opener-policy") == "same-origin",
                    "security headers on %s (%d)" % (path, s))
            if data.startswith(b"<!doctype"):
                c.equal(h.get("content-type"), "text/html; charset=utf-8", "an HTML answer's type")
        c.check(b.request("GET", "/play/")[2].startswith(b"<!doctype html><title>game"), "/play/")
        # Paths that climb out of --web.
        for path in ("/play/../../../../etc/passwd", "/play/%2e%2e/%2e%2e/%2e%2e/etc/passwd",
                     "/play/..%2f..%2f..%2f..%2fetc%2fpasswd", "/play/%2E%2E%2F%2E%2E%2Fetc/passwd",
                     "/play/....//....//etc/passwd"):
            s, h, data = b.request("GET", path)
            c.check(s != 200 and b"root:" not in data, "climbing out: %s (%d)" % (path, s))
        # Copies: the same buttons on the same day, whatever else differs in the file, under any
        # name, are the stored run (409 naming it); a run that does not end at its game over is
        # not ranked.
        played = [(100, 1), (200, 0), (300, 0x20), (900, 0)]
        s, h, j = b.post("Cop", daily(gold=80, end=3000, changes=played))
        cop = j and j.get("id")
        tok["Cop"] = j and j.get("token")
        c.equal(s, 201, "the run copied below")
        for what, body in (("another seed", daily(gold=80, end=3000, changes=played, seed=8)),
                           ("another best", daily(gold=80, end=3000, changes=played, best=500)),
                           ("more gold, another picture",
                            daily(gold=999, end=3000, changes=played, picture=0x99)),
                           ("a spare button bit",
                            daily(gold=80, end=3000, changes=[(100, 0x201)] + played[1:])),
                           ("a change that changes nothing",
                            daily(gold=80, end=3000, changes=played[:1] + [(150, 1)] + played[1:])),
                           ("another name", None)):
            s, h, j = b.post("Cop2" if body is None else "Cop", body or daily(gold=80, end=3000,
                             changes=played, seed=9), None if body is None else tok.get("Cop"))
            c.check(s == 409 and j.get("id") == cop and j.get("name") == "Cop",
                    "a copy with %s: %r" % (what, (s, j)))
        s, h, j = b.post("Uno", replay("unfinished:" + TODAY, gold=5000), source="127.0.0.70")
        c.check(s == 422 and "game over" in j.get("error", ""), "an unfinished game: %r" % ((s, j),))
        # Crafted and mutated replays, several at once: every answer is a run or an error object,
        # the server stays up and leaves no runner behind.
        rng = random.Random(26)
        base = daily(gold=5, end=3000)
        text = 7 + base[6]
        crafted = [b"", b"QBRP", b"QBRP\xff\xff", base[:6] + b"\xff" + base[7:],
                   base[:text] + b"\xff" * 4 + base[text + 4:],
                   base[:text + 12] + b"\xff" * 4 + base[text + 16:],       # end frame
                   base[:text + 36] + b"\xff" * 4 + base[text + 40:],       # change count
                   base[:7] + b"daily:\x00\x1b[2J" + base[15:],
                   b"QBRP\x02\x00\x00" + bytes(28) + b"\x01\x0f\xe0\xf5\x05" + bytes(4),
                   b"QBRP\x02\x00\x00" + bytes(28) + b"\x80" + bytes(8),
                   daily(gold=1, end=200000, changes=[(i, i % 2) for i in range(1, 190000)])]
        bodies = list(crafted)
        while len(bodies) < 3000:
            body = bytearray(base)
            for _ in range(rng.randint(1, 4)):
                at = rng.randrange(len(body))
                kind = rng.randrange(4)
                if kind == 0:
                    body[at] = rng.randrange(256)
                elif kind == 1:
                    body[at] ^= 1 << rng.randrange(8)
                elif kind == 2:
                    del body[at:]
                else:
                    body.insert(at, rng.randrange(256))
                if not body:
                    break
            bodies.append(bytes(body))
        s, h, j = b.post("Mut", daily(gold=6, end=3001))
        tok["Mut"] = j and j.get("token")

        def send(i):
            try:
                # each from an address of its own: one refused once played holds its address back
                return i, b.post("Mut", bodies[i], tok["Mut"], source="127.2.%d.%d" % (i // 250, 1 + i % 250))
            except (BrokenPipeError, ConnectionResetError):
                # A body over 1 MiB is refused from its head: the connection may close under a
                # client still sending it.
                if len(bodies[i]) <= 1024 * 1024:
                    raise
                return i, (413, {}, {"error": "closed while the body was sent"})

        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            for i, (s, h, j) in pool.map(send, range(len(bodies))):
                c.check(s in (201, 400, 409, 413, 422, 500, 503) and isinstance(j, dict) and
                        ("error" in j or s == 201), "crafted or mutated replay %d: %r" % (i, (s, j)))
        c.equal(b.request("GET", "/api/days")[0], 200, "still up after the mutations")
        children = []
        for task in os.listdir("/proc/%d/task" % b.proc.pid):
            with open("/proc/%d/task/%s/children" % (b.proc.pid, task)) as f:
                children += f.read().split()
        c.equal(children, [], "no runner left behind")
        c.check(not os.listdir(os.path.join(work)) or
                all(not n.startswith("v") for d in os.listdir(work) if d.startswith("quillbrine-board-")
                    for n in os.listdir(os.path.join(work, d))), "no scratch folder left behind")
    finally:
        c.equal(b.stop(), 0, "status after SIGTERM")


@case
def test_same_bytes_at_once():
    b = board("dup.sqlite", "--workers", "4", "--queue", "16")
    try:
        s, h, j = b.post("Dup", daily(gold=1, seed=1))
        token = j["token"]
        answers = []
        body = daily(gold=2, seed=2)
        threads = [threading.Thread(target=lambda k=k: answers.append(
                       b.post("Dup", body, token, source="127.0.0.%d" % (10 + k))[0]))
                   for k in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        c.equal(sorted(answers), [201] + [409] * 7, "the same bytes sent eight times at once")
        # A new name claimed by two uploads at once: one holds it, the other is told so.
        answers = []
        bodies = [daily(gold=3, seed=3), daily(gold=4, seed=4)]
        threads = [threading.Thread(target=lambda k=k, x=x: answers.append(
                       b.post("Twin", x, source="127.0.0.%d" % (20 + k))[0]))
                   for k, x in enumerate(bodies)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        c.check(sorted(answers) in ([201, 401], [201, 201]) and answers.count(201) >= 1,
                "a new name claimed twice at once: %r" % answers)
        s, h, j = b.json("GET", "/api/days/" + TODAY)
        c.equal(sorted((r["name"], r["gold"]) for r in j["runs"])[0], ("Dup", 2), "stored once")
    finally:
        b.stop()


@case
def test_rate_and_busy():
    b = board("rate.sqlite", "--uploads-per-minute", "6", "--upload-burst", "2")
    try:
        got = [b.post("Ray", b"junk") for _ in range(3)]
        c.equal([g[0] for g in got], [400, 400, 429], "past the rate")
        c.check(int(got[2][1].get("retry-after", "0")) >= 1, "Retry-After with 429")
    finally:
        b.stop()
    b = board("busy.sqlite", "--workers", "1", "--queue", "0", "--verify-wall", "4")
    try:
        first = []
        t = threading.Thread(target=lambda: first.append(b.post("Slow", replay("hang"))[0]))
        t.start()
        # Once the hanging replay's verifier runs (however long a loaded machine takes to get
        # there), the only worker is busy for the wall-time limit.
        wait_for_runners(b, 1)
        s, h, j = b.post("Fast", daily(), source="127.0.0.2")
        c.check(s == 503 and int(h.get("retry-after", "0")) >= 1 and "error" in j,
                "every worker busy: %r" % ((s, h.get("retry-after")),))
        c.equal(b.request("GET", "/api/days")[0], 200, "pages answered while the workers are busy")
        t.join()
        c.equal(first, [503], "the hanging replay killed at the wall-time limit")
        c.equal(b.post("Fast", daily())[0], 201, "a worker free again")
    finally:
        b.stop()


@case
def test_slow_body():
    b = board("slow.sqlite")
    try:
        s = socket.create_connection(("127.0.0.1", b.port))
        s.sendall(b"POST /api/runs?name=Sloth HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n"
                  b"Content-Type: application/octet-stream\r\n\r\nQB")
        s.settimeout(30)
        start = time.time()
        data = s.recv(1000)
        c.check(time.time() - start < 25 and (data == b"" or b" 400 " in data.split(b"\r\n")[0] or
                                              b" 408 " in data.split(b"\r\n")[0]),
                "a slow body is dropped: %r" % data[:60])
        s.close()
        c.equal(b.request("GET", "/api/days")[0], 200, "up after a slow body")
    finally:
        b.stop()


@case
def test_kills_lose_nothing():
    path = "kill.sqlite"
    answered = {}
    token = None
    for round in range(4):
        b = board(path, "--workers", "2", "--queue", "8", "--uploads-per-minute", "100000",
                  "--upload-burst", "100000")
        if token is None:
            s, h, j = b.post("Kim", daily(gold=0, seed=5000))
            token = j["token"]
            answered[j["id"]] = 0
        stop = threading.Event()

        def load(k):
            i = 0
            while not stop.is_set():
                gold = round * 100000 + k * 1000 + i
                try:
                    s, h, j = b.post("Kim", daily(gold=gold, seed=gold + 1), token,
                                     source="127.0.0.%d" % (10 + k))
                except Exception:
                    return
                if s == 201:
                    answered[j["id"]] = gold
                i += 1

        threads = [threading.Thread(target=load, args=(k,)) for k in range(3)]
        for t in threads:
            t.start()
        time.sleep(1.5 + round * 0.3)
        os.kill(b.proc.pid, signal.SIGKILL)
        stop.set()
        for t in threads:
            t.join()
        b.kill()
    b = board(path)
    try:
        missing = [i for i, gold in answered.items()
                   if b.json("GET", "/api/runs/%d" % i)[2].get("gold") != gold]
        c.check(len(answered) > 4 and not missing,
                "every answered run there after four kills (%d answered, missing %r)" %
                (len(answered), missing[:5]))
        with sqlite3.connect(os.path.join(work, path)) as db:
            c.equal(db.execute("PRAGMA integrity_check").fetchone()[0], "ok", "whole after kills")
    finally:
        b.stop()



@case
def test_sealed_until_the_day_closes():
    """A run's bytes are served only once its day takes no more runs: the end of the next UTC
    day. The record says when; the page shows it in place of the Watch link."""
    path = "sealed.sqlite"
    b = board(path)
    try:
        ids = {}
        for day in (YESTERDAY, TODAY):
            s, h, j = b.post("Sam " + day, daily(day, gold=5))
            c.equal(s, 201, "a run of %s" % day)
            ids[day] = j.get("id")
    finally:
        b.stop()
    opens = {YESTERDAY: "2026-12-16T00:00:00Z", TODAY: "2026-12-17T00:00:00Z"}
    for now, open_days in ((TODAY, ()), ("2026-12-16", (YESTERDAY,)),
                           ("2026-12-17", (YESTERDAY, TODAY)), ("2027-03-01", (YESTERDAY, TODAY))):
        b = Board(BINARY, "sqlite:" + os.path.join(work, path), "--verifier", STAND_IN,
                  "--today", now, "--scratch", work)
        try:
            for day, run in ids.items():
                shown = day in open_days
                s, h, j = b.json("GET", "/api/runs/%d" % run)
                c.check(j.get("sealed") == (not shown) and j.get("sealedUntil") == opens[day],
                        "on %s the record of %s's run: %r" % (now, day, j))
                s, h, data = b.request("GET", "/api/runs/%d.qbr" % run)
                c.check((s, data == daily(day, gold=5)) == ((200, True) if shown else (403, False)),
                        "on %s the bytes of %s's run: %d" % (now, day, s))
                s, h, page = b.request("GET", "/days/" + day)
                link = b'href="/play/?watch=%d"' % run in page
                c.check(link == shown and (b'Watch opens <time datetime="' + opens[day].encode() in page) != shown,
                        "on %s the page of %s" % (now, day))
        finally:
            b.stop()


@case
def test_small_faults():
    """The bearer scheme in any case; the two-hour limit as documented (end frame 287,999 is
    the last taken); ties by the order the database stored them."""
    b = board("faults.sqlite")
    try:
        s, h, j = b.post("Tia", daily(gold=1, seed=1))
        token = j.get("token")
        for k, scheme in enumerate(("bearer", "BEARER", "bEaReR")):
            s, h, j = b.json("POST", "/api/runs?name=Tia", daily(gold=2 + k, seed=2 + k),
                             {"Content-Type": "application/octet-stream",
                              "Authorization": scheme + " " + token})
            c.equal(s, 201, "Authorization: %s TOKEN" % scheme)
        s, h, j = b.json("POST", "/api/runs?name=Tia", daily(gold=9, seed=9),
                         {"Content-Type": "application/octet-stream",
                          "Authorization": "Basic " + token})
        c.equal(s, 401, "another scheme is no token")
        for end, want in ((287998, 201), (287999, 201), (288000, 422)):
            s, h, j = b.post("Len %d" % end, daily(gold=3, end=end, seed=end))
            c.equal(s, want, "a game ending at frame %d" % end)
    finally:
        b.stop()


@case
def test_other_sites():
    """--allow-origin: an allowed site's page reads the API and sends uploads (its preflight
    answered, Retry-After readable); every other site gets 403 and no CORS header; the board's
    own pages and programs are as before."""
    portal = "http://127.0.0.2:8123"
    b = board("sites.sqlite", "--allow-origin", "https://PORTAL.example:443," + portal,
              "--uploads-per-minute", "1", "--upload-burst", "2")
    octet = "application/octet-stream"
    try:
        def preflight(origin, method="POST", asked="authorization,content-type"):
            headers = {"Origin": origin, "Access-Control-Request-Method": method}
            if asked is not None:
                headers["Access-Control-Request-Headers"] = asked
            return b.request("OPTIONS", "/api/runs?name=Pia", None, headers)
        for origin, method, asked, want in (
                ("https://portal.example", "POST", "authorization,content-type", 204),  # :443 is the scheme's own
                (portal, "POST", "Content-Type, Authorization", 204),
                (portal, "GET", None, 204),
                (portal, "PUT", "content-type", 403),
                (portal, "POST", "authorization,x-other", 403),
                ("https://elsewhere.example", "POST", "authorization,content-type", 403),
                ("http://127.0.0.2:8124", "POST", "content-type", 403),  # another port, another origin
                ("null", "POST", "content-type", 403)):
            s, h, data = preflight(origin, method, asked)
            what = "preflight from %s for %s %s" % (origin, method, asked)
            c.equal(s, want, what)
            # An allowed site may read why its question was refused; no other site reads anything.
            allowed = origin in ("https://portal.example", portal)
            c.equal(h.get("access-control-allow-origin"), origin if allowed else None, what + ": who may read it")
            if want == 204:
                c.check(h.get("access-control-allow-methods") == "GET, POST" and
                        h.get("access-control-allow-headers") == "Authorization, Content-Type" and
                        int(h.get("access-control-max-age", "0")) > 0 and
                        "access-control-allow-credentials" not in h and h.get("vary") == "Origin",
                        what + ": %r" % h)
            else:
                c.check(b'"error":' in data, what + ": a sentence %r" % data)
        # An upload from the allowed page: stored, its answer readable there; the rate's 429 too,
        # with its wait exposed.
        page = {"Content-Type": octet, "Origin": portal, "Sec-Fetch-Site": "cross-site"}
        s, h, j = b.json("POST", "/api/runs?name=Pia", daily(gold=30), page)
        c.check(s == 201 and h.get("access-control-allow-origin") == portal and
                h.get("access-control-expose-headers") == "Retry-After" and h.get("vary") == "Origin",
                "an upload from the allowed site: %r" % ((s, h, j),))
        s, h, j = b.json("POST", "/api/runs?name=Pia", daily(gold=31, seed=8),
                         dict(page, Authorization="Bearer " + j["token"]))
        c.equal(s, 201, "its second, with its token")
        s, h, j = b.json("POST", "/api/runs?name=Pia", daily(gold=32, seed=9), page)
        c.check(s == 429 and h.get("access-control-allow-origin") == portal and
                int(h.get("retry-after", "0")) > 0, "the rate's refusal, readable there: %r" % ((s, h),))
        # Another site: refused as before, and its reads carry no permission to read them.
        for origin in ("https://elsewhere.example", "http://127.0.0.2", "null"):
            s, h, j = b.json("POST", "/api/runs?name=Zed", daily(gold=5, seed=11),
                             {"Content-Type": octet, "Origin": origin}, source="127.0.0.3")
            c.check(s == 403 and "access-control-allow-origin" not in h, "an upload from %s: %r" % (origin, (s, j)))
            s, h, j = b.json("GET", "/api/days", None, {"Origin": origin})
            c.check(s == 200 and "access-control-allow-origin" not in h and h.get("vary") == "Origin",
                    "a read from %s: %r" % (origin, h))
        for path in ("/api/days", "/api/days/" + TODAY, "/api/runs/1", "/api/runs/1.qbr", "/api/nothing"):
            s, h, data = b.request("GET", path, None, {"Origin": portal})
            c.check(h.get("access-control-allow-origin") == portal, "a read of %s from the allowed site (%d)" % (path, s))
        # The board's own pages are no other site, and get no CORS header.
        s, h, j = b.json("POST", "/api/runs?name=Own", daily(gold=6, seed=12),
                         {"Content-Type": octet, "Origin": "http://127.0.0.1:%d" % b.port},
                         source="127.0.0.4")
        c.check(s == 201 and "access-control-allow-origin" not in h, "the board's own page: %r" % ((s, h),))
        s, h, data = b.request("GET", "/", None, {"Origin": portal})
        c.check(s == 200 and "access-control-allow-origin" not in h, "the board's pages are not the API's")
    finally:
        b.stop()
    # Without --allow-origin nobody else is let in, and a preflight is refused.
    b = board("no-sites.sqlite")
    try:
        s, h, data = b.request("OPTIONS", "/api/runs", None, {"Origin": portal, "Access-Control-Request-Method": "POST"})
        c.check(s == 403 and "access-control-allow-origin" not in h, "a preflight with no site allowed: %d" % s)
        s, h, j = b.json("GET", "/api/days", None, {"Origin": portal})
        c.check(s == 200 and "access-control-allow-origin" not in h and "vary" not in h, "a read with no site allowed")
    finally:
        b.stop()


@case
def test_names_and_types():
    b = board("names.sqlite")
    try:
        # Names that look the same on a page are one name: runs of spaces count as one.
        s, h, j = b.post("Ann  Lee", daily(gold=5, seed=201))
        c.check(s == 201 and j.get("token"), "a name with two spaces: %r" % ((s, j),))
        for name in ("Ann Lee", "ann   lee", "ANN LEE"):
            c.equal(b.post(name, daily(gold=6, seed=202))[0], 401, "%r is the held name" % name)
        c.equal(b.post("Ann Lee", daily(gold=6, seed=202), j["token"])[0], 201, "its token holds it")
        # Media types compare without case; anything else is still refused.
        kinds = (("Application/Octet-Stream", 201), ("APPLICATION/OCTET-STREAM ; x=y", 201),
                 ("application/octet-streams", 415), ("text/plain", 415))
        for i, (kind, want) in enumerate(kinds):
            s, h, j = b.request("POST", "/api/runs?name=Kind%d" % i, daily(gold=7, seed=300 + i),
                                {"Content-Type": kind})
            c.equal(s, want, "Content-Type %r" % kind)
    finally:
        b.stop()


if __name__ == "__main__":
    run_cases("board_test", [test_options, test_docs_hold_the_options_table, test_api,
                             test_yesterday_across_months, test_damaged_databases, test_same_bytes_at_once, test_rate_and_busy, test_slow_body, test_kills_lose_nothing,
                             test_sealed_until_the_day_closes, test_small_faults,
                             test_names_and_types, test_other_sites])
