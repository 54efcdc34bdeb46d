#!/usr/bin/env python3
"""Checks the runner's GIF of a replay against its PNG dumps of the same frames, with Pillow:
every decoded GIF frame equals the dump it shows, scaled by whole pixels; identical frames
are merged; delays keep 40 frames a second; the frames' few colours share one global palette.
Usage: check_gif.py RUNNER REPLAY"""
import os
import subprocess
import sys
import tempfile

from PIL import Image

runner, replay = sys.argv[1], sys.argv[2]
first, last, scale = 0, 240, 3   # power-on, credits, menus, high-score card, the first sea frames
count = last - first + 1
with tempfile.TemporaryDirectory() as work:
    gif = os.path.join(work, "out.gif")
    frames = ",".join(str(f) for f in range(first, last + 1))
    subprocess.run([runner, "--replay", replay, "--gif", gif, "--from", str(first), "--to",
                    str(last), "--scale", str(scale), "--dump-at", frames, "--out", work,
                    "--present", "no"], check=True, stdout=subprocess.DEVNULL)
    image = Image.open(gif)
    assert image.size == (160 * scale, 120 * scale), image.size
    assert image.global_palette is not None, "no global palette"
    shown = []   # (start in hundredths, RGB picture) of every GIF frame
    time = 0
    for index in range(image.n_frames):
        image.seek(index)
        shown.append((time, image.convert("RGB")))
        time += image.info["duration"] // 10
    assert time == 5 * count // 2, f"{time} hundredths for {count} frames"
    assert len(shown) < count, "no identical frames were merged"
    at = 0
    for i in range(count):
        start = 5 * i // 2
        while at + 1 < len(shown) and shown[at + 1][0] <= start:
            at += 1
        big = shown[at][1]
        dump = Image.open(os.path.join(work, "frame-%06d.png" % (first + i))).convert("RGB")
        if big.tobytes() != dump.resize(big.size, Image.NEAREST).tobytes():
            sys.exit(f"frame {first + i}: the GIF shows something else than the dump")
print(f"GIF of frames {first}-{last}: {len(shown)} pictures, {time} hundredths, every frame "
      f"equal to its dump")
