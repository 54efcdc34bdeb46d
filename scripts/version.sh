#!/bin/sh
# Prints the game's version, the one in project(quillbrine VERSION ...) of CMakeLists.txt,
# for the scripts that name packages after it.
cd "$(dirname "$0")/.." || exit 1
version=$(sed -n 's/^project(quillbrine VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
if [ -z "$version" ]; then
  echo "version.sh: no project(quillbrine VERSION ...) in CMakeLists.txt" >&2
  exit 1
fi
echo "$version"
