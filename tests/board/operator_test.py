#!/usr/bin/env python3
# operator_test.py: the board as its operator runs it: --backup of a running board restores
# every run, a file copied without its write-ahead log is refused, /healthz, /metrics only on
# loopback, the access log, the days listed 30 a page, and nothing left behind by a kill -9 (no runner, no scratch folder
# once the next server starts), a big board listening at once and damage in its runs found while
# it serves.
# Usage: operator_test.py BOARD_BINARY [CASE...], or python3 -m pytest tests/board/operator_test.py -k CASE
import atexit, hashlib, os, re, shutil, signal, sqlite3, subprocess, sys, tempfile, threading, time
from boardlib import CHECKS, argument, case, run_cases, Board, STAND_IN, replay, wait_for_runners

BINARY = argument(1, "quillbrine-board")
TODAY = "2026-12-15"
work = tempfile.mkdtemp(prefix="board-operator-")
atexit.register(shutil.rmtree, work, True)
c = CHECKS


def board(path, *args):
    return Board(BINARY, "sqlite:" + path, "--verifier", STAND_IN, "--today", TODAY,
                 "--scratch", work, "--uploads-per-minute", "100000", "--upload-burst", "100000",
                 *args)


@case
def test_backups():
    path = os.path.join(work, "live.sqlite")
    b = board(path)
    try:
        golds = {}
        for i in range(20):
            s, h, j = b.post("Bak%d" % i, replay("daily:" + TODAY, gold=i * 10, seed=100 + i))
            if c.equal(s, 201, "run %d stored" % i):
                golds[j["id"]] = i * 10
        # The runs are in the write-ahead log: a copy of the main file alone has none of them,
        # and beside it a log that is not its own.
        copy = os.path.join(work, "copied.sqlite")
        shutil.copy(path, copy)
        with open(copy + "-wal", "wb") as f:
            f.write(b"\x37\x7f\x06\x82" + b"\0" * 4092)
        r = subprocess.run([BINARY, "--database", "sqlite:" + copy, "--listen", "127.0.0.1:0",
                            "--verifier", STAND_IN], capture_output=True, text=True, timeout=60)
        c.check(r.returncode == 2 and "--backup" in r.stderr and len(r.stderr.splitlines()) == 1,
                "a main file without its runs beside a log refused: %r" % r.stderr)
        # --backup while the board runs and takes more runs.
        saved = os.path.join(work, "saved.sqlite")
        more = threading.Thread(target=lambda: [b.post("More%d" % k, replay("daily:" + TODAY, seed=900 + k),
                                                       source="127.0.0.2") for k in range(5)])
        more.start()
        r = subprocess.run([BINARY, "--database", "sqlite:" + path, "--backup", saved],
                           capture_output=True, text=True, timeout=60)
        more.join()
        c.equal(r.returncode, 0, "--backup status: %r" % r.stderr)
        c.equal(os.stat(saved).st_mode & 0o777, 0o600, "the backup (every token's hash) is the user's alone")
        r = subprocess.run([BINARY, "--database", "sqlite:" + path, "--backup", saved],
                           capture_output=True, text=True, timeout=60)
        c.equal(r.returncode, 2, "--backup onto a file that is there")
    finally:
        b.stop()
    restored = board(saved)
    try:
        for i, gold in golds.items():
            s, h, j = restored.json("GET", "/api/runs/%d" % i)
            c.check(s == 200 and j["gold"] == gold, "run %d restored from the backup: %r" % (i, s))
        with sqlite3.connect(saved) as db:
            c.equal(db.execute("PRAGMA integrity_check").fetchone()[0], "ok", "the backup is whole")
    finally:
        restored.stop()


@case
def test_health_metrics_log():
    log = os.path.join(work, "access.log")
    b = board(os.path.join(work, "ops.sqlite"), "--access-log", log, "--metrics-listen",
              "127.0.0.3:0")
    try:
        metrics_port = int(re.search(r"metrics on http://127\.0\.0\.3:(\d+)/metrics",
                                     b.proc.stdout.readline()).group(1))
        c.equal(b.json("GET", "/healthz")[0:3:2], (200, {"ok": True}), "/healthz")
        b.post("Met", replay("daily:" + TODAY, seed=5))
        b.post("Junk", b"junk")
        # A request is counted once its answer has gone out: the client may read it first.
        # The runs stored are counted from memory, a moment after the store.
        polls = 0
        for _ in range(100):
            s, h, data = b.request("GET", "/metrics")
            polls += 1
            text = data.decode()
            if ('quillbrine_board_uploads_total{status="400"} 1' in text and
                    "quillbrine_board_runs_stored 1\n" in text):
                break
            time.sleep(0.05)
        c.check(s == 200 and 'quillbrine_board_uploads_total{status="201"} 1' in text and
                'quillbrine_board_uploads_total{status="400"} 1' in text and
                "quillbrine_board_verification_seconds_count 1" in text and
                'quillbrine_board_requests_total{route="/healthz",status="200"} 1' in text,
                "/metrics: %s" % text[:400])
        c.equal(b.request("GET", "/metrics", headers={"X-Forwarded-For": "203.0.113.5"})[0], 404,
                "/metrics through a proxy")
        c.check("quillbrine_board_runs_stored 1\n" in text, "runs stored: %s" % text[-400:])
        # The metrics listener answers whoever reaches it, and only /metrics.
        import http.client
        for path, want in (("/metrics", 200), ("/", 404), ("/healthz", 404)):
            conn = http.client.HTTPConnection("127.0.0.3", metrics_port, timeout=30)
            conn.request("GET", path, headers={"X-Forwarded-For": "203.0.113.5"})
            r = conn.getresponse()
            data = r.read().decode()
            conn.close()
            c.check(r.status == want and (want != 200 or "quillbrine_board_runs_stored 1" in data),
                    "%s on the metrics listener: %d %s" % (path, r.status, data[:200]))
    finally:
        b.stop()
    lines = open(log).read().splitlines()
    pattern = r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z 127\.0\.0\.1 (GET|POST) \S+ \d{3} \d+ [\d.]+ms$"
    c.check(len(lines) == 4 + polls and all(re.match(pattern, l) for l in lines),
            "one access-log line per request: %r" % lines)
    c.check(len(lines) > 1 and "POST /api/runs?name=Met 201" in lines[1], "an upload's line: %r" % lines[1:2])


@case
def test_nothing_left_after_kill():
    path = os.path.join(work, "kill.sqlite")
    b = board(path, "--verify-wall", "60")
    def hang():
        try:
            b.post("Hang", replay("hang"))
        except OSError:
            pass  # the server is killed under it

    t = threading.Thread(target=hang)
    t.start()
    runners = wait_for_runners(b, 1)
    c.check(runners, "a runner playing")
    b.proc.kill()
    b.proc.wait()
    t.join()
    time.sleep(0.5)
    alive = [p for p in runners if os.path.exists("/proc/%d" % p) and
             open("/proc/%d/stat" % p).read().split()[2] != "Z"]
    c.equal(alive, [], "no runner outlives a killed server")
    left = [n for n in os.listdir(work) if n.startswith("quillbrine-board-")]
    c.equal(len(left), 1, "the killed server's scratch folder is there until the next starts")
    b.proc.stdout.close()
    b.proc.stderr.close()
    nxt = board(path)
    try:
        now = [n for n in os.listdir(work) if n.startswith("quillbrine-board-")]
        c.check(left[0] not in now and len(now) == 1, "the next server removed it: %r" % now)
    finally:
        nxt.stop()


@case
def test_days_pages():
    path = os.path.join(work, "days.sqlite")
    board(path).stop()  # made and migrated by the board
    with sqlite3.connect(path) as db:
        db.execute("INSERT INTO names (name_key, name, token_hash, created) VALUES ('d', 'D', ?, 0)",
                   ("0" * 64,))
        db.executemany("INSERT INTO runs (digest, day, name_key, gold, frames, hash, version, "
                       "received, bytes) VALUES (?, ?, 'd', 1, 4000, '0', 'x', 0, x'00')",
                       [("%064x" % i, "2026-%02d-%02d" % (1 + i // 28, 1 + i % 28)) for i in range(35)])
    b = board(path)
    try:
        s, h, page = b.request("GET", "/")
        listed = re.findall(rb'href="/days/(\d{4}-\d\d-\d\d)"', page)
        c.check(len(listed) == 30 and listed[0] == b"2026-02-07" and b'href="/days?page=2"' in page,
                "the last 30 days on a day's page, then a link: %d %r" % (len(listed), listed[:1]))
        s, h, page = b.request("GET", "/days?page=2")
        listed = re.findall(rb'href="/days/(\d{4}-\d\d-\d\d)"', page)
        c.check(s == 200 and len(listed) == 5 and listed[-1] == b"2026-01-01" and
                b"page=3" not in page and b'href="/days?page=1"' in page,
                "the second page of days: %d %r" % (s, listed))
        for bad in ("/days?page=3", "/days?page=0", "/days?page=x"):
            c.equal(b.request("GET", bad)[0], 404, bad)
    finally:
        b.stop()


@case
def test_big_board_starts_at_once():
    # About 100 MB of runs: the runs are checked whole while the board serves, not before.
    path = os.path.join(work, "big.sqlite")
    b = board(path)
    b.post("Big", replay("daily:" + TODAY, gold=1))
    b.stop()
    with sqlite3.connect(path) as db:
        db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 24000)"
                   " INSERT INTO runs (digest, day, name_key, gold, frames, hash, version, received,"
                   " bytes, play) SELECT hex(randomblob(32)), '2026-01-01', 'big', i, 1000,"
                   " '0000000000001234', 'x', 0, randomblob(2500), hex(randomblob(32)) FROM n")
    size = os.path.getsize(path)
    started = time.time()
    with sqlite3.connect(path) as db:
        c.equal(db.execute("PRAGMA quick_check").fetchone()[0], "ok", "the big board is whole")
    whole_check = time.time() - started
    started = time.time()
    b = board(path)
    listening = time.time() - started
    b.stop()
    print("%d MB: listening after %.2f s, a whole check takes %.2f s" %
          (size >> 20, listening, whole_check), flush=True)
    c.check(listening < 4, "a %d MB board listening within 4 s: %.2f s" % (size >> 20, listening))

    # A torn page among the runs: the board listens, then finds it, fails its health check and
    # writes nothing more to the file.
    with open(path, "r+b") as f:
        f.seek(size * 7 // 10 // 4096 * 4096)
        f.write(b"\xff" * 4096)
    before = hashlib.sha256(open(path, "rb").read()).digest()
    b = board(path)
    try:
        health = 200
        for _ in range(240):
            health = b.request("GET", "/healthz")[0]
            if health != 200:
                break
            time.sleep(0.5)
        c.equal(health, 503, "damage among the runs fails the health check")
        s, _, _ = b.post("Late", replay("daily:" + TODAY, gold=2, seed=9))
        c.equal(s, 500, "nothing stored in a damaged file")
    finally:
        b.proc.send_signal(signal.SIGTERM)
        said = b.proc.stderr.read()
        b.proc.wait(20)
        b.proc.stdout.close()
        b.proc.stderr.close()
    c.check("is damaged" in said, "the damage logged: %r" % said[-300:])
    c.check(hashlib.sha256(open(path, "rb").read()).digest() == before, "damaged file untouched")



@case
def test_relative_paths_and_signals():
    # Relative paths are made absolute at start, so a verification in its own folder still
    # finds the runner; what cannot be run is refused at start in one line.
    here = os.path.join(work, "rel")
    os.makedirs(os.path.join(here, "scratch"), exist_ok=True)
    shutil.copy(STAND_IN, os.path.join(here, "qh"))
    log = os.path.join(here, "access.log")
    cwd = os.getcwd()
    os.chdir(here)
    try:
        b = Board(BINARY, "sqlite:rel.sqlite", "--verifier", "./qh", "--today", TODAY,
                  "--scratch", "scratch", "--access-log", "access.log")
        for bad, what in ((["--verifier", "scratch"], "a folder"), (["--verifier", "./none"], "nothing"),
                          (["--scratch", "none"], "no scratch folder")):
            r = subprocess.run([BINARY, "--database", "sqlite:bad.sqlite", "--listen", "127.0.0.1:0",
                                "--verifier", "./qh", *bad], capture_output=True, text=True, timeout=30)
            c.check(r.returncode == 2 and len(r.stderr.splitlines()) == 1,
                    "%s refused at start in one line: %r" % (what, r.stderr))
    finally:
        os.chdir(cwd)
    try:
        s, h, j = b.post("Rel", replay("daily:" + TODAY, seed=1))
        c.equal(s, 201, "an upload with relative paths: %r" % j)
        c.check(os.path.exists(os.path.join(here, "rel.sqlite")), "the database where it was named")
        # SIGHUP (logrotate) reopens the access log and the board keeps serving.
        os.rename(log, log + ".1")
        b.proc.send_signal(signal.SIGHUP)
        time.sleep(0.5)
        c.equal(b.request("GET", "/api/days")[0], 200, "served after SIGHUP")
        time.sleep(0.2)
        c.check(b.proc.poll() is None and os.path.exists(log) and "/api/days" in open(log).read(),
                "the access log reopened by its name after SIGHUP")
        # A peer on this machine that forwards for someone is not this machine's own client.
        for header in ("X-Real-IP", "X-Forwarded-For", "Forwarded", "True-Client-IP"):
            c.equal(b.request("GET", "/metrics", headers={header: "1.2.3.4"})[0], 404,
                    "/metrics with %s" % header)
        c.equal(b.request("GET", "/metrics")[0], 200, "/metrics to this machine's own client")
    finally:
        c.equal(b.stop(), 0, "stopped after SIGHUP")


if __name__ == "__main__":
    run_cases("operator_test", [test_big_board_starts_at_once, test_backups, test_health_metrics_log, test_nothing_left_after_kill, test_days_pages, test_relative_paths_and_signals])
