#!/usr/bin/env python3
# crowd_test.py: the board against many addresses at once, each from its own loopback source
# (127.0.0.0/8 is all this machine's): bodies held from hundreds of addresses take no more
# memory than the places and the body budget allow, slow heads from one /24 stop at its cap,
# and slow heads from many networks filling the whole cap still leave a newcomer answered;
# over IPv6, in a network namespace of its own (unshare -n), a /64 counts as one address and a
# /48 as one network.
# Each case measures the board's resident memory from /proc and a probe's latency from an
# address of its own.
# Usage: crowd_test.py BOARD_BINARY [CASE...], or python3 -m pytest tests/board/crowd_test.py -k CASE
import atexit, http.client, os, re, resource, shutil, socket, subprocess, sys, tempfile, threading, time
from boardlib import CHECKS, argument, case, run_cases, Board, STAND_IN

BINARY = argument(1, "quillbrine-board")
TODAY = "2026-12-15"
work = tempfile.mkdtemp(prefix="board-crowd-")
atexit.register(shutil.rmtree, work, True)
c = CHECKS
PROBE = "127.1.0.1"   # a network none of the crowd is in
MiB = 1024 * 1024
# Addresses holding bodies and reading slowly; CROWD=1500 is the full-scale attack (a minute).
CROWD = int(os.environ.get("CROWD", "300"))

# A sanitizer build plays every allocation slower and keeps freed memory a while: its latency
# and memory are held to SLACK times the targets (its freed-memory quarantine kept small).
with open(BINARY, "rb") as f:
    SLACK = 3 if b"__asan_init" in f.read() else 1
ENV = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=16")

# Thousands of sockets held at once.
_, most = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (most, most))


def board(name, *args):
    return Board(BINARY, "sqlite:" + os.path.join(work, name), "--verifier", STAND_IN,
                 "--today", TODAY, "--scratch", work, "--uploads-per-minute", "100000",
                 "--upload-burst", "100000", *args, env=ENV)


def rss_mb(b):
    with open("/proc/%d/status" % b.proc.pid) as f:
        return [int(l.split()[1]) for l in f if l.startswith("VmRSS:")][0] / 1024


def probe_p99(b, count=60, gap=0):
    """The 99th percentile of a fresh connection's GET of the day, in ms (a failure counts
    as 30 s); gap: seconds between probes."""
    times = []
    for _ in range(count):
        time.sleep(gap)
        start = time.time()
        try:
            s = b.request("GET", "/api/days/" + TODAY, timeout=30, source=PROBE)[0]
        except OSError:
            s = None
        times.append((time.time() - start) * 1000 if s == 200 else 30000)
    times.sort()
    return times[min(len(times) - 1, int(len(times) * 0.99))]


def address(i, base=2):
    """The i-th address of a crowd spread over /24s of 127.base.0.0/16, 200 to each."""
    return "127.%d.%d.%d" % (base, i // 200, i % 200 + 1)


def slow_head(b, source):
    """A connection from source that sent part of a head; None when refused at once."""
    s = socket.socket()
    try:
        s.bind((source, 0))
        s.settimeout(5)
        s.connect(("127.0.0.1", b.port))
        s.sendall(b"GET /api/days HTTP/1.1\r\nHost: x\r\n")
        return s
    except OSError:
        s.close()
        return None


def still_open(sockets):
    """How many of sockets the board has not closed."""
    n = 0
    for s in sockets:
        s.settimeout(0.001)
        try:
            if s.recv(1) == b"":
                continue
        except socket.timeout:
            n += 1
            continue
        except OSError:
            continue
    return n


@case
def test_bodies_held_from_many_addresses():
    # CROWD addresses (300) each send a 1 MiB upload but its last byte. Only the uploads with a place
    # (a worker or the queue) and room in the body budget are read; every other is answered
    # 503 with Retry-After at its head, and memory stays with what those hold.
    for name, args, held_most in (("places", ("--workers", "1", "--queue", "2"), 3),
                                  ("budget", ("--workers", "1", "--queue", "1000",
                                              "--body-memory", "8"), 8)):
        b = board("bodies-%s.sqlite" % name, *args)
        try:
            head = (b"POST /api/runs?name=Held HTTP/1.1\r\nHost: x\r\n"
                    b"Content-Type: application/octet-stream\r\nContent-Length: %d\r\n\r\n" % MiB)
            body = b"QBRP" + b"\0" * (MiB - 5)
            holders, statuses = [], {}
            for i in range(CROWD):
                s = socket.socket()
                s.bind((address(i), 0))
                s.settimeout(3)
                s.connect(("127.0.0.1", b.port))
                try:
                    s.sendall(head)
                    s.sendall(body)
                except OSError:
                    pass
                holders.append(s)
            for s in holders:
                s.settimeout(0.2)
                try:
                    got = s.recv(4096)
                except OSError:
                    got = b""
                status = got.split(b" ")[1].decode() if got.startswith(b"HTTP/1.1 ") else "none"
                if status == "503":
                    c.check(b"Retry-After: " in got, "%s: a 503 says when to come back" % name)
                statuses[status] = statuses.get(status, 0) + 1
            rss = rss_mb(b)
            p99 = probe_p99(b, 200)
            print("  %s: answers %r, resident %.0f MB, probe p99 %.1f ms" % (name, statuses, rss, p99))
            c.check(statuses.get("none", 0) <= held_most and statuses.get("503", 0) >= CROWD - held_most,
                    "%s: at most %d bodies read, the rest 503 at the head: %r" % (name, held_most, statuses))
            c.check(rss < 64 * SLACK, "%s: resident memory with %d bodies held: %.0f MB" % (name, CROWD, rss))
            c.check(p99 < 100 * SLACK, "%s: the probe's p99 meanwhile: %.1f ms" % (name, p99))
            for s in holders:
                s.close()
            # The places and the budget come back once the held bodies are cut.
            time.sleep(0.5)
            from boardlib import replay
            s, h, j = b.post("After", replay("daily:" + TODAY, gold=3), source=PROBE)
            c.equal(s, 201, "%s: an honest upload after the crowd left" % name)
        finally:
            b.stop()


@case
def test_slow_readers_of_a_big_run():
    # CROWD addresses (300) ask for one run's 960 KB of bytes and read none of it (a 4 KiB receive
    # window each): the answers held are bounded by --answer-memory (8 MiB here), the rest are
    # 503, and memory and the probe stay as at rest.
    from boardlib import replay
    b = board("readers.sqlite", "--answer-memory", "8")
    try:
        big = replay("daily:2026-12-10", gold=4, end=200000,  # a closed day: its bytes are shown
                     changes=[(100 + k, k % 2) for k in range(160000)])
        status, _, j = b.post("Big", big, source=PROBE)
        c.equal(status, 201, "a run of %d bytes stored" % len(big))
        ask = b"GET /api/runs/%d.qbr HTTP/1.1\r\nHost: x\r\n\r\n" % j["id"]
        readers = []
        for i in range(CROWD):
            s = socket.socket()
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            s.bind((address(i, 5), 0))
            s.settimeout(5)
            s.connect(("127.0.0.1", b.port))
            s.sendall(ask)
            readers.append(s)
        time.sleep(1)
        statuses = {}
        for s in readers:
            try:
                got = s.recv(200)
            except OSError:
                got = b""
            status = got.split(b" ")[1].decode() if got.startswith(b"HTTP/1.1 ") else "none"
            statuses[status] = statuses.get(status, 0) + 1
        rss = rss_mb(b)
        p99 = probe_p99(b, 200)
        print("  slow readers: answers %r, resident %.0f MB, probe p99 %.1f ms" % (statuses, rss, p99))
        # Loopback's socket buffers take much of each answer, and an answer they took whole is
        # no longer held: more than 8 are sent, but never more at once than the budget.
        c.check(statuses.get("503", 0) >= 50 and statuses.get("503", 0) + statuses.get("200", 0) == CROWD,
                "answers past the budget are 503: %r" % statuses)
        c.check(rss < 128 * SLACK, "resident memory with %d slow readers: %.0f MB" % (CROWD, rss))
        c.check(p99 < 100 * SLACK, "the probe's p99 meanwhile: %.1f ms" % p99)
        for s in readers:
            s.close()
    finally:
        b.stop()


@case
def test_slow_heads_from_one_network():
    # 130 addresses of one /24, 32 slow heads each: the /24 holds 256 and no more, the probe
    # from elsewhere is answered as at rest.
    b = board("network.sqlite")
    try:
        held = [slow_head(b, "127.3.0.%d" % (1 + i % 130)) for i in range(130 * 32)]
        held = [s for s in held if s]
        time.sleep(0.5)
        kept = still_open(held)
        p99 = probe_p99(b, 200)
        rss = rss_mb(b)
        print("  one /24: %d held, resident %.0f MB, probe p99 %.1f ms" % (kept, rss, p99))
        c.check(kept <= 256, "one /24 holds at most 256 connections: %d" % kept)
        c.check(p99 < 100 * SLACK, "the probe's p99 meanwhile: %.1f ms" % p99)
        c.equal(b.request("GET", "/api/days", source="127.3.1.1")[0], 200, "the next /24 served")
        for s in held:
            s.close()
    finally:
        b.stop()


@case
def test_slow_heads_fill_the_whole_cap():
    # 4,160 slow heads from 130 addresses in 17 /24s (the whole cap of 4,000 and more), and the
    # attacker keeps opening new ones as the old are cut: under pressure the oldest heads are
    # cut for newcomers and heads have less time, so a probe from a new address is still
    # answered at once.
    b = board("pressure.sqlite")
    crowd = ["127.4.%d.%d" % (a // 8, 1 + a % 8) for a in range(130)]
    held = []
    try:
        for i in range(130 * 32):
            s = slow_head(b, crowd[i % 130])
            if s:
                held.append(s)
        time.sleep(1)  # the board takes in the burst
        opened = [len(held)]
        stop = threading.Event()

        def refill():  # about 1,000 new slow heads a second, round the crowd, each held a while
            i = 0
            while not stop.is_set():
                for _ in range(10):
                    s = slow_head(b, crowd[i % 130])
                    i += 1
                    if s:
                        held.append(s)
                        opened[0] += 1
                while len(held) > 4500:
                    held.pop(0).close()
                time.sleep(0.01)

        t = threading.Thread(target=refill)
        t.start()
        try:
            p99 = probe_p99(b, 100, 0.05)  # over 5 s: past the pressed head deadline
            rss = rss_mb(b)
            kept = still_open(held)
        finally:
            stop.set()
            t.join()
        print("  whole cap: %d slow heads opened, %d still open, resident %.0f MB, probe p99 %.1f ms"
              % (opened[0], kept, rss, p99))
        c.check(p99 < 100 * SLACK, "the probe's p99 with the whole cap in slow heads: %.1f ms" % p99)
        c.check(rss < 256 * SLACK, "resident memory meanwhile: %.0f MB" % rss)
    finally:
        for s in held:
            s.close()
        b.stop()


@case
def test_ipv6_networks():
    # Over IPv6, in a network namespace of the test's own (where 2001:db8:5::/48 and
    # 2001:db8:6::/48 are local): 130 addresses of one /64 count as one address (32
    # connections), 130 /64s of one /48 as one network (256); a probe from another /48 is
    # answered as at rest.
    if not os.environ.get("CROWD_NAMESPACE"):
        setup = ("ip link set lo up && sysctl -qw net.ipv6.ip_nonlocal_bind=1 && "
                 "ip -6 route add local 2001:db8:5::/48 dev lo && "
                 "ip -6 route add local 2001:db8:6::/48 dev lo")
        try:
            r = subprocess.run(["unshare", "-n", "sh", "-c", setup + ' && exec "$@"', "sh",
                                sys.executable, os.path.abspath(__file__), BINARY, "test_ipv6_networks"],
                               env=dict(os.environ, CROWD_NAMESPACE="1"), capture_output=True,
                               text=True, timeout=300)
        except FileNotFoundError:
            print("  skipped: no unshare here")
            return
        # Without a namespace of our own (not root, no iproute2) the setup fails before Python.
        if r.returncode != 0 and "crowd_test" not in r.stdout and "Traceback" not in r.stderr:
            print("  skipped: no network namespace of our own here (%s)" % r.stderr.strip())
            return
        for line in r.stdout.splitlines():
            if line.startswith("  "):
                print(line)
        c.check(r.returncode == 0, "the IPv6 cases in their namespace:\n" + r.stdout + r.stderr)
        return
    proc = subprocess.Popen([BINARY, "--listen", "[::1]:0", "--database",
                             "sqlite:" + os.path.join(work, "six.sqlite"), "--verifier", STAND_IN,
                             "--today", TODAY, "--scratch", work],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=ENV)
    port = int(re.search(r":(\d+)/", proc.stdout.readline()).group(1))

    def head(source):
        s = socket.socket(socket.AF_INET6)
        try:
            s.bind((source, 0))
            s.settimeout(5)
            s.connect(("::1", port))
            s.sendall(b"GET /api/days HTTP/1.1\r\nHost: x\r\n")
            return s
        except OSError:
            s.close()
            return None

    def probe_p99():
        times = []
        for _ in range(60):
            start = time.time()
            conn = http.client.HTTPConnection("::1", port, timeout=30,
                                              source_address=("2001:db8:6::1", 0))
            try:
                conn.request("GET", "/api/days/" + TODAY)
                ok = conn.getresponse().status == 200
            except OSError:
                ok = False
            finally:
                conn.close()
            times.append((time.time() - start) * 1000 if ok else 30000)
        times.sort()
        return times[int(len(times) * 0.99)]

    try:
        for what, address, most in (
                ("one /64", lambda i: "2001:db8:5:1::%x" % (1 + i % 130), 32),
                ("one /48", lambda i: "2001:db8:5:%x::1" % (0x100 + i % 130), 256)):
            held = [head(address(i)) for i in range(130 * 32)]
            held = [h for h in held if h]
            time.sleep(0.5)
            kept = still_open(held)
            p99 = probe_p99()
            print("  %s: %d held, probe p99 %.1f ms" % (what, kept, p99))
            c.check(kept <= most, "%s holds at most %d connections: %d" % (what, most, kept))
            c.check(p99 < 100 * SLACK, "%s: the probe's p99 meanwhile: %.1f ms" % (what, p99))
            for h in held:
                h.close()
            time.sleep(0.5)
    finally:
        proc.terminate()
        c.equal(proc.wait(20), 0, "the IPv6 board's status")
        proc.stdout.close()
        proc.stderr.close()


if __name__ == "__main__":
    run_cases("crowd_test", [test_bodies_held_from_many_addresses, test_slow_readers_of_a_big_run,
                            test_slow_heads_from_one_network,
                             test_slow_heads_fill_the_whole_cap, test_ipv6_networks])
