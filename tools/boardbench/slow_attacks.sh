#!/usr/bin/env bash
# slow_attacks.sh: Debian's slowhttptest against a running board (slowloris, slow body, slow
# read; each bounded in time) while tools/boardbench/probe.py asks for PATH from another
# loopback address; prints the probe's figures at rest and under each attack.
# Usage: slow_attacks.sh http://127.0.0.1:PORT PATH [SECONDS] [--most-p99-ms N]
# (status 1 when a p99 is over N; needs slowhttptest: scripts/install-deps.sh slowhttptest)
set -uo pipefail
here=$(dirname "$0")
base=$1 path=$2 seconds=${3:-30}
shift $(( $# < 3 ? $# : 3 ))
limit=("$@")
failed=0
probe() {
  printf '%-12s ' "$1"
  python3 "$here/probe.py" "$base$path" "$seconds" 127.0.0.2 "${limit[@]}" || failed=1
}
attack() {
  local name=$1
  shift
  timeout $((seconds + 30)) slowhttptest "$@" -l "$seconds" -o /dev/null >/dev/null 2>&1 &
  local pid=$!
  sleep 2
  probe "$name"
  wait "$pid" 2>/dev/null || true
}
probe "at rest"
attack slowloris -H -c 75 -i 9 -r 75 -u "$base$path"
attack "slow body" -B -c 100 -i 9 -r 100 -s 8192 -t POST -f application/octet-stream \
  -u "$base/api/runs?name=slow"
attack "slow read" -X -c 100 -r 100 -w 1 -y 2 -n 5 -z 32 -k 3 -u "$base$path"
exit $failed
