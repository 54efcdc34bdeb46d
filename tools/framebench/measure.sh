#!/usr/bin/env bash
# measure.sh BUILD_DIR SEED FRAMES [FIRST_LEVEL [FULL_FROM_LEVEL]]: instructions per frame,
# counted by callgrind frame by frame while the autopilot plays, reported per level in three
# parts: the game's own work (everything runFrame does but presenting: the screen of the
# frame, buttons, vibration, clear), the presentation (presentFrame onto the 320 x 240,
# 16-bit video mode of the dummy video driver) and the whole frame, their sum. Each has its
# mean and its worst frame. Use a release build on x86-64. The one-off loading frame (sounds
# read from disk) is reported on its own line and left out of the per-level figures. From
# FULL_FROM_LEVEL on the bench keeps the sea full of pirates (as many as the level allows).
# With KEEP_PROFILE=FILE the callgrind output is kept there, for callgrind_annotate. With
# RECORD=yes the session is recorded for replays, as the game does, to compare the cost. With
# QB_WINDOW=WIDTHxHEIGHT (for example 3840x2160) the presentation is onto a mode of that size.
set -euo pipefail
build=${1:?usage: measure.sh BUILD_DIR SEED FRAMES [FIRST_LEVEL [FULL_FROM_LEVEL]]}
seed=${2:?seed}
frames=${3:?frames}
first=${4:-0}
full=${5:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
record=()
if [ "${RECORD:-no}" = yes ]; then record=(record); fi
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
valgrind --tool=callgrind --collect-atstart=no --dump-line=no --dump-instr=no \
  --combine-dumps=yes --callgrind-out-file="$work/cg.out" \
  "$build/quillbrine-framebench" "$seed" "$frames" "$work/home" "$first" "$full" \
  "${record[@]}" 2>"$work/log" |
  sed 's/^/run: /'
awk '
  /^desc: Trigger: Client Request: frame / {
    frame = $6; state = $8; level = $10; pirates = $12; overlay = $14; part = $16; next
  }
  /^desc: Trigger: / { part = ""; next }   # the dump at exit holds nothing of a frame
  /^summary: / {
    n = $2
    if (part == "") next
    if (part == "game") { game = n; next }
    if (state == 0) {
      printf "loading frame %d: %d instructions of work (sounds read once), %d presenting\n", frame, game, n
      next
    }
    whole = game + n
    count[level]++; gsum[level] += game; psum[level] += n; fsum[level] += whole
    if (game > gmax[level]) gmax[level] = game
    if (n > pmax[level]) pmax[level] = n
    if (whole > fmax[level]) { fmax[level] = whole; worst[level] = frame; wstate[level] = state; wpirates[level] = pirates; woverlay[level] = overlay }
    if (pirates > most[level]) most[level] = pirates
    all++; gall += game; pall += n; fall += whole
    if (game > gtop) gtop = game
    if (n > ptop) ptop = n
    if (whole > ftop) { ftop = whole; topFrame = frame }
    if (level > highest) highest = level
  }
  END {
    printf "%-5s %7s %10s %10s %10s %10s %10s %10s %7s %s\n", "", "", "game", "", "present", "", "frame", "", "", ""
    printf "%-5s %7s %10s %10s %10s %10s %10s %10s %7s %s\n", "level", "frames", "mean", "worst", "mean", "worst", "mean", "worst", "pirates", "worst frame (state, pirates, overlay)"
    for (l = 0; l <= highest; l++) if (count[l])
      printf "%-5d %7d %10.0f %10d %10.0f %10d %10.0f %10d %7d %d (%d, %d, %d)\n", l, count[l], gsum[l] / count[l], gmax[l], psum[l] / count[l], pmax[l], fsum[l] / count[l], fmax[l], most[l], worst[l], wstate[l], wpirates[l], woverlay[l]
    printf "%-5s %7d %10.0f %10d %10.0f %10d %10.0f %10d         frame %d\n", "all", all, gall / all, gtop, pall / all, ptop, fall / all, ftop, topFrame
  }' "$work/cg.out"
if [ -n "${KEEP_PROFILE:-}" ]; then cp "$work/cg.out" "$KEEP_PROFILE"; fi
