#!/usr/bin/env bash
# boardbench.sh: measures the board. (1) GET /api/days/D of a full day (100 rows of 10,000 runs)
# and GET / against Debian's nginx serving the same bytes as static files, side by side with
# wrk; (2) a probe's p99 under slowhttptest's slowloris, slow body and slow read
# (slow_attacks.sh), and the board's resident memory after four endless header floods, then
# under attacks from many addresses (crowd_attacks.py); (3)
# uploads verified a second with every worker busy, from the replays given (each distinct).
# Usage: tools/boardbench/boardbench.sh [--database postgresql://...] [--seconds S] [REPLAY.qbr...]
# (the PostgreSQL database must be empty or the board's own; it is filled with psql)
# Needs build/quillbrine-board (and wrk, nginx-light: scripts/install-deps.sh wrk nginx-light).
set -euo pipefail
cd "$(dirname "$0")/../.."
./scripts/install-deps.sh wrk nginx-light slowhttptest

database="" seconds=10
while [ $# -gt 0 ]; do
  case "$1" in
    --database) database=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    *) break ;;
  esac
done
replays=("$@")
board="${BOARD:-$PWD/build/quillbrine-board}"   # BOARD=... measures another build
work=$(mktemp -d)
chmod 755 "$work"   # nginx serves it as its own user
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
day=2026-12-15

# The day's board: 10,000 runs by 1,000 names, put straight into the database the board made.
[ -n "$database" ] || database="sqlite:$work/bench.sqlite"
"$board" --database "$database" --listen 127.0.0.1:0 --today $day >"$work/first.log" 2>&1 &
first=$!
until grep -q listening "$work/first.log"; do
  kill -0 $first 2>/dev/null || { cat "$work/first.log" >&2; exit 1; }
  sleep 0.1
done
kill $first; wait $first || true
case "$database" in
  sqlite:*) python3 tools/boardbench/fill.py "${database#sqlite:}" $day 10000 1000 ;;
  *) psql -q "$database" <<SQL
INSERT INTO names SELECT 'sailor ' || i, 'Sailor ' || i, repeat('0', 64), 0
  FROM generate_series(0, 999) i ON CONFLICT DO NOTHING;
INSERT INTO runs (digest, day, name_key, gold, frames, hash, version, received, bytes)
  SELECT md5('bench' || i) || md5('bench' || i || 'x'), '$day', 'sailor ' || (i % 1000),
         (random() * 5000)::int, 4000 + (random() * 20000)::int, lpad(to_hex(i), 16, '0'),
         'bench', 1765000000 + i, convert_to('QBRP-bench-' || i, 'UTF8')
  FROM generate_series(0, 9999) i ON CONFLICT DO NOTHING;
SQL
  ;;
esac

# BOARD_ARGS: further options for the measured board (such as --workers N --queue N).
# shellcheck disable=SC2086
"$board" --database "$database" --listen 127.0.0.1:18080 --today $day \
  --uploads-per-minute 1000000 --upload-burst 1000000 ${BOARD_ARGS:-} >"$work/board.log" 2>&1 &
pids+=($!)
until grep -q listening "$work/board.log"; do sleep 0.1; done
mkdir -p "$work/static/api/days"
curl -s "http://127.0.0.1:18080/api/days/$day" >"$work/static/api/days/$day"
curl -s "http://127.0.0.1:18080/" >"$work/static/index.html"
echo "board of $day: $(grep -o '"rank"' "$work/static/api/days/$day" | wc -l) rows, $(wc -c <"$work/static/api/days/$day") bytes"

cat >"$work/nginx.conf" <<NGINX
daemon off;
worker_processes auto;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/tmp; proxy_temp_path $work/tmp; fastcgi_temp_path $work/tmp;
  uwsgi_temp_path $work/tmp; scgi_temp_path $work/tmp;
  server { listen 127.0.0.1:18081; root $work/static; default_type application/json; }
}
NGINX
mkdir -p "$work/tmp"
nginx -c "$work/nginx.conf" -e "$work/nginx-error.log" &
pids+=($!)
sleep 0.5

for path in "/api/days/$day" /; do
  for target in "board 18080" "nginx 18081"; do
    read -r what port <<<"$target"
    echo "== $what: GET $path, ${seconds}s, 2 threads, 32 connections"
    wrk -t2 -c32 -d"${seconds}s" --latency "http://127.0.0.1:$port$path" |
      grep -E "Requests/sec|  50%|  99%|Non-2xx"
  done
done

echo "== a probe of GET /api/days/$day from 127.0.0.2, at rest and under slow attacks from 127.0.0.1"
tools/boardbench/slow_attacks.sh http://127.0.0.1:18080 "/api/days/$day" 30 || true
echo "== four clients each sending 64 MiB of 8,000-byte header lines"
python3 - <<'PY'
import socket, threading
def flood():
    s = socket.create_connection(("127.0.0.1", 18080))
    try:
        s.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n")
        for _ in range(64 * 1024 * 1024 // 8000):
            s.sendall(b"X-Filler: " + b"a" * 7988 + b"\r\n")
    except OSError:
        pass
    s.close()
ts = [threading.Thread(target=flood) for _ in range(4)]
[t.start() for t in ts]
[t.join() for t in ts]
PY
echo "board's resident memory after the floods: $(grep VmRSS "/proc/${pids[0]}/status" | tr -s ' ' | cut -d' ' -f2-)"
echo "== many addresses at once: 1,500 bodies held, slow heads of one /24 and of the whole cap"
python3 tools/boardbench/crowd_attacks.py http://127.0.0.1:18080 "/api/days/$day" "${pids[0]}" 1500 "$seconds" || true

# Verifications a second: every replay sent at once (all workers busy, the rest queued or
# refused with 503), timed to the last answer; only stored runs (201) count.
if [ ${#replays[@]} -gt 0 ]; then
  echo "== uploads: ${#replays[@]} replays at once"
  start=$(date +%s.%N)
  i=0
  curls=()
  for replay in "${replays[@]}"; do
    i=$((i + 1))
    # Each from an address of its own: an address has one upload in hand at a time.
    curl -s -o "$work/answer.$i" -w "%{http_code}\n" --interface "127.0.0.$((10 + i % 200))" \
      -H 'Content-Type: application/octet-stream' --data-binary @"$replay" \
      "http://127.0.0.1:18080/api/runs?name=bench$i" >"$work/status.$i" &
    curls+=($!)
  done
  for pid in "${curls[@]}"; do wait "$pid" || true; done
  end=$(date +%s.%N)
  cat "$work"/status.* | sort | uniq -c
  n=$(grep -l '^201$' "$work"/status.* | wc -l)
  python3 -c "print('%.2f runs verified and stored a second (%d in %.1f s)' % ($n / ($end - $start), $n, $end - $start))"
fi
