"""make_icon.py: draws icon.png, the 32 x 32 launcher icon shipped in the handheld zip: a
ship under full sail on a dithered sea, a little island with a palm and the evening sun, in
the game's 16 base colours. Running it is a deliberate act; its output is committed.

    python3 tools/handheld/make_icon.py
"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, '..', 'artgen'))
from drawkit import Pic, dither, noise  # noqa: E402
from pngsheet import (BLACK, PLUM, BROWN, DARKGREEN, RED, BLUE, ORANGE, BLUEGREY,  # noqa: E402
                      GREEN, TAN, CYAN, YELLOW, WHITE, write_indexed_png)

SIZE = 32
HORIZON = 17  # first sea row


def draw_icon():
    p = Pic(SIZE, SIZE, BLUE)
    # Sky: cyan, dithered into a pale haze over the horizon.
    for y in range(HORIZON):
        for x in range(SIZE):
            p.set(x, y, WHITE if dither(x, y, (y - 9) / HORIZON) else CYAN)
    p.disc(24.5, 7.5, 3.6, YELLOW)
    p.disc(24.5, 7.5, 2.4, WHITE)
    # Sea: deep blue with grey-blue wave crests, fewer towards the horizon.
    for y in range(HORIZON, SIZE):
        for x in range(SIZE):
            crest = (x + 3 * (y // 3)) % 9 < 3 and y % 3 == 0
            p.set(x, y, CYAN if crest and noise(x, y, 4) > 0.3 else BLUE)
    # The island on the horizon, with a palm.
    p.ellipse(26.5, HORIZON + 0.5, 6.0, 2.6, TAN)
    p.ellipse(26.5, HORIZON + 1.2, 5.0, 1.6, GREEN)
    p.line(27, HORIZON - 1, 28, HORIZON - 6, BROWN)
    for dx, dy in ((-2, 1), (-1, 0), (1, 0), (2, 1), (0, -1)):
        p.set(28 + dx, HORIZON - 7 + dy, DARKGREEN)
    # The ship: hull, two sails on one mast, a red pennant.
    p.polygon([(3, 22), (21, 22), (18, 27), (6, 27)], BROWN)
    p.rect(5, 23, 19, 23, ORANGE)
    p.line(6, 27, 18, 27, BLACK)
    p.line(12, 5, 12, 22, BLACK)
    p.polygon([(6, 8), (12, 7), (12, 14), (5, 14)], WHITE)
    p.polygon([(13, 7), (19, 8), (20, 14), (13, 14)], WHITE)
    p.polygon([(5, 15), (12, 15), (12, 21), (4, 20)], WHITE)
    p.polygon([(13, 15), (20, 15), (21, 20), (13, 21)], WHITE)
    for x in (5, 13):
        p.rect(x + 1, 14, x + 6, 14, BLUEGREY)  # the shade under each upper sail
    p.polygon([(12, 3), (17, 4), (12, 5)], RED)
    # Bow wave and a dark rim so the icon reads on any launcher background.
    p.line(1, 28, 22, 28, WHITE)
    for i in range(SIZE):
        for x, y in ((i, 0), (i, SIZE - 1), (0, i), (SIZE - 1, i)):
            p.set(x, y, PLUM)
    return p


if __name__ == '__main__':
    write_indexed_png(os.path.join(here, 'icon.png'), draw_icon().rows())
