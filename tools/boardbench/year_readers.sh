#!/usr/bin/env bash
# year_readers.sh: the board's readers with a year of runs (730,000 by default, written straight
# into a SQLite file by fill_year.py): the first, uncached answer of the dear pages; a probe of
# the kept /api/days/D at rest; then the same probe while 16 keep-alive connections of one
# address loop on /api/days (wrk), with and without the per-address limit of dear reads.
# Targets: the probe's p99 under 10 ms with the 16 clients (the limit on); the dear pages
# answered 429 past the limit, never slowing the probe.
# Usage: tools/boardbench/year_readers.sh [--seconds S] [--days N] [--runs-a-day N]
# Needs build/quillbrine-board and wrk (scripts/install-deps.sh wrk).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=20 days=365 per_day=2000
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --days) days=$2; shift 2 ;;
    --runs-a-day) per_day=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
board="${BOARD:-$PWD/build/quillbrine-board}"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
day=2026-12-15
db="$work/year.sqlite"

"$board" --database "sqlite:$db" --listen 127.0.0.1:0 --today $day >"$work/first.log" 2>&1 &
first=$!
until grep -q listening "$work/first.log"; do sleep 0.1; done
kill $first; wait $first || true
start=$(date +%s.%N)
python3 tools/boardbench/fill_year.py "$db" $day "$days" "$per_day"
python3 -c "print('filled: %d runs of %d days, %.0f MB, in %.1f s' % ($days * $per_day, $days, $(stat -c %s "$db") / 1e6, $(date +%s.%N) - $start))"

run_board() {  # extra options: the board's own
  "$board" --database "sqlite:$db" --listen 127.0.0.1:18090 --today $day "$@" >"$work/board.log" 2>&1 &
  pids+=($!)
  until grep -q listening "$work/board.log"; do sleep 0.1; done
}
ms() { curl -s -o /dev/null -w '%{time_total}' "$1" | python3 -c "import sys; print('%.1f ms' % (float(sys.stdin.read()) * 1000))"; }

run_board
base=http://127.0.0.1:18090
echo "first answers, built by a reader thread: /api/days $(ms $base/api/days), /days?page=3" \
  "$(ms "$base/days?page=3"), /days/2020-01-01 (no runs) $(ms $base/days/2020-01-01)," \
  "/api/days/$day $(ms $base/api/days/$day)"
echo "kept: /api/days $(ms $base/api/days), /api/days/$day $(ms $base/api/days/$day)"
printf '%-28s ' "probe at rest"
python3 tools/boardbench/probe.py "$base/api/days/$day" "$seconds" 127.0.0.2

loop_days() {  # the 16 clients of one address, while the probe asks from another
  wrk -t2 -c16 -d"$((seconds + 2))s" "$base/api/days" >"$work/wrk.txt" 2>&1 &
  local w=$!
  sleep 1
  printf '%-28s ' "$1"
  python3 tools/boardbench/probe.py "$base/api/days/$day" "$seconds" 127.0.0.2 || true
  wait $w || true
  echo "  the 16 clients: $(grep -E 'Requests/sec' "$work/wrk.txt" | tr -s ' '), $(grep -E 'Non-2xx' "$work/wrk.txt" | tr -s ' ' || echo 'all 2xx')"
}
loop_days "16 clients on /api/days"
kill "${pids[-1]}"; wait "${pids[-1]}" || true
run_board --page-builds-per-second 0
loop_days "the same, no limit"
