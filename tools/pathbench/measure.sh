#!/bin/sh
# measure.sh BUILD_DIR [REPEATS]: instructions per search of the route search and of the
# plain reference search on the worst case, measured with callgrind.
set -e
build=${1:?usage: measure.sh BUILD_DIR [REPEATS]}
repeats=${2:-10}
out=$(mktemp -d)
valgrind --tool=callgrind --callgrind-out-file="$out/cg.out" "$build/pathsearch-bench" "$repeats" 2>"$out/log"
fast=$(grep -h '^summary:\|^totals:' "$out"/cg.out.1 | head -1 | awk '{print $2}')
plain=$(grep -h '^summary:\|^totals:' "$out"/cg.out.2 | head -1 | awk '{print $2}')
echo "searches: $repeats each"
echo "route search: $((fast / repeats)) instructions per search"
echo "plain search: $((plain / repeats)) instructions per search"
awk -v f="$fast" -v p="$plain" 'BEGIN { printf "ratio plain / route: %.1f\n", p / f }'
rm -rf "$out"
