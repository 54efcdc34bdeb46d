#!/usr/bin/env bash
# measure.sh BUILD_DIR [MEGABYTES [SAVES [gameover]]]: the time one save of a new best score
# takes (with "gameover": the whole game-over frame's saving, the score and the replays) while
# MEGABYTES (600) of unrelated data wait unwritten in the page cache, as a download or a copy
# would leave them. The data is written by dd without any flush, beside the save folder.
set -euo pipefail
build=${1:?usage: measure.sh BUILD_DIR [MEGABYTES [SAVES [gameover]]]}
megabytes=${2:-600}
saves=${3:-5}
mode=${4:-}
work=$(mktemp -d -p "${TMPDIR:-/var/tmp}")
trap 'rm -rf "$work"' EXIT
mkdir "$work/home"
"$build/quillbrine-savetime" "$work/home" 1 >/dev/null   # the folder and file exist first
echo "quiet system:"
sync
"$build/quillbrine-savetime" "$work/home" "$saves" $mode
dd if=/dev/zero of="$work/pending" bs=1M count="$megabytes" status=none
echo "with $megabytes MB pending ($(awk '/^Dirty:/ {printf "%d MB dirty", $2 / 1024}' /proc/meminfo)):"
"$build/quillbrine-savetime" "$work/home" "$saves" $mode
