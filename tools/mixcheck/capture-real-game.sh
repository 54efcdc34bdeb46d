#!/usr/bin/env bash
# Captures the real game's mixed sound while a player's keys are pressed through a busy
# stretch: the instructions read page by page (the captain's voice over the menu music), then
# a minute at sea steering and firing both broadsides. The game runs in a virtual X display
# (Xvfb), its keys come from xdotool, and SDL's disk audio driver writes the mixer's output.
# Prints the full-scale count of the capture (qb-mixcheck count).
#
#   tools/mixcheck/capture-real-game.sh BUILD_DIR DATA_DIR OUT.raw [DISPLAY_NUMBER]
#
# BUILD_DIR holds quillbrine and qb-mixcheck; DATA_DIR the fifteen sound files to play (the
# build's own data/, or another set to compare). The best score lives in a fresh home, so
# "Play" shows the instructions first.
set -euo pipefail

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$0: needs $tool (Debian packages xvfb, xdotool)" >&2; exit 1; }
done
[ $# -ge 3 ] || { echo "usage: $0 BUILD_DIR DATA_DIR OUT.raw [DISPLAY_NUMBER]" >&2; exit 2; }
build=$(cd "$1" && pwd)
data=$(cd "$2" && pwd)
out=$3
case $out in /*) ;; *) out=$PWD/$out ;; esac
display=:${4:-97}

work=$(mktemp -d)
xvfb_pid=
game_pid=
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 640x480x16 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
export DISPLAY=$display

mkdir -p "$work/home"
ln -s "$data" "$work/data"
rm -f "$out"
(cd "$work" && HOME="$work/home" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out" \
   SDL_DISKAUDIODELAY=46 exec "$build/quillbrine") &
game_pid=$!

window=$(xdotool search --sync --name Quillbrine | head -n 1)
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"

# A button acts when it is let go; hold it a few frames (40 a second) like a thumb does.
tap() { xdotool keydown "$1"; sleep 0.1; xdotool keyup "$1"; }
hold() { xdotool keydown "$@"; }
let_go() { xdotool keyup "$@"; }

sleep 1.5
for _ in 1 2 3; do tap Alt_L; sleep 0.6; done   # three credits pages
tap Alt_L                                       # Play: the instructions come first
for _ in $(seq 1 26); do sleep 1.5; tap Alt_L; done   # read each page as it is typed
for _ in 1 2 3 4 5 6; do sleep 1.2; tap Alt_L; done   # score card and the greeting
sleep 1

# At sea: sail east then south-east, firing both broadsides while steering.
hold Right; sleep 4
for round in $(seq 1 40); do
  tap Alt_L; sleep 0.25; tap Control_L; sleep 0.25
  if [ "$round" -eq 10 ]; then let_go Right; hold Down Right; fi
  if [ "$round" -eq 25 ]; then let_go Down Right; hold Up; fi
done
let_go Up
for _ in $(seq 1 20); do tap Alt_L; sleep 0.3; done

xdotool key Control_R   # quit
wait "$game_pid" || true
game_pid=
"$build/qb-mixcheck" count "$out"
