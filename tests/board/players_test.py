#!/usr/bin/env python3
# players_test.py: late runs and players' pages on SQLite, with the stand-in verifier: the window
# of days a run is taken for, late runs kept apart from the ranking, streaks across month and
# year ends and gaps, paging, and a year of runs by one name answered as fast as a day's page.
# Usage: players_test.py BOARD_BINARY [CASE...], or python3 -m pytest tests/board/players_test.py -k CASE
import atexit, datetime, hashlib, os, shutil, sqlite3, statistics, tempfile, time
from urllib.parse import quote
from boardlib import CHECKS, argument, case, run_cases, Board, STAND_IN, replay

BINARY = argument(1, "quillbrine-board")
TODAY = "2026-12-15"
work = tempfile.mkdtemp(prefix="board-players-")
atexit.register(shutil.rmtree, work, True)
c = CHECKS


def board(name, today=TODAY):
    return Board(BINARY, "sqlite:" + os.path.join(work, name), "--verifier", STAND_IN,
                 "--today", today, "--scratch", work, "--uploads-per-minute", "100000",
                 "--upload-burst", "100000", "--page-builds-per-second", "100000")


def daily(day, **kw):
    return replay("daily:" + day, **kw)


def filled(name, runs, today):
    """A board whose database holds runs [(name, day, gold, late)], written straight into its
    SQLite file (the board made the schema first), in that order."""
    Board.stop(board(name, today))
    db = sqlite3.connect(os.path.join(work, name))
    for i, (player, day, gold, late) in enumerate(runs):
        key = " ".join(player.split()).lower()
        db.execute("INSERT OR IGNORE INTO names VALUES (?, ?, 'unused', 0)", (key, player))
        digest = hashlib.sha256(("%s %d" % (name, i)).encode()).hexdigest()
        db.execute("INSERT INTO runs (digest, day, name_key, gold, frames, hash, version, received,"
                   " bytes, play, late) VALUES (?, ?, ?, ?, 4000, '0', 'test', 0, x'', ?, ?)",
                   (digest, day, key, gold, digest, int(late)))
    db.commit()
    db.close()
    return board(name, today)


@case
def test_window_of_days():
    """Today and yesterday are ranked; a closed day up to 30 days back is kept as late; older
    days and days to come are refused (these files' headers name no day, so once played; a
    daily file's header is refused before play: daily_test.py)."""
    for today, cases in (("2026-12-15", (("2026-12-15", 201, False), ("2026-12-14", 201, False),
                                         ("2026-12-13", 201, True), ("2026-11-15", 201, True),
                                         ("2026-11-14", 422, "last 30 days"),
                                         ("2026-12-16", 422, "still to come"),
                                         ("2027-12-15", 422, "still to come"))),
                         # across a year's end and a leap February
                         ("2027-01-10", (("2026-12-11", 201, True), ("2026-12-10", 422, "last 30 days"),
                                         ("2027-01-11", 422, "still to come"))),
                         ("2028-03-01", (("2028-01-31", 201, True), ("2028-01-30", 422, "last 30 days"),
                                         ("2028-02-29", 201, False)))):
        b = board("window-%s.sqlite" % today, today)
        try:
            for i, (day, status, late) in enumerate(cases):
                what = "today %s, a run of %s" % (today, day)
                source = "127.0.0.%d" % (20 + i)
                s, h, j = b.post("Win%d" % i, daily(day, gold=10 + i), source=source)
                c.equal(s, status, what)
                if status == 201:
                    c.equal(j.get("late", False), late, what + ": late")
                    c.check(("rank" in j) != late, what + ": ranked only in time: %r" % j)
                    if late:
                        c.check(day in j.get("note", "") and "late" in j["note"], what + ": %r" % j)
                else:
                    c.check(late in j.get("error", "") and day in j["error"], what + ": %r" % j)
        finally:
            b.stop()


@case
def test_late_runs_apart():
    """Late runs are listed beneath the day's board, never ranked, whatever their gold; copies
    are refused as ever; a closed day's bytes are open."""
    day = "2026-12-13"
    b = board("apart.sqlite", day)
    try:
        ann = b.post("Ann", daily(day, gold=100, seed=1))[2]
        bob = b.post("Bob", daily(day, gold=50, seed=2))[2]
    finally:
        b.stop()
    b = board("apart.sqlite")
    try:
        s, h, cat = b.post("Cat", daily(day, gold=999, seed=3))
        c.check(s == 201 and cat.get("late") is True and "rank" not in cat, "a late run: %r" % cat)
        s, h, late_ann = b.post("Ann", daily(day, gold=500, seed=4), ann["token"])
        c.check(s == 201 and late_ann.get("late") is True, "Ann's late run: %r" % late_ann)
        s, h, j = b.post("Dan", daily(day, gold=50, seed=2))
        c.check(s == 409 and j.get("id") == bob["id"], "a copy sent late: %r" % ((s, j),))
        s, h, j = b.json("GET", "/api/days/" + day)
        c.equal([(r["rank"], r["name"], r["gold"]) for r in j["runs"]], [(1, "Ann", 100), (2, "Bob", 50)],
                "the day's board holds only the runs sent in time")
        c.equal([(r["name"], r["gold"], r["id"]) for r in j["late"]],
                [("Cat", 999, cat["id"]), ("Ann", 500, late_ann["id"])], "the late runs, best first")
        c.check(all("rank" not in r for r in j["late"]), "late runs have no rank")
        c.equal(b.json("GET", "/api/days")[2]["days"], [{"day": day, "runs": 4, "players": 2}],
                "the day's players are the ranked names")
        c.equal(b.json("GET", "/api/runs/%d" % cat["id"])[2].get("late"), True, "the run's record")
        s, h, data = b.request("GET", "/api/runs/%d.qbr" % cat["id"])
        c.check(s == 200 and data == daily(day, gold=999, seed=3), "a late run's bytes are open")
        s, h, page = b.request("GET", "/days/" + day)
        page = page.decode()
        ranked, _, late = page.partition('<table id="late">')
        c.check("Cat" not in ranked and "Cat" in late and 'href="/play/?watch=%d"' % cat["id"] in late,
                "the page lists the late run beneath the board")
        # Today's board has no late table, and a later in-time run ranks as if none were late.
        s, h, j = b.post("Eve", daily(TODAY, gold=1))
        c.equal(j.get("rank"), 1, "today's first run")
    finally:
        b.stop()


# Each name's days (gold 10 each unless said), the board's today 2027-03-02, and the streaks and
# best rank its page should show. "late:" days are sent late.
STREAKS = (
    ("Yearend", ["2026-12-29", "2026-12-30", "2026-12-31", "2027-01-01", "2027-01-02"], 0, 5),
    ("Febend", ["2027-02-26", "2027-02-27", "2027-02-28", "2027-03-01", "2027-03-02"], 5, 5),
    ("Leap", ["2024-02-28", "2024-02-29", "2024-03-01", "2024-03-03"], 0, 3),
    ("Gaps", ["2027-02-10", "2027-02-11", "2027-02-12", "2027-02-20", "2027-03-01"], 1, 3),
    # Yesterday not sent yet: it still can be, so the streak holds.
    ("Yesterday open", ["2027-02-26", "2027-02-27", "2027-02-28"], 3, 3),
    ("Broken", ["2027-02-25", "2027-02-26", "2027-02-27"], 0, 3),
    # A late run fills no gap in a streak.
    ("Late gap", ["2027-02-24", "2027-02-25", "late:2027-02-26", "2027-02-27", "2027-02-28",
                  "2027-03-01"], 3, 3),
    ("Only late", ["late:2027-02-20"], 0, 0),
)


@case
def test_streaks():
    runs = []
    for name, days, current, longest in STREAKS:
        for day in days:
            runs.append((name, day.replace("late:", ""), 10, day.startswith("late:")))
    # A rival beats every name on 2027-03-01 (and has no streak of its own there).
    runs.append(("Rival", "2027-03-01", 99, False))
    b = filled("streaks.sqlite", runs, "2027-03-02")
    try:
        for name, days, current, longest in STREAKS:
            s, h, j = b.json("GET", "/api/players/" + quote(name))
            if not c.equal(s, 200, name):
                continue
            c.equal((j["currentStreak"], j["longestStreak"]), (current, longest), name + ": streaks")
            want = sorted(((d.replace("late:", ""), d.startswith("late:")) for d in days), reverse=True)
            c.equal([(r["day"], r.get("late", False)) for r in j["days"]], want, name + ": days, newest first")
            c.check(all(("rank" in r) != r.get("late", False) for r in j["days"]), name + ": ranks")
        j = b.json("GET", "/api/players/Gaps")[2]
        c.equal((j["days"][0]["rank"], j["days"][0]["ranked"], j["bestRank"]), (3, 4, 1),
                "third of four on 2027-03-01: below the rival and a tie stored first; best rank 1")
        c.equal(b.json("GET", "/api/players/Only%20late")[2]["bestRank"], None, "no rank from a late run")
        s, h, page = b.request("GET", "/players/Late%20gap")
        page = page.decode()
        c.check(s == 200 and '<dd id="current-streak">3 days</dd>' in page and
                '<dd id="longest-streak">3 days</dd>' in page and page.count('class="late"') == 1,
                "the page shows the streaks and marks the late day")
    finally:
        b.stop()


@case
def test_pages_and_names():
    """Paging, names linked from day pages, names asked in any case, unknown names."""
    start = datetime.date(2026, 12, 31)
    runs = [("Ann Lee", (start - datetime.timedelta(days=k)).isoformat(), 100 + k, False) for k in range(65)]
    runs.append(("Bob", "2026-12-31", 5, False))
    b = filled("pages.sqlite", runs, "2027-01-01")
    try:
        s, h, j = b.json("GET", "/api/players/ann%20lee")
        c.check(s == 200 and j["name"] == "Ann Lee" and j["page"] == 1 and j["pages"] == 3 and
                len(j["days"]) == 30 and j["days"][0]["day"] == "2026-12-31" and
                j["currentStreak"] == 65 and j["longestStreak"] == 65 and j["bestRank"] == 1,
                "page 1: %r" % {k: v for k, v in (j or {}).items() if k != "days"})
        s, h, j = b.json("GET", "/api/players/Ann%20Lee?page=3")
        c.check(s == 200 and [r["day"] for r in j["days"]] ==
                [(start - datetime.timedelta(days=k)).isoformat() for k in range(60, 65)],
                "page 3: the five oldest days")
        for path in ("/api/players/Ann%20Lee?page=4", "/api/players/Ann%20Lee?page=0",
                     "/api/players/Ann%20Lee?page=x", "/players/Ann%20Lee?page=4",
                     "/api/players/Nobody", "/players/Nobody", "/api/players/%3Cb%3E"):
            s, h, j = b.json("GET", path)
            c.check(s == 404 and list(j) == ["error"] and "json" in h.get("content-type", ""),
                    "%s: 404 as the board's error: %r" % (path, (s, j)))
        s, h, page = b.request("GET", "/players/Ann%20Lee?page=2")
        page = page.decode()
        c.check(s == 200 and 'href="/players/Ann%20Lee?page=1"' in page and
                'href="/players/Ann%20Lee?page=3"' in page and page.count("<tr data-id") == 30,
                "the HTML page 2 links both ways")
        s, h, page = b.request("GET", "/days/2026-12-31")
        c.check('<a href="/players/Ann%20Lee">Ann Lee</a>' in page.decode() and
                '<a href="/players/Bob">Bob</a>' in page.decode(), "the day page links its names")
    finally:
        b.stop()


@case
def test_a_year_answers_as_fast_as_a_day():
    """A year of daily runs by one name: its page within twice a day's page, each the first
    answer of a board just started (nothing kept yet), as a first visitor finds them."""
    start = datetime.date(2026, 1, 1)
    names = ["P%02d" % n for n in range(30)]
    runs = [(name, (start + datetime.timedelta(days=k)).isoformat(), (k * 7 + n * 13) % 500, False)
            for k in range(365) for n, name in enumerate(names)]
    Board.stop(filled("year.sqlite", runs, "2027-01-01"))

    def took(b, path):
        t = time.perf_counter()
        s, h, data = b.request("GET", path)
        c.equal(s, 200, path)
        return time.perf_counter() - t

    # A day's page reads its board and the list of days; a player's page its whole year (and
    # the same list, for the names ranked each day, which the first answer of a round reads).
    day_pages, player_pages, player_json, kept = [], [], [], []

    def within_twice():
        day, page, api = (min(x) for x in (day_pages, player_pages, player_json))
        return page <= 2 * day and api <= 2 * day

    # Rounds of 6 until the fastest of each are within twice (3 at most): a loaded machine only
    # ever makes an answer slower, and the fastest is each answer's own cost.
    for n in [n for _ in range(3) for n in range(6)]:
        if n == 0 and day_pages and within_twice():
            break
        for first in ("day", "player", "json"):
            b = board("year.sqlite", "2027-01-01")
            try:
                # Past the whole file's check the board starts with (/healthz says 503 until then).
                end = time.time() + 30
                while b.request("GET", "/healthz")[0] != 200 and time.time() < end:
                    time.sleep(0.1)
                name = names[n]
                path = {"day": "/days/" + (start + datetime.timedelta(days=40 * n)).isoformat(),
                        "player": "/players/" + name, "json": "/api/players/" + name + "?page=2"}[first]
                {"day": day_pages, "player": player_pages, "json": player_json}[first].append(took(b, path))
                kept.append(took(b, path))  # asked again: kept, from memory
            finally:
                b.stop()
    for what, f in (("median", statistics.median), ("fastest", min)):
        print("a year of 30 names, %s: a day's page %.2f ms, a player's page %.2f ms, its JSON "
              "%.2f ms" % (what, *(f(x) * 1000 for x in (day_pages, player_pages, player_json))),
              flush=True)
    c.check(within_twice(), "a player's answers within twice a day's page")
    c.check(statistics.median(kept) < 0.05, "kept answers come from memory: %s" % kept)


if __name__ == "__main__":
    run_cases("players_test")
