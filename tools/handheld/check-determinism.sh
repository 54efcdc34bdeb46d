#!/usr/bin/env bash
# Plays the same seeded runs on the desktop headless runner and on a handheld build's runner
# under qemu, and compares the dumped frames pixel by pixel, naming the first that differs:
# a scripted start through the menus into a game (steering, broadsides, the chart) and
# thousands of autopilot frames. The sound files must match byte for byte too.
#   tools/handheld/check-determinism.sh [TARGET]     (default armv5; DESKTOP_BUILD=build)
# Longer runs: AUTOPILOT_FRAMES=N (default 4000), SEEDS="13 29" (autopilot seeds).
set -euo pipefail
cd "$(dirname "$0")/../.."
target=${1:-armv5}
desktop=${DESKTOP_BUILD:-build}
handheld=build-handheld/$target
# armv5 runs on an ARM926 CPU, as the handheld has: an instruction it lacks fails here.
case "$target" in arm64) emulator=(qemu-aarch64) ;; armv5) emulator=(qemu-arm -cpu arm926) ;; *) emulator=(qemu-arm) ;; esac
frames=${AUTOPILOT_FRAMES:-4000}
seeds=${SEEDS:-13}

[ -x "$desktop/quillbrine-headless" ] || {
  echo "check-determinism: no desktop runner in $desktop/ (build the game first)" >&2; exit 1; }
[ -x "$handheld/quillbrine-headless" ] || {
  echo "check-determinism: no $target runner in $handheld/ (scripts/build-handheld.sh $target)" >&2; exit 1; }

tmp=$(mktemp -d /tmp/qb-determinism-XXXXXX)
# Kept on a failure, for a look at the frames.
trap 'echo "check-determinism: frames kept in $tmp" >&2' ERR

# every STEP-th frame from FIRST to LAST, comma-separated
frame_list() { seq -s, "$1" "$2" "$3"; }

# run NAME ARGS...: the same run on both runners, then the comparison
run() {
  local name=$1; shift
  mkdir -p "$tmp/$name/desktop" "$tmp/$name/$target" "$tmp/$name/home-d" "$tmp/$name/home-t"
  "$desktop/quillbrine-headless" "$@" --out "$tmp/$name/desktop" --home "$tmp/$name/home-d" >/dev/null
  "${emulator[@]}" "$handheld/quillbrine-headless" "$@" --out "$tmp/$name/$target" \
    --home "$tmp/$name/home-t" >/dev/null
  printf '%-28s' "$name:"
  python3 tools/handheld/compare_frames.py "$tmp/$name/desktop" "$tmp/$name/$target"
}

run "scripted start (seed 7)" --seed 7 --frames 1700 --input runner/examples/start-game.txt \
  --dump-at "$(frame_list 0 3 1699)"
for seed in $seeds; do
  run "autopilot seed $seed" --seed "$seed" --frames "$frames" --source autopilot \
    --dump-at "$(frame_list 0 5 $((frames - 1)))"
done
run "random buttons (seed 3)" --seed 3 --frames 2000 --source random \
  --dump-at "$(frame_list 0 10 1999)"

for wav in "$desktop"/data/*.wav; do
  cmp -s "$wav" "$handheld/data/$(basename "$wav")" || {
    echo "check-determinism: $(basename "$wav") differs from the desktop build's" >&2; exit 1; }
done
echo "sound files: $(ls "$desktop"/data/*.wav | wc -l) identical"
rm -rf "$tmp"
