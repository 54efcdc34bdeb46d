#!/usr/bin/env bash
# Makes every artefact of a release into dist/, named with the version of CMakeLists.txt:
#   quillbrine-VERSION-linux-x86_64.tar.gz   the desktop game as installed (bin/, share/)
#   quillbrine-VERSION-armv5.zip, -armv7.zip, -arm64.zip   the handheld zips
#   quillbrine-VERSION-web.zip               the browser page
#   SHA256SUMS                               for `sha256sum -c SHA256SUMS` in dist/
# and runs each one's own check: the desktop test suite (with the install tree), the
# handhelds' --check under qemu, the browser test. It takes long; CI does not run it.
# Usage: scripts/release.sh [--allow-dirty] [--no-check]
#   --allow-dirty  build even when the checkout has changes or files git does not know
#   --no-check     make the artefacts only
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

allow_dirty=0
check=1
for arg in "$@"; do
  case "$arg" in
    --allow-dirty) allow_dirty=1 ;;
    --no-check) check=0 ;;
    *) echo "usage: scripts/release.sh [--allow-dirty] [--no-check]" >&2; exit 2 ;;
  esac
done
jobs=${JOBS:-2}
version=$(scripts/version.sh)
arch=$(uname -m)
step() { echo "== release $version: $1"; }

# A release is built from what is committed: changed or unknown files (which the build's
# globs would pick up) make it refuse.
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  if [ "$allow_dirty" -eq 0 ]; then
    echo "release: not a git checkout, so whether the tree is clean cannot be told" \
         "(--allow-dirty builds anyway)" >&2
    exit 1
  fi
elif [ -n "$(git status --porcelain)" ]; then
  if [ "$allow_dirty" -eq 0 ]; then
    echo "release: the tree has changes (git status); commit them or pass --allow-dirty:" >&2
    git status --short | head -20 >&2
    exit 1
  fi
  echo "release: building from a tree with changes (--allow-dirty)"
fi

mkdir -p dist
rm -f dist/quillbrine-"$version"-* dist/SHA256SUMS
tarball=quillbrine-$version-linux-$arch.tar.gz
webzip=quillbrine-$version-web.zip
handhelds=(armv5 armv7 arm64)
stage=$root/build-release/stage
rm -rf "$stage"
mkdir -p "$stage"

# Archives carry the commit's time and no owner, so the same commit packs the same bytes.
stamp=$(git log -1 --format=%ct 2>/dev/null || date +%s)

step "desktop build (build-release/desktop)"
./scripts/install-deps.sh --board --tests
tests=OFF
[ "$check" -eq 1 ] && tests=ON
cmake -S . -B build-release/desktop -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQB_TESTS=$tests >/dev/null
cmake --build build-release/desktop -j"$jobs"
tree=quillbrine-$version
cmake --install build-release/desktop --prefix "$stage/$tree" --strip >/dev/null
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$stamp" \
    -C "$stage" -cf - "$tree" | gzip -9n >"dist/$tarball"
echo "   dist/$tarball: $("$stage/$tree/bin/quillbrine" --version)"
if [ "$check" -eq 1 ]; then
  step "check: desktop tests, the install tree among them"
  (cd build-release/desktop && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
     ctest --output-on-failure -j"$jobs" >ctest.log 2>&1) ||
    { tail -40 build-release/desktop/ctest.log >&2; exit 1; }
  grep "tests passed" build-release/desktop/ctest.log | sed 's/^/   /'
fi

# Each handheld is built and, unless --no-check, checked under qemu in one run.
check_flag=()
[ "$check" -eq 1 ] && check_flag=(--check)
for target in "${handhelds[@]}"; do
  step "handheld $target"
  ./scripts/build-handheld.sh "$target" "${check_flag[@]}"
done

step "browser page"
./scripts/build-web.sh
rm -rf "$stage/web"
mkdir -p "$stage/web"
cp -a dist/web "$stage/web/quillbrine-$version-web"
find "$stage/web" -exec touch -h -d "@$stamp" {} +
(cd "$stage/web" && find "quillbrine-$version-web" | LC_ALL=C sort | zip -qX -@ "$root/dist/$webzip")
echo "   dist/$webzip"
if [ "$check" -eq 1 ]; then
  step "check: browser (scripts/test-web.sh)"
  ./scripts/test-web.sh
fi

step "SHA256SUMS"
artefacts=("$tarball")
for target in "${handhelds[@]}"; do artefacts+=("quillbrine-$version-$target.zip"); done
artefacts+=("$webzip")
(cd dist && sha256sum "${artefacts[@]}" >SHA256SUMS && sha256sum -c --quiet SHA256SUMS)
sed 's/^/   /' dist/SHA256SUMS
echo "== release $version: done, dist/ holds ${#artefacts[@]} artefacts and SHA256SUMS" \
  "$([ "$check" -eq 1 ] && echo "(all checked)" || echo "(not checked: --no-check)")"
