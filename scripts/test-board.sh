#!/usr/bin/env bash
# Tests the board as a site runs it at scale: a real PostgreSQL server of Debian's package,
# started here in a temporary folder as an unprivileged user, two board servers on one of its
# databases, and the board's pages in headless Chromium and in headless Firefox
# (tests/web/board_page_test.js): a run sent to one server is on the other's board, a daily
# voyage played with keys in one server's /play/ is listed by the other, and both are watched.
# Each browser gets a database of its own; everything started here is stopped at the end.
# First, a board on SQLite under Debian's slowhttptest (slowloris, slow body, slow read, each
# bounded) while a probe asks for a day's board from another address, and the same board behind
# Debian's nginx with the shipped site (board/nginx-site.conf) and --trust-proxy: its clients
# told apart, port 80 redirecting, its own page's upload on a port of its own, a flood limited,
# and the same slow clients and a slowloris of 2,000 heads through nginx.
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
# nginx with the shipped site (board/nginx-site.conf) in front of that board: its limits and
# timeouts as shipped, on loopback ports without TLS, in an nginx of Debian's default size.
# nginx cannot print a port it picked: they are chosen here.
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
nginx_port=$(free_port)
redirect_port=$(free_port)
mkdir -p "$work/nginx"
{
  cat <<NGINX
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
worker_processes 2;
events { worker_connections 768; }
http {
  access_log off;
  client_body_temp_path $work/nginx; proxy_temp_path $work/nginx; fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx; scgi_temp_path $work/nginx;
NGINX
  sed -e "s|server 127.0.0.1:8080;|server ${address#http://};|" -e '/listen \[::\]/d' -e '/ssl_certificate/d' \
      -e "s|listen 80;|listen 127.0.0.1:$redirect_port;|" \
      -e "s|listen 443 ssl http2;|listen 127.0.0.1:$nginx_port;|" board/nginx-site.conf
  echo "}"
} >"$work/nginx/nginx.conf"
grep -q "listen 127.0.0.1:$nginx_port;" "$work/nginx/nginx.conf" &&
  grep -q "listen 127.0.0.1:$redirect_port;" "$work/nginx/nginx.conf" &&
  grep -q "server ${address#http://};" "$work/nginx/nginx.conf" || {
  echo "test-board: board/nginx-site.conf no longer has the listen and upstream lines this test moves" >&2
  exit 1
}
nginx -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
boards+=($!)
nginx_base="http://127.0.0.1:$nginx_port"
for i in $(seq 50); do curl -s -o /dev/null "$nginx_base/" && break; sleep 0.1; done
for client in 127.0.0.2 127.0.0.3; do
  curl -s -o /dev/null --interface "$client" "$nginx_base/api/days/$day?from=$client"
done
for client in 127.0.0.2 127.0.0.3; do
  grep -q "^[^ ]* $client GET /api/days/$day?from=$client 200 " "$work/access.log" || {
    echo "test-board: behind nginx, client $client was not told apart:" >&2
    cat "$work/access.log" >&2
    exit 1
  }
done
# Plain HTTP only redirects.
redirect=$(curl -s -o /dev/null -w '%{http_code} %{redirect_url}' "http://127.0.0.1:$redirect_port/days?x=1")
[ "$redirect" = "301 https://127.0.0.1/days?x=1" ] || { echo "test-board: port 80's answer: $redirect" >&2; exit 1; }
# The board's own page on a port other than 443 sends an upload (the port kept in Host); a page
# of the same host on another port is another site.
upload() {
  curl -s -o "$work/upload.json" -w '%{http_code}' --interface "$2" -X POST --data-binary @"$run" \
    -H 'Content-Type: application/octet-stream' -H "Origin: $1" -H 'Sec-Fetch-Site: same-origin' \
    "$nginx_base/api/runs?name=Behind%20nginx"
}
got=$(upload "$nginx_base" 127.0.0.4)
[ "$got" = 201 ] || { echo "test-board: the board's own page behind nginx: $got $(cat "$work/upload.json")" >&2; exit 1; }
got=$(upload "http://127.0.0.1:$redirect_port" 127.0.0.5)
[ "$got" = 403 ] || { echo "test-board: another port's page behind nginx: $got" >&2; exit 1; }
echo "ok: behind nginx, port 80 redirects, the board's own page on port $nginx_port sends, another port's is refused"
# Requests a second per address: a flood from one address is answered 429, as JSON with a wait.
python3 - "$nginx_base/board.css" <<'PY' || { echo "test-board: a flood through nginx was not limited as shipped" >&2; exit 1; }
import collections, concurrent.futures, http.client, sys, urllib.parse
url = urllib.parse.urlsplit(sys.argv[1])
def get(_):
    conn = http.client.HTTPConnection(url.hostname, url.port, timeout=10, source_address=("127.0.0.6", 0))
    conn.request("GET", url.path)
    answer = conn.getresponse()
    answer.read()
    conn.close()
    return answer.status, answer.getheader("Retry-After"), answer.getheader("Content-Type", "")
with concurrent.futures.ThreadPoolExecutor(16) as pool:
    got = list(pool.map(get, range(400)))
limited = [g for g in got if g[0] == 429]
print("ok: a flood of 400 requests from one address through nginx: %s" % dict(collections.Counter(g[0] for g in got)))
sys.exit(0 if limited and all(g[1] == "1" and g[2].startswith("application/json") for g in limited) else 1)
PY
# Slow clients through nginx, from one address, while the probe asks from another: the board's
# three, and a slowloris of 2,000 heads, more than nginx's 1,536 connections: only the site's
# 5 s head timeout (at 250 new heads a second, about 1,250 open at once) leaves room for the probe.
tools/boardbench/slow_attacks.sh "$nginx_base" "/api/days/$day" 15 --most-p99-ms 1000
timeout 60 slowhttptest -H -c 2000 -i 2 -r 250 -l 20 -u "$nginx_base/api/days/$day" -o /dev/null >/dev/null 2>&1 &
slow=$!
sleep 3
printf '%-12s ' "2000 heads"
python3 tools/boardbench/probe.py "$nginx_base/api/days/$day" 15 127.0.0.2 --most-p99-ms 1000
wait "$slow" 2>/dev/null || true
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
  node "${ws_flags[@]}" tests/web/board_page_test.js --browser "$browser" --boards "$first,$second" --database "$database" \
    dist/web build/quillbrine-board "$run" "$day" "${page_verifier[@]}"
  # Both servers end cleanly on SIGTERM (a sanitizer's report would end one otherwise).
  for pid in "${boards[@]}"; do
    kill "$pid"
    wait "$pid" || { echo "test-board: a board ended with status $?" >&2; cat "$work"/board-*.out >&2; exit 1; }
  done
  boards=()
done

echo "test-board: all passed in $SECONDS s"
