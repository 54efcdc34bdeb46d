#!/usr/bin/env python3
# keeper_test.py: the board's keeper and what players share, on SQLite with the stand-in
# verifier: a hidden run leaves the day's board, ranks, counts and its own answers (the runs
# below move up) while a copy of it is still a copy; a held name is refused; --list-hidden;
# the keeper's errors; the share line's ordinals and address; a run's page and its preview tags;
# its picture, and none for a run stored before pictures were kept.
# Usage: keeper_test.py BOARD_BINARY [CASE...], or python3 -m pytest tests/board/keeper_test.py -k CASE
import atexit, html.parser, json, os, re, shutil, sqlite3, subprocess, tempfile, time
from boardlib import CHECKS, argument, case, run_cases, Board, STAND_IN, png_pixels, replay

BINARY = argument(1, "quillbrine-board")
TODAY = "2026-12-15"
work = tempfile.mkdtemp(prefix="board-keeper-")
atexit.register(shutil.rmtree, work, True)
c = CHECKS


def board(path, *args):
    return Board(BINARY, "sqlite:" + path, "--verifier", STAND_IN, "--today", TODAY,
                 "--scratch", work, "--uploads-per-minute", "100000", "--upload-burst", "100000",
                 *args)


def keeper(path, *args):
    return subprocess.run([BINARY, "--database", "sqlite:" + path, *args], capture_output=True,
                          text=True, timeout=60)


def ranks(b, day=TODAY):
    s, h, j = b.json("GET", "/api/days/" + day)
    return [(r["rank"], r["name"]) for r in j["runs"]]


def players(b, day=TODAY):
    s, h, j = b.json("GET", "/api/days")
    return {d["day"]: d["players"] for d in j["days"]}.get(day, 0)


def within_a_second_or_two(what, test):
    end = time.time() + 3
    while time.time() < end:
        if test():
            return True
        time.sleep(0.1)
    return c.check(False, what)


class Tags(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.meta = {}

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "meta":
            self.meta[a.get("property") or a.get("name")] = a.get("content")


@case
def test_hide_and_unhide():
    path = os.path.join(work, "hide.sqlite")
    b = board(path)
    try:
        ids, tokens = {}, {}
        for name, gold in (("Bot", 900), ("Ann", 500), ("Bea", 400), ("Cy", 300)):
            s, h, j = b.post(name, replay("daily:" + TODAY, gold=gold, seed=gold))
            c.equal(s, 201, "%s stored" % name)
            ids[name], tokens[name] = j["id"], j["token"]
        # A second, worse run of Bot's: hiding its best leaves this one ranked.
        s, h, j = b.post("Bot", replay("daily:" + TODAY, gold=350, seed=35), token=tokens["Bot"])
        c.equal(s, 201, "Bot's second run")
        c.equal(ranks(b), [(1, "Bot"), (2, "Ann"), (3, "Bea"), (4, "Cy")], "ranked before")
        c.equal(b.request("GET", "/api/runs/%d.track" % ids["Bot"])[0], 200, "the leader's track")
        r = keeper(path, "--hide", str(ids["Bot"]), "--why", "a bot: 40 sales a minute")
        c.equal(r.returncode, 0, "--hide: %r" % r.stderr)
        c.check(re.search(r"^\S+Z quillbrine-board: hid run %d \(Bot, %s, 900 gold\): a bot: 40 sales a minute$"
                          % (ids["Bot"], TODAY), r.stderr.strip()), "the hide's log line: %r" % r.stderr)
        within_a_second_or_two("the running board's day drops the hidden run",
                               lambda: ranks(b) == [(1, "Ann"), (2, "Bea"), (3, "Bot"), (4, "Cy")])
        def page_rows():
            page = b.request("GET", "/")[2].decode()
            return 'data-id="%d"' % ids["Bot"] not in page and page.count("<tr data-id") == 4
        within_a_second_or_two("the page's rows", page_rows)
        within_a_second_or_two("the day's count: Bot's other run still counts", lambda: players(b) == 4)
        c.equal(json.loads(b.request("GET", "/api/days/" + TODAY)[2])["leaderTrack"],
                "/api/runs/%d.track" % ids["Ann"], "the day names the new leader's track")
        for path_ in ("/api/runs/%d", "/api/runs/%d.qbr", "/runs/%d", "/api/runs/%d.png",
                      "/api/runs/%d.track"):
            # Kept answers are rebuilt in one round after the change: each within a moment.
            within_a_second_or_two(path_ + " of a hidden run",
                                   lambda: b.request("GET", path_ % ids["Bot"])[0] == 404)
        # A new run ranks as if the hidden one were not there.
        s, h, j = b.post("Dee", replay("daily:" + TODAY, gold=450, seed=45))
        c.equal((s, j.get("rank")), (201, 2), "a new run's rank leaves the hidden run out")
        c.check(", 2nd of 5 " in j.get("share", ""), "and so does its share line: %r" % j.get("share"))
        # Its bytes and its play are still a copy.
        s, h, j = b.post("Eve", replay("daily:" + TODAY, gold=900, seed=900))
        c.equal(s, 409, "the hidden run's bytes sent again are a copy")
        r = keeper(path, "--unhide", str(ids["Bot"]), "--why", "a fast player after all")
        c.equal(r.returncode, 0, "--unhide: %r" % r.stderr)
        within_a_second_or_two("the run stands again on the running board",
                               lambda: ranks(b)[:2] == [(1, "Bot"), (2, "Ann")])
        within_a_second_or_two("its record answers again",
                               lambda: b.request("GET", "/api/runs/%d" % ids["Bot"])[0] == 200)
        actions = sqlite3.connect(path).execute(
            "SELECT action, target, why FROM keeper_actions ORDER BY id").fetchall()
        c.equal(actions, [("hide", str(ids["Bot"]), "a bot: 40 sales a minute"),
                          ("unhide", str(ids["Bot"]), "a fast player after all")], "the actions kept")
    finally:
        b.stop()


@case
def test_held_names_and_the_list():
    path = os.path.join(work, "hold.sqlite")
    b = board(path)
    try:
        s, h, first = b.post("Rude Name", replay("daily:" + TODAY, gold=100, seed=1))
        c.equal(s, 201, "stored")
        s, h, other = b.post("Fine", replay("daily:" + TODAY, gold=50, seed=2))
        r = keeper(path, "--hold-name", "rude name", "--why", "an insult")
        c.equal(r.returncode, 0, "--hold-name (any case): %r" % r.stderr)
        s, h, j = b.post("Rude Name", replay("daily:" + TODAY, gold=200, seed=3), token=first["token"])
        c.equal(s, 403, "a held name sends no more, token or not")
        c.check("can send no more runs" in j["error"], "in a player's words: %r" % j["error"])
        c.equal(ranks(b)[0], (1, "Rude Name"), "its stored runs stay until hidden")
        keeper(path, "--hide", str(other["id"]), "--why", "testing the list")
        r = keeper(path, "--list-hidden")
        lines = r.stdout.splitlines()
        c.equal(r.returncode, 0, "--list-hidden")
        c.check(len(lines) == 2 and re.match(r"run %d \(Fine, %s, 50 gold\) hidden \S+Z: testing the list$"
                                             % (other["id"], TODAY), lines[0])
                and re.match(r"name Rude Name held \S+Z: an insult$", lines[1]), "the list: %r" % lines)
        r = keeper(path, "--release-name", "Rude Name")
        c.equal(r.returncode, 0, "--release-name")
        s, h, j = b.post("Rude Name", replay("daily:" + TODAY, gold=200, seed=3), token=first["token"])
        c.equal(s, 201, "a released name sends again")
        keeper(path, "--unhide", str(other["id"]))
        c.equal(keeper(path, "--list-hidden").stdout, "no run is hidden and no name held\n", "an empty list")
        # The keeper's refusals: one line each, nothing done.
        for args, status, said in (
                (["--hide", "99999", "--why", "x"], 1, "there is no run 99999"),
                (["--hide", "12x", "--why", "x"], 2, "by its number"),
                (["--hide", str(other["id"])], 2, "--why"),
                (["--unhide", str(other["id"])], 1, "is not hidden"),
                (["--hold-name", "Nobody", "--why", "x"], 1, "no name Nobody has sent a run"),
                (["--hold-name", "Fine"], 2, "--why"),
                (["--release-name", "Fine"], 1, "the name Fine is not held"),
                (["--hide", "1", "--unhide", "1", "--why", "x"], 2, "one of"),
                (["--list-hidden", "--bogus"], 2, "unknown option"),
                (["--why", "x"], 2, "one of")):
            r = keeper(path, *args)
            c.check(r.returncode == status and len(r.stderr.splitlines()) == 1 and said in r.stderr,
                    "%s: %d %r" % (args, r.returncode, r.stderr))
        r = keeper(os.path.join(work, "none.sqlite"), "--list-hidden")
        c.check(r.returncode != 0 and not os.path.exists(os.path.join(work, "none.sqlite")),
                "no database made for a keeper's command: %r" % r.stderr)
        c.equal(len(sqlite3.connect(path).execute("SELECT * FROM keeper_actions").fetchall()), 4,
                "only what was done is kept")
    finally:
        b.stop()


@case
def test_share_lines():
    path = os.path.join(work, "share.sqlite")
    b = board(path)
    try:
        wanted = {1: "1st", 2: "2nd", 3: "3rd", 4: "4th", 11: "11th", 12: "12th", 13: "13th",
                  21: "21st", 22: "22nd", 23: "23rd", 101: "101st", 102: "102nd", 111: "111th",
                  112: "112th"}
        for n in range(1, 113):
            s, h, j = b.post("P%d" % n, replay("daily:" + TODAY, gold=10000 - n, seed=n))
            if n in wanted:
                c.equal(j.get("share"), "Quillbrine daily %s: %d gold, %s of %d http://127.0.0.1:%d/runs/%d"
                        % (TODAY, 10000 - n, wanted[n], n, b.port, j["id"]), "share line of rank %d" % n)
        # The Host a player reached it by, when no --public-url is given; a Host that is no
        # address is not put into a line.
        s, h, j = b.json("POST", "/api/runs?name=Hosted", replay("daily:" + TODAY, gold=1, seed=999),
                         {"Host": "board.example:8443", "Content-Type": "application/octet-stream"})
        c.check(j["share"].endswith(" of 113 http://board.example:8443/runs/%d" % j["id"]), j["share"])
        s, h, j = b.json("POST", "/api/runs?name=Odd", replay("daily:" + TODAY, gold=1, seed=998),
                         {"Host": "x\"><script>", "Content-Type": "application/octet-stream"})
        c.check(j["share"].endswith(" /runs/%d" % j["id"]),
                "an odd Host is not used: %r" % j["share"])
    finally:
        b.stop()
    b = board(path, "--public-url", "https://board.example/quillbrine/")
    try:
        s, h, j = b.post("Later", replay("daily:" + TODAY, gold=20000, seed=5000))
        c.equal(j["share"], "Quillbrine daily %s: 20000 gold, 1st of 115 https://board.example/quillbrine/runs/%d"
                % (TODAY, j["id"]), "--public-url")
    finally:
        b.stop()
    for bad in ("board.example", "ftp://x", "https://", "https://a b", "https://x/\"y"):
        r = subprocess.run([BINARY, "--public-url", bad], capture_output=True, text=True, cwd=work)
        c.check(r.returncode == 2 and len(r.stderr.splitlines()) == 1, "--public-url %s refused" % bad)


@case
def test_run_page_and_picture():
    path = os.path.join(work, "page.sqlite")
    b = board(path, "--public-url", "https://board.example")
    try:
        s, h, top = b.post("Ann", replay("daily:" + TODAY, gold=740, end=4850, picture=0x123456, seed=1))
        s, h, j = b.post("Bo", replay("daily:" + TODAY, gold=30, seed=2))
        s, h, page = b.request("GET", "/runs/%d" % top["id"])
        c.equal((s, h.get("content-type")), (200, "text/html; charset=utf-8"), "the run's page")
        tags = Tags()
        tags.feed(page.decode())
        m = tags.meta
        c.equal(m.get("og:url"), "https://board.example/runs/%d" % top["id"], "og:url")
        c.equal(m.get("og:image"), "https://board.example/api/runs/%d@2x.png" % top["id"], "og:image")
        c.equal(m.get("twitter:card"), "summary_large_image", "twitter:card")
        c.equal(m.get("og:title"), "Ann: 740 gold on the daily voyage of %s" % TODAY, "og:title")
        c.check("1 of 2" in m.get("og:description", "") and "2 min 1 s" in m.get("og:description", ""),
                "og:description: %r" % m.get("og:description"))
        # (the stand-in answers its end frame as the game's frames: 4850 at 40 a second)
        s, h, other = b.request("GET", "/runs/%d" % j["id"])
        c.check(s == 200 and b"2 of 2" in other, "the second run's page")
        for size, (w, hgt) in (("", (160, 120)), ("@2x", (320, 240))):
            s, h, png = b.request("GET", "/api/runs/%d%s.png" % (top["id"], size))
            c.equal((s, h.get("content-type")), (200, "image/png"), "the picture%s" % size)
            pw, ph, rows = png_pixels(png)
            c.equal((pw, ph), (w, hgt), "its size%s" % size)
            c.check(all(row == bytes((0x12, 0x34, 0x56)) * w for row in rows), "the verifier's own picture")
        c.equal(b.request("GET", "/api/runs/99999.png")[0], 404, "no such run, no picture")
        c.equal(b.request("GET", "/runs/99999")[0], 404, "no such run, no page")
    finally:
        b.stop()
    # A run stored before pictures were kept: no picture, and a page without one.
    db = sqlite3.connect(path)
    db.execute("DELETE FROM run_pictures WHERE run_id = ?", (top["id"],))
    db.commit()
    db.close()
    b = board(path)
    try:
        c.equal(b.request("GET", "/api/runs/%d.png" % top["id"])[0], 404, "an older run has no picture")
        s, h, page = b.request("GET", "/runs/%d" % top["id"])
        tags = Tags()
        tags.feed(page.decode())
        c.check(s == 200 and "og:image" not in tags.meta and b"<img" not in page
                and tags.meta.get("twitter:card") == "summary", "its page shows no picture")
    finally:
        b.stop()


if __name__ == "__main__":
    run_cases("keeper_test")
