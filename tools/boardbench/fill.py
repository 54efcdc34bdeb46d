#!/usr/bin/env python3
# fill.py: fills a board's SQLite file (made and migrated by the board itself) with RUNS runs
# of one day by NAMES names, for measuring a full day's board.
# Usage: fill.py FILE DAY RUNS NAMES
import hashlib, random, sqlite3, sys

path, day, runs, names = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
rng = random.Random(7)
db = sqlite3.connect(path)
db.executemany("INSERT INTO names (name_key, name, token_hash, created) VALUES (?, ?, ?, 0)",
               [("sailor %d" % i, "Sailor %d" % i, "0" * 64) for i in range(names)])
rows = []
for i in range(runs):
    body = b"QBRP-bench-%d" % i
    rows.append((hashlib.sha256(body).hexdigest(), day, "sailor %d" % (i % names),
                 rng.randrange(0, 5000), rng.randrange(4000, 24000), "%016x" % i, "bench",
                 1765000000 + i, body))
db.executemany("INSERT INTO runs (digest, day, name_key, gold, frames, hash, version, received,"
               " bytes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", rows)
db.commit()
