#!/usr/bin/env python3
# crowd_attacks.py: attacks from many addresses against a running board on loopback, each
# client bound to a 127.x.y.z of its own: N addresses each holding a 1 MiB upload but its last
# byte; slow heads from 130 addresses of one /24 (32 each); slow heads from 130 addresses in 17
# /24s (4,160, the whole connection cap) refilled at about 1,000 a second. For each: the board's
# resident memory (from /proc/PID/status) and a probe of PATH from 127.1.0.1 every 50 ms.
# Usage: crowd_attacks.py http://127.0.0.1:PORT PATH BOARD_PID [ADDRESSES] [SECONDS]
import http.client, resource, socket, sys, threading, time, urllib.parse

url = urllib.parse.urlsplit(sys.argv[1])
path, pid = sys.argv[2], int(sys.argv[3])
crowd = int(sys.argv[4]) if len(sys.argv) > 4 else 1500
seconds = float(sys.argv[5]) if len(sys.argv) > 5 else 10
_, most = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (most, most))


def rss():
    with open("/proc/%d/status" % pid) as f:
        return [l.split()[1] for l in f if l.startswith("VmRSS:")][0] + " kB"


def probe(name):
    times, failed = [], 0
    end = time.time() + seconds
    while time.time() < end:
        start = time.time()
        try:
            conn = http.client.HTTPConnection(url.hostname, url.port, timeout=30,
                                              source_address=("127.1.0.1", 0))
            conn.request("GET", path)
            ok = conn.getresponse().status == 200
            conn.close()
        except OSError:
            ok = False
        took = (time.time() - start) * 1000 if ok else 30000
        failed += not ok
        times.append(took)
        time.sleep(max(0, 0.05 - (time.time() - start)))
    times.sort()
    p = lambda q: times[min(len(times) - 1, int(q * len(times)))]
    print("%-34s resident %s; probe: %d requests, p50 %.1f ms, p99 %.1f ms, worst %.1f ms, %d failed"
          % (name, rss(), len(times), p(0.5), p(0.99), times[-1], failed), flush=True)


def connect(source, data):
    s = socket.socket()
    try:
        s.bind((source, 0))
        s.settimeout(3)
        s.connect((url.hostname, url.port))
        s.sendall(data)
    except OSError:
        pass
    return s


probe("at rest")

mib = 1024 * 1024
head = (b"POST /api/runs?name=Held HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\n"
        b"Content-Length: %d\r\n\r\n" % mib)
held = [connect("127.2.%d.%d" % (i // 200, i % 200 + 1), head + b"QBRP" + b"\0" * (mib - 5))
        for i in range(crowd)]
probe("%d bodies held but their last byte" % crowd)
for s in held:
    s.close()

slow = b"GET / HTTP/1.1\r\nHost: x\r\n"
held = [connect("127.3.0.%d" % (1 + i % 130), slow) for i in range(130 * 32)]
probe("slow heads, 130 addresses of a /24")
for s in held:
    s.close()

sources = ["127.4.%d.%d" % (a // 8, 1 + a % 8) for a in range(130)]
held = [connect(sources[i % 130], slow) for i in range(130 * 32)]
stop = threading.Event()


def refill():
    i = 0
    while not stop.is_set():
        for _ in range(10):
            held.append(connect(sources[i % 130], slow))
            i += 1
        while len(held) > 4500:
            held.pop(0).close()
        time.sleep(0.01)


t = threading.Thread(target=refill)
t.start()
probe("slow heads, the whole cap, 17 /24s")
stop.set()
t.join()
for s in held:
    s.close()
