#!/usr/bin/env bash
# soak.sh: plays many games in the headless runner of a sanitizer build (AddressSanitizer,
# leak checking and UndefinedBehaviorSanitizer), half with the autopilot and half with
# random buttons, over many seeds. Any sanitizer report, a non-zero exit or a run that
# takes far too long (a hang) fails the soak.
#
#   tools/soak/soak.sh [BUILD_DIR] [FRAMES_PER_SOURCE] [FRAMES_PER_RUN]
#
# BUILD_DIR defaults to build-asan (configured and built here with -DQB_SANITIZE=ON when it
# has no runner yet); FRAMES_PER_SOURCE defaults to 200000, FRAMES_PER_RUN to 20000.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build-asan}
total=${2:-200000}
perRun=${3:-20000}
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 2 ] && jobs=2

if [ ! -x "$build/quillbrine-headless" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQB_SANITIZE=ON >/dev/null
  cmake --build "$build" -j"$jobs" --target quillbrine-headless
fi
runner=$(cd "$build" && pwd)/quillbrine-headless

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QB_AUTOPILOT_LOG=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=$(( (total + perRun - 1) / perRun ))
# A run of 20000 frames takes well under a minute even in a sanitizer build; ten times
# that is a hang.
limit=$(( perRun / 40 + 120 ))
failed=0
levelMax=0
games=0

for source in autopilot random; do
  for ((i = 1; i <= runs; i++)); do
    seed=$(( 1000 * i + ${#source} ))
    home="$work/home-$source-$i"
    mkdir -p "$home"
    log="$work/$source-$i.log"
    status=0
    QB_INPUT_SEED=$seed timeout "$limit" "$runner" --seed "$seed" --frames "$perRun" \
      --source "$source" --home "$home" --out "$work" >"$log" 2>&1 || status=$?
    if [ $status -ne 0 ] || grep -q -E "ERROR: |runtime error|LeakSanitizer" "$log"; then
      echo "soak: $source seed $seed failed (exit $status); log follows" >&2
      tail -40 "$log" >&2
      failed=1
      continue
    fi
    level=$(awk '/ level /{ for (k = 1; k < NF; k++) if ($k == "level" && $(k+1) > m) m = $(k+1) } END { print m + 0 }' "$log")
    [ "$level" -gt "$levelMax" ] && levelMax=$level
    games=$(( games + $(grep -c "state 3 " "$log" || true) ))
    echo "soak: $source seed $seed: $perRun frames, highest level $level"
  done
done

echo "soak: $((runs * perRun)) frames per source, $games games started, highest level $levelMax"
if [ $failed -ne 0 ]; then
  echo "soak: FAILED" >&2
  exit 1
fi
echo "soak: passed"
