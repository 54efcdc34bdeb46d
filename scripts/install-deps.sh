#!/usr/bin/env bash
# Installs the Debian packages Quillbrine needs, if any are missing: the game's own by default,
# the board's with --board, the tests' with --tests; further package names may follow.
# Safe to run again: it does nothing (and prints nothing) when everything is there.
set -euo pipefail

# The game: compiler, SDL 1.2 with its mixer, and libpng for packing the art at build time.
packages=(g++ cmake make pkg-config libsdl1.2-dev libsdl-mixer1.2-dev libpng-dev zlib1g-dev)
# The board server, and the JSON the runner writes and the board reads.
board_packages=(nlohmann-json3-dev libmicrohttpd-dev libsqlite3-dev libpq-dev libssl-dev postgresql)
# The tests, the runner's GIFs and the release checks.
test_packages=(nlohmann-json3-dev libgtest-dev python3 python3-pytest valgrind libgif-dev python3-pil
               desktop-file-utils)
for arg in "$@"; do
  case "$arg" in
    --board) packages+=("${board_packages[@]}") ;;
    --tests) packages+=("${test_packages[@]}") ;;
    -*) echo "install-deps: unknown option $arg (--board, --tests, or package names)" >&2; exit 2 ;;
    *) packages+=("$arg") ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
# A package named twice is installed once.
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk '!seen[$0]++')

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "install-deps: missing packages (${missing[*]}) and no root or sudo to install them" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
