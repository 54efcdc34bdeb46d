#!/usr/bin/env bash
# measure.sh BUILD_DIR [WIDTHxHEIGHT [DEPTH [SECONDS]]]: the real game's frame rate in an X11
# window of that size (3840x2160) on a virtual X server (Xvfb) of that depth (16 or 24). The
# game opens its usual window, which is then resized to the size asked for, as a player
# dragging its border would; the frames it presents are counted by a preloaded SDL_Flip
# (flipcount.c) and printed every five seconds, with the CPU the game and the X server used
# per frame (on a busy machine the rate can fall short while the CPU per frame still shows
# whether a core could hold 40 frames a second).
# Needs xvfb, xdotool and a C compiler.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: measure.sh BUILD_DIR [WIDTHxHEIGHT [DEPTH [SECONDS]]]}" && pwd)
size=${2:-3840x2160}
depth=${3:-16}
length=${4:-20}
work=$(mktemp -d)
display=:$((90 + RANDOM % 100))
cleanup() {
  [ -n "${game:-}" ] && kill "$game" 2>/dev/null || true
  [ -n "${server:-}" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cc -O2 -shared -fPIC -o "$work/flipcount.so" "$here/flipcount.c" -ldl
Xvfb "$display" -screen 0 "${size}x${depth}" -nolisten tcp >"$work/xvfb.log" 2>&1 &
server=$!
sleep 2
mkdir -p "$work/home"
(cd "$build" && DISPLAY=$display HOME="$work/home" SDL_AUDIODRIVER=dummy \
   LD_PRELOAD="$work/flipcount.so" exec ./quillbrine 2>"$work/game.log") &
game=$!
sleep 2
DISPLAY=$display xdotool search --sync --name '^Quillbrine$' windowsize "${size%x*}" "${size#*x}"
sleep 1
DISPLAY=$display xwininfo -name Quillbrine | awk '/Width|Height|Depth/ {printf "%s ", $0} END {print ""}'
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
before=$(cpu "$game")
serverBefore=$(cpu "$server")
sleep "$length"
after=$(cpu "$game")
serverAfter=$(cpu "$server")
grep flipcount "$work/game.log" | tail -n $((length / 5))
frames=$(grep -o '[0-9.]* frames' "$work/game.log" | tail -n $((length / 5)) | awk '{n += $1 * 5} END {print n}')
report() {
  awk -v t="$2" -v hz="$ticks" -v s="$length" -v n="$frames" -v who="$1" \
    'BEGIN { printf "%s: %.0f %% of a core over the last %d s, %.1f ms of CPU a frame\n", who, 100 * t / hz / s, s, 1000 * t / hz / n }'
}
report "game" $((after - before))
report "X server" $((serverAfter - serverBefore))
