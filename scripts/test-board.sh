#!/usr/bin/env bash
# Tests the board as a site runs it at scale: a real PostgreSQL server of Debian's package,
# started here in a temporary folder as an unprivileged user, two board servers on one of its
# databases, and the board's pages in headless Chromium and in headless Firefox
# (tests/web/board_page_test.js): a run sent to one server is on the other's board, a daily
# voyage played with keys in one server's /play/ is listed by the other, and both are watched.
# Each browser gets a database of its own; everything started here is stopped at the end.
# First, a board on SQLite under Debian's slowhttptest (slowloris, slow body, slow read, each
# bounded) while a probe asks for a day's board from another address, and the same board behind
# Debian's nginx with --trust-proxy, telling its clients apart.
# CI runs it after scripts/test-web.sh; it builds the browser build itself when dist/web is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh --board --tests chromium firefox-esr slowhttptest nginx-light
[ -f dist/web/index.html ] || ./scripts/build-web.sh
jobs=$(nproc 2>/dev/null || echo 2)
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -j"$jobs" --target quillbrine-board quillbrine-headless >/dev/null

pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
if [ -z "$pgbin" ]; then
  echo "test-board: Debian's postgresql package is not installed (scripts/install-deps.sh --board installs it)" >&2
  exit 1
fi

work=$(mktemp -d)
chmod 755 "$work"
pg="$work/pg"
boards=()
started=no
stop_all() {
  local pid
  for pid in "${boards[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${boards[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ "$started" = yes ]; then as_pg "$pgbin/pg_ctl" -D "$pg/data" -m fast -w stop >/dev/null || true; fi
  rm -rf "$work"
}
trap stop_all EXIT

# PostgreSQL refuses to run as root: then it runs as nobody, in folders nobody owns.
as_pg() { "$@"; }
mkdir -m 700 -p "$pg/data"
mkdir -m 755 -p "$pg/sockets"
if [ "$(id -u)" -eq 0 ]; then
  as_pg() { setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups -- "$@"; }
  chown -R nobody: "$pg"
fi

echo "== PostgreSQL $(basename "$(dirname "$pgbin")") in a temporary folder"
(cd "$pg" && as_pg "$pgbin/initdb" -D "$pg/data" -U board --auth=trust -E UTF8 --no-sync >/dev/null)
(cd "$pg" && as_pg "$pgbin/pg_ctl" -D "$pg/data" -l "$pg/sockets/log" -w \
   -o "-c listen_addresses='' -k $pg/sockets -p 5432" start >/dev/null)
started=yes

# The day of tests/replays/daily-short.qbr (the autopilot's game of that day), which the page
# test plays in the board's /play/. A game of that day played by random buttons, recorded by the
# desktop runner, goes in with the upload form (the autopilot's own would be the same play, a
# copy); the boards are told that day is today and verify both with their own runner. A runner
# without daily voyages gets a made-up run and the board's stand-in verifier (tests/board/),
# and no run is played.
day=2027-01-10
mkdir -p "$work/home"
run="$work/home/.Quillbrine/replays/daily-$day.qbr"
verifier=() page_verifier=()
if ! (cd build && ./quillbrine-headless --daily "$day" --source random --present no \
        --record yes --frames 60000 --home "$work/home" >/dev/null 2>&1); then
  mkdir -p "$(dirname "$run")"
  (cd tests/board && python3 -c 'import sys; from boardlib import replay
open(sys.argv[1], "wb").write(replay("daily:" + sys.argv[2], gold=42, end=3000))' "$run" "$day")
  verifier=(--verifier "$PWD/tests/board/stand_in_verifier.py")
  page_verifier=(tests/board/stand_in_verifier.py)
fi

# Starts one board on DATABASE; sets address once it listens.
address=
start_board() {
  local database=$1 out="$work/board-${#boards[@]}.out"
  shift
  mkdir -p "$work/scratch"
  build/quillbrine-board --listen 127.0.0.1:0 --database "$database" --web dist/web \
    --today "$day" --scratch "$work/scratch" "${verifier[@]}" "$@" >"$out" 2>&1 &
  boards+=($!)
  local i
  for i in $(seq 300); do
    if grep -qo 'http://127\.0\.0\.1:[0-9]*' "$out"; then
      address=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$out" | head -1)
      return
    fi
    kill -0 "${boards[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  echo "test-board: a board did not start:" >&2
  cat "$out" >&2
  return 1
}

echo "== slow clients and a trusted proxy, on SQLite"
start_board "sqlite:$work/slow.sqlite" --trust-proxy 127.0.0.1 --access-log "$work/access.log"
# Generous for a loaded machine: at rest the probe's p99 is a few milliseconds.
tools/boardbench/slow_attacks.sh "$address" "/api/days/$day" 20 --most-p99-ms 1000
mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<NGINX
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 256; }
http {
  access_log off;
  client_body_temp_path $work/nginx; proxy_temp_path $work/nginx; fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx; scgi_temp_path $work/nginx;
  server {
    listen 127.0.0.1:0;
    location / {
      proxy_pass $address;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header X-Forwarded-For \$remote_addr;
    }
  }
}
NGINX
# nginx cannot print a port it picked: one is chosen here.
nginx_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
sed -i "s/127.0.0.1:0;/127.0.0.1:$nginx_port;/" "$work/nginx/nginx.conf"
nginx -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
boards+=($!)
for i in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$nginx_port/" && break; sleep 0.1; done
for client in 127.0.0.2 127.0.0.3; do
  curl -s -o /dev/null --interface "$client" "http://127.0.0.1:$nginx_port/api/days/$day?from=$client"
done
for client in 127.0.0.2 127.0.0.3; do
  grep -q "^[^ ]* $client GET /api/days/$day?from=$client 200 " "$work/access.log" || {
    echo "test-board: behind nginx, client $client was not told apart:" >&2
    cat "$work/access.log" >&2
    exit 1
  }
done
kill "${boards[@]}"
wait "${boards[@]}" 2>/dev/null || true
boards=()

# Node 20 has its WebSocket client behind a flag; later versions have it by default.
ws_flags=()
if ! node -e 'process.exit(typeof WebSocket === "function" ? 0 : 1)'; then ws_flags=(--experimental-websocket); fi
for browser in chromium firefox; do
  echo "== two boards on one PostgreSQL database, the pages in $browser"
  as_pg "$pgbin/createdb" -h "$pg/sockets" -p 5432 -U board "board_$browser"
  database="postgresql:///board_$browser?host=$pg/sockets&port=5432&user=board"
  start_board "$database"
  first=$address
  start_board "$database"
  second=$address
  node "${ws_flags[@]}" tests/web/board_page_test.js --browser "$browser" --boards "$first,$second" \
    dist/web build/quillbrine-board "$run" "$day" "${page_verifier[@]}"
  # Both servers end cleanly on SIGTERM (a sanitizer's report would end one otherwise).
  for pid in "${boards[@]}"; do
    kill "$pid"
    wait "$pid" || { echo "test-board: a board ended with status $?" >&2; cat "$work"/board-*.out >&2; exit 1; }
  done
  boards=()
done

echo "test-board: all passed in $SECONDS s"
