#!/usr/bin/env python3
# readers_test.py: the board's reads on SQLite: pages kept in memory show a write by another
# process within a second and one of ours at once, dear reads are limited per address, and a
# file with a damaged leaf among its runs takes no upload before its whole check has ended.
# (A database that does not answer at all: sick_postgres_test.py.)
# Usage: readers_test.py BOARD_BINARY [CASE...], or python3 -m pytest tests/board/readers_test.py -k CASE
import atexit, hashlib, os, shutil, signal, sqlite3, tempfile, threading, time
from boardlib import CHECKS, argument, case, run_cases, Board, STAND_IN, replay

BINARY = argument(1, "quillbrine-board")
TODAY = "2026-12-15"
work = tempfile.mkdtemp(prefix="board-readers-")
atexit.register(shutil.rmtree, work, True)
c = CHECKS


def board(name, *args):
    return Board(BINARY, "sqlite:" + os.path.join(work, name), "--verifier", STAND_IN,
                 "--today", TODAY, "--scratch", work, "--uploads-per-minute", "100000",
                 "--upload-burst", "100000", *args)


def timed(b, path, source=None, timeout=60):
    started = time.time()
    s, h, data = b.request("GET", path, source=source, timeout=timeout)
    return s, h, data, time.time() - started


def put_run(path, gold, i):
    """A run written straight into the file, as another server or an operator's tool would."""
    with sqlite3.connect(path) as db:
        db.execute("INSERT OR IGNORE INTO names (name_key, name, token_hash, created)"
                   " VALUES ('other', 'Other', ?, 0)", ("0" * 64,))
        db.execute("INSERT INTO runs (digest, day, name_key, gold, frames, hash, version, received,"
                   " bytes, play) VALUES (?, ?, 'other', ?, 1000, '0000000000001234', 'x', 0, ?, ?)",
                   (hashlib.sha256(b"other%d" % i).hexdigest(), TODAY, gold, b"x",
                    hashlib.sha256(b"play%d" % i).hexdigest()))


@case
def test_pages_change_with_the_database():
    path = os.path.join(work, "change.sqlite")
    b = board("change.sqlite")
    try:
        s, _, first = b.post("Ann", replay("daily:" + TODAY, gold=10))
        c.equal(s, 201, "a run stored")
        c.equal([r["gold"] for r in b.json("GET", "/api/days/" + TODAY)[2]["runs"]], [10],
                "the day kept with its run")
        # One of ours shows at once, on the day, its page and the list of days.
        s, _, second = b.post("Bob", replay("daily:" + TODAY, gold=20, seed=2))
        c.equal([r["gold"] for r in b.json("GET", "/api/days/" + TODAY)[2]["runs"]], [20, 10],
                "a run stored here shows at once")
        c.equal(b.json("GET", "/api/days")[2]["days"][0]["runs"], 2, "counted at once")
        c.check(b"Bob" in b.request("GET", "/days/" + TODAY)[2], "on the day's page at once")
        c.equal(b.json("GET", "/api/runs/%d" % second["id"])[2]["gold"], 20, "its record")
        # Another process's write shows within a second (and a little for a loaded machine).
        put_run(path, 30, 1)
        started, golds = time.time(), []
        while time.time() - started < 5:
            golds = [r["gold"] for r in b.json("GET", "/api/days/" + TODAY)[2]["runs"]]
            if 30 in golds:
                break
            time.sleep(0.05)
        took = time.time() - started
        c.check(30 in golds and took < 1.5, "another's write shown after %.2f s: %r" % (took, golds))
        c.check(b"Other" in b.request("GET", "/")[2], "and on today's page")
    finally:
        b.stop()


@case
def test_dear_reads_limited_per_address():
    b = board("dear.sqlite", "--page-builds-per-second", "1")
    try:
        b.post("Ann", replay("daily:" + TODAY, gold=10))
        c.equal(b.request("GET", "/api/days/" + TODAY)[0], 200, "the day kept")
        statuses = [b.request("GET", "/api/days", source="127.0.0.5")[:2] for _ in range(70)]
        refused = [h for s, h in statuses if s == 429]
        c.check(len(refused) >= 5 and all(int(h.get("retry-after", "0")) >= 1 for h in refused),
                "the list of days asked 70 times at once: %d refused with Retry-After" % len(refused))
        s, h, j = b.json("GET", "/days?page=1", source="127.0.0.5")
        c.check(s == 429 and "error" in j and h["content-type"].startswith("application/json"),
                "the days' page refused in the board's form: %d %r" % (s, j))
        # Dates never asked are pages not kept: each costs the address; a kept one does not.
        dates = [b.request("GET", "/api/days/2025-03-%02d" % (d + 1), source="127.0.0.6")[0]
                 for d in range(28)] + [
                 b.request("GET", "/days/2025-04-%02d" % (d + 1), source="127.0.0.6")[0]
                 for d in range(28)] + [
                 b.request("GET", "/api/days/2025-05-%02d" % (d + 1), source="127.0.0.6")[0]
                 for d in range(28)]
        c.check(dates.count(429) >= 10 and dates.count(200) >= 50,
                "new dates from one address: %d answered, %d refused" %
                (dates.count(200), dates.count(429)))
        for source in ("127.0.0.5", "127.0.0.6"):
            c.equal(b.request("GET", "/api/days/" + TODAY, source=source)[0], 200,
                    "a kept page still answered to " + source)
        c.equal(b.request("GET", "/api/days", source="127.0.0.7")[0], 200, "another address")
    finally:
        b.stop()


@case
def test_no_upload_before_the_whole_check():
    # About 100 MB of runs, then one leaf page of the runs overwritten: the board listens at
    # once and serves pages, but takes no upload until its whole check has ended, and then
    # none at all, as the damage is found.
    path = os.path.join(work, "torn.sqlite")
    b = board("torn.sqlite")
    b.post("Big", replay("daily:" + TODAY, gold=1))
    b.stop()
    with sqlite3.connect(path) as db:
        db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 24000)"
                   " INSERT INTO runs (digest, day, name_key, gold, frames, hash, version, received,"
                   " bytes, play) SELECT hex(randomblob(32)), '2026-01-01', 'big', i, 1000,"
                   " '0000000000001234', 'x', 0, randomblob(2500), hex(randomblob(32)) FROM n")
    size = os.path.getsize(path)
    with open(path, "r+b") as f:
        f.seek(size * 7 // 10 // 4096 * 4096)
        f.write(b"\xff" * 4096)
    b = board("torn.sqlite")
    try:
        answers = []
        threads = [threading.Thread(target=lambda i=i: answers.append(
            b.post("Late%d" % i, replay("daily:" + TODAY, gold=2, seed=9 + i),
                   source="127.0.0.%d" % (30 + i)))) for i in range(3)]
        health = b.json("GET", "/healthz")
        for t in threads:
            t.start()
        c.check(health[0] == 503, "/healthz at start: %d %r" % (health[0], health[2]))
        c.equal(b.request("GET", "/api/days/" + TODAY)[0], 200, "reads start at once")
        for t in threads:
            t.join()
        said = [(s, j.get("error", "")) for s, h, j in answers]
        print("uploads at start:", said, "healthz:", health[2], flush=True)
        c.check(all(s in (503, 500) for s, _ in said) and
                all(s != 503 or "checking" in e for s, e in said),
                "no upload taken before the check: %r" % said)
        for _ in range(100):
            s, _, j = b.json("GET", "/healthz")
            if not j.get("checking"):
                break
            time.sleep(0.1)
        c.check(s == 503 and not j.get("checking"), "the check ended on damage: %d %r" % (s, j))
        c.equal(b.post("Later", replay("daily:" + TODAY, gold=3, seed=20))[0], 500,
                "nothing stored in a damaged file")
    finally:
        b.proc.send_signal(signal.SIGTERM)
        said = b.proc.stderr.read()
        b.proc.wait(20)
        b.proc.stdout.close()
        b.proc.stderr.close()
    c.check("is damaged" in said, "the damage said as before: %r" % said[-300:])


if __name__ == "__main__":
    run_cases("readers_test", [test_pages_change_with_the_database,
                               test_dear_reads_limited_per_address,
                               test_no_upload_before_the_whole_check])
