#!/usr/bin/env bash
# release_test.sh: the programs and the install tree as a player meets them.
#   version: --version of both programs names the version (and the commit in a checkout); an
#            unknown argument gets one line of usage and status 2.
#   install: cmake --install into a fresh prefix holds every file, its desktop entry is valid,
#            and the installed game started from / finds its sounds; a game with no sounds
#            anywhere says where it looked, in one line, and plays on silently.
# Usage: tests/release_test.sh version|install BUILD_DIR GAME HEADLESS VERSION  (run by ctest)
set -uo pipefail
mode=$1 build=$2 game=$3 headless=$4 version=$5
source_dir=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d /tmp/qb-release-test-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# run NAME PROGRAM ARGS...: status in $status, output in $tmp/NAME.out and $tmp/NAME.err
run() {
  local name=$1
  shift
  "$@" >"$tmp/$name.out" 2>"$tmp/$name.err"
  status=$?
}

# play NAME FOLDER PROGRAM: starts the game in FOLDER with no window and disk audio for a
# few seconds (SIGTERM then ends it as a window close would); the sound it made goes to
# $tmp/NAME.raw. Sets $status and $loud (1 when any sample is not silence).
play() {
  local name=$1 folder=$2 program=$3
  mkdir -p "$tmp/home-$name"
  (cd "$folder" && HOME="$tmp/home-$name" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk \
     SDL_DISKAUDIOFILE="$tmp/$name.raw" \
     timeout --preserve-status -k 5 -s TERM 3 "$program" >"$tmp/$name.out" 2>"$tmp/$name.all")
  status=$?
  # SDL's disk driver announces itself on stderr; everything else there is the game's.
  grep -v -e "SDL disk writer audio driver" -e "^ Writing to file \[" "$tmp/$name.all" \
    >"$tmp/$name.err"
  loud=0
  [ "$(tr -d '\0' <"$tmp/$name.raw" 2>/dev/null | head -c1 | wc -c)" -eq 1 ] && loud=1
}

lines() { wc -l <"$1" | tr -d ' '; }

if [ "$mode" = version ]; then
  pattern="^Quillbrine ${version//./\\.}(\+g[0-9a-f]{7,}(-dirty)?)?\$"
  for program in "$game" "$headless"; do
    name=$(basename "$program")
    run "$name-version" "$program" --version
    [ "$status" -eq 0 ] || fail "$name --version: status $status"
    [ "$(lines "$tmp/$name-version.out")" -eq 1 ] &&
      grep -Eq "$pattern" "$tmp/$name-version.out" ||
      fail "$name --version: \"$(cat "$tmp/$name-version.out")\", not Quillbrine $version[+gCOMMIT]"
    for bad in --bogus -v "--version=1" extra; do
      run "$name-bad" "$program" "$bad"
      [ "$status" -eq 2 ] || fail "$name $bad: status $status, not 2"
      [ -s "$tmp/$name-bad.out" ] && fail "$name $bad: wrote to stdout"
      grep -q "^usage: $name " "$tmp/$name-bad.err" || fail "$name $bad: no usage on stderr"
    done
  done
  [ "$(lines "$tmp/quillbrine-bad.err")" -eq 1 ] ||
    fail "the game's usage is not one line: $(cat "$tmp/quillbrine-bad.err")"
  cmp -s "$tmp/quillbrine-version.out" "$tmp/quillbrine-headless-version.out" ||
    fail "the game and the runner name different versions"
  # In a checkout the version names the commit the build was made from.
  if commit=$(git -C "$source_dir" rev-parse --short=7 HEAD 2>/dev/null); then
    grep -q "+g$commit" "$tmp/quillbrine-version.out" ||
      fail "the version $(cat "$tmp/quillbrine-version.out") does not name the commit $commit"
  fi
  # Started from another folder, the build's game finds the sounds beside it.
  play beside "$tmp" "$game"
  [ "$status" -eq 0 ] || fail "the build's game from another folder: status $status"
  [ -s "$tmp/beside.err" ] && fail "the build's game from another folder: $(cat "$tmp/beside.err")"
  [ "$loud" -eq 1 ] || fail "the build's game from another folder made no sound"

elif [ "$mode" = install ]; then
  prefix=$tmp/prefix
  cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log" >&2; fail "cmake --install failed"; exit 1; }
  [ -x "$prefix/bin/quillbrine" ] || fail "no bin/quillbrine"
  sounds=$(ls "$prefix"/share/quillbrine/data/*.wav 2>/dev/null | wc -l)
  [ "$sounds" -eq 15 ] || fail "share/quillbrine/data holds $sounds sounds, not 15"
  entry=$prefix/share/applications/quillbrine.desktop
  if [ ! -f "$entry" ]; then
    fail "no share/applications/quillbrine.desktop"
  elif ! command -v desktop-file-validate >/dev/null; then
    fail "desktop-file-validate is missing (scripts/install-deps.sh installs it)"
  else
    desktop-file-validate "$entry" >"$tmp/validate.log" 2>&1 && [ ! -s "$tmp/validate.log" ] ||
      fail "desktop-file-validate: $(cat "$tmp/validate.log")"
  fi
  for size in 32 128; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/quillbrine.png
    # A PNG's width and height are the big-endian words at bytes 16 and 20.
    dims=$(od -An -tu1 -j16 -N8 "$icon" 2>/dev/null | awk '{print $3*256+$4, $7*256+$8}')
    [ "$dims" = "$size $size" ] || fail "$icon: ${dims:-missing}, not $size x $size"
  done

  play installed / "$prefix/bin/quillbrine"
  [ "$status" -eq 0 ] || fail "the installed game from /: status $status"
  [ -s "$tmp/installed.err" ] && fail "the installed game from /: $(cat "$tmp/installed.err")"
  [ "$loud" -eq 1 ] || fail "the installed game from / made no sound"

  # No sounds anywhere: the game alone in a folder, started from there.
  mkdir -p "$tmp/lone/bin"
  cp "$prefix/bin/quillbrine" "$tmp/lone/bin/"
  play lone "$tmp/lone" "$tmp/lone/bin/quillbrine"
  [ "$status" -eq 0 ] || fail "the game without sounds: status $status"
  looked="./data/, $tmp/lone/bin/data/, $tmp/lone/share/quillbrine/data/"
  expected="quillbrine: no sounds found in $looked; playing without sound"
  [ "$(cat "$tmp/lone.err")" = "$expected" ] ||
    fail "the game without sounds said \"$(cat "$tmp/lone.err")\", not \"$expected\""
  [ "$loud" -eq 0 ] || fail "the game without sounds was not silent"
else
  echo "usage: tests/release_test.sh version|install BUILD_DIR GAME HEADLESS VERSION" >&2
  exit 2
fi
[ "$failures" -eq 0 ] && echo "release_test $mode: all checks passed"
[ "$failures" -eq 0 ]
