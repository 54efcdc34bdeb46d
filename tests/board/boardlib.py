# boardlib.py: what the board's tests share: making replays, starting a board server and
# talking to it over a real socket, reading the PNGs it serves, and running each test case alone by its name.
import functools, hashlib, http.client, json, os, re, signal, struct, subprocess, sys, tempfile, time, zlib

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.environ.get("QB_BUILD", os.path.join(HERE, "..", "..", "build"))
STAND_IN = os.path.join(HERE, "stand_in_verifier.py")
BAD_EXITS = []   # statuses of boards that did not end cleanly when stopped; each fails the test


def children_of(pid):
    """The process ids of pid's children (a board's are its verifications' runners)."""
    found = []
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                found += [int(p) for p in f.read().split()]
        except OSError:
            pass
    return found


def wait_for_runners(board, count, limit=60):
    """Waits until the board plays count replays at once (however long a loaded machine takes
    to get there), so a test goes on only once its hanging uploads really hold their workers."""
    deadline = time.time() + limit
    while len(children_of(board.proc.pid)) < count and time.time() < deadline:
        time.sleep(0.02)
    return children_of(board.proc.pid)


def replay(text, gold=100, end=4000, picture=0x1234, seed=7, changes=None, best=0):
    """A version-1 replay whose game-version text tells the stand-in verifier what to answer.
    Unless given, its buttons come from its other fields, so two replays that differ play
    differently (the board takes the same buttons on the same day for a copy)."""
    if changes is None:
        h = int.from_bytes(hashlib.sha256(repr((text, gold, end, picture, seed)).encode()).digest(), "little")
        # inside the game, which starts at frame 50
        half = max(52, (50 + end) // 2)
        changes = ((51 + h % (half - 51), 1 + (h >> 64) % 0x1FE),
                   (half + (h >> 128) % max(1, end - half + 1), 0))
    raw = text.encode()
    out = b"QBRP" + struct.pack("<HB", 1, len(raw)) + raw
    out += struct.pack("<IiIIiQI", seed, best, 50, end, gold, picture, len(changes))
    return out + b"".join(struct.pack("<IH", frame, buttons) for frame, buttons in changes)


def png_pixels(data):
    """(width, height, rows of RGB bytes) of an 8-bit RGB PNG with filter 0 on every row, as the
    runner and the stand-in write them."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, w, h = 8, b"", 0, 0
    while at < len(data):
        n = int.from_bytes(data[at:at + 4], "big")
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + n]
        if kind == b"IHDR":
            w, h = int.from_bytes(body[:4], "big"), int.from_bytes(body[4:8], "big")
            assert body[8:10] == b"\x08\x02", "8-bit RGB"
        elif kind == b"IDAT":
            idat += body
        at += 12 + n
    raw = zlib.decompress(idat)
    stride = 1 + 3 * w
    assert all(raw[y * stride] == 0 for y in range(h)), "filter 0 on every row"
    return w, h, [raw[y * stride + 1:(y + 1) * stride] for y in range(h)]


class Board:
    """One quillbrine-board process on a free port; stop() ends it (kill() at once, with SIGKILL)."""

    def __init__(self, binary, database, *args, env=None):
        self.proc = subprocess.Popen([binary, "--listen", "127.0.0.1:0", "--database", database,
                                      *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     text=True, env=env)
        line = self.proc.stdout.readline()
        match = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if not match:
            err = self.proc.stderr.read()
            raise RuntimeError("the board did not start: %r %r" % (line, err))
        self.port = int(match.group(1))

    def request(self, method, path, body=None, headers=None, timeout=60, source=None):
        """source: the loopback address to send from (one upload per address is in hand at once)."""
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout,
                                          source_address=(source, 0) if source else None)
        try:
            conn.request(method, path, body=body, headers=headers or {})
            res = conn.getresponse()
            data = res.read()
            return res.status, dict((k.lower(), v) for k, v in res.getheaders()), data
        finally:
            conn.close()

    def json(self, method, path, body=None, headers=None, source=None):
        status, head, data = self.request(method, path, body, headers, source=source)
        return status, head, json.loads(data.decode()) if data else None

    def post(self, name, body, token=None, source=None):
        from urllib.parse import quote
        headers = {"Content-Type": "application/octet-stream"}
        if token:
            headers["Authorization"] = "Bearer " + token
        return self.json("POST", "/api/runs?name=" + quote(name), body, headers, source)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.proc.returncode != 0:
            # A sanitizer's report at exit (a leak) is in the board's last words.
            BAD_EXITS.append(self.proc.returncode)
            print("FAILED: the board ended with status %r: %s" % (self.proc.returncode,
                  self.proc.stderr.read()[-4000:]), flush=True)
        self.proc.stdout.close()
        self.proc.stderr.close()
        return self.proc.returncode

    def kill(self):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()


class Checks:
    """Counts failed checks and says each one; the test fails if any did."""

    def __init__(self):
        self.missed = 0

    @property
    def failed(self):
        return self.missed + len(BAD_EXITS)

    def check(self, ok, what):
        if not ok:
            self.missed += 1
            print("FAILED:", what, flush=True)
        return ok

    def equal(self, got, want, what):
        return self.check(got == want, "%s: got %r, want %r" % (what, got, want))


def fill(disk):
    """Writes a filler file in disk until its file system refuses a single byte."""
    path = os.path.join(disk, "filler")
    with open(path, "ab", buffering=0) as f:
        for chunk in (1 << 20, 1 << 16, 4096, 1):
            while True:
                try:
                    f.write(b"\0" * chunk)
                except OSError:
                    break
    return path


def refused_for_now(c, board, name, body, token, what):
    """A run sent while the board cannot store it: 503, Retry-After and an error object."""
    s, h, j = board.post(name, body, token)
    c.equal(s, 503, what + ": status")
    c.check(h.get("retry-after", "").isdigit(), what + ": Retry-After %r" % h.get("retry-after"))
    c.check(isinstance(j, dict) and isinstance(j.get("error"), str) and len(j) == 1,
            what + ": an error object %r" % j)


def still_there(c, board, stored, day, what):
    """Every run in stored ({id: gold}) is served, and the day's board answers with them."""
    for i, gold in stored.items():
        s, h, j = board.json("GET", "/api/runs/%d" % i)
        c.check(s == 200 and j.get("gold") == gold, "%s: run %d there: %r %r" % (what, i, s, j))
    s, h, j = board.json("GET", "/api/days/" + day)
    c.check(s == 200 and j.get("runs") and {r["id"] for r in j["runs"]} <= set(stored),
            what + ": the day's board answers: %r" % (s,))


# ---- running the cases: all of a file as ctest does, or one alone by name ----
#   python3 tests/board/board_test.py build/quillbrine-board [test_api ...]
#   python3 -m pytest tests/board/board_test.py -k test_api
# Under pytest the programs are the build's (build/, or the folder $QB_BUILD names).

CHECKS = Checks()   # every case's checks; a case fails when any of its own failed
CASES = []          # the file's cases in their order, for running it as a script


def argument(index, name):
    """The script's command-line argument index (1: the board), or under pytest the build's
    program or folder of that name (quillbrine-board, quillbrine-headless, or a folder of
    tests/: replays)."""
    if os.path.basename(sys.argv[0]).endswith("_test.py") and len(sys.argv) > index:
        return os.path.abspath(sys.argv[index])
    if name == "replays":
        return os.path.abspath(os.path.join(HERE, "..", name))
    return os.path.abspath(os.path.join(BUILD, name))


def case(function):
    """A test case: pytest runs it by its name, the script runs every one (or those named)."""
    @functools.wraps(function)
    def run():
        before = CHECKS.failed
        function()
        assert CHECKS.failed == before, "%d checks failed" % (CHECKS.failed - before)
    CASES.append(run)
    return run


def run_cases(title, order=None, first_name=2):
    """Runs the file's cases as a script, in order (default: as written): those named from
    sys.argv[first_name] on, else all; says each one's seconds and exits 1 if a check failed."""
    global CASES
    if order:
        CASES = list(order)
    named = sys.argv[first_name:]
    unknown = [n for n in named if n not in [f.__name__ for f in CASES]]
    if unknown:
        print("%s: no case %s; the cases: %s" % (title, ", ".join(unknown),
                                                " ".join(f.__name__ for f in CASES)))
        sys.exit(2)
    for test in CASES:
        if named and test.__name__ not in named:
            continue
        start = time.time()
        try:
            test()
        except AssertionError:
            pass  # its checks said what failed
        print("%-26s %.1f s" % (test.__name__, time.time() - start), flush=True)
    print("%s: %s" % (title, "all passed" if not CHECKS.failed else "%d checks FAILED" % CHECKS.failed))
    sys.exit(1 if CHECKS.failed else 0)


def script_case(path, *names):
    """A file that is one scenario, as one pytest case: the file run as its script with the
    build's programs (names as argument() takes them); its status 77 is a skip."""
    def run():
        r = subprocess.run([sys.executable, path, *(argument(99, n) for n in names)],
                           capture_output=True, text=True)
        if r.returncode == 77:
            import pytest
            pytest.skip(r.stdout.strip())
        assert r.returncode == 0, r.stdout[-4000:] + r.stderr[-4000:]
    return run
