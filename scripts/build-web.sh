#!/usr/bin/env bash
# Builds the game for a browser into dist/web/ (index.html, controls.js and .css, update.js,
# quillbrine.js and its gzipped WebAssembly, the sound worker that makes the fifteen sounds in
# the page, the service worker, the web app manifest and its icons), with Emscripten; --serve
# then serves dist/web/ on 127.0.0.1.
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

./scripts/install-deps.sh emscripten node-acorn nodejs python3-pil nlohmann-json3-dev node-qrcode-generator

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
mkdir -p dist/web
cp web/controls.js web/controls.css web/update.js web/manifest.webmanifest build-web/wasm/quillbrine.js build-web/wasm/sound-worker.js \
  web/board-sheet.js dist/web/
# The page names the version under the picture, the same text as the runner's --version.
version_text=$(sed -n 's/.*return "\(.*\)";.*/\1/p' build-web/wasm/generated/version.cpp)
sed "s/@QB_VERSION@/${version_text:-$(scripts/version.sh)}/" web/index.html >dist/web/index.html
# Where the page looks for a daily board: the folder above its own (a board serves the game
# under /play/); a host edits it to name a board elsewhere, or "" for none (docs/web.md).
printf '{"board": "../"}\n' > dist/web/board.json
# The QR code maker of the link that moves a name, Debian's, loaded only when that box opens.
qr=$(dpkg -L node-qrcode-generator | grep -m1 '/qrcode\.js$')
cp "$qr" dist/web/qrcode.js
# The WebAssembly goes gzipped (the page unpacks it, web/unpack.js); no sounds go at all, the
# page makes them (web/sounds.js).
for wasm in quillbrine sound-worker; do
  gzip -9 -n -c "build-web/wasm/$wasm.wasm" > "dist/web/$wasm.wasm.gz"
done
# The same bytes as a script, for a frame sandboxed without its own origin, which may fetch
# nothing from its site (web/unpack.js loads it only there).
{ printf 'self.qbWasmBase64 = "'; base64 -w0 dist/web/quillbrine.wasm.gz; printf '";\n'; } \
  > dist/web/quillbrine-wasm.js
# The installed page's icons: the handheld's 32 x 32 icon, each pixel a square block (with
# Debian's Python, whose python3-pil is installed above).
/usr/bin/python3 -c '
import sys
from PIL import Image
icon = Image.open(sys.argv[1])
for size in (192, 512):
    icon.resize((size, size), Image.NEAREST).save(f"{sys.argv[2]}/icon-{size}.png", optimize=True)
' tools/handheld/icon.png dist/web
# The service worker's cache is named after the build (the game's version, the CMake project
# version when there is one, and a digest of the page's files, so any new build replaces it)
# and after the page's folder on its site, which the worker adds itself.
version=$(sed -nE 's/^project\([A-Za-z_]+ +VERSION +([0-9][0-9A-Za-z.]*).*/\1/p' CMakeLists.txt | head -n1)
digest=$(cd dist/web && LC_ALL=C ls | xargs cat | sha256sum | cut -c1-12)
build="${version:-build}-$digest"
sed "s/^var build = \".*\";/var build = \"$build\";/" web/sw.js > dist/web/sw.js
grep -q "\"$build\"" dist/web/sw.js || { echo "build-web: could not name the build in sw.js" >&2; exit 1; }
echo "build-web: dist/web/ is ready: build $build, $(cat dist/web/* | wc -c) bytes in all"
echo "build-web: serve it with scripts/build-web.sh --serve"
