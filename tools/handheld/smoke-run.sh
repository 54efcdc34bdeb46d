#!/usr/bin/env bash
# Starts the real game from a handheld zip under qemu, as a device would run it from its card
# but with SDL's dummy video and disk audio drivers: it must start, create the score file,
# play sound that is not silence, and end with status 0 on SIGTERM.
#   tools/handheld/smoke-run.sh [TARGET]      (default armv5; reads dist/quillbrine-VERSION-TARGET.zip)
set -euo pipefail
cd "$(dirname "$0")/../.."
target=${1:-armv5}
zip_file=dist/quillbrine-$(scripts/version.sh)-$target.zip
# armv5 runs on an ARM926 CPU, as the handheld has: an instruction it lacks fails here.
case "$target" in arm64) emulator=(qemu-aarch64) ;; armv5) emulator=(qemu-arm -cpu arm926) ;; *) emulator=(qemu-arm) ;; esac
[ -f "$zip_file" ] || { echo "smoke-run: no $zip_file (scripts/build-handheld.sh $target)" >&2; exit 1; }

tmp=$(mktemp -d /tmp/qb-smoke-XXXXXX)
game=""
cleanup() {
  [ -n "$game" ] && kill -KILL "$game" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "smoke-run: FAILED: $*" >&2; exit 1; }

unzip -q "$zip_file" -d "$tmp"
mkdir -p "$tmp/home"
for f in quillbrine quillbrine.sh quillbrine-daily.sh icon.png README.txt; do
  [ -f "$tmp/quillbrine/$f" ] || fail "the zip lacks quillbrine/$f"
done
[ "$(ls "$tmp"/quillbrine/data/*.wav | wc -l)" -eq 15 ] || fail "the zip does not hold fifteen sounds"

# The game reads ./data/, as the launcher arranges by changing to the game's folder.
(cd "$tmp/quillbrine" &&
   exec env HOME="$tmp/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk \
     SDL_DISKAUDIOFILE="$tmp/sound.raw" "${emulator[@]}" ./quillbrine) >"$tmp/log.txt" 2>&1 &
game=$!

score=$tmp/home/.Quillbrine/score
for _ in $(seq 1 600); do
  [ -f "$score" ] && [ -s "$tmp/sound.raw" ] && [ "$(stat -c %s "$tmp/sound.raw")" -gt 200000 ] && break
  kill -0 "$game" 2>/dev/null || { cat "$tmp/log.txt" >&2; fail "the game ended by itself"; }
  sleep 0.1
done
[ -f "$score" ] || fail "no score file after a minute"
[ -f "$tmp/sound.raw" ] || fail "no sound written"

kill -TERM "$game"
status=0
wait "$game" || status=$?
game=""
[ "$status" -eq 0 ] || { cat "$tmp/log.txt" >&2; fail "status $status after SIGTERM, not 0"; }

# 16-bit stereo samples: the menu tune must be more than silence.
loud=$(python3 - "$tmp/sound.raw" <<'PY'
import array, sys
data = open(sys.argv[1], 'rb').read()
samples = array.array('h', data[:len(data) // 2 * 2])
print(max((abs(s) for s in samples), default=0))
PY
)
[ "$loud" -gt 1000 ] || fail "the sound written is silent (peak $loud)"
echo "smoke-run $target: started, created $(basename "$score") ($(cat "$score")), sound peak $loud of 32767, status 0 on SIGTERM"
