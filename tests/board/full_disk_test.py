#!/usr/bin/env python3
# full_disk_test.py: the board on a small tmpfs filled to the last page: a run sent then is
# answered 503 with Retry-After and an error object, whether the database or the scratch folder
# has no room, and once there is room again every earlier run is still there and new ones are
# taken. Mounting needs root or a user namespace: it runs itself again under `unshare`, and
# skips (77) when neither can mount.
# Or alone: python3 -m pytest tests/board/full_disk_test.py
# Usage: full_disk_test.py BOARD_BINARY
import os, shutil, sqlite3, subprocess, sys, tempfile, time
from boardlib import Board, Checks, STAND_IN, fill, refused_for_now, replay, still_there, script_case

if __name__ != "__main__":
    # Under pytest the whole file is one case, run as its script with the build's programs.
    test_on_full_disk = script_case(__file__, "quillbrine-board")


def main():

    INNER = "QB_FULL_DISK_INNER"
    if os.environ.get(INNER) != "1":
        env = dict(os.environ, **{INNER: "1"})
        me = [sys.executable, os.path.abspath(__file__), *sys.argv[1:]]
        # A mount namespace of its own, so the tmpfs goes away with the test whatever happens.
        tries = [["unshare", "--mount", "--propagation", "private"]] if os.geteuid() == 0 else []
        tries.append(["unshare", "--mount", "--map-root-user", "--propagation", "private"])
        for prefix in tries:
            if shutil.which(prefix[0]) is None:
                break
            probe = subprocess.run(prefix + ["true"], capture_output=True)
            if probe.returncode == 0:
                sys.exit(subprocess.run(prefix + me, env=env).returncode)
        if os.geteuid() != 0:
            print("full_disk_test: skipped: no mount namespace can be made here (not root, and user "
                  "namespaces are off)")
            sys.exit(77)
        # Root without namespaces mounts here and unmounts at the end.

    BINARY = os.path.abspath(sys.argv[1])
    TODAY = "2026-12-15"
    work = tempfile.mkdtemp(prefix="board-full-")
    disk = os.path.join(work, "disk")
    os.makedirs(disk)
    c = Checks()

    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m,mode=0700", "tmpfs", disk],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        print("full_disk_test: skipped: cannot mount a tmpfs (%s)" % mounted.stderr.strip())
        shutil.rmtree(work, ignore_errors=True)
        sys.exit(77)


    def board(scratch):
        return Board(BINARY, "sqlite:" + os.path.join(disk, "full.sqlite"), "--verifier", STAND_IN,
                     "--today", TODAY, "--scratch", scratch, "--uploads-per-minute", "100000",
                     "--upload-burst", "100000")


    def run(gold, size=40000):
        """A daily run of about size bytes: the database must find new pages for it. Its buttons
        follow its gold, so runs of other gold are not copies of each other."""
        count = size // 6
        return replay("daily:" + TODAY, gold=gold, end=count * 2 + 10, seed=gold,
                      changes=[(i * 2 + 1, (i ^ gold) % 3) for i in range(count)])


    try:
        stored = {}
        outside = os.path.join(work, "scratch")
        os.makedirs(outside)
        b = board(outside)
        try:
            # Three runs stored while there is room; the first earns the name's token.
            s, h, j = b.post("Fay", run(100))
            c.equal(s, 201, "first run")
            token = j["token"]
            stored[j["id"]] = 100
            for gold in (200, 300):
                s, h, j = b.post("Fay", run(gold), token)
                c.equal(s, 201, "run with gold %d" % gold)
                stored[j["id"]] = gold

            # The database's file system full: the write fails, nothing half-stored.
            filler = fill(disk)
            for gold in (400, 500):
                refused_for_now(c, b, "Fay", run(gold), token, "database full, run %d" % gold)
            refused_for_now(c, b, "Gus", run(450), None, "database full, a new name")
            still_there(c, b, stored, TODAY, "while full")
            c.check(b.proc.poll() is None, "the board is up while the disk is full")

            # Room again: the same server takes the refused runs.
            os.unlink(filler)
            s, h, j = b.post("Fay", run(400), token)
            c.equal(s, 201, "a refused run sent again once there is room")
            if s == 201:
                stored[j["id"]] = 400
            s, h, j = b.post("Gus", run(450))
            c.equal(s, 201, "a refused new name taken once there is room")
            if s == 201:
                stored[j["id"]] = 450
            still_there(c, b, stored, TODAY, "after room again")
        finally:
            b.stop()

        # The scratch folder full: the replay cannot even be written down to be played.
        scratch = os.path.join(disk, "scratch")
        os.makedirs(scratch)
        b = board(scratch)
        try:
            filler = fill(disk)
            refused_for_now(c, b, "Fay", run(600, size=600), token, "scratch full")
            os.unlink(filler)
            s, h, j = b.post("Fay", run(600, size=600), token)
            c.equal(s, 201, "scratch has room again")
            if s == 201:
                stored[j["id"]] = 600
            still_there(c, b, stored, TODAY, "after the scratch was full")
        finally:
            c.equal(b.stop(), 0, "the board stops cleanly")

        db = sqlite3.connect(os.path.join(disk, "full.sqlite"))
        c.equal(db.execute("PRAGMA integrity_check").fetchone()[0], "ok", "the database is whole")
        c.equal(db.execute("SELECT COUNT(*) FROM runs").fetchone()[0], len(stored),
                "exactly the answered runs are stored")
        db.close()
    finally:
        subprocess.run(["umount", disk])
        shutil.rmtree(work, ignore_errors=True)
    print("full_disk_test: %s" % ("all passed" if not c.failed else "%d checks FAILED" % c.failed))
    sys.exit(1 if c.failed else 0)


if __name__ == "__main__":
    main()
