#!/usr/bin/env python3
# probe.py: asks a board for one URL every 50 ms from an address of its own, for a while, and
# prints the answers' p50, p99 and worst in milliseconds (a failure or a timeout counts as 30 s).
# Usage: probe.py URL SECONDS [SOURCE_ADDRESS] [--most-p99-ms N]   (status 1 when p99 is over N)
import http.client, sys, time, urllib.parse

url = urllib.parse.urlsplit(sys.argv[1])
seconds = float(sys.argv[2])
source = sys.argv[3] if len(sys.argv) > 3 and not sys.argv[3].startswith("--") else "127.0.0.2"
most = float(sys.argv[sys.argv.index("--most-p99-ms") + 1]) if "--most-p99-ms" in sys.argv else None
times, failed = [], 0
end = time.time() + seconds
while time.time() < end:
    start = time.time()
    try:
        conn = http.client.HTTPConnection(url.hostname, url.port, timeout=30, source_address=(source, 0))
        conn.request("GET", url.path)
        ok = conn.getresponse().status == 200
        conn.close()
    except OSError:
        ok = False
    took = (time.time() - start) * 1000
    if not ok:
        failed += 1
        took = 30000
    times.append(took)
    time.sleep(max(0, 0.05 - (time.time() - start)))
times.sort()
p = lambda q: times[min(len(times) - 1, int(q * len(times)))]
print("probe: %d requests, p50 %.1f ms, p99 %.1f ms, worst %.1f ms, %d failed" %
      (len(times), p(0.5), p(0.99), times[-1], failed))
sys.exit(1 if most is not None and p(0.99) > most else 0)
