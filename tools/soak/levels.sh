#!/usr/bin/env bash
# levels.sh: how far the autopilot gets. Plays seeds FIRST..LAST in the headless runner for
# FRAMES frames each and prints, per seed, the highest level reached, the games started
# and how each lost game ended (out of cannonballs or not), then the sum over all seeds.
#
#   tools/soak/levels.sh [BUILD_DIR] [FRAMES] [FIRST] [LAST]
#
# Defaults: build, 100000 frames, seeds 1..20. Two runs at a time.
set -euo pipefail
build=${1:-build}
frames=${2:-100000}
first=${3:-1}
last=${4:-20}
runner=$(cd "$build" && pwd)/quillbrine-headless
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy QB_AUTOPILOT_LOG=1

run() {
  local seed=$1
  mkdir -p "$work/home-$seed"
  "$runner" --seed "$seed" --frames "$frames" --source autopilot --home "$work/home-$seed" \
    --out "$work" >"$work/$seed.log" 2>&1 || echo "exit $?" >>"$work/$seed.log"
}
export -f run
export runner frames work
seq "$first" "$last" | xargs -P 2 -I{} bash -c 'run {}'

total=0
for ((s = first; s <= last; s++)); do
  log="$work/$s.log"
  awk -v seed="$s" '
    /^frame / {
      for (k = 1; k < NF; k++) {
        if ($k == "level" && $(k+1) > top) top = $(k+1)
        if ($k == "state") state = $(k+1)
      }
      if (state == 3 && last != 3) games++
      last = state
    }
    /lost health/ { for (k = 1; k < NF; k++) if ($k == "ammo") lastAmmo = $(k+1) }
    /health 0 / && !sunk[games] { sunk[games] = 1; losses++; if (lastAmmo == 0) dry++ }
    /^exit / { failed = $2 }
    END {
      printf "seed %2d: highest level %d, games %d, losses %d (%d with no cannonballs)%s\n",
        seed, top, games, losses, dry, failed ? " EXIT " failed : ""
    }' "$log"
done | tee "$work/summary"
awk '{ sub(",", "", $5); sum += $5; if ($5 >= 5) five++ } END { printf "levels summed %d, seeds at level 5 or later: %d of %d\n", sum, five, NR }' "$work/summary"
