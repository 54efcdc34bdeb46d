#!/usr/bin/env bash
# Tests the browser build: builds it (scripts/build-web.sh), checks its rand() sequence against
# this machine's C library, compares the headless runner built for Node with the desktop
# runner frame by frame, then plays the page in headless Chromium against the desktop frames,
# weighs and takes it offline there, and plays it in Firefox and WebKit too.
# CI runs it after scripts/test.sh, whose build/ supplies the desktop runner.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/build-web.sh
./scripts/install-deps.sh --tests chromium firefox-esr webkit2gtk-driver xvfb xauth
jobs=$(nproc 2>/dev/null || echo 2)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== rand() of the browser build against the C library"
g++ -std=c++17 -O2 -Wall -Wextra -I. tests/web/desktop_rand_check.cpp platform/web_random.cpp \
  -o "$work/desktop_rand_check"
"$work/desktop_rand_check"

echo "== the Node build's frames against the desktop runner's"
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -j"$jobs" --target quillbrine-headless >/dev/null
desktop="$PWD/build/quillbrine-headless"
node_flags=()
# Emscripten's Node loader reads the .wasm from disk only when Node has no fetch of its own.
if node --no-experimental-fetch -e 0 2>/dev/null; then node_flags=(--no-experimental-fetch); fi
web_runner="$PWD/build-web/wasm/quillbrine-headless.js"
mkdir -p "$work/run"
ln -s "$PWD/build-web/data" "$work/run/data"

# name seed frames every source-arguments...
compare_run() {
  local name=$1 seed=$2 frames=$3 every=$4
  shift 4
  local at
  at=$(seq -s, 0 "$every" $((frames - 1)))
  mkdir -p "$work/$name/home-desktop" "$work/$name/home-web"
  (cd build && "$desktop" --seed "$seed" --frames "$frames" "$@" --dump-at "$at" \
     --out "$work/$name/desktop" --home "$work/$name/home-desktop" >/dev/null)
  (cd "$work/run" && node "${node_flags[@]}" "$web_runner" --seed "$seed" --frames "$frames" "$@" \
     --dump-at "$at" --out "$work/$name/web" --home "$work/$name/home-web" >/dev/null)
  echo -n "$name: "
  node tests/web/compare_frames.js "$work/$name/desktop" "$work/$name/web"
  cmp "$work/$name/home-desktop/.Quillbrine/score" "$work/$name/home-web/.Quillbrine/score"
  rm -rf "${work:?}/$name"
}
compare_run start-game 7 1700 1 --input "$PWD/runner/examples/start-game.txt"
compare_run autopilot 13 8000 5 --source autopilot
compare_run random-buttons 21 6000 5 --source random
compare_run daily-voyage 5 4000 5 --source autopilot --daily 2027-01-09

echo "== the committed replays in the Node build"
for replay in tests/replays/*.qbr; do
  (cd "$work/run" && node "${node_flags[@]}" "$web_runner" --replay "$OLDPWD/$replay" --verify \
     --present no | tail -1)
  # The verdict a score board reads is the desktop runner's, word for word but the version.
  cmp <(cd "$work/run" && node "${node_flags[@]}" "$web_runner" --replay "$OLDPWD/$replay" --verify \
          --json | sed 's/"version":.*//') \
      <("$desktop" --replay "$replay" --verify --json 2>/dev/null | sed 's/"version":.*//')
done

echo "== the page in headless Chromium"
# The desktop frames the page must show: a fresh home, one with a saved best score, one with
# a bad stored value.
for home in fresh saved bad; do mkdir -p "$work/browser/home-$home/.Quillbrine"; done
printf 4321 > "$work/browser/home-saved/.Quillbrine/score"
printf abc > "$work/browser/home-bad/.Quillbrine/score"
for home in fresh saved bad; do
  (cd build && "$desktop" --seed 7 --frames 1640 --input "$PWD/../runner/examples/start-game.txt" \
     --dump-at 4,5,6,7,8,9,10,11,12,30,880,1190,1550,1630 --out "$work/browser/$home" \
     --home "$work/browser/home-$home" >/dev/null)
done
# The touch, gamepad and web-key walk (tests/web/touch_test.js).
mkdir -p "$work/browser/home-touch"
(cd build && "$desktop" --seed 7 --frames 1640 --input "$PWD/../tests/web/touch-walk.txt" \
   --dump-at 4,30,1190,1450,1550,1630 --out "$work/browser/touch" --home "$work/browser/home-touch" >/dev/null)
# A replay watched in the page (tests/web/replay_test.js): the desktop's frames of it.
replay_frames=$(node -e 'console.log(require("./tests/web/replay_test.js").watchedFrames().join())')
(cd build && "$desktop" --replay "$OLDPWD/tests/replays/new-best.qbr" --dump-at "$replay_frames" \
   --out "$work/browser/replay" >/dev/null)
node tests/web/browser_test.js dist/web runner/examples/start-game.txt "$work/browser"

echo "== the light page in headless Chromium: first visit, sounds, offline, a new build"
node tests/web/light_page_test.js dist/web runner/examples/start-game.txt "$work/browser" build-web/data

echo "== saves, copies and hosts in headless Chromium: racing tabs, copies side by side, a site root, a new build, no storage, frames"
node tests/web/storage_test.js dist/web

echo "== the page in Firefox (headless, WebDriver BiDi), and the same saves, copies and hosts"
# Node 20 has its WebSocket client behind a flag; later versions have it by default.
ws_flags=()
if ! node -e 'process.exit(typeof WebSocket === "function" ? 0 : 1)'; then ws_flags=(--experimental-websocket); fi
node "${ws_flags[@]}" tests/web/firefox_test.js dist/web runner/examples/start-game.txt "$work/browser" build-web/data

echo "== the page in WebKit (MiniBrowser under Xvfb, classic WebDriver)"
xvfb-run -a node tests/web/webkit_test.js dist/web runner/examples/start-game.txt "$work/browser" build-web/data

echo "test-web: all passed in $SECONDS s"
