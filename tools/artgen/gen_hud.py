"""gen_hud.py: draws the heads-up display art: coin.png, cargo_icon.png, heart_icon.png,
compass_needles.png and chart_frame.png. The compass housing lives in tiles.png (slot 13);
gen_map.py owns that sheet and takes the housing from compass_housing() here.

    python3 tools/artgen/gen_hud.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import manifest  # noqa: E402
from drawkit import Pic  # noqa: E402
from pngsheet import (BLACK, PLUM, CLEAR, DARKGREY, BROWN, DARKGREEN, RED, WARMGREY, BLUE,  # noqa: E402
                      ORANGE, BLUEGREY, GREEN, TAN, CYAN, YELLOW, WHITE, sheet_from_frames,
                      write_indexed_png)


def coin_frame(n, frames=10, size=16, cx=5.0, cy=5.0, r=4.0):
    """A gold coin turned by n / frames of a half turn: its face narrows to the rim and back.

    The coin keeps to tile columns 0..9 and rows 0..9 (outline included): the HUD draws it at
    x = 1 and starts the gold digits at x = 11, level with its middle.
    """
    p = Pic(size, size)
    angle = math.pi * n / frames
    half = max(0.7, r * abs(math.cos(angle)))
    thick = 1.0 * abs(math.sin(angle))       # the rim shows as the coin turns
    side = 1 if math.cos(angle) >= 0 else -1
    # rim: the face shifted sideways by the coin's thickness
    rim = Pic(size, size)
    rim.ellipse(cx + side * thick / 2, cy, half, r, ORANGE)
    face = Pic(size, size)
    face.ellipse(cx - side * thick / 2, cy, half, r, YELLOW)
    body = rim.copy()
    body.paste(face)
    for y in range(size):
        for x in range(size):
            if face.px[y][x] != CLEAR:
                u = (x + 0.5 - (cx - side * thick / 2)) / half
                v = (y + 0.5 - cy) / r
                if u * u + v * v > 0.5 and u + v > 0.3:
                    body.px[y][x] = ORANGE           # shaded lower right of the raised rim
                if (u + 0.4) ** 2 + (v + 0.45) ** 2 < 0.08 and half > 2:
                    body.px[y][x] = WHITE            # glint
            elif rim.px[y][x] != CLEAR:
                body.px[y][x] = BROWN
    # the stamped mark: a small diamond that narrows with the face
    if half > 2.5:
        mx = cx - side * thick / 2 + 0.3
        for dy in (-1, 0, 1):
            w = (1.2 - abs(dy)) * half / r
            for x in range(size):
                if abs(x + 0.5 - mx) <= w + 0.01 and body.get(x, int(cy + dy)) == YELLOW:
                    body.set(x, int(cy + dy), ORANGE)
    inner = body.copy()
    body.outline(BLACK)
    body.paste(inner)
    p.paste(body)
    return p


def coins():
    return [coin_frame(n) for n in range(10)]


def barrel(w=16, h=16, x0=4, y0=2, bw=8, bh=12):
    """An upright cargo barrel: staves, two iron hoops, light from the upper left."""
    p = Pic(w, h)
    cx = x0 + bw / 2
    for y in range(y0, y0 + bh):
        t = (y + 0.5 - y0) / bh
        bulge = 1.0 + 0.9 * math.sin(math.pi * t)
        half = bw / 2 - 1.0 + bulge
        for x in range(w):
            u = (x + 0.5 - cx) / half
            if abs(u) <= 1.0:
                c = BROWN
                if u < -0.45:
                    c = ORANGE
                elif u > 0.55:
                    c = PLUM
                if x % 3 == 1 and abs(u) < 0.8:
                    c = PLUM if c != ORANGE else BROWN   # stave seams
                p.set(x, y, c)
    for hy in (y0 + 2, y0 + bh - 3):
        for x in range(w):
            if p.get(x, hy) != CLEAR:
                p.set(x, hy, WARMGREY if x < cx else DARKGREY)
    # the top: lid ellipse
    lid = Pic(w, h)
    lid.ellipse(cx, y0 + 0.6, bw / 2 - 0.2, 1.4, TAN)
    for x in range(w):
        if lid.get(x, y0) != CLEAR and x > cx + 1:
            lid.set(x, y0, BROWN)
    p.paste(lid)
    inner = p.copy()
    p.outline(BLACK)
    p.paste(inner)
    return p


def painted(rows, key):
    """A 16 x 16 tile from a small pixel map (one letter per pixel, '.' clear), outlined in black."""
    p = Pic(16, 16)
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            if ch != '.':
                p.set(x, y, key[ch])
    inner = p.copy()
    p.outline(BLACK)
    p.paste(inner)
    return p


# The HUD lays its hearts and barrels ten pixels apart, and the first heart starts ten pixels
# from the right edge, so each icon keeps to tile columns 0..8 with its outline: one clear
# column before the next. The barrel keeps to rows 0..10, all of which show on the bottom row.
HUD_KEY = {'R': RED, 'P': PLUM, 'W': WHITE, 'O': ORANGE, 'B': BROWN, 'T': TAN,
           'G': WARMGREY, 'D': DARKGREY}


def cargo_icon():
    """An upright cargo barrel: lid, two iron hoops standing proud of the staves, light from the
    upper left (orange staves on the left, plum on the right, plum seams between)."""
    return painted([
        '.........',
        '..TTTTB..',
        '.GGGGDDD.',
        '.OOBPBPP.',
        '.OOBPBPP.',
        '.OOBPBPP.',
        '.OOBPBPP.',
        '.OOBPBPP.',
        '.GGGGDDD.',
        '..OBPBP..',
    ], HUD_KEY)


def heart_icon():
    """A red heart of two lobes and a point, glint on the upper left, plum on the lower right."""
    return painted([
        '.........',
        '.RWR.RRR.',
        '.WRRRRRR.',
        '.ORRRRRP.',
        '.RRRRRPP.',
        '..RRRRP..',
        '...RPP...',
        '....P....',
    ], HUD_KEY)


DIRECTIONS = [(0, -1), (-1, -1), (-1, 0), (-1, 1), (0, 1), (1, 1), (1, 0), (1, -1)]


def needle(d):
    """Compass needle for direction d (0 up, then counter-clockwise in steps of 45 degrees):
    a red point towards the target and a pale tail, tapering, around a dark pivot."""
    p = Pic(8, 8)
    dx, dy = DIRECTIONS[d]
    ln = math.hypot(dx, dy)
    ux, uy = dx / ln, dy / ln
    cx = cy = 4.0
    for y in range(8):
        for x in range(8):
            px, py = x + 0.5 - cx, y + 0.5 - cy
            t = px * ux + py * uy                 # along the needle, positive towards the tip
            off = abs(px * uy - py * ux)          # across it
            reach = 4.0 if t > 0 else 3.6
            if abs(t) > reach:
                continue
            width = 1.05 * (1.0 - 0.55 * abs(t) / reach)
            if off < width:
                if t > 0:
                    p.px[y][x] = RED if (px * -uy + py * ux) <= 0 or t > 2.5 else PLUM
                else:
                    p.px[y][x] = BLUEGREY if (px * -uy + py * ux) <= 0 else DARKGREY
    # the pivot
    p.set(3, 3, BLACK) if d in (1, 5) else None
    p.set(4, 3, BLACK) if d in (3, 7) else None
    if d in (0, 2, 4, 6):
        p.set(3, 3, BLACK) if d in (0, 4) else p.set(3, 4, BLACK)
    return p


def needles():
    return [needle(d) for d in range(8)]


def compass_housing():
    """A square brass compass case with a pale dial; the needle is drawn over pixels 4..11."""
    p = Pic(16, 16)
    p.polygon([(1.0, 2.5), (2.5, 1.0), (13.5, 1.0), (15.0, 2.5), (15.0, 13.5), (13.5, 15.0),
               (2.5, 15.0), (1.0, 13.5)], ORANGE)
    for y in range(16):
        for x in range(16):
            if p.px[y][x] == ORANGE:
                if x + y < 9 or (y <= 2 and x < 13) or (x <= 2 and y < 13):
                    p.px[y][x] = YELLOW
                elif x + y > 22 or y >= 13 or x >= 13:
                    p.px[y][x] = BROWN
    p.disc(8.0, 8.0, 5.4, DARKGREY)
    p.disc(8.0, 8.0, 4.6, WHITE)
    for y in range(16):
        for x in range(16):
            if p.px[y][x] == WHITE and (x + 0.5 - 8) + (y + 0.5 - 8) > 3.5:
                p.px[y][x] = TAN
    # cardinal marks on the dial ring: north red
    p.set(7, 3, RED)
    p.set(8, 3, RED)
    p.set(7, 12, BLACK)
    p.set(8, 12, BLACK)
    p.set(3, 7, BLACK)
    p.set(3, 8, BLACK)
    p.set(12, 7, BLACK)
    p.set(12, 8, BLACK)
    # screws in the corners
    for x, y in ((2, 2), (13, 2), (2, 13), (13, 13)):
        p.set(x, y, BROWN)
    inner = p.copy()
    p.outline(BLACK)
    p.paste(inner)
    return p


def chart_frame():
    """Parchment behind the sea chart; the map covers frame pixels 7..61 in both directions."""
    s = 72
    p = Pic(s, s)
    lo, hi = 2, 68
    # A clean sheet with an even rim, so its edge reads as one line against the darkened sea:
    # a band of aged orange round plain tan, no speckles. The corners are rounded off and a few
    # worn nicks, placed by hand, break the straight edges.
    nicks = {(20, lo), (21, lo), (47, lo), (lo, 27), (lo, 28), (hi, 15), (hi, 52), (33, hi),
             (34, hi), (58, hi)}
    for y in range(lo, hi + 1):
        for x in range(lo, hi + 1):
            d = min(x - lo, y - lo, hi - x, hi - y)
            corner = min(x - lo, hi - x) + min(y - lo, hi - y)
            if corner < 2 or (x, y) in nicks:
                continue
            p.px[y][x] = ORANGE if d < 2 else TAN
    # the paper curls away from the light on the lower right
    for y in range(s):
        for x in range(s):
            if p.px[y][x] != CLEAR and (p.get(x + 1, y) == CLEAR or p.get(x, y + 1) == CLEAR):
                p.px[y][x] = BROWN
            elif p.px[y][x] != CLEAR and (p.get(x - 1, y) == CLEAR or p.get(x, y - 1) == CLEAR):
                p.px[y][x] = TAN
    # sea-coloured middle with an inked border one pixel outside the map
    p.rect(6, 6, 62, 62, BROWN)
    p.rect(7, 7, 61, 61, CYAN)
    p.rect(4, 4, 64, 4, BROWN)
    p.rect(4, 64, 64, 64, BROWN)
    p.rect(4, 4, 4, 64, BROWN)
    p.rect(64, 4, 64, 64, BROWN)
    for x in range(5, 64):
        if x % 2:
            p.set(x, 5, TAN)
    # corner roses
    for cx, cy in ((4, 4), (64, 4), (4, 64), (64, 64)):
        p.set(cx, cy, RED)
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            p.set(cx + dx, cy + dy, ORANGE)
    # a small compass star in the wide right margin, north up
    sx, sy = 66, 34
    for k in range(-2, 3):
        p.set(sx, sy + k, BROWN)
    p.set(sx, sy - 3, RED)
    p.set(sx - 1, sy, BROWN)
    p.set(sx + 1, sy, BROWN)
    inner = p.copy()
    p.outline(BLACK)
    p.paste(inner)
    return p


def write(name, frames):
    p = manifest.piece(name)
    write_indexed_png(p.path, sheet_from_frames([f.rows() for f in frames], p.columns))
    print('wrote', p.sheet)


def main():
    write('coinIcon', coins())
    write('cargoIcon', [cargo_icon()])
    write('heartIcon', [heart_icon()])
    write('compassNeedles', needles())
    write('chartFrame', [chart_frame()])


if __name__ == '__main__':
    main()
