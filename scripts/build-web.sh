#!/usr/bin/env bash
# Builds the game for a browser into dist/web/ (index.html, quillbrine.js, quillbrine.wasm and
# the fifteen sounds in data/), with Emscripten; --serve then serves dist/web/ on 127.0.0.1.
# Also builds the headless runner for Node (build-web/wasm/quillbrine-headless.js), which the
# browser test compares with the desktop runner.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--serve" ]; then
  port="${2:-8000}"
  [ -f dist/web/index.html ] || { echo "build-web: run scripts/build-web.sh first" >&2; exit 1; }
  echo "Quillbrine: http://127.0.0.1:$port/"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory dist/web
fi

./scripts/install-deps.sh emscripten node-acorn nodejs

# Debian's emscripten runs its JavaScript tools with acorn from Debian's node modules.
acorn_dir=$(dpkg -L node-acorn | grep -m1 '/node_modules/acorn$\|/nodejs/acorn$' || true)
if [ -n "$acorn_dir" ]; then
  export NODE_PATH="$(dirname "$acorn_dir")${NODE_PATH:+:$NODE_PATH}"
fi
jobs=$(nproc 2>/dev/null || echo 2)

# The art packer and the synthesiser run on this machine; their output feeds the web build.
cmake -S . -B build-web/host -DQB_TESTS=OFF >/dev/null
cmake --build build-web/host -j"$jobs" --target artpack qb-synth
mkdir -p build-web/host/generated build-web/data
build-web/host/tools/artpack/artpack assets/art_manifest.txt assets/sheets assets/art.h \
  build-web/host/generated/art_data.cpp.new
if ! cmp -s build-web/host/generated/art_data.cpp.new build-web/host/generated/art_data.cpp; then
  mv build-web/host/generated/art_data.cpp.new build-web/host/generated/art_data.cpp
else
  rm build-web/host/generated/art_data.cpp.new
fi
build-web/host/tools/synth/qb-synth build-web/data

emcmake cmake -S web -B build-web/wasm -DCMAKE_BUILD_TYPE=Release \
  -DQB_ART_DATA="$PWD/build-web/host/generated/art_data.cpp" >/dev/null
cmake --build build-web/wasm -j"$jobs"

rm -rf dist/web
mkdir -p dist/web/data
cp build-web/wasm/quillbrine.js build-web/wasm/quillbrine.wasm dist/web/
# The page names the version under the picture, the same text as the runner's --version.
version=$(sed -n 's/.*return "\(.*\)";.*/\1/p' build-web/wasm/generated/version.cpp)
sed "s/@QB_VERSION@/${version:-$(scripts/version.sh)}/" web/index.html >dist/web/index.html
cp build-web/data/*.wav dist/web/data/
echo "build-web: dist/web/ is ready; serve it with scripts/build-web.sh --serve"
