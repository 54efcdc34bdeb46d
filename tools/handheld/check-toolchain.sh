#!/usr/bin/env bash
# The handheld toolchain files must refuse, with a message naming what is missing, a machine
# without the cross compiler and a build without the target's libraries.
#   tools/handheld/check-toolchain.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
tmp=$(mktemp -d /tmp/qb-toolchain-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin"
ln -s "$(command -v cmake)" "$tmp/bin/cmake"

# expect_refusal NAME MESSAGE CMAKE-ARGS...: configuring must fail and print MESSAGE
expect_refusal() {
  local name=$1 message=$2; shift 2
  rm -rf "$tmp/build"
  if "$@" -S . -B "$tmp/build" >"$tmp/out.txt" 2>&1; then
    echo "check-toolchain: $name: configuring succeeded" >&2; exit 1
  fi
  tr '\n' ' ' <"$tmp/out.txt" | tr -s ' ' | grep -qF "$message" || {
    echo "check-toolchain: $name: no message \"$message\":" >&2; cat "$tmp/out.txt" >&2; exit 1; }
}

for file in cmake/toolchains/armv5.cmake cmake/toolchains/armv7.cmake cmake/toolchains/arm64.cmake; do
  triplet=$(sed -n 's/^set(QB_TARGET_TRIPLET \(.*\))$/\1/p' "$file")
  # A PATH with cmake and nothing else: no cross compiler to be found.
  expect_refusal "$file without a compiler" "The cross compiler $triplet-g++ is not installed" \
    env PATH="$tmp/bin" cmake -DCMAKE_TOOLCHAIN_FILE="$PWD/$file" -DQB_HANDHELD_SYSROOT="$tmp"
  if command -v "$triplet-g++" >/dev/null; then
    expect_refusal "$file without libraries" "QB_HANDHELD_SYSROOT must name the folder" \
      cmake -DCMAKE_TOOLCHAIN_FILE="$PWD/$file" -DQB_HANDHELD_SYSROOT="$tmp"
  fi
done
echo "toolchain files: a missing cross compiler and missing libraries are refused by name"
