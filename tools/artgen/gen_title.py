"""gen_title.py: paints the title logo, the word Quillbrine in gold letters over rolling waves with
a little ship, and writes assets/sheets/title_logo.png.

Frames 0..15 are the idle loop (waves roll one pixel a frame, the ship bobs, its pennant flaps);
frames 16..31 are the glint, the same loop with a bright streak sweeping across the letters from
left to right. The waves use the same phase in both, so the title can switch between them on
any frame without a jump.

Run by hand: python3 tools/artgen/gen_title.py [preview-dir]
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngsheet import (BLACK, PLUM, CLEAR, DARKGREY, BROWN, DARKGREEN, RED, WARMGREY, BLUE,  # noqa: E402
                      ORANGE, BLUEGREY, GREEN, TAN, CYAN, YELLOW, WHITE,
                      sheet_from_frames, write_indexed_png)
from paintkit import Canvas, preview  # noqa: E402
import manifest  # noqa: E402

W, H = 120, 60
FRAMES = 16
LETTER_TOP = 2           # top row of the tall letters
LETTER_SCALE = 2         # pixels per grid column
LETTER_STRETCH = 3       # pixels per grid row: tall, narrow letters

# Letterforms drawn one pixel thick on a grid of 11 rows (ascenders from row 0, the small
# letters from row 4, baseline row 10; the Q's tail hangs below). They are enlarged two times
# across and three times down and thickened by one pixel, which gives strokes 3 to 4 pixels thick.
GLYPHS = {
    'Q': """
..###..
.#...#.
#.....#
#.....#
#.....#
#.....#
#.....#
#...#.#
#....#.
.#...#.
..###.#
.......#
""",
    'u': """
.....
.....
.....
.....
#...#
#...#
#...#
#...#
#...#
#..##
.##.#
""",
    'i': """
.
#
.
.
#
#
#
#
#
#
#
""",
    'l': """
#.
#.
#.
#.
#.
#.
#.
#.
#.
#.
.#
""",
    'b': """
#....
#....
#....
#....
####.
#...#
#...#
#...#
#...#
#...#
####.
""",
    'r': """
....
....
....
....
#.##
##..
#...
#...
#...
#...
#...
""",
    'n': """
.....
.....
.....
.....
#.##.
##..#
#...#
#...#
#...#
#...#
#...#
""",
    'e': """
.....
.....
.....
.....
.###.
#...#
#...#
#####
#....
#...#
.###.
""",
}


def glyph_rows(ch):
    return GLYPHS[ch].strip('\n').split('\n')


def letter_mask():
    """The word's ink as a canvas of YELLOW on CLEAR, at full size."""
    word = 'Quillbrine'
    base_w = sum(len(glyph_rows(c)[0]) for c in word) + (len(word) - 1)
    left = (W - (base_w * LETTER_SCALE + 1)) // 2
    mask = Canvas(W, H)
    x = left
    for ch in word:
        rows = glyph_rows(ch)
        for j, row in enumerate(rows):
            for i, v in enumerate(row):
                if v == '#':
                    for a in range(LETTER_SCALE + 1):
                        for b in range(LETTER_STRETCH + 1):
                            mask.set(x + i * LETTER_SCALE + a, LETTER_TOP + j * LETTER_STRETCH + b,
                                     YELLOW)
        x += (len(rows[0]) + 1) * LETTER_SCALE
    return mask


def paint_letters(glint):
    """Gold letters with a bright top, a brown extrusion and a black outline; glint is the
    streak's position along the word (None for no streak)."""
    ink = letter_mask()
    letters = Canvas(W, H)
    # Extrusion: the letters pushed two pixels down and one right, in brown.
    for d in (2, 1):
        for y in range(H):
            for x in range(W):
                if ink.filled(x, y):
                    letters.set(x + (1 if d == 2 else 0), y + d, BROWN if d == 1 else PLUM)
    # Face of the letters: yellow on top, orange on the lower half, a dithered seam between.
    mid = LETTER_TOP + 20
    for y in range(H):
        for x in range(W):
            if not ink.filled(x, y):
                continue
            if y < mid - 1:
                c = YELLOW
            elif y == mid - 1 or y == mid:
                c = ORANGE if (x + y) % 2 == 0 else YELLOW
            else:
                c = ORANGE
            letters.set(x, y, c)
    # Bright rim on the top-left edges of every stroke.
    for y in range(H):
        for x in range(W):
            if ink.filled(x, y) and (not ink.filled(x, y - 1) or not ink.filled(x - 1, y)):
                letters.set(x, y, WHITE if y < mid else YELLOW)
    if glint is not None:
        for y in range(H):
            for x in range(W):
                if not ink.filled(x, y):
                    continue
                d = x + (y - LETTER_TOP) // 2 - glint
                if 0 <= d < 3:
                    letters.set(x, y, WHITE)
                elif d in (-1, 3):
                    letters.set(x, y, YELLOW)
    out = Canvas(W, H)
    out.paste(letters, 0, 0, BLACK)
    return out


WAVE_TOP = 47


def wave_height(x, phase, shift):
    return int(round(2.2 * math.sin(2 * math.pi * (x - phase + shift) / 16.0)))


def paint_waves(canvas, phase, rows):
    """Two rows of waves: a back row rolling right and a front row rolling left, both with a
    16-pixel period, so 16 one-pixel steps make a seamless loop."""
    bands = ((WAVE_TOP, BLUE, CYAN, 1, 0), (WAVE_TOP + 5, BLUE, BLUEGREY, -1, 5))
    for row in rows:
        base, colour, foam, direction, shift = bands[row]
        for x in range(4, W - 4):
            # Taper the ends of the band so the water fades out at the sides.
            edge = min(x - 4, W - 5 - x)
            top = base + wave_height(x, direction * phase, shift)
            bottom = H - 2
            if edge < 10:
                top += (10 - edge) // 2
                bottom -= (10 - edge) // 3
            for y in range(top, bottom + 1):
                # The lowest rows thin out into the dark background.
                if y >= H - 4 and (x + y + row) % (2 if y < H - 3 else 3) != 0:
                    continue
                canvas.set(x, y, colour)
            canvas.set(x, top, foam)
            # Crests curl over with a spray pixel ahead of them.
            h = wave_height(x, direction * phase, shift)
            if h == -2 and edge >= 10:
                canvas.set(x, top, WHITE)
                canvas.set(x, top + 1, foam)
            if row == 0 and h >= 1:
                canvas.set(x, top + 2, BLUEGREY if (x + phase) % 3 == 0 else colour)


def paint_ship(canvas, x0, y0, frame):
    """A small two-masted ship; the pennant flaps every four frames."""
    ship = Canvas(W, H)
    # Hull.
    ship.poly([(x0, y0 + 10), (x0 + 22, y0 + 10), (x0 + 19, y0 + 15), (x0 + 3, y0 + 15)], BROWN)
    ship.hline(x0 + 1, x0 + 21, y0 + 10, ORANGE)
    ship.hline(x0 + 3, x0 + 19, y0 + 12, TAN)
    for px in (x0 + 7, x0 + 12, x0 + 16):
        ship.set(px, y0 + 12, BLACK)
    # Masts and sails.
    ship.vline(x0 + 8, y0, y0 + 9, BROWN)
    ship.vline(x0 + 15, y0 + 2, y0 + 9, BROWN)
    ship.poly([(x0 + 3, y0 + 2), (x0 + 8, y0 + 2), (x0 + 8, y0 + 9), (x0 + 2, y0 + 9)], WHITE)
    ship.poly([(x0 + 10, y0 + 4), (x0 + 15, y0 + 4), (x0 + 15, y0 + 9), (x0 + 9, y0 + 9)], WHITE)
    ship.vline(x0 + 8, y0 + 2, y0 + 9, BROWN)
    ship.vline(x0 + 15, y0 + 4, y0 + 9, BROWN)
    ship.shade(WHITE, BLUEGREY, 1)
    # Pennant.
    if (frame // 4) % 2 == 0:
        ship.pixels("rrr\nrr.", x0 + 9, y0, {'r': RED})
    else:
        ship.pixels("rr.\nrrr", x0 + 9, y0, {'r': RED})
    canvas.paste(ship, 0, 0, BLACK)


def frame(n, glint):
    c = Canvas(W, H)
    bob = 1 if (n % 8) >= 4 else 0
    paint_waves(c, n, (0,))
    paint_ship(c, 84, 39 + bob, n)
    paint_waves(c, n, (1,))
    c.paste(paint_letters(glint), 0, 0)
    return c.px


def all_frames():
    frames = [frame(n, None) for n in range(FRAMES)]
    # The streak starts left of the word and leaves past its right end.
    frames += [frame(n, -14 + n * 9) for n in range(FRAMES)]
    return frames


def main():
    preview_dir = sys.argv[1] if len(sys.argv) > 1 else None
    piece = [p for p in manifest.read_manifest() if p.name == 'titleLogo'][0]
    frames = all_frames()
    rows = sheet_from_frames(frames, piece.columns)
    write_indexed_png(piece.path, rows)
    if preview_dir:
        preview(os.path.join(preview_dir, piece.sheet), rows)
        # The logo as the title screen shows it: at (20, 2) over the dark clear colour.
        screen = Canvas(160, 120, BLACK)
        for y in range(H):
            for x in range(W):
                if frames[20][y][x] != CLEAR:
                    screen.set(20 + x, 2 + y, frames[20][y][x])
        preview(os.path.join(preview_dir, 'title_screen.png'), screen.px, 2)


if __name__ == '__main__':
    main()
