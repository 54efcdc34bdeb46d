#!/usr/bin/env python3
# fill_year.py: fills a board's SQLite file (made and migrated by the board itself) with a
# year of runs: DAYS days before LAST, RUNS_A_DAY runs each by NAMES names, written straight
# into the file in one transaction (730,000 runs in well under a minute). The replays' bytes are
# BYTES bytes of filler each, so the file is as large as a real year's when asked.
# Usage: fill_year.py FILE LAST_DAY [DAYS [RUNS_A_DAY [NAMES [BYTES]]]]
import datetime, hashlib, random, sqlite3, sys

path, last = sys.argv[1], datetime.date.fromisoformat(sys.argv[2])
days = int(sys.argv[3]) if len(sys.argv) > 3 else 365
per_day = int(sys.argv[4]) if len(sys.argv) > 4 else 2000
names = int(sys.argv[5]) if len(sys.argv) > 5 else 5000
size = int(sys.argv[6]) if len(sys.argv) > 6 else 64
rng = random.Random(7)
db = sqlite3.connect(path)
db.execute("PRAGMA synchronous=OFF")
db.executemany("INSERT OR IGNORE INTO names (name_key, name, token_hash, created)"
               " VALUES (?, ?, ?, 0)",
               [("sailor %d" % i, "Sailor %d" % i, "0" * 64) for i in range(names)])
filler = bytes(rng.randrange(256) for _ in range(size))


def rows():
    for d in range(days):
        day = (last - datetime.timedelta(days=d)).isoformat()
        for i in range(per_day):
            n = d * per_day + i
            key = b"year-%d" % n
            yield (hashlib.sha256(key).hexdigest(), day, "sailor %d" % rng.randrange(names),
                   rng.randrange(0, 5000), rng.randrange(4000, 24000), "%016x" % n, "bench",
                   1735000000 + n, key + filler, hashlib.sha256(b"play" + key).hexdigest())


db.executemany("INSERT INTO runs (digest, day, name_key, gold, frames, hash, version, received,"
               " bytes, play) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", rows())
db.commit()
db.close()
