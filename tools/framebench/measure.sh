#!/usr/bin/env bash
# measure.sh BUILD_DIR SEED FRAMES [FIRST_LEVEL [FULL_FROM_LEVEL]]: instructions per frame of the game's own
# work (everything runFrame does: the screen of the frame, buttons, vibration, clear),
# counted by callgrind frame by frame while the autopilot plays, reported per level.
# Use a release build on x86-64. The one-off loading frame (sounds read from disk) is
# reported on its own line and left out of the per-level figures. From FULL_FROM_LEVEL on
# the bench keeps the sea full of pirates (as many as the level allows).
set -euo pipefail
build=${1:?usage: measure.sh BUILD_DIR SEED FRAMES [FIRST_LEVEL [FULL_FROM_LEVEL]]}
seed=${2:?seed}
frames=${3:?frames}
first=${4:-0}
full=${5:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
valgrind --tool=callgrind --collect-atstart=no --dump-line=no --dump-instr=no \
  --combine-dumps=yes --callgrind-out-file="$work/cg.out" \
  "$build/quillbrine-framebench" "$seed" "$frames" "$work/home" "$first" "$full" 2>"$work/log" |
  sed 's/^/run: /'
awk '
  /^desc: Trigger: Client Request: frame / {
    frame = $6; state = $8; level = $10; pirates = $12; overlay = $14; next
  }
  /^summary: / {
    n = $2
    if (state == 0) { printf "loading frame %d: %d instructions (sounds read once)\n", frame, n; next }
    count[level]++; sum[level] += n
    if (n > max[level]) { max[level] = n; worst[level] = frame; wstate[level] = state; wpirates[level] = pirates; woverlay[level] = overlay }
    if (pirates > most[level]) most[level] = pirates
    all++; total += n
    if (n > top) { top = n; topFrame = frame }
    if (level > highest) highest = level
  }
  END {
    printf "%-6s %8s %14s %14s %10s %s\n", "level", "frames", "mean", "worst", "pirates", "worst frame (state, pirates, overlay)"
    for (l = 0; l <= highest; l++) if (count[l])
      printf "%-6d %8d %14.0f %14d %10d %d (%d, %d, %d)\n", l, count[l], sum[l] / count[l], max[l], most[l], worst[l], wstate[l], wpirates[l], woverlay[l]
    printf "all    %8d %14.0f %14d            frame %d\n", all, total / all, top, topFrame
  }' "$work/cg.out"
