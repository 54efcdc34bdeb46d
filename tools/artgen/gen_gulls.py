#!/usr/bin/env python3
"""gen_gulls.py: draws the gull sheet (8 headings x 4 wing beats); run by hand, never by the build.

    python3 tools/artgen/gen_gulls.py [preview-dir]

A gull seen from above: a white body with an orange bill, wings across the body swept back a
little and tipped black. The wing beat shortens the span as the wings rise and fall. Like the
ships, each heading is rasterised from the bird's own frame of reference.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngsheet import BLACK, CLEAR, DARKGREY, ORANGE, BLUEGREY, WHITE  # noqa: E402
from pngsheet import write_indexed_png, sheet_from_frames  # noqa: E402
import gen_ships  # noqa: E402

SIZE = 8
CENTRE = 4.5  # the body runs along a row of pixel centres, so it is one pixel wide
SPANS = [3.6, 2.8, 1.8, 2.8]  # half span per wing beat: glide, rising, raised, falling


def gull(d, flap):
    half = SPANS[flap]

    def body(a, b):
        return abs(b) <= 0.55 and -2.2 <= a <= 1.6

    def wing(a, b):
        u = abs(b) / half
        if u > 1.0:
            return False
        front = 0.7 - 1.4 * u ** 1.5
        return front - 1.1 <= a <= front

    def tip(a, b):
        return wing(a, b) and abs(b) >= half - 0.9

    def bill(a, b):
        return 1.6 <= a <= 2.4 and abs(b) <= 0.4

    r = lambda pred, t=0.45: gen_ships.raster(d, pred, t, SIZE, CENTRE)  # noqa: E731
    wings = r(wing)
    bodyp = r(body, 0.4)
    img = {}
    for p in wings:
        img[p] = WHITE
    # The trailing edge of the wing is in shadow.
    for p in wings:
        if gen_ships.shaded(wings, p) and not gen_ships.lit(wings, p):
            img[p] = BLUEGREY
    for p in r(tip, 0.4):
        img[p] = BLACK if flap != 2 else DARKGREY
    for p in bodyp:
        img[p] = WHITE
    for p in r(bill, 0.3) - bodyp:
        img[p] = ORANGE
    return img


# Diagonals at this size read better placed by hand: the gull heading up and to the right, one
# picture per wing beat (W white, G shadowed wing, K black tip, O bill); the other diagonals are
# its mirror images.
DIAGONAL = [
    ['........',
     '.W....O.',
     'K.W..W..',
     '..GWW...',
     '...WW...',
     '..W.GW..',
     '......W.',
     '.....K..'],
    ['........',
     '......O.',
     '.KW..W..',
     '..GWW...',
     '...WW...',
     '..W.GW..',
     '.....K..',
     '........'],
    ['........',
     '......O.',
     '.....W..',
     '..GWW...',
     '...WW...',
     '..W.G...',
     '........',
     '........'],
]
DIAGONAL.append(DIAGONAL[1])
COLOURS = {'W': WHITE, 'G': BLUEGREY, 'K': BLACK, 'O': ORANGE}


def diagonal_gull(d, flap):
    img = {}
    for y, line in enumerate(DIAGONAL[flap]):
        for x, ch in enumerate(line):
            if ch == '.':
                continue
            px = 7 - x if d in (1, 3) else x
            py = 7 - y if d in (3, 5) else y
            img[(px, py)] = COLOURS[ch]
    return img


def main():
    preview = sys.argv[1] if len(sys.argv) > 1 else None
    frames = []
    for d in range(8):
        for flap in range(4):
            rows = [[CLEAR] * SIZE for _ in range(SIZE)]
            picture = gull(d, flap) if d % 2 == 0 else diagonal_gull(d, flap)
            for (x, y), c in picture.items():
                if 0 <= x < SIZE and 0 <= y < SIZE:
                    rows[y][x] = c
            frames.append(rows)
    rows = sheet_from_frames(frames, 4)
    write_indexed_png(os.path.join(gen_ships.SHEETS, 'gulls.png'), rows)
    if preview:
        write_indexed_png(os.path.join(preview, 'big_gulls.png'), gen_ships.enlarge(rows, 8))


if __name__ == '__main__':
    main()
