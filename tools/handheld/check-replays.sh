#!/usr/bin/env bash
# Plays the committed replays (tests/replays/*.qbr) on a handheld build's runner under qemu
# and checks that each ends with the recorded gold and last picture.
#   tools/handheld/check-replays.sh [TARGET]     (default armv5)
set -euo pipefail
cd "$(dirname "$0")/../.."
target=${1:-armv5}
runner=build-handheld/$target/quillbrine-headless
case "$target" in arm64) emulator=qemu-aarch64 ;; *) emulator=qemu-arm ;; esac
[ -x "$runner" ] || {
  echo "check-replays: no $target runner in build-handheld/$target/ (scripts/build-handheld.sh $target)" >&2
  exit 1; }
for replay in tests/replays/*.qbr; do
  "$emulator" "$runner" --replay "$replay" --verify --present no | tail -1
done
