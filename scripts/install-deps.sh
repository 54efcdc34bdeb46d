#!/usr/bin/env bash
# Installs the Debian packages Quillbrine needs to build and test, if any are missing.
# Safe to run again: it does nothing (and prints nothing) when everything is there.
set -euo pipefail

packages=(g++ cmake make pkg-config libsdl1.2-dev libsdl-mixer1.2-dev libpng-dev zlib1g-dev
          libgtest-dev python3 valgrind libgif-dev python3-pil desktop-file-utils
          libmicrohttpd-dev libsqlite3-dev libpq-dev libssl-dev postgresql nlohmann-json3-dev)
# Further packages for one purpose (the browser build) come as arguments.
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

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
