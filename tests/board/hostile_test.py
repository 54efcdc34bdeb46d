#!/usr/bin/env python3
# hostile_test.py: the board against clients that do not play fair, over raw sockets: slow
# heads and bodies closed at their deadlines while a probe is answered at once, endless headers
# cut at 16 KiB with the memory back, lengths past the limit refused before reading, smuggling
# shapes and encoded separators refused, the per-address connection limit, one upload per
# address in hand, clients counted apart behind a trusted proxy, and a stop within 10 s
# whatever clients do. Every client is on loopback and bounded in time.
# Usage: hostile_test.py BOARD_BINARY [CASE...], or python3 -m pytest tests/board/hostile_test.py -k CASE
import atexit, os, shutil, signal, socket, sys, tempfile, threading, time
from boardlib import CHECKS, argument, case, run_cases, Board, STAND_IN, replay, wait_for_runners

BINARY = argument(1, "quillbrine-board")
TODAY = "2026-12-15"
work = tempfile.mkdtemp(prefix="board-hostile-")
atexit.register(shutil.rmtree, work, True)
c = CHECKS


def board(name, *args):
    return Board(BINARY, "sqlite:" + os.path.join(work, name), "--verifier", STAND_IN,
                 "--today", TODAY, "--scratch", work, "--uploads-per-minute", "100000",
                 "--upload-burst", "100000", *args)


def connect(b, source="127.0.0.1"):
    s = socket.socket()
    s.bind((source, 0))
    s.settimeout(30)
    s.connect(("127.0.0.1", b.port))
    return s


def answer(s):
    """Everything the server sends until it closes (or 30 s); b"" when it only closed."""
    data = b""
    try:
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
            if b"\r\n\r\n" in data and b"Connection: close" not in data and len(data) > 12:
                head, _, body = data.partition(b"\r\n\r\n")
                for line in head.split(b"\r\n"):
                    if line.lower().startswith(b"content-length:") and len(body) >= int(line[15:]):
                        return data
    except (socket.timeout, ConnectionResetError):
        pass
    return data


def status_of(data):
    parts = data.split(b" ", 2)
    return int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else None


def raw(b, text, source="127.0.0.1"):
    s = connect(b, source)
    try:
        s.sendall(text)
        return status_of(answer(s))
    finally:
        s.close()


def probe_ms(b):
    start = time.time()
    s, h, data = b.request("GET", "/api/days/" + TODAY, timeout=30)
    return (time.time() - start) * 1000 if s == 200 else 99999


def closed_within(s, seconds):
    """True when the server closes s within seconds (a byte sent now and then keeps it busy)."""
    start = time.time()
    s.settimeout(1)
    while time.time() - start < seconds:
        try:
            s.send(b"X-a: b\r\n")
        except OSError:
            return True
        try:
            if s.recv(4096) == b"":
                return True
        except socket.timeout:
            pass
        except OSError:
            return True
    return False


@case
def test_slow_clients():
    b = board("slow.sqlite")
    try:
        # Slow heads and bodies, ten of each, from other addresses: each closed by its deadline
        # (10 s from its start) while the probe is answered as at rest.
        heads, bodies = [], []
        for i in range(10):
            s = connect(b, "127.0.0.%d" % (10 + i))
            s.sendall(b"GET /api/days HTTP/1.1\r\nHost: x\r\n")
            heads.append(s)
            s = connect(b, "127.0.0.%d" % (30 + i))
            s.sendall(b"POST /api/runs?name=Slo HTTP/1.1\r\nHost: x\r\n"
                      b"Content-Type: application/octet-stream\r\nContent-Length: 1000\r\n\r\nQB")
            bodies.append(s)
        start = time.time()
        worst = max(probe_ms(b) for _ in range(20))
        c.check(worst < 2000, "the probe answered while slow clients hold on: %.0f ms" % worst)
        closed = {}

        def watch(kind, s):
            closed[(kind, s.fileno())] = closed_within(s, 25)

        ts = [threading.Thread(target=watch, args=(k, s)) for k, group in (("head", heads), ("body", bodies))
              for s in group]
        for t in ts:
            t.start()
        for t in ts:
            t.join()
        took = time.time() - start
        c.check(all(closed.values()) and took < 20,
                "slow heads and bodies closed at their deadlines: %d of %d in %.1f s" %
                (sum(closed.values()), len(closed), took))
        for s in heads + bodies:
            s.close()
        # Endless header lines: cut at the head limit, and the memory is given back.
        def flood():
            s = connect(b)
            sent = 0
            try:
                s.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n")
                line = b"X-Filler: " + b"a" * 8000 + b"\r\n"
                while sent < 64 * 1024 * 1024:
                    s.sendall(line)
                    sent += len(line)
            except OSError:
                pass
            finally:
                s.close()
            return sent

        sizes = []
        ts = [threading.Thread(target=lambda: sizes.append(flood())) for _ in range(4)]
        for t in ts:
            t.start()
        for t in ts:
            t.join()
        c.check(max(sizes) < 4 * 1024 * 1024, "endless headers cut early: %r bytes sent" % sizes)
        with open("/proc/%d/status" % b.proc.pid) as f:
            rss = [int(l.split()[1]) for l in f if l.startswith("VmRSS:")][0]
        c.check(rss < 64 * 1024, "resident memory after the header flood: %d KiB" % rss)
        head = b"GET /api/days HTTP/1.1\r\nHost: x\r\nX-Filler: %s\r\n\r\n"
        c.equal(raw(b, head % (b"a" * 12000)), 200, "a 12 KB head")
        c.check(raw(b, head % (b"a" * 20000)) in (None, 400, 413, 414, 431), "a 20 KB head refused")
    finally:
        c.equal(b.stop(), 0, "status after the slow clients")


@case
def test_refused_shapes():
    b = board("shapes.sqlite")
    web = os.path.join(work, "web")
    try:
        post = b"POST /api/runs?name=Big HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\n"
        cases = [
            (post + b"Content-Length: 10000000000\r\n\r\n", 413, "a declared 10 GB body"),
            (post + b"Content-Length: 1048577\r\n\r\n", 413, "a declared body one byte over"),
            (post + b"Content-Length: 5\r\nContent-Length: 6\r\n\r\nQBRP\x01\x00", 400,
             "two differing lengths"),
            (post + b"Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400,
             "a length beside chunks"),
            (b"GET /play/sub/a.js%00.html HTTP/1.1\r\nHost: x\r\n\r\n", 400, "an encoded NUL"),
            (b"GET /play/a%2Fb HTTP/1.1\r\nHost: x\r\n\r\n", 400, "an encoded slash"),
            (b"GET /play/a%5cb HTTP/1.1\r\nHost: x\r\n\r\n", 400, "an encoded backslash"),
            (b"GET /api/days%zz HTTP/1.1\r\nHost: x\r\n\r\n", 400, "a malformed escape"),
            (b"DELETE /api/days HTTP/1.1\r\nHost: x\r\n\r\n", 405, "another method"),
            # What the library's parser cuts or splits without saying so.
            (b"GET /api/days HTTP/1.1\r\nHost: x\r\nX-A: b\x00c\r\n\r\n", 400, "a NUL in a value"),
            (b"GET /api/days HTTP/1.1\r\nX-A: b\x00\r\nHost: x\r\n\r\n", 400, "a NUL ending a value"),
            (post + b"Content-Length: 0\x00 37\r\n\r\nGET /api/days HTTP/1.1\r\nHost: x\r\n\r\n", 400,
             "a NUL inside the length"),
            (post + b"Content-Length : 37\r\n\r\nGET /api/days HTTP/1.1\r\nHost: x\r\n\r\n", 400,
             "a space before the length's colon"),
            (post + b"Content-Length: +37\r\n\r\nGET /api/days HTTP/1.1\r\nHost: x\r\n\r\n", 400,
             "a sign before the length"),
            (b"GET /api/days HTTP/1.1\r\nHost: x\r\nX-A: b\rc\r\n\r\n", 400, "a bare CR in a value"),
            (b"GET /api/days HTTP/1.1\r\nHost: x\r\nX-A: b\r\n folded\r\n\r\n", 400, "a folded line"),
            (b"GET /api/da\x00ys HTTP/1.1\r\nHost: x\r\n\r\n", 400, "a raw NUL in the path"),
            (b"GET /api/days HTTP/1.1\r\n\r\n", 400, "no Host in HTTP/1.1"),
            (b"GET /api/days HTTP/1.1\r\nHost: x\r\nX-B: " + b"a" * 16400 + b"\r\n\r\n", 431,
             "a head past 16 KiB"),
        ]
        for text, want, what in cases:
            start = time.time()
            s = connect(b)
            try:
                s.sendall(text)
                data = answer(s)
            finally:
                s.close()
            got = status_of(data)
            c.check(got == want and time.time() - start < 5, "%s: %r (want %d)" % (what, got, want))
            # Nothing after the refused head is answered as a request of its own.
            c.check(b" 200 OK" not in data, "%s: no 200 smuggled behind it" % what)
        # Just under the head limit is served: the limit is the documented 16 KiB, not more or less.
        c.equal(raw(b, b"GET /api/days HTTP/1.1\r\nHost: x\r\nX-B: " + b"a" * 16000 + b"\r\n\r\n"), 200,
                "a head just under 16 KiB")
        # The 413 comes before the body: the server has not waited for 1 MiB it never got.
        c.equal(raw(b, b"GET /api/days HTTP/1.1\r\nHost: x\r\n\r\n"), 200, "up after the shapes")
    finally:
        shutil.rmtree(web, ignore_errors=True)
        b.stop()


@case
def test_connection_limits():
    b = board("conns.sqlite")
    try:
        held = []
        for _ in range(40):
            held.append(connect(b, "127.0.0.5"))
        time.sleep(0.5)
        served = 0
        for s in held:
            s.settimeout(5)
            try:
                s.sendall(b"GET /api/days HTTP/1.1\r\nHost: x\r\n\r\n")
                if status_of(s.recv(4096)) == 200:
                    served += 1
            except OSError:
                pass
        c.equal(served, 32, "connections of one address served")
        c.equal(raw(b, b"GET /api/days HTTP/1.1\r\nHost: x\r\n\r\n", "127.0.0.6"), 200,
                "another address served meanwhile")
        for s in held:
            s.close()
    finally:
        b.stop()


@case
def test_one_upload_per_address():
    b = board("slots.sqlite", "--workers", "4", "--queue", "2", "--verify-wall", "8",
              "--trust-proxy", "127.0.0.9/32,10.0.0.0/8")
    try:
        hang = replay("hang")
        names = [0]

        def upload(body, source="127.0.0.1", forwarded=None):
            names[0] += 1
            head = ("POST /api/runs?name=Upl%d HTTP/1.1\r\nHost: x\r\n"
                    "Content-Type: application/octet-stream\r\nContent-Length: %d\r\n" %
                    (names[0], len(body)))
            if forwarded:
                head += "X-Forwarded-For: %s\r\n" % forwarded
            return raw(b, head.encode() + b"\r\n" + body, source)

        got = {}
        t = threading.Thread(target=lambda: got.setdefault("first", upload(hang)))
        t.start()
        wait_for_runners(b, 1)
        second = b.request("POST", "/api/runs?name=Second", replay("daily:" + TODAY, seed=3),
                           {"Content-Type": "application/octet-stream"})
        c.check(second[0] == 429 and second[1].get("retry-after", "").isdigit(),
                "a second upload from one address: 429 with Retry-After (%r)" % (second[:2],))
        c.equal(upload(replay("daily:" + TODAY, seed=4), "127.0.0.2"), 201, "one from another address")
        # Behind a trusted proxy each forwarded client has its own slot; an untrusted peer's
        # header is not believed; IPv6 clients count by their /64.
        t2 = threading.Thread(target=lambda: got.setdefault("proxied", upload(hang, "127.0.0.9",
                                                                               "198.51.100.7, 10.1.2.3")))
        t2.start()
        wait_for_runners(b, 2)
        c.equal(upload(replay("daily:" + TODAY, seed=5), "127.0.0.9", "198.51.100.8"), 201,
                "another client behind the proxy")
        c.equal(upload(replay("daily:" + TODAY, seed=6), "127.0.0.9", "203.0.113.1, 198.51.100.7"), 429,
                "the same client behind the proxy, whatever it put in front")
        c.equal(upload(replay("daily:" + TODAY, seed=7), "127.0.0.1", "198.51.100.9"), 429,
                "a forwarded address from a peer not trusted")
        t.join()
        t2.join()
        c.equal(got, {"first": 503, "proxied": 503}, "the hanging replays killed at the wall limit")
        t3 = threading.Thread(target=lambda: got.setdefault("six", upload(hang, "127.0.0.9",
                                                                           "2001:db8:1:2::1")))
        t3.start()
        wait_for_runners(b, 1)
        c.equal(upload(replay("daily:" + TODAY, seed=8), "127.0.0.9", "2001:db8:1:2:ffff::9"), 429,
                "an address of the same /64")
        c.equal(upload(replay("daily:" + TODAY, seed=9), "127.0.0.9", "2001:db8:1:3::1"), 201,
                "an address of another /64")
        t3.join()
    finally:
        b.stop()


@case
def test_stops_whatever_clients_do():
    for sig in (signal.SIGTERM, signal.SIGINT):  # SIGHUP reopens the access log (operator_test)
        b = board("stop.sqlite", "--workers", "1", "--verify-wall", "60")
        slow = connect(b, "127.0.0.7")
        slow.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n")
        got = []
        t = threading.Thread(target=lambda: got.append(raw(b, (
            "POST /api/runs?name=Hang HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\n"
            "Content-Length: %d\r\n\r\n" % len(replay("hang"))).encode() + replay("hang"))))
        t.start()
        wait_for_runners(b, 1)
        start = time.time()
        b.proc.send_signal(sig)
        try:
            status = b.proc.wait(15)
        except Exception:
            status = None
        took = time.time() - start
        t.join(10)
        c.check(status == 0 and took < 10, "%s: stopped in %.1f s with status %r" %
                (signal.Signals(sig).name, took, status))
        c.equal(got, [503], "%s: the upload in verification answered" % signal.Signals(sig).name)
        slow.close()
        b.stop()
        left = [n for n in os.listdir(work) if n.startswith("quillbrine-board-")]
        c.equal(left, [], "%s: the scratch folder removed" % signal.Signals(sig).name)



@case
def test_played_refusals_remembered():
    # A file refused once played is answered again from memory: the runner is told to verify it
    # now, and it is still refused without a play; a new file of the same kind is played.
    import json
    b = board("remembered.sqlite")
    said = os.path.join(work, "said")
    os.makedirs(said, exist_ok=True)

    def say(verdict):
        with open(os.path.join(said, "flip"), "w") as f:
            json.dump({"out": verdict.hex(), "err": "", "status": 0}, f)

    good = ('{"verified": true, "daily": "%s", "gameOver": true, "gold": 5, "frames": 4000, '
            '"hash": "0000000000001234", "version": "v"}\n' % TODAY).encode()
    try:
        say(good.replace(b'"gameOver": true', b'"gameOver": false'))
        s, h, j = b.post("Flip", replay("say:flip", seed=1), source="127.0.0.31")
        c.equal(s, 422, "an unfinished game refused once played")
        say(good)
        s, h, j = b.post("Flip", replay("say:flip", seed=1), source="127.0.0.32")
        c.check(s == 422 and "finished" in j.get("error", ""), "the same file again, from another "
                "address: the same refusal, not played: %r" % ((s, j),))
        c.equal(b.post("Flip", replay("say:flip", seed=1), source="127.0.0.32")[0], 422,
                "and its sender is not held back for a refusal that cost no play")
        c.equal(b.post("Flip", replay("say:flip", seed=2), source="127.0.0.33")[0], 201,
                "another file is played")
    finally:
        b.stop()


if __name__ == "__main__":
    run_cases("hostile_test", [test_refused_shapes, test_connection_limits, test_one_upload_per_address, test_slow_clients, test_stops_whatever_clients_do, test_played_refusals_remembered])
