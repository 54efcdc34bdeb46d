#!/usr/bin/env python3
"""gen_ships.py: draws the ship sheets (ships, wake, explosions, wrecks); run by hand, never by the build.

    python3 tools/artgen/gen_ships.py [preview-dir]

Every ship is described in its own frame of reference (a: pixels ahead of the centre, b: pixels to
the right of the heading) and rasterised afresh for each of the eight headings, so diagonals get clean
hulls instead of rotated pixels. Each heading stretches the ship fore and aft to fill the collision
box (BOX) without leaving it; the generator refuses to write sheets where a hull or sail would.
Outlines and light from the top left are added on the pixel grid afterwards. With a preview
directory it also writes copies of the sheets enlarged four times.
"""
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngsheet import (BLACK, PLUM, CLEAR, DARKGREY, BROWN, DARKGREEN, RED, WARMGREY,  # noqa: E402
                      BLUE, ORANGE, BLUEGREY, GREEN, TAN, CYAN, YELLOW, WHITE,
                      write_indexed_png, sheet_from_frames)

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
SHEETS = os.path.join(ROOT, 'assets', 'sheets')

SIZE = 24
# The ship is drawn with its top-left at (x - 12, y - 12) and the map stops it when a probe at
# x +- 7 or y - 7, y + 7, y + 13 touches land, so every pixel of the ship keeps to columns 5..19
# and rows 5..23 of its sprite: then a ship stopped by a coast never overlaps the land. The
# middle of that box, (12.5, 14.5) in pixel-edge coordinates, is the centre of every ship.
BOX = (5, 5, 19, 23)
CX = 12.5
CY = 14.5
# Headings of the eight directions: 0 up, then anticlockwise.
HEADINGS = [(0, -1), (-1, -1), (-1, 0), (-1, 1), (0, 1), (1, 1), (1, 0), (1, -1)]
# The box is taller than wide, so a ship is drawn longer fore and aft the more upright it lies:
# 15 pixels bowsprit to stern when heading across, 19 up or down, diagonals what fits.
STRETCH = [1.30, 1.18, 1.0, 1.18, 1.30, 1.18, 1.0, 1.18]
SAMPLES = 4  # supersamples per pixel side


def basis(d):
    hx, hy = HEADINGS[d]
    n = math.hypot(hx, hy)
    f = (hx / n, hy / n)
    r = (-f[1], f[0])  # right of the heading, with y growing downwards
    return f, r


def to_screen(d, a, b):
    """Screen point of the ship-frame point (a, b); a is stretched by the heading's STRETCH."""
    f, r = basis(d)
    a *= STRETCH[d]
    return CX + a * f[0] + b * r[0], CY + a * f[1] + b * r[1]


def raster(d, inside, threshold=0.5, size=SIZE, centre=None):
    """Pixels whose supersampled coverage by inside(a, b) reaches the threshold.

    Without a centre the frame is the ship's: centred on (CX, CY) and stretched fore and aft by
    the heading's STRETCH. With one it is plain, centred on (centre, centre) (the gulls use that).
    """
    f, r = basis(d)
    if centre is None:
        ox, oy, k = CX, CY, 1.0 / STRETCH[d]
    else:
        ox, oy, k = centre, centre, 1.0
    out = set()
    step = 1.0 / SAMPLES
    need = threshold * SAMPLES * SAMPLES
    for y in range(size):
        for x in range(size):
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    dx = x + (sx + 0.5) * step - ox
                    dy = y + (sy + 0.5) * step - oy
                    if inside((dx * f[0] + dy * f[1]) * k, dx * r[0] + dy * r[1]):
                        hits += 1
            if hits >= need and hits > 0:
                out.add((x, y))
    return out


def centre_local(d, x, y):
    """Ship-frame (a, b) of the middle of pixel (x, y)."""
    f, r = basis(d)
    dx = x + 0.5 - CX
    dy = y + 0.5 - CY
    return (dx * f[0] + dy * f[1]) / STRETCH[d], dx * r[0] + dy * r[1]


N4 = [(-1, 0), (1, 0), (0, -1), (0, 1)]
N8 = N4 + [(-1, -1), (1, -1), (-1, 1), (1, 1)]


def edge(mask, neighbours=N4):
    return {p for p in mask if any((p[0] + dx, p[1] + dy) not in mask for dx, dy in neighbours)}


def dilate(mask, neighbours=N8):
    out = set(mask)
    for (x, y) in mask:
        for dx, dy in neighbours:
            out.add((x + dx, y + dy))
    return out


def lit(mask, p):
    """True when p lies on the edge of mask that faces the light (top left)."""
    x, y = p
    return (x - 1, y) not in mask or (x, y - 1) not in mask


def shaded(mask, p):
    x, y = p
    return (x + 1, y) not in mask or (x, y + 1) not in mask


# ---------------------------------------------------------------------------------------------
# Ship geometry, in pixels of the ship's frame before the heading's stretch: the bowsprit's tip
# at a = +7.3, the stern at a = -7.3, the hull 7 to 8 pixels in the beam.

BOW = 5.9
STERN = -7.3
BEAM = 3.7
QUARTER = -2.8  # the hull runs parallel from here forward to the middle, then narrows to the bow


def hull_half_width(a):
    if a > BOW or a < STERN:
        return -1.0
    if a > 0.0:
        t = (a - 0.0) / BOW
        return BEAM * (1.0 - t ** 1.8)
    if a < QUARTER:
        t = (QUARTER - a) / (QUARTER - STERN)
        return BEAM - 1.0 * t * t
    return BEAM


def in_hull(a, b):
    return abs(b) <= hull_half_width(a)


def in_bowsprit(a, b):
    return BOW - 1.0 <= a <= BOW + 1.4 and abs(b) <= 0.45


def in_cabin(a, b):
    return STERN + 0.6 <= a <= -4.1 and abs(b) <= hull_half_width(a) - 1.4


# Two masts, each with a square sail on a yard; the sail bellies forward of its yard.
MASTS = [  # (yard a, half span, belly depth)
    (-2.0, 4.6, 2.0),
    (2.3, 3.6, 1.5),
]


def sail_belly(m, b, frame):
    """Depth of the sail ahead of its yard at b; a wave runs across the cloth over 8 frames."""
    yard, half, depth = MASTS[m]
    u = b / half
    if abs(u) > 1.0:
        return -1.0
    phase = 2 * math.pi * frame / 8
    wave = 1.0 + 0.3 * math.sin(phase + u * 2.4 + m * 1.7) + 0.12 * math.sin(phase + m)
    return depth * (1.0 - u ** 4) * wave + 0.5


def in_sail(m, frame):
    yard, half, depth = MASTS[m]

    def inside(a, b):
        belly = sail_belly(m, b, frame)
        return belly >= 0 and yard - 0.2 <= a <= yard + belly
    return inside


def in_yard(m):
    yard, half, depth = MASTS[m]

    def inside(a, b):
        return abs(a - yard + 0.3) <= 0.5 and abs(b) <= half + 0.6
    return inside


# ---------------------------------------------------------------------------------------------
# Liveries: kind 0 the player's, kinds 1..3 the pirates'.

LIVERIES = [
    dict(outline=BLACK, hull=BROWN, hull_lit=ORANGE, hull_dark=PLUM, deck=TAN, deck_dark=WARMGREY,
         cabin=BROWN, sail=WHITE, sail_dark=TAN, sail_lit=WHITE, sail_edge=WARMGREY,
         stripe=None, mark=None, flag=YELLOW, flag_dark=ORANGE),
    # grey and black, but light enough to stand out on the dark sea: pale grey canvas with a
    # black skull, a grey deck inside a pale rail
    dict(outline=BLACK, hull=BLUEGREY, hull_lit=WHITE, hull_dark=DARKGREY, deck=WARMGREY,
         deck_dark=DARKGREY, cabin=DARKGREY, sail=BLUEGREY, sail_dark=WARMGREY, sail_lit=WHITE,
         sail_edge=BLUEGREY, stripe=None, mark=BLACK, flag=BLACK, flag_dark=DARKGREY),
    dict(outline=BLACK, hull=PLUM, hull_lit=BROWN, hull_dark=BLACK, deck=BROWN, deck_dark=PLUM,
         cabin=PLUM, sail=RED, sail_dark=PLUM, sail_lit=RED, sail_edge=PLUM,
         stripe=None, mark=None, flag=BLACK, flag_dark=BLACK),
    dict(outline=BLACK, hull=DARKGREEN, hull_lit=GREEN, hull_dark=BLACK, deck=BROWN, deck_dark=PLUM,
         cabin=DARKGREEN, sail=WHITE, sail_dark=BLUEGREY, sail_lit=WHITE, sail_edge=WARMGREY,
         stripe=GREEN, mark=None, flag=GREEN, flag_dark=DARKGREEN),
]

_geometry_cache = {}


def ship_geometry(d, frame):
    key = (d, frame)
    if key not in _geometry_cache:
        g = {}
        g['hull'] = raster(d, in_hull)
        g['bowsprit'] = raster(d, in_bowsprit, 0.4) - g['hull']
        g['cabin'] = raster(d, in_cabin)
        g['sails'] = [raster(d, in_sail(m, frame)) for m in range(len(MASTS))]
        g['yards'] = [raster(d, in_yard(m), 0.45) for m in range(len(MASTS))]
        _geometry_cache[key] = g
    return _geometry_cache[key]


def flag_pixels(d, frame):
    """A pennant streaming aft from the staff on the taffrail, over the stern by one pixel at
    most; its tail flutters from side to side."""
    pts = []
    flutter = [0, 1, 1, 0, -1, -1, 0, 1][frame % 8]
    f, r = basis(d)
    sx, sy = to_screen(d, STERN, 1.0)
    for i in range(3):
        back = i * 0.95 - 1.25 - 0.3 * (frame % 2)
        side = 0.5 * flutter * (i / 2.0)
        x = sx - back * f[0] + side * r[0]
        y = sy - back * f[1] + side * r[1]
        pts.append((int(math.floor(x)), int(math.floor(y)), i))
    return pts


def draw_ship(kind, d, frame):
    """One sailing ship as a dict of pixel -> colour index (no background)."""
    L = LIVERIES[kind]
    g = ship_geometry(d, frame)
    img = {}
    hull = g['hull']
    hull_edge = edge(hull)
    for p in hull:
        if p in hull_edge:
            img[p] = L['outline']
        else:
            img[p] = L['deck']
    inner = hull - hull_edge
    rail = edge(inner, N8)
    for p in rail:
        if shaded(inner, p) and not lit(inner, p):
            img[p] = L['hull_dark']
        else:
            img[p] = L['hull']
    # Deck planks run fore and aft: every other seam a little darker.
    for p in inner - rail:
        a, b = centre_local(d, *p)
        if d % 2 == 0 and abs(b) < 0.6:
            img[p] = L['deck_dark']
    # The raised quarterdeck at the stern.
    cabin = g['cabin'] & (inner - rail)
    for p in cabin:
        img[p] = L['cabin']
    for p in cabin:
        a, b = centre_local(d, *p)
        fx, fy = basis(d)[0]
        front = (int(round(p[0] + fx)), int(round(p[1] + fy)))
        if front not in cabin:
            img[p] = L['hull_lit']
    for p in g['bowsprit']:
        img[p] = BROWN if kind == 0 else PLUM
    # Sails and yards, aft first so the foresail's yard sits over the mainsail belly.
    sails_union = set().union(*g['sails'])
    for m in range(len(MASTS)):
        sail = g['sails'][m]
        yard = g['yards'][m]
        for p in yard - sail:
            img[p] = L['outline']
        sail_edge = edge(sail)
        for p in sail:
            a, b = centre_local(d, *p)
            colour = L['sail']
            if L['stripe'] is not None and 1.0 <= abs(b) <= 3.0:
                colour = L['stripe']
            if p in sail_edge:
                x, y = p
                outside = [(x + dx, y + dy) for dx, dy in N4 if (x + dx, y + dy) not in sail]
                touches_sea = any(q not in hull and q not in sails_union for q in outside)
                if touches_sea:
                    colour = L['outline'] if kind != 1 else BLACK
                elif shaded(sail, p):
                    colour = L['sail_edge']
                elif lit(sail, p):
                    colour = L['sail_lit']
            img[p] = colour
        # The yard shows as a dark line along the sail's aft edge.
        for p in yard & sail:
            a, b = centre_local(d, *p)
            if abs(b) > MASTS[m][1] - 1.0:
                img[p] = L['outline']
        # The masthead.
        mx, my = to_screen(d, MASTS[m][0] + 0.4, 0.0)
        mp = (int(math.floor(mx)), int(math.floor(my)))
        img[mp] = BROWN if kind != 2 else BLACK
    # Cast shadow of the sails on the deck, down and to the right.
    for p in list(img):
        if p in sails_union or p not in inner:
            continue
        if (p[0] - 1, p[1] - 1) in sails_union and img[p] in (L['deck'], L['deck_dark'], L['cabin']):
            img[p] = L['deck_dark']
    # The skull mark on the main sail.
    if L['mark'] is not None:
        yard, half, depth = MASTS[0]
        for p in g['sails'][0]:
            a, b = centre_local(d, *p)
            if abs(b) <= 1.1 and yard + 0.6 <= a <= yard + 2.8:
                img[p] = L['mark']
    # The pennant.
    for (x, y, i) in flag_pixels(d, frame):
        if 0 <= x < SIZE and 0 <= y < SIZE and (x, y) not in sails_union:
            img[(x, y)] = L['flag'] if i < 2 else L['flag_dark']
    return img


def shifted(img, dx, dy):
    return {(x + dx, y + dy): c for (x, y), c in img.items()}


def to_rows(img, size=SIZE):
    rows = [[CLEAR] * size for _ in range(size)]
    for (x, y), c in img.items():
        if 0 <= x < size and 0 <= y < size:
            rows[y][x] = c
    return rows


# ---------------------------------------------------------------------------------------------
# Broadsides and hits.

def disc(cx, cy, radius):
    out = set()
    for y in range(int(cy - radius) - 1, int(cy + radius) + 2):
        for x in range(int(cx - radius) - 1, int(cx + radius) + 2):
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= radius * radius:
                out.add((x, y))
    return out


def paint_puff(img, cx, cy, radius, thin=0.0, seed=0):
    """A round smoke puff, lit from the top left; as thin grows it greys and breaks up."""
    puff = disc(cx, cy, radius)
    if thin > 0.5:
        puff = {p for p in puff if (p[0] + p[1] + seed) % 2 == 0}
    for p in puff:
        if thin > 0.25:
            img[p] = BLUEGREY if lit(puff, p) or thin <= 0.5 else WARMGREY
        elif shaded(puff, p) and not lit(puff, p):
            img[p] = BLUEGREY
        else:
            img[p] = WHITE
    return puff


def paint_flash(img, cx, cy, radius):
    """A burst of fire: a yellow heart with orange rays in eight directions."""
    core = disc(cx, cy, radius * 0.55)
    for k in range(8):
        ang = k * math.pi / 4
        reach = radius if k % 2 == 0 else radius * 0.75
        steps = int(reach * 2) + 1
        for i in range(steps + 1):
            t = reach * i / steps
            p = (int(math.floor(cx + math.cos(ang) * t)), int(math.floor(cy + math.sin(ang) * t)))
            img[p] = ORANGE
    for p in core:
        img[p] = YELLOW
    img[(int(math.floor(cx)), int(math.floor(cy)))] = WHITE


def heel(d, amount):
    """Whole-pixel shift of a ship heeling `amount` pixels to the right of its heading. A ship on
    a diagonal heels up or down only: it fills the width of its box and must stay inside it."""
    f, r = basis(d)
    dx = int(round(r[0] * amount))
    dy = int(round(r[1] * amount))
    if d % 2 == 1:
        dx = 0
    return dx, dy


GUN_STATIONS = [-3.1, 0.7]  # a of the two guns on each broadside


def draw_firing(kind, d, frame, side):
    """side -1: the broadside to the left of the heading; +1: to the right."""
    # The hull heels away from the shot for two frames.
    f, r = basis(d)
    recoil = 1 if frame in (1, 2) else 0
    rx, ry = heel(d, -side * recoil)
    img = shifted(draw_ship(kind, d, frame), rx, ry)
    over = {}
    for gi, a in enumerate(GUN_STATIONS):
        w = hull_half_width(a)
        if frame == 0:
            x, y = to_screen(d, a, side * (w + 1.3))
            paint_flash(over, x, y, 1.6)
        elif frame == 1:
            x, y = to_screen(d, a, side * (w + 2.2))
            paint_puff(over, x, y, 1.7, seed=gi)
            x, y = to_screen(d, a, side * (w + 1.0))
            paint_flash(over, x, y, 1.1)
        else:
            t = frame - 1
            dist = w + 2.0 + t * 0.75
            drift = -0.35 * t
            radius = min(1.5 + t * 0.3, 2.6)
            thin = max(0.0, (frame - 3) * 0.2)
            x, y = to_screen(d, a + drift, side * dist)
            paint_puff(over, x, y, radius, thin, seed=frame * 7 + gi)
    img.update(over)
    return img


SHAKE = [1, -1, 1, -1, 1, 0, -1, 0]


def draw_hit(kind, d, frame, look):
    """look 0: splinters burst from the left side with a white flash; look 1: fire and smoke
    on the right side with scorched planks."""
    f, r = basis(d)
    sx, sy = heel(d, SHAKE[frame])
    img = shifted(draw_ship(kind, d, frame), sx, sy)
    rng = random.Random(look * 100 + d)
    side = -1 if look == 0 else 1
    a0 = 0.4 if look == 0 else -4.3
    w = hull_half_width(a0)
    hx, hy = to_screen(d, a0, side * (w - 0.5))
    hole = (int(math.floor(hx + sx)), int(math.floor(hy + sy)))
    if look == 0:
        # Splinters fly out in a fan and fall back, the timber shows a splintered hole.
        if frame <= 2:
            fx0, fy0 = to_screen(d, a0, side * (w + 0.8))
            paint_flash(img, fx0, fy0, 3.0 - frame * 0.7)
            if frame == 0:
                for p in disc(fx0, fy0, 1.3):
                    img[p] = WHITE
        if frame >= 1:
            img[hole] = BLACK
            img[(hole[0] + int(round(f[0])), hole[1] + int(round(f[1])))] = PLUM
        pieces = [(rng.uniform(-1.4, 1.4), rng.uniform(0.8, 1.7)) for _ in range(10)]
        if frame >= 1:
            t = frame
            for i, (va, vb) in enumerate(pieces):
                if frame > 5 and i % 2 == 1:
                    continue
                if i >= 7:
                    # Spray thrown up where the ball struck the water line.
                    x, y = to_screen(d, a0 + va * t * 0.5, side * (w + 1.0 + vb * t * 0.5))
                    img[(int(math.floor(x + sx)), int(math.floor(y + sy)))] = \
                        WHITE if frame < 5 else BLUEGREY
                    continue
                x, y = to_screen(d, a0 + va * t * 0.9, side * (w + vb * t * 0.9))
                x += sx
                y += sy
                px, py = int(math.floor(x)), int(math.floor(y))
                img[(px, py)] = (BROWN, TAN, ORANGE)[i % 3]
                if frame < 5 and i % 2 == 0:
                    img[(px + int(round(f[0])), py + int(round(f[1])))] = BROWN
    else:
        # Flames lick the planks on the right, black smoke rolls up and drifts astern.
        scorch = raster(d, lambda a, b: (a - a0) ** 2 + (b - side * (w - 2.2)) ** 2 <= 4.0, 0.5)
        for p in scorch:
            q = (p[0] + sx, p[1] + sy)
            if q in img and frame >= 1:
                img[q] = BLACK if (q[0] + q[1]) % 2 == 0 else PLUM
        if frame <= 5:
            fire = disc(hx, hy, 2.4 - frame * 0.25)
            for p in fire:
                img[p] = ORANGE if (p[0] * 3 + p[1] + frame) % 3 else RED
            tip = (int(math.floor(hx)), int(math.floor(hy)) - 1 - frame % 2)
            img[tip] = YELLOW
        for k in range(min(frame + 1, 4)):
            t = frame - k
            if t < 0:
                continue
            x, y = to_screen(d, a0 - 0.8 * t, side * (w + 1.0 + 0.6 * t))
            y -= 0.9 * t
            puff = disc(x, y, 1.3 + 0.35 * t)
            for p in puff:
                if frame >= 6 and (p[0] + p[1] + frame) % 2:
                    continue
                img[p] = DARKGREY if not lit(puff, p) else WARMGREY
                if shaded(puff, p) and not lit(puff, p):
                    img[p] = BLACK if t > 2 else DARKGREY
    return img


# ---------------------------------------------------------------------------------------------
# Wake: dashed foam running aft along each side from the bow, and churn under the stern.

def wake_frame(d, frame, keep_out):
    def foam(a, b):
        ab = abs(b)
        s = BOW + 1.0 - a  # distance aft of the cutwater
        if s < 0:
            return False
        # The bow wave: a V opening aft, its dashes running back as the ship sails on.
        arm = 0.6 + s * 0.42
        if abs(ab - arm) <= 0.5 and (s - frame) % 4.0 < 2.5:
            return True
        # A fainter second crest outside the first, further aft.
        if s > 8 and abs(ab - (arm + 2.4)) <= 0.45 and (s - frame + 1.0) % 8.0 < 2.0:
            return True
        # Churn in the ship's track behind the stern.
        if s > BOW - STERN + 0.6 and ab <= 2.4:
            return (s * 1.3 + ab * 2.1 - frame * 0.65) % 2.6 < 1.0
        return False
    bits = raster(d, foam, 0.35)
    return bits - keep_out


# ---------------------------------------------------------------------------------------------
# Explosions and wrecks.

def broken_hull_pieces(d):
    """The hull split in two at the mainmast: bow piece and stern piece (local predicates)."""
    def bow(a, b):
        return a >= -0.8 and in_hull(a, b) and a - 0.35 * b >= -0.4
    def stern(a, b):
        return a <= -0.8 and in_hull(a, b) and a - 0.35 * b <= -1.4
    return bow, stern


def paint_piece(img, mask, L):
    """A broken piece of hull: dark outline, a rail of hull colour, planks inside."""
    e = edge(mask)
    inner = mask - e
    rail = edge(inner, N8)
    for p in mask:
        if p in e:
            img[p] = L['outline']
        elif p in rail:
            img[p] = L['hull_dark'] if shaded(inner, p) and not lit(inner, p) else L['hull']
        else:
            img[p] = L['deck']


def rotate_local(pred, angle, da=0.0, db=0.0):
    c = math.cos(angle)
    s = math.sin(angle)

    def inside(a, b):
        a -= da
        b -= db
        return pred(a * c + b * s, -a * s + b * c)
    return inside


def draw_explosion(kind, frame):
    L = LIVERIES[kind]
    d = 7  # shown heading up-right: the breaking hull reads well on the diagonal
    rng = random.Random(kind * 31 + frame)
    img = {}
    bow, stern = broken_hull_pieces(d)
    sep = [0, 0, 0.6, 1.4, 2.2, 3.0, 3.6, 4.0][frame]
    tilt = [0, 0, 0.1, 0.2, 0.3, 0.38, 0.45, 0.5][frame]
    sink = [1.0, 1.0, 1.0, 1.0, 0.9, 0.75, 0.55, 0.35][frame]
    if frame <= 1:
        ship = draw_ship(kind, d, 0)
        img.update(ship)
    else:
        pb = raster(d, rotate_local(bow, -tilt, da=sep), 0.5)
        ps = raster(d, rotate_local(stern, tilt, da=-sep), 0.5)
        if sink < 1.0:
            gone = (1.0 - sink) * 10.0
            pb = {p for p in pb if centre_local(d, *p)[0] <= sep + BOW - gone}
            ps = {p for p in ps if centre_local(d, *p)[0] >= -sep + STERN + gone}
        paint_piece(img, pb, L)
        paint_piece(img, ps, L)
        # A torn scrap of sail over the stern piece.
        if frame <= 5:
            sx, sy = to_screen(d, -2.5 - sep, 0.5)
            for p in disc(sx, sy, 1.8):
                img[p] = L['sail'] if (p[0] + p[1]) % 3 else L['sail_dark']
    # Fireball: bright at first, then fire patches and smoke.
    if frame == 0:
        paint_flash(img, CX, CY, 5.5)
        for p in disc(CX, CY, 2.0):
            img[p] = WHITE
    elif frame <= 3:
        radius = 6.5 - frame * 0.8
        ball = disc(CX - 0.2, CY - 0.7, radius)
        for p in ball:
            u = math.hypot(p[0] + 0.5 - (CX - 0.2), p[1] + 0.5 - (CY - 0.7)) / radius
            if rng.random() < 0.25 * frame:
                continue
            img[p] = YELLOW if u < 0.35 else ORANGE if u < 0.7 else RED
        if frame >= 2:
            for k in range(3):
                cx = CX - 0.5 + rng.uniform(-4, 4)
                cy = CY - 1.5 + rng.uniform(-4, 2) - frame
                puff = disc(cx, cy, 1.8)
                for p in puff:
                    img[p] = DARKGREY if not lit(puff, p) else WARMGREY
    else:
        for k in range(3):
            cx = CX - 0.5 + (k - 1) * 3.5 + rng.uniform(-1, 1)
            cy = CY - 1.5 - (frame - 3) * 1.3 + rng.uniform(-1, 1)
            puff = disc(cx, cy, 2.6 - (frame - 4) * 0.35)
            for p in puff:
                if frame >= 6 and (p[0] + p[1]) % 2:
                    continue
                img[p] = DARKGREY if not lit(puff, p) else WARMGREY
                if shaded(puff, p) and not lit(puff, p):
                    img[p] = BLACK
        if frame <= 5:
            for k in range(2 + (5 - frame)):
                x = int(CX - 0.5 + rng.uniform(-5, 5))
                y = int(CY + 0.5 + rng.uniform(-3, 5))
                if (x, y) in img:
                    img[(x, y)] = ORANGE if k % 2 else YELLOW
    # Debris flying out.
    if 1 <= frame <= 6:
        for i in range(8):
            ang = i * math.pi / 4 + 0.4
            dist = 4 + frame * 1.5
            x = CX - 0.5 + math.cos(ang) * dist
            y = CY - 0.5 + math.sin(ang) * dist + max(0, frame - 3) * 0.6
            if 0 <= x < SIZE and 0 <= y < SIZE:
                img[(int(x), int(y))] = (L['hull'], L['deck'], ORANGE, BLACK)[i % 4]
    return img


def draw_wreck(kind, frame):
    L = LIVERIES[kind]
    d = 5
    img = {}
    stern_bob = [0, 1, 1, 0][frame]
    bow_bob = [1, 0, 0, 1][frame]
    # Rings of ripples spreading from the wreck.
    for radius, colour in ((6.0 + frame * 0.6, BLUE), (8.5 + frame * 0.5, BLUE)):
        ring = disc(CX - 0.5, CY, radius + 0.5) - disc(CX - 0.5, CY, radius - 0.5)
        for p in ring:
            if (p[0] * 5 + p[1] * 3 + frame * 2) % 5 < 2:
                img[p] = colour
    bow, stern = broken_hull_pieces(d)
    ps = raster(d, rotate_local(stern, 0.55, da=-1.0, db=1.2), 0.5)
    pb = raster(d, rotate_local(bow, -0.5, da=1.6, db=-1.4), 0.5)
    pb = {p for p in pb if centre_local(d, *p)[0] < 5.4}  # the bow is awash
    ps = {(x, y + stern_bob) for (x, y) in ps}
    pb = {(x, y + bow_bob) for (x, y) in pb}
    paint_piece(img, ps, L)
    paint_piece(img, pb, L)
    # The snapped mainmast lies across the stern piece with its sail trailing in the water.
    mast = []
    for i in range(8):
        x, y = to_screen(d, -2.6 + i * 0.3, -3.6 + i * 0.85)
        mast.append((int(math.floor(x)), int(math.floor(y)) + stern_bob))
    for p in mast:
        img[p] = BROWN if L['hull'] != BROWN else PLUM
    tx, ty = to_screen(d, -0.9, 4.2)
    rag = disc(tx, ty + stern_bob + (0.5 if frame % 2 else 0.0), 2.3)
    rag_edge = edge(rag)
    for p in rag:
        if p in rag_edge and shaded(rag, p):
            img[p] = L['outline']
        elif p in rag_edge:
            img[p] = L['sail_dark'] if L['sail'] != BLACK else DARKGREY
        else:
            img[p] = L['sail'] if L['stripe'] is None or (p[0] + p[1]) % 3 else L['stripe']
    # Foam where the wood meets the water, on the downward side of each piece.
    for p in edge(pb | ps, N4):
        q = (p[0], p[1] + 1)
        if q not in img or img[q] == BLUE:
            if (q[0] + frame) % 3 != 0:
                img[q] = CYAN if (q[0] + frame) % 3 == 1 else WHITE
    return img


# ---------------------------------------------------------------------------------------------

def ship_frames():
    frames = []
    for s in range(5):
        for kind in range(4):
            for d in range(8):
                for frame in range(8):
                    if s == 0:
                        img = draw_ship(kind, d, frame)
                    elif s in (1, 2):
                        img = draw_firing(kind, d, frame, -1 if s == 1 else 1)
                    else:
                        img = draw_hit(kind, d, frame, s - 3)
                    frames.append(to_rows(img))
    return frames


def wake_frames():
    keep = {}
    for d in range(8):
        body = set()
        for frame in range(8):
            for kind in range(4):
                body |= set(draw_ship(kind, d, frame))
        keep[d] = dilate(body)
    frames = []
    for frame in range(8):
        for d in range(8):
            rows = [[CLEAR] * SIZE for _ in range(SIZE)]
            for (x, y) in wake_frame(d, frame, keep[d]):
                if 0 <= x < SIZE and 0 <= y < SIZE:
                    rows[y][x] = BLUE
            frames.append(rows)
    return frames


def enlarge(rows, scale):
    out = []
    for row in rows:
        big = []
        for c in row:
            big.extend([c] * scale)
        for _ in range(scale):
            out.append(list(big))
    return out


def check_box():
    """Every sailing, recoiling or shaken hull with its sails keeps to BOX; the pennant may go
    one pixel past it. Smoke, flashes and splinters are free to leave it."""
    x0, y0, x1, y1 = BOX
    for d in range(8):
        shifts = {heel(d, k) for k in (-1, 0, 1)}
        for frame in range(8):
            flag = {(x, y) for (x, y, i) in flag_pixels(d, frame)}
            for kind in range(4):
                for p in draw_ship(kind, d, frame):
                    slack = 1 if p in flag else 0
                    for dx, dy in shifts:
                        x, y = p[0] + dx, p[1] + dy
                        if not (x0 - slack <= x <= x1 + slack and y0 - slack <= y <= y1 + slack):
                            raise SystemExit('ship %d heading %d frame %d leaves its box at %s'
                                             % (kind, d, frame, (x, y)))


def main():
    preview = sys.argv[1] if len(sys.argv) > 1 else None
    check_box()
    ships = ship_frames()
    wake = wake_frames()
    explosions = [to_rows(draw_explosion(k, f)) for k in range(4) for f in range(8)]
    wrecks = [to_rows(draw_wreck(k, f)) for k in range(4) for f in range(4)]
    sheets = [('ships.png', ships, 8), ('ship_wake.png', wake, 8),
              ('explosions.png', explosions, 8), ('wrecks.png', wrecks, 4)]
    for name, frames, columns in sheets:
        rows = sheet_from_frames(frames, columns)
        write_indexed_png(os.path.join(SHEETS, name), rows)
        if preview:
            write_indexed_png(os.path.join(preview, 'big_' + name), enlarge(rows, 4))


if __name__ == '__main__':
    main()
