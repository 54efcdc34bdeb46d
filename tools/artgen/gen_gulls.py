#!/usr/bin/env python3
"""gen_gulls.py: draws the gull sheet (8 headings x 4 wing beats); run by hand, never by the build.

    python3 tools/artgen/gen_gulls.py [preview-dir]

A gull seen from above at eight pixels: long white wings bent forward at the wrist and swept
back to black tips, a short body and tail, an orange bill. The span is what tells a gull from a
speck of foam, so the glide uses the whole width of the sprite; the wing beat shortens the span
as the wings rise. Two headings are drawn by hand (up and up-right), the others are quarter
turns of them, so the bird keeps one shape all round.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngsheet import BLACK, CLEAR, ORANGE, BLUEGREY, WHITE  # noqa: E402
from pngsheet import write_indexed_png, sheet_from_frames  # noqa: E402
import gen_ships  # noqa: E402

SIZE = 8

# W white, G grey (tail), K black wing tip, O bill. One picture per wing beat: glide, rising,
# raised (the falling beat reuses the rising one). Every beat keeps the swept-back chevron, only
# narrower as the wings rise: a straight wing across a straight body would read as a cross.
UP = [
    ['........',
     '........',
     '...WW...',
     '.WWWWWW.',
     'WWWWWWWW',
     'K..GG..K',
     '........',
     '........'],
    ['........',
     '........',
     '...WW...',
     '..WWWW..',
     '.WWGGWW.',
     '.K....K.',
     '........',
     '........'],
    ['........',
     '........',
     '...WW...',
     '..WWWW..',
     '..KGGK..',
     '........',
     '........',
     '........'],
]

# Heading up and to the right the wings lie along the other diagonal; only the upper-left wing
# is drawn, the other is its mirror image across the line the bird flies along.
UP_RIGHT_HALF = [
    ['........',
     '......O.',
     '..WWWW..',
     '.W.WW...',
     'K..G....',
     '........',
     '........',
     '........'],
    ['........',
     '......O.',
     '...WWW..',
     '..W.W...',
     '.K.G....',
     '........',
     '........',
     '........'],
    ['........',
     '......O.',
     '....WW..',
     '..KWW...',
     '...G....',
     '........',
     '........',
     '........'],
]
UP_RIGHT = []
for half in UP_RIGHT_HALF:
    rows = [list(line) for line in half]
    for y, line in enumerate(half):
        for x, ch in enumerate(line):
            if ch != '.':
                rows[7 - x][7 - y] = ch
    UP_RIGHT.append([''.join(r) for r in rows])
COLOURS = {'W': WHITE, 'G': BLUEGREY, 'K': BLACK, 'O': ORANGE}


def turned(picture, quarter_turns):
    """The picture turned anticlockwise by quarter turns: up becomes left, left down, and so on."""
    out = dict(picture)
    for _ in range(quarter_turns):
        out = {(y, SIZE - 1 - x): c for (x, y), c in out.items()}
    return out


def gull(d, flap):
    art = (UP if d % 2 == 0 else UP_RIGHT)[(0, 1, 2, 1)[flap]]
    picture = {}
    for y, line in enumerate(art):
        for x, ch in enumerate(line):
            if ch != '.':
                picture[(x, y)] = COLOURS[ch]
    # up (0) turns into left (2), down (4) and right (6); up-right (7) into up-left (1) and on
    return turned(picture, d // 2 if d % 2 == 0 else (d + 1) // 2 % 4)


def main():
    preview = sys.argv[1] if len(sys.argv) > 1 else None
    frames = []
    for d in range(8):
        for flap in range(4):
            rows = [[CLEAR] * SIZE for _ in range(SIZE)]
            for (x, y), c in gull(d, flap).items():
                rows[y][x] = c
            frames.append(rows)
    rows = sheet_from_frames(frames, 4)
    write_indexed_png(os.path.join(gen_ships.SHEETS, 'gulls.png'), rows)
    if preview:
        write_indexed_png(os.path.join(preview, 'big_gulls.png'), gen_ships.enlarge(rows, 8))


if __name__ == '__main__':
    main()
