#!/usr/bin/env python3
"""run_boot.py: one boot of the system test. Starts qemu-system-arm, waits for the guest's
"QB ready" line on the serial console, then plays a player's part through the QEMU monitor:
it takes screendumps until the first credits page is on screen, presses Left Alt to pass
each credits page, checks the title menu, lets the title music play, presses Right Ctrl and
reads the guest's report (exit status, stderr, score file). With --menu-wav it also checks
that the captured sound is the title music.

  run_boot.py --name NAME --refs REFS.npz --work DIR [--menu-wav FILE] -- QEMU-ARGS...
"""
import argparse
import os
import socket
import subprocess
import sys
import time
import wave

import numpy as np

PAGES = ["credits page 1", "credits page 2", "credits page 3", "title menu"]


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    # P6 <w> <h> <max>\n<pixels>
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    width, height = int(fields[1]), int(fields[2])
    return np.frombuffer(data[pos:pos + width * height * 3], np.uint8).reshape(height, width, 3)


def to_rgb565(rgb):
    r = rgb[..., 0].astype(np.uint16) >> 3
    g = rgb[..., 1].astype(np.uint16) >> 2
    b = rgb[..., 2].astype(np.uint16) >> 3
    return (r << 11) | (g << 5) | b


def pictures_on_screen(screen):
    """The 160 x 120 picture found on the screen, scaled back: the game's 320 x 240 picture
    is either the whole screen or centred on it (or a whole multiple of 160 x 120 centred);
    every block of the scale must hold one colour."""
    height, width = screen.shape[:2]
    found = []
    for scale in sorted({2, min(width // 160, height // 120)}):
        if scale < 1 or 160 * scale > width or 120 * scale > height:
            continue
        x0, y0 = (width - 160 * scale) // 2, (height - 120 * scale) // 2
        area = screen[y0:y0 + 120 * scale, x0:x0 + 160 * scale]
        small = area[::scale, ::scale]
        if np.array_equal(np.repeat(np.repeat(small, scale, 0), scale, 1), area):
            found.append((scale, to_rgb565(small)))
    return found


class Monitor:
    def __init__(self, path):
        deadline = time.time() + 20
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX)
                self.sock.connect(path)
                break
            except OSError:
                if time.time() > deadline:
                    raise
                time.sleep(0.1)
        self.read_until_prompt()

    def read_until_prompt(self):
        data = b""
        while not data.endswith(b"(qemu) "):
            chunk = self.sock.recv(4096)
            if not chunk:
                break
            data += chunk
        return data

    def command(self, text):
        self.sock.sendall(text.encode() + b"\n")
        return self.read_until_prompt()


def correlation_with(capture_path, menu_path):
    """The best correlation of a 1-second stretch of the capture with the title music. One
    second, not more: on a loaded machine the emulated card underruns now and then, and each
    restart shifts the tune against the file."""
    def load(path):
        with wave.open(path) as w:
            rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
            raw = w.readframes(w.getnframes())
        samples = np.frombuffer(raw[:len(raw) // (2 * channels) * 2 * channels], np.int16)
        assert width == 2
        return rate, samples.reshape(-1, channels).mean(axis=1)
    menu_rate, menu = load(menu_path)
    rate, capture = load(capture_path)
    if rate != menu_rate:
        t = np.arange(int(len(capture) * menu_rate / rate)) / menu_rate
        capture = np.interp(t, np.arange(len(capture)) / rate, capture)
    length = menu_rate
    best = 0.0
    # The loudest stretches of the capture, each against the whole (looped) tune.
    looped = np.concatenate([menu, menu[:length]])
    n = 1 << int(np.ceil(np.log2(len(looped) + length)))
    spectrum = np.fft.rfft(looped, n)
    starts = range(0, max(1, len(capture) - length), menu_rate // 4)
    stretches = sorted(starts, key=lambda s: -np.abs(capture[s:s + length]).mean())[:8]
    for start in stretches:
        piece = capture[start:start + length]
        if len(piece) < length or not piece.any():
            continue
        piece = piece - piece.mean()
        cross = np.fft.irfft(spectrum * np.conj(np.fft.rfft(piece, n)), n)[:len(looped) - length]
        lag = int(np.argmax(cross))
        window = looped[lag:lag + length]
        window = window - window.mean()
        denominator = np.sqrt((window ** 2).sum() * (piece ** 2).sum())
        if denominator > 0:
            best = max(best, float((window * piece).sum() / denominator))
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--name", required=True)
    parser.add_argument("--refs", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--menu-wav")
    parser.add_argument("--timeout", type=float, default=150)
    parser.add_argument("qemu", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    qemu = args.qemu[1:] if args.qemu[:1] == ["--"] else args.qemu
    os.makedirs(args.work, exist_ok=True)
    serial_path = os.path.join(args.work, "serial.txt")
    monitor_path = os.path.join(args.work, "monitor.sock")
    for path in (serial_path, monitor_path):
        if os.path.exists(path):
            os.unlink(path)

    started = time.time()
    log = open(os.path.join(args.work, "qemu.log"), "w")
    vm = subprocess.Popen(qemu + ["-serial", "file:" + serial_path,
                                  "-monitor", "unix:%s,server,nowait" % monitor_path],
                          stdout=log, stderr=subprocess.STDOUT)
    problems = []

    def serial():
        try:
            with open(serial_path, errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def wait_serial(text, limit):
        deadline = time.time() + limit
        while text not in serial():
            if vm.poll() is not None or time.time() > deadline:
                return False
            time.sleep(0.2)
        return True

    def fail(message):
        print("system-test %s: FAILED: %s" % (args.name, message), file=sys.stderr)
        print("--- guest serial console (last lines):", file=sys.stderr)
        print("\n".join(serial().splitlines()[-25:]), file=sys.stderr)
        if vm.poll() is None:
            vm.kill()
        sys.exit(1)

    try:
        if not wait_serial("QB ready", args.timeout):
            fail("the guest did not come up")
        # The reference frames are made while the machine boots.
        deadline = time.time() + 300
        while not os.path.exists(args.refs):
            if time.time() > deadline:
                fail("no reference frames in " + args.refs)
            time.sleep(0.5)
        refs = np.load(args.refs)
        page_of = {}
        for index, page in enumerate(PAGES):
            for frame in refs["page%d" % index]:
                page_of[frame.tobytes()] = page
        monitor = Monitor(monitor_path)
        shot = os.path.join(args.work, "screen.ppm")
        seen = []

        def screen_page(limit, want):
            """Screendumps until one shows the page wanted, for at most limit seconds; the
            page last seen (or None), the scale it was found at and the screen's shape."""
            deadline = time.time() + limit
            last = None
            known = (None, 0, None)
            while time.time() < deadline and vm.poll() is None:
                monitor.command("screendump " + shot)
                try:
                    screen = read_ppm(shot)
                except (OSError, ValueError, IndexError):
                    time.sleep(0.2)
                    continue
                last = screen
                for scale, picture in pictures_on_screen(screen):
                    page = page_of.get(picture.tobytes())
                    if page:
                        known = (page, scale, screen.shape)
                        if page == want:
                            return known
                time.sleep(0.25)
            if last is not None:
                os.replace(shot, os.path.join(args.work, "last-screen.ppm"))
                if known[0] is None:
                    known = (None, 0, last.shape)
            return known

        # The game reads the keys' state once a frame and acts on a release, and an emulated
        # ARM on a busy machine may run it at a frame or two a second: a key is held for 1.5 s
        # so that some frame sees it down. A press the guest still missed is repeated, held
        # longer (at most twice); one press never passes two pages, as each page is checked.
        presses = 0
        for index, page in enumerate(PAGES):
            hold = 1500
            for attempt in range(3):
                shown, scale, shape = screen_page(90 if index == 0 else 12, page)
                if shown == page or index == 0 or shown != PAGES[index - 1]:
                    break
                hold *= 2
                monitor.command("sendkey alt %d" % hold)
                presses += 1
            if shown != page:
                fail("expected the %s on screen, found %s (screen %s; kept in %s)" % (
                    page, shown or "no picture of the game",
                    "x".join(map(str, shape[1::-1])) if shape else "none", args.work))
            seen.append("%s (x%d on %dx%d)" % (page, scale, shape[1], shape[0]))
            if index < len(PAGES) - 1:
                monitor.command("sendkey alt 1500")
                presses += 1
        if args.menu_wav:
            time.sleep(4)  # the title music plays
        monitor.command("sendkey ctrl_r 1500")
        if not wait_serial("QB end", 30):
            fail("the game did not end after Right Ctrl")
        report = {}
        for line in serial().splitlines():
            if line.startswith("QB ") and " " in line[3:]:
                key, value = line[3:].split(" ", 1)
                report.setdefault(key, value)
        if report.get("status") != "0":
            problems.append("exit status %s, not 0" % report.get("status"))
        if report.get("stderr-bytes", "").strip() != "0":
            problems.append("stderr not empty: " + " | ".join(
                l[len("QB stderr: "):] for l in serial().splitlines() if l.startswith("QB stderr: ")))
        if report.get("score", "missing") == "missing":
            problems.append("no score file")
        sound = ""
        if args.menu_wav:
            vm.wait(timeout=30)
            corr = correlation_with(os.path.join(args.work, "sound.wav"), args.menu_wav)
            sound = ", title music correlation %.3f through %s" % (corr, report.get("sound", "?"))
            if corr < 0.9:
                problems.append("the title music is not heard (correlation %.3f)" % corr)
        if problems:
            fail("; ".join(problems))
        print("%s: %s; Left Alt moved through them (%d presses); Right Ctrl: status 0, stderr empty, "
              "score file kept (%s)%s; %.0f s" % (args.name, ", ".join(seen), presses,
                                                   report.get("score"), sound,
                                                   time.time() - started))
    finally:
        if vm.poll() is None:
            try:
                vm.wait(timeout=15)
            except subprocess.TimeoutExpired:
                vm.kill()
                vm.wait()


if __name__ == "__main__":
    main()
