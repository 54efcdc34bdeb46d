#!/usr/bin/env python3
# postgres_test.py: two board servers on one PostgreSQL, started here from Debian's package in a
# temporary folder (as an unprivileged user when the test runs as root) and stopped at the end:
# both migrate at once, a replay sent to both at once is stored once, a name is held on both,
# each serves the runs the other stored, an address's upload rate is counted across both, and
# the keeper's hide and hold show on both within a second or two.
# Or alone: python3 -m pytest tests/board/postgres_test.py
# Usage: postgres_test.py BOARD_BINARY   (status 77: skipped, with the reason on one line)
import glob, os, pwd, re, shutil, subprocess, sys, tempfile, threading, time
from boardlib import Board, Checks, STAND_IN, replay, script_case

if __name__ != "__main__":
    # Under pytest the whole file is one case, run as its script with the build's programs.
    test_on_postgres = script_case(__file__, "quillbrine-board")


def main():

    SKIP = 77
    BINARY = os.path.abspath(sys.argv[1])
    TODAY = "2026-12-15"
    c = Checks()

    bins = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
    if not bins:
        print("postgres_test: skipped: Debian's postgresql package is not installed")
        sys.exit(SKIP)
    pgbin = os.path.dirname(bins[-1])

    # PostgreSQL refuses to run as root: then it runs as nobody, in a folder nobody owns.
    as_user = []
    work = tempfile.mkdtemp(prefix="board-pg-")
    os.chmod(work, 0o755)
    if os.geteuid() == 0:
        try:
            nobody = pwd.getpwnam("nobody")
        except KeyError:
            print("postgres_test: skipped: running as root and there is no user 'nobody' to run PostgreSQL")
            sys.exit(SKIP)
        setpriv = shutil.which("setpriv")
        if not setpriv:
            print("postgres_test: skipped: running as root and setpriv is missing")
            sys.exit(SKIP)
        as_user = [setpriv, "--reuid=%d" % nobody.pw_uid, "--regid=%d" % nobody.pw_gid,
                   "--clear-groups", "--"]
    data = os.path.join(work, "data")
    sockets = os.path.join(work, "sockets")
    os.mkdir(data, 0o700)
    os.mkdir(sockets, 0o755)
    if as_user:
        for path in (data, sockets):
            os.chown(path, nobody.pw_uid, nobody.pw_gid)


    def pg(*args, **kw):
        return subprocess.run(as_user + list(args), capture_output=True, text=True, cwd=work, **kw)


    started = False
    boards = []
    try:
        r = pg(os.path.join(pgbin, "initdb"), "-D", data, "-U", "board", "--auth=trust", "-E", "UTF8",
               "--no-sync")
        if not c.check(r.returncode == 0, "initdb: " + r.stderr[-500:]):
            sys.exit(1)
        r = pg(os.path.join(pgbin, "pg_ctl"), "-D", data, "-l", os.path.join(sockets, "log"), "-w",
               "-o", "-c listen_addresses='' -k %s -p 5432 -c fsync=on" % sockets, "start")
        started = r.returncode == 0
        if not c.check(started, "pg_ctl start: " + r.stdout[-300:] + r.stderr[-300:]):
            sys.exit(1)
        url = "postgresql:///postgres?host=%s&port=5432&user=board" % sockets

        # Two servers start at once: the migrations run once, under the lock.
        made = [None, None]

        def start(i):
            made[i] = Board(BINARY, url, "--verifier", STAND_IN, "--today", TODAY, "--scratch", work,
                            "--uploads-per-minute", "100000", "--upload-burst", "100000")

        threads = [threading.Thread(target=start, args=(i,)) for i in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        boards = [b for b in made if b]
        if not c.equal(len(boards), 2, "two servers started on one database"):
            sys.exit(1)
        a, b = boards
        r = subprocess.run([os.path.join(pgbin, "psql"), "-h", sockets, "-U", "board", "-d", "postgres",
                            "-tAc", "SELECT COUNT(*), MAX(version) FROM schema_version"],
                           capture_output=True, text=True)
        # Every migration in board/migrations.cpp, each run once.
        source = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "board",
                                   "migrations.cpp")).read()
        numbers = [int(n) for n in re.findall(r"^    \{(\d+),", source, re.M)]
        c.equal(r.stdout.strip(), "%d|%d" % (len(numbers), max(numbers)),
                "the schema migrated once (every migration)")

        # The first run's token holds the name on both servers.
        s, h, j = a.post("Pia", replay("daily:" + TODAY, gold=10, seed=1))
        c.equal(s, 201, "a run on the first server")
        token = j["token"]
        c.equal(b.post("pia", replay("daily:" + TODAY, gold=11, seed=2))[0], 401, "held on the second")
        c.equal(b.post("pia", replay("daily:" + TODAY, gold=12, seed=3), token)[0], 201,
                "the token works on the second")
        # The same replay to both servers at once, several times over: stored once each time.
        for k in range(5):
            body = replay("daily:" + TODAY, gold=100 + k, seed=100 + k)
            answers = []
            # Each from an address of its own: an address has one upload in hand at a time.
            threads = [threading.Thread(target=lambda s=srv, n=n: answers.append(
                           s.post("Pia", body, token, source="127.0.0.%d" % (10 + n))[0]))
                       for n, srv in enumerate((a, b, a, b))]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            c.equal(sorted(answers), [201, 409, 409, 409], "one replay sent to two servers at once")
        # Each serves what the other stored; the board is the same on both.
        days = [srv.json("GET", "/api/days/" + TODAY)[2] for srv in (a, b)]
        c.check(days[0] == days[1] and days[0]["runs"][0]["gold"] == 104 and len(days[0]["runs"]) == 1,
                "the same board on both: %r" % days)
        c.equal(a.json("GET", "/api/days")[2], {"days": [{"day": TODAY, "runs": 7, "players": 1}]}, "days")
        run_id = days[0]["runs"][0]["id"]
        s, h, j = b.json("GET", "/api/runs/%d.qbr" % run_id)
        c.check(s == 403 and j.get("sealedUntil") == "2026-12-17T00:00:00Z", "sealed while open")
        # A tie across the two servers, the second's clock a minute behind: what it stores says
        # a minute earlier, yet the run the database stored first keeps the place.
        s, h, first = a.post("Tie1", replay("daily:" + TODAY, gold=104, seed=7001))
        s, h, second = b.post("Tie2", replay("daily:" + TODAY, gold=104, seed=7002))
        subprocess.run([os.path.join(pgbin, "psql"), "-h", sockets, "-U", "board", "-d", "postgres",
                        "-tAc", "UPDATE runs SET received = received - 60 WHERE id = %d" %
                        second.get("id", 0)], capture_output=True, text=True)
        time.sleep(1.2)  # past the day's board kept a moment
        got = [(r["name"], r["rank"]) for r in a.json("GET", "/api/days/" + TODAY)[2]["runs"]]
        c.equal(got, [("Pia", 1), ("Tie1", 2), ("Tie2", 3)], "ties by the database's order: %r" % got)
        c.equal((first.get("rank"), second.get("rank")), (2, 3), "the ranks answered")
        # The keeper on the same database: a hide shows on both running servers within their
        # cache's second, a held name is refused by both, and both undo.
        def keeper(*args):
            return subprocess.run([BINARY, "--database", url, *args], capture_output=True, text=True,
                                  timeout=60)

        def names_on(srv):
            return [(r["name"], r["rank"]) for r in srv.json("GET", "/api/days/" + TODAY)[2]["runs"]]

        def soon(what, test):
            end = time.time() + 2.5
            while not test() and time.time() < end:
                time.sleep(0.1)
            return c.check(test(), what)

        r = keeper("--hide", str(run_id), "--why", "a bot")
        c.check(r.returncode == 0 and "hid run %d (Pia" % run_id in r.stderr, "--hide on PostgreSQL: %r" % r.stderr)
        soon("the hide shows on both servers", lambda: all(
            names_on(srv)[:2] == [("Tie1", 1), ("Tie2", 2)] for srv in (a, b)))
        c.equal(b.request("GET", "/api/runs/%d" % run_id)[0], 404, "a hidden run's record")
        c.equal(keeper("--hold-name", "TIE2", "--why", "rude").returncode, 0, "--hold-name on PostgreSQL")
        c.equal([srv.post("Tie2", replay("daily:" + TODAY, gold=1, seed=8000 + k))[0]
                 for k, srv in enumerate((a, b))], [403, 403], "the held name refused by both")
        listed = keeper("--list-hidden").stdout.splitlines()
        c.check(len(listed) == 2 and listed[0].startswith("run %d (Pia, %s, 104 gold) hidden " % (run_id, TODAY))
                and listed[1].startswith("name Tie2 held "), "--list-hidden: %r" % listed)
        c.equal([keeper("--unhide", str(run_id)).returncode, keeper("--release-name", "Tie2").returncode,
                 keeper("--unhide", str(run_id)).returncode], [0, 0, 1], "undone, and not twice")
        soon("the run stands again on both", lambda: all(names_on(srv)[0] == ("Pia", 1) for srv in (a, b)))
        later = Board(BINARY, url, "--verifier", STAND_IN, "--today", "2026-12-17", "--scratch", work)
        boards.append(later)
        c.check(later.request("GET", "/api/runs/%d.qbr" % run_id)[2] ==
                replay("daily:" + TODAY, gold=104, seed=104), "the bytes once the day closed")
        # Its day closed, a run of it is kept as late, beneath the board; the player's page reads
        # both, with the streak still alive (yesterday can still be sent).
        s, h, j = later.post("Pia", replay("daily:" + TODAY, gold=900, seed=900), token)
        c.check(s == 201 and j.get("late") is True and "rank" not in j, "a late run: %r" % ((s, j),))
        day = later.json("GET", "/api/days/" + TODAY)[2]
        c.check(day["runs"][0]["gold"] == 104 and [r["gold"] for r in day["late"]] == [900],
                "the late run beneath the board: %r" % day)
        s, h, p = later.json("GET", "/api/players/pia")
        c.check(s == 200 and p["name"] == "Pia" and (p["currentStreak"], p["longestStreak"], p["bestRank"]) ==
                (1, 1, 1) and [(d["day"], d.get("late", False), d.get("rank"), d.get("ranked")) for d in p["days"]]
                == [(TODAY, False, 1, 3), (TODAY, True, None, None)], "Pia's page: %r" % ((s, p),))
        c.check(b'<a href="/players/Pia">Pia</a>' in later.request("GET", "/days/" + TODAY)[2],
                "the day's page links the name")
        later.stop()
        boards.remove(later)
        # A killed server loses no answered run; a restart finds the schema as it was.
        s, h, j = a.post("Pia", replay("daily:" + TODAY, gold=500, seed=500), token)
        a.kill()
        boards = [b]
        a = Board(BINARY, url, "--verifier", STAND_IN, "--today", TODAY, "--scratch", work)
        boards.append(a)
        c.equal(a.json("GET", "/api/runs/%d" % j["id"])[2]["gold"], 500, "a run answered before a kill")
        # The upload rate is the database's: an address that spent its burst on one server is
        # refused by the other, while another address is not.
        slow = [Board(BINARY, url, "--verifier", STAND_IN, "--today", TODAY, "--scratch", work,
                      "--uploads-per-minute", "1", "--upload-burst", "2") for _ in range(2)]
        boards += slow
        sent = [slow[0].post("Rate%d" % i, replay("daily:" + TODAY, gold=600 + i, seed=600 + i),
                             source="127.0.0.60")[0] for i in range(2)]
        c.equal(sent, [201, 201], "an address's burst on the first server")
        s, h, j = slow[1].post("Rate2", replay("daily:" + TODAY, gold=602, seed=602), source="127.0.0.60")
        c.check(s == 429 and int(h.get("retry-after", "0")) >= 30,
                "the second server counts the first's uploads: %r %r" % (s, h.get("retry-after")))
        c.equal(slow[1].post("Rate3", replay("daily:" + TODAY, gold=603, seed=603),
                             source="127.0.0.61")[0], 201, "another address has its own bucket")
        c.equal(slow[0].post("Rate4", replay("daily:" + TODAY, gold=604, seed=604),
                             source="127.0.0.61")[0], 201, "and its second upload on the first server")
        c.equal(slow[0].post("Rate5", replay("daily:" + TODAY, gold=605, seed=605),
                             source="127.0.0.61")[0], 429, "but not a third")
        # An unreachable database: one line, status 2.
        r = subprocess.run([BINARY, "--database", "postgresql:///nothing?host=%s&port=1&user=board" % sockets,
                            "--verifier", STAND_IN], capture_output=True, text=True, timeout=30)
        c.check(r.returncode == 2 and len(r.stderr.splitlines()) == 1, "no database: %r" % r.stderr)
    finally:
        for srv in boards:
            srv.stop()
        if started:
            pg(os.path.join(pgbin, "pg_ctl"), "-D", data, "-m", "fast", "-w", "stop")
        shutil.rmtree(work, ignore_errors=True)
    print("postgres_test: %s" % ("all passed" if not c.failed else "%d checks FAILED" % c.failed))
    sys.exit(1 if c.failed else 0)


if __name__ == "__main__":
    main()
