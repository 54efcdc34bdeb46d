#!/usr/bin/env python3
# postgres_full_disk_test.py: the board on a PostgreSQL whose disk fills to the last byte, twice:
# once under its data folder (the write fails with a disk-full error) and once under its WAL
# (PostgreSQL PANICs, and stops when its recovery finds no room either). A run sent then is
# answered 503 with Retry-After and an error object; once there is room again (and PostgreSQL
# is started again) the same board, never restarted, serves every earlier run and takes new
# ones, also after a plain restart of PostgreSQL while it was idle. PostgreSQL runs from
# Debian's package as nobody, so this needs root; it runs itself again in mount and PID
# namespaces of its own, so the tmpfs and every PostgreSQL process go away with it whatever
# happens.
# Or alone: python3 -m pytest tests/board/postgres_full_disk_test.py
# Usage: postgres_full_disk_test.py BOARD_BINARY   (status 77: skipped, with the reason)
import glob, os, pwd, shutil, subprocess, sys, tempfile, time
from boardlib import Board, Checks, STAND_IN, fill, refused_for_now, replay, still_there, script_case

if __name__ != "__main__":
    # Under pytest the whole file is one case, run as its script with the build's programs.
    test_on_postgres_full_disk = script_case(__file__, "quillbrine-board")


def main():

    SKIP = 77
    INNER = "QB_PG_FULL_DISK_INNER"


    def skip(why):
        print("postgres_full_disk_test: skipped: " + why)
        sys.exit(SKIP)


    bins = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
    if not bins:
        skip("Debian's postgresql package is not installed")
    if os.environ.get(INNER) is None:
        # PostgreSQL refuses root and nothing but root can mount a tmpfs nobody may write to.
        if os.geteuid() != 0:
            skip("mounting a tmpfs for PostgreSQL run as nobody needs root")
        if not shutil.which("unshare") or not shutil.which("setpriv"):
            skip("unshare or setpriv is missing")
        try:
            pwd.getpwnam("nobody")
        except KeyError:
            skip("there is no user 'nobody' to run PostgreSQL")
        # /proc of its own too: the sanitizer build's leak check reads its threads there.
        prefix = ["unshare", "--mount", "--propagation", "private", "--pid", "--mount-proc",
                  "--kill-child"]
        if subprocess.run(prefix + ["true"], capture_output=True).returncode != 0:
            skip("no mount and PID namespaces can be made here")
        work = tempfile.mkdtemp(prefix="board-pg-full-")
        try:
            # The child is the namespace's first process: when it ends, every PostgreSQL process
            # it started is killed and its mounts are gone; the folder is removed here.
            env = dict(os.environ, **{INNER: work})
            me = [sys.executable, os.path.abspath(__file__), *sys.argv[1:]]
            sys.exit(subprocess.run(prefix + me, env=env).returncode)
        finally:
            shutil.rmtree(work, ignore_errors=True)

    BINARY = os.path.abspath(sys.argv[1])
    TODAY = "2026-12-15"
    PGBIN = os.path.dirname(bins[-1])
    NOBODY = pwd.getpwnam("nobody")
    AS_NOBODY = ["setpriv", "--reuid=%d" % NOBODY.pw_uid, "--regid=%d" % NOBODY.pw_gid,
                 "--clear-groups", "--"]
    work = os.environ[INNER]
    os.chmod(work, 0o755)
    c = Checks()


    def folder(*parts):
        path = os.path.join(work, *parts)
        os.makedirs(path, 0o700)
        os.chown(path, NOBODY.pw_uid, NOBODY.pw_gid)
        return path


    def mount(path, size):
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s,mode=0700,uid=%d,gid=%d" %
                            (size, NOBODY.pw_uid, NOBODY.pw_gid), "tmpfs", path],
                           capture_output=True, text=True)
        if r.returncode != 0:
            skip("cannot mount a tmpfs (%s)" % r.stderr.strip())


    class Cluster:
        """One PostgreSQL cluster run as nobody, its socket and log in its own folder."""

        def __init__(self, data, wal, *initdb):
            self.data = data
            self.sockets = folder(os.path.basename(data) + "-sockets")
            self.log = os.path.join(self.sockets, "log")
            r = self.pg("initdb", "-D", data, "--waldir", wal, "-U", "board", "--auth=trust",
                        "-E", "UTF8", "--no-sync", *initdb)
            if r.returncode != 0:
                raise RuntimeError("initdb: " + r.stderr[-500:])
            self.url = "postgresql:///postgres?host=%s&port=5432&user=board" % self.sockets

        def pg(self, tool, *args):
            return subprocess.run(AS_NOBODY + [os.path.join(PGBIN, tool), *args],
                                  capture_output=True, text=True, cwd=work, timeout=60)

        def start(self, *options):
            r = self.pg("pg_ctl", "-D", self.data, "-l", self.log, "-w", "-o",
                        "-c listen_addresses='' -k %s -p 5432 %s" % (self.sockets, " ".join(options)),
                        "start")
            if r.returncode != 0:
                raise RuntimeError("pg_ctl start: " + r.stdout[-300:] + r.stderr[-300:] + self.tail())

        def running(self):
            return self.pg("pg_ctl", "-D", self.data, "status").returncode == 0

        def accepts(self):
            return subprocess.run([os.path.join(PGBIN, "pg_isready"), "-q", "-h", self.sockets,
                                   "-U", "board", "-d", "postgres"]).returncode == 0

        def settle(self, stopped_too=True):
            """After a crash: waits until PostgreSQL takes connections again or has stopped."""
            for _ in range(300):
                if stopped_too and not self.running():
                    return "stopped"
                if self.accepts():
                    return "recovered by itself"
                time.sleep(0.1)
            raise RuntimeError("PostgreSQL neither recovers nor stops: " + self.tail())

        def stop(self):
            if self.running():
                self.pg("pg_ctl", "-D", self.data, "-m", "immediate", "-w", "stop")

        def sql(self, text):
            r = subprocess.run([os.path.join(PGBIN, "psql"), "-h", self.sockets, "-U", "board", "-d",
                                "postgres", "-tAc", text], capture_output=True, text=True, timeout=30)
            return r.stdout.strip() if r.returncode == 0 else "failed: " + r.stderr.strip()

        def tail(self, size=1500):
            try:
                with open(self.log) as f:
                    return f.read()[-size:]
            except OSError:
                return ""


    def run(gold, size=40000):
        """A daily run of about size bytes: the database must find new pages for it. Its buttons
        follow its gold, so runs of other gold are not copies of each other."""
        count = size // 6
        return replay("daily:" + TODAY, gold=gold, end=count * 2 + 10, seed=gold,
                      changes=[(i * 2 + 1, (i ^ gold) % 3) for i in range(count)])


    def taken(b, name, gold, token, stored, what):
        s, h, j = b.post(name, run(gold), token)
        if c.equal(s, 201, what):
            stored[j["id"]] = gold
            return j.get("token", token)
        return token


    def board(cluster):
        return Board(BINARY, cluster.url, "--verifier", STAND_IN, "--today", TODAY, "--scratch",
                     scratch, "--uploads-per-minute", "100000", "--upload-burst", "100000")


    def data_full():
        """The data folder on a tmpfs, the WAL beside it with room: inserts fail as disk full."""
        disk = folder("data-disk")
        mount(disk, "32m")
        cluster = Cluster(os.path.join(disk, "data"), folder("data-wal"))
        b = None
        try:
            cluster.start()
            b = board(cluster)
            stored = {}
            token = taken(b, "Fay", 100, None, stored, "data: first run")
            for gold in (200, 300):
                taken(b, "Fay", gold, token, stored, "data: run with gold %d" % gold)

            filler = fill(disk)
            for gold in (400, 500):
                refused_for_now(c, b, "Fay", run(gold), token, "data full, run %d" % gold)
            refused_for_now(c, b, "Gus", run(450), None, "data full, a new name")
            still_there(c, b, stored, TODAY, "data full")
            c.check(b.proc.poll() is None, "data full: the board is up")

            os.unlink(filler)
            taken(b, "Fay", 400, token, stored, "data: a refused run sent again once there is room")
            taken(b, "Gus", 450, None, stored, "data: a refused new name taken once there is room")
            still_there(c, b, stored, TODAY, "data: room again")
            c.equal(cluster.sql("SELECT COUNT(*) FROM runs"), str(len(stored)),
                    "data: exactly the answered runs are stored")
        finally:
            if b:
                c.equal(b.stop(), 0, "data: the board stops cleanly")
            cluster.stop()
            subprocess.run(["umount", disk])


    def wal_full():
        """The WAL on a tmpfs of 1 MiB segments: a new segment finds no room and PostgreSQL PANICs."""
        disk = folder("wal-disk")
        mount(disk, "6m")
        cluster = Cluster(folder("wal-data"), os.path.join(disk, "wal"), "--wal-segsize=1")
        # No checkpoint recycles a segment in the meantime: each new one needs new room.
        options = ("-c min_wal_size=2MB", "-c max_wal_size=1GB", "-c checkpoint_timeout=1h")
        b = None
        try:
            cluster.start(*options)
            b = board(cluster)
            stored = {}
            token = taken(b, "Hal", 100, None, stored, "wal: first run")
            for gold in (200, 300):
                taken(b, "Hal", gold, token, stored, "wal: run with gold %d" % gold)

            # A replication slot holds every segment from here on (as one of a replica that went
            # away does): no checkpoint can free a segment for reuse until the test drops it.
            c.check(not cluster.sql("SELECT pg_create_physical_replication_slot('held', true)")
                    .startswith("failed"), "wal: a replication slot")
            filler = fill(disk)
            # PostgreSQL keeps a few empty segments made before; switch through them with a small
            # commit in each, until the next record needs a segment that cannot be made.
            wal = os.path.join(disk, "wal")
            for _ in range(16):
                cluster.sql("SELECT txid_current()")
                finished = cluster.sql("SELECT pg_walfile_name(pg_switch_wal())")
                if finished >= max(n for n in os.listdir(wal) if len(n) == 24):
                    break
            # The commit that needs the new segment PANICs (or a background write does, a moment
            # before): PostgreSQL ends every connection and recovers, and the recovery's own
            # checkpoint needs a new segment too.
            refused_for_now(c, b, "Hal", run(400), token, "wal full, the first run sent")
            outcome = cluster.settle()
            print("wal full: after the PANIC PostgreSQL " + outcome)
            if outcome == "stopped":
                for gold in (450, 500):
                    refused_for_now(c, b, "Hal", run(gold), token,
                                    "wal full, PostgreSQL stopped, run %d" % gold)
                refused_for_now(c, b, "Ivy", run(460), None, "wal full, PostgreSQL stopped, a new name")
            c.check(b.proc.poll() is None, "wal full: the board is up")
            c.check("PANIC:" in cluster.tail(1 << 20), "wal full: PostgreSQL PANICs on the full WAL")
            os.unlink(filler)
            if not cluster.running():
                cluster.start(*options)
            cluster.settle(stopped_too=False)
            taken(b, "Hal", 400, token, stored, "wal: a refused run sent again once there is room")
            taken(b, "Ivy", 460, None, stored, "wal: a refused new name taken once there is room")
            still_there(c, b, stored, TODAY, "wal: room again")
            c.equal(cluster.sql("SELECT COUNT(*) FROM runs"), str(len(stored)),
                    "wal: exactly the answered runs are stored")

            # A restart while the board is idle: its kept connections were closed at the other
            # end, and the next requests are answered as if nothing happened.
            r = cluster.pg("pg_ctl", "-D", cluster.data, "-l", cluster.log, "-m", "fast", "-w",
                           "restart")
            c.check(r.returncode == 0, "wal: pg_ctl restart: " + r.stderr[-300:])
            still_there(c, b, stored, TODAY, "wal: after a restart of PostgreSQL")
        finally:
            if b:
                c.equal(b.stop(), 0, "wal: the board stops cleanly")
            if c.failed:
                print("wal: PostgreSQL's log ends:\n" + cluster.tail())
            cluster.stop()
            subprocess.run(["umount", disk])


    scratch = folder("scratch")
    try:
        data_full()
        wal_full()
    except (RuntimeError, subprocess.TimeoutExpired) as e:
        c.check(False, str(e))
    print("postgres_full_disk_test: %s" % ("all passed" if not c.failed else
                                           "%d checks FAILED" % c.failed))
    sys.exit(1 if c.failed else 0)


if __name__ == "__main__":
    main()
