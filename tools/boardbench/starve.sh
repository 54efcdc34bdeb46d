#!/usr/bin/env bash
# starve.sh: an honest player's upload latency while two addresses keep the board's workers
# busy with long forged replays (a real long game with its gold raised: each is played to its
# end, then refused). The board verifies with the real headless runner. Honest uploads are
# distinct finished daily games (button-mashing games of the same day, each from its own input
# seed), sent one after another from 127.0.0.50: first at rest, then under the two attackers
# (127.0.0.2 and 127.0.0.3, each sending again as soon as it is answered).
# Usage: tools/boardbench/starve.sh [HONEST_PER_PHASE]   (default 8; needs build/)
set -euo pipefail
cd "$(dirname "$0")/../.."
per=${1:-8}
board="${BOARD:-$PWD/build/quillbrine-board}"
headless="${HEADLESS:-$PWD/build/quillbrine-headless}"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
day=2027-01-09   # the autopilot's game of this day is 40,766 frames: the forgers' long game

echo "== making $((2 * per)) honest games and one long game of $day"
made=0 seed=0
while [ $made -lt $((2 * per)) ]; do   # a mashing session does not always get into a game
  seed=$((seed + 1))
  mkdir -p "$work/h$seed"
  QB_INPUT_SEED=$seed "$headless" --daily $day --source random --record yes --frames 60000 \
    --present no --home "$work/h$seed" >/dev/null
  if [ -f "$work/h$seed/.Quillbrine/replays/daily-$day.qbr" ]; then
    made=$((made + 1))
    cp "$work/h$seed/.Quillbrine/replays/daily-$day.qbr" "$work/honest-$made.qbr"
  fi
done
mkdir -p "$work/long"
"$headless" --daily $day --source autopilot --record yes --frames 45000 --present no \
  --home "$work/long" >/dev/null
python3 - "$work/long/.Quillbrine/replays/daily-$day.qbr" "$work/forged.qbr" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
at = 7 + data[6] + 16   # the header's gold
struct.pack_into("<i", data, at, struct.unpack_from("<i", data, at)[0] + 500)
open(sys.argv[2], "wb").write(data)
PY
start=$(date +%s.%N)
"$headless" --replay "$work/forged.qbr" --verify --json >/dev/null || true
echo "one forged replay verified in $(python3 -c "import time; print('%.2f' % (time.time() - $start))") s"

"$board" --database "sqlite:$work/board.sqlite" --listen 127.0.0.1:0 --today $day \
  --verifier "$headless" --scratch "$work" --uploads-per-minute 1000000 \
  --upload-burst 1000000 ${BOARD_ARGS:-} >"$work/board.log" 2>&1 &
pids+=($!)
until grep -q listening "$work/board.log"; do sleep 0.1; done
url=$(grep -o 'http://[^ ]*' "$work/board.log" | head -1)

send() {  # send FILE FROM NAME: prints status and seconds
  curl -s -o /dev/null -w "%{http_code} %{time_total}\n" --interface "$2" \
    -H 'Content-Type: application/octet-stream' --data-binary @"$1" \
    "${url}api/runs?name=$3"
}
phase() {  # phase FIRST: sends honest games FIRST.. one after another, prints their latencies
  for i in $(seq "$1" $(($1 + per - 1))); do send "$work/honest-$i.qbr" 127.0.0.50 "honest$i"; done
}

echo "== at rest"
phase 1 | tee "$work/rest"
for a in 2 3; do
  ( while :; do send "$work/forged.qbr" 127.0.0.$a "forger$a" >>"$work/forger$a"; done ) &
  pids+=($!)
done
sleep 1
echo "== under two forgers"
phase $((per + 1)) | tee "$work/starved"
python3 - "$work" <<'PY'
import statistics, sys, os
work = sys.argv[1]
def lat(name):
    rows = [l.split() for l in open(os.path.join(work, name)) if l.strip()]
    return [r[0] for r in rows], [float(r[1]) for r in rows]
s1, rest = lat("rest")
s2, starved = lat("starved")
forged = sum(len(open(os.path.join(work, f)).readlines()) for f in ("forger2", "forger3"))
print("statuses at rest %s, under the forgers %s; forged replays answered: %d"
      % (sorted(set(s1)), sorted(set(s2)), forged))
print("honest upload at rest: median %.2f s, max %.2f s" % (statistics.median(rest), max(rest)))
print("honest upload starved: median %.2f s, max %.2f s (median %.1fx rest)"
      % (statistics.median(starved), max(starved), statistics.median(starved) / statistics.median(rest)))
PY
