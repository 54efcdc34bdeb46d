#!/usr/bin/env python3
# sick_postgres_test.py: a board on a PostgreSQL that stops answering, started here from
# Debian's package (as postgres_test.py does): with the runs locked by another session, then
# with the server stopped (SIGSTOP), /healthz and uploads say 503 within the deadline, kept pages
# and the board's own files are answered at once, pages not kept are answered (503) within the
# deadline, more of them than the server has polling threads keep no one else waiting, and
# SIGTERM ends the board within 10 s.
# Or alone: python3 -m pytest tests/board/sick_postgres_test.py
# Usage: sick_postgres_test.py BOARD_BINARY   (status 77: skipped, with the reason on one line)
import glob, os, pwd, shutil, signal, subprocess, sys, tempfile, threading, time
from boardlib import Board, Checks, STAND_IN, replay, script_case

if __name__ != "__main__":
    test_on_sick_postgres = script_case(__file__, "quillbrine-board")

DEADLINE = 2  # --database-seconds


def main():
    SKIP = 77
    BINARY = os.path.abspath(sys.argv[1])
    TODAY = "2026-12-15"
    c = Checks()

    bins = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
    if not bins:
        print("sick_postgres_test: skipped: Debian's postgresql package is not installed")
        sys.exit(SKIP)
    pgbin = os.path.dirname(bins[-1])
    as_user = []
    work = tempfile.mkdtemp(prefix="board-sick-pg-")
    os.chmod(work, 0o755)
    if os.geteuid() == 0:
        try:
            nobody = pwd.getpwnam("nobody")
        except KeyError:
            print("sick_postgres_test: skipped: running as root and there is no user 'nobody'")
            sys.exit(SKIP)
        if not shutil.which("setpriv"):
            print("sick_postgres_test: skipped: running as root and setpriv is missing")
            sys.exit(SKIP)
        as_user = [shutil.which("setpriv"), "--reuid=%d" % nobody.pw_uid,
                   "--regid=%d" % nobody.pw_gid, "--clear-groups", "--"]
    data = os.path.join(work, "data")
    sockets = os.path.join(work, "sockets")
    os.mkdir(data, 0o700)
    os.mkdir(sockets, 0o755)
    if as_user:
        for path in (data, sockets):
            os.chown(path, nobody.pw_uid, nobody.pw_gid)

    def pg(*args, **kw):
        return subprocess.run(as_user + list(args), capture_output=True, text=True, cwd=work, **kw)

    def postgres_pids():
        """The postmaster this test started and its children (only ours, by its pid file)."""
        with open(os.path.join(data, "postmaster.pid")) as f:
            master = int(f.readline())
        pids = [master]
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open("/proc/%s/stat" % entry) as f:
                        if int(f.read().rsplit(")", 1)[1].split()[1]) == master:
                            pids.append(int(entry))
                except (OSError, IndexError, ValueError):
                    pass
        return pids

    def timed(b, method, path, **kw):
        started = time.time()
        try:
            s = b.request(method, path, timeout=30, **kw)[0]
        except OSError:
            s = 0
        return s, time.time() - started

    def sick(b, what, uncached):
        """What a board must do while its database does not answer."""
        started = time.time()
        s = 200
        while time.time() - started < DEADLINE + 5 and s == 200:
            s = b.request("GET", "/healthz")[0]
            time.sleep(0.1)
        c.check(s == 503 and time.time() - started < DEADLINE + 3,
                "%s: /healthz %d after %.1f s" % (what, s, time.time() - started))
        # More pages not kept than the board has polling threads, each from its own address.
        waiting = []
        threads = [threading.Thread(target=lambda i=i: waiting.append(
            timed(b, "GET", uncached % (i + 1), source="127.0.0.%d" % (40 + i))))
            for i in range(8)]
        for t in threads:
            t.start()
        time.sleep(0.3)
        for path in ("/api/days/" + TODAY, "/", "/board.css", "/board-page.js"):
            s, took = timed(b, "GET", path)
            c.check(s == 200 and took < 0.5, "%s: %s %d in %.2f s" % (what, path, s, took))
        s, h, j = b.post("Sick", replay("daily:" + TODAY, gold=7, seed=77), source="127.0.0.60")
        c.check(s == 503 and int(h.get("retry-after", "0")) >= 1,
                "%s: an upload %d %r %r" % (what, s, h.get("retry-after"), j))
        for t in threads:
            t.join(DEADLINE + 10)
        c.check(len(waiting) == 8 and all(s == 503 and took < DEADLINE + 3 for s, took in waiting),
                "%s: pages not kept answered within the deadline: %r" % (what, waiting))

    started = False
    boards = []
    holder = None
    stopped = []
    try:
        r = pg(os.path.join(pgbin, "initdb"), "-D", data, "-U", "board", "--auth=trust", "-E",
               "UTF8", "--no-sync")
        if not c.check(r.returncode == 0, "initdb: " + r.stderr[-500:]):
            sys.exit(1)
        r = pg(os.path.join(pgbin, "pg_ctl"), "-D", data, "-l", os.path.join(sockets, "log"), "-w",
               "-o", "-c listen_addresses='' -k %s -p 5432" % sockets, "start")
        started = r.returncode == 0
        if not c.check(started, "pg_ctl start: " + r.stdout[-300:] + r.stderr[-300:]):
            sys.exit(1)
        url = "postgresql:///postgres?host=%s&port=5432&user=board" % sockets
        b = Board(BINARY, url, "--verifier", STAND_IN, "--today", TODAY, "--scratch", work,
                  "--uploads-per-minute", "100000", "--upload-burst", "100000",
                  "--database-seconds", str(DEADLINE))
        boards.append(b)
        c.equal(b.post("Ann", replay("daily:" + TODAY, gold=10))[0], 201, "a run stored")
        for path in ("/api/days/" + TODAY, "/"):
            c.equal(b.request("GET", path)[0], 200, "kept: " + path)
        c.equal(b.request("GET", "/healthz")[0], 200, "healthy")

        # A migration or VACUUM FULL holds the runs.
        holder = subprocess.Popen(as_user + ["psql", "-qAt", "-h", sockets, "-p", "5432", "-U",
                                             "board", "postgres"],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True)
        holder.stdin.write("BEGIN;\nLOCK TABLE runs IN ACCESS EXCLUSIVE MODE;\nSELECT 'held';\n")
        holder.stdin.flush()
        c.check("held" in holder.stdout.readline(), "the lock held")
        sick(b, "runs locked", "/api/days/2026-10-%02d")
        holder.stdin.write("ROLLBACK;\n")
        holder.stdin.close()
        holder.wait(30)
        holder = None
        back = time.time()
        while b.request("GET", "/healthz")[0] != 200 and time.time() - back < 15:
            time.sleep(0.2)
        c.check(time.time() - back < 15, "healthy again once the lock is gone")
        c.equal(b.post("Bob", replay("daily:" + TODAY, gold=20, seed=2))[0], 201,
                "uploads again once the lock is gone")
        for path in ("/api/days/" + TODAY, "/"):
            c.equal(b.request("GET", path)[0], 200, "kept again: " + path)

        # The server stops answering at all.
        stopped = postgres_pids()
        for pid in stopped:
            os.kill(pid, signal.SIGSTOP)
        sick(b, "server stopped", "/api/days/2026-09-%02d")
        # SIGTERM ends it within 10 s whatever the database does, an upload in hand or not.
        late = []
        threading.Thread(target=lambda: late.append(timed(
            b, "POST", "/api/runs?name=Late", body=replay("daily:" + TODAY, gold=8, seed=88),
            headers={"Content-Type": "application/octet-stream"}, source="127.0.0.61")),
            daemon=True).start()
        threading.Thread(target=lambda: timed(b, "GET", "/api/days/2026-08-01"), daemon=True).start()
        time.sleep(0.2)
        ended = time.time()
        b.proc.send_signal(signal.SIGTERM)
        try:
            b.proc.wait(10)
        except subprocess.TimeoutExpired:
            pass
        c.check(b.proc.poll() == 0, "SIGTERM ended it (status %r) in %.1f s" %
                (b.proc.poll(), time.time() - ended))
        c.check(late and late[0][0] == 503, "the upload in hand at the stop answered: %r" % late)
    finally:
        for pid in stopped:
            try:
                os.kill(pid, signal.SIGCONT)
            except OSError:
                pass
        if holder:
            holder.kill()
            holder.wait()
        for b in boards:
            b.stop()
        if started:
            pg(os.path.join(pgbin, "pg_ctl"), "-D", data, "-m", "immediate", "-w", "stop")
        shutil.rmtree(work, ignore_errors=True)
    print("sick_postgres_test: %s" % ("all passed" if not c.failed else "%d checks FAILED" % c.failed))
    sys.exit(1 if c.failed else 0)


if __name__ == "__main__":
    main()
