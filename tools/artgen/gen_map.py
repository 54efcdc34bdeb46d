"""gen_map.py: draws the map art: tiles.png (coasts, land, and slot 13 the HUD's compass
housing from gen_hud.py), port_tiles.png, whirlpool.png and rocks.png.

    python3 tools/artgen/gen_map.py      (rewrites those four sheets)

Coasts are drawn from one distance field: every coast tile measures, for each pixel, how far it
lies from the land next to it, and the same distance always gets the same band (grass, bank,
sand, foam, shallows). Neighbouring tiles measure the same distance along their shared edge,
so shorelines run on from tile to tile whichever pieces meet.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import manifest  # noqa: E402
from drawkit import Pic, dither, noise  # noqa: E402
from pngsheet import (BLACK, PLUM, CLEAR, DARKGREY, BROWN, DARKGREEN, RED, WARMGREY, BLUE,  # noqa: E402
                      ORANGE, BLUEGREY, GREEN, TAN, CYAN, YELLOW, WHITE, sheet_from_frames,
                      write_indexed_png)

T = 16
ROUND = 9.0       # radius that softens inner (concave) coast corners, in pixels

# Coast bands by distance from the land edge, in pixels.
GRASS_END = 1.5
BANK_END = 2.5
SAND_END = 4.6
FOAM_END = 5.6
SHALLOW_END = 8.8


# ---------------------------------------------------------------- grass and coasts

def _tufts():
    """Grass tufts on a jittered grid, wrapping at the tile edges so land tiles repeat seamlessly."""
    marks = {}
    for gy in range(0, T, 4):
        for gx in range(0, T, 4):
            ox = gx + int(noise(gx, gy, 12) * 3)
            oy = gy + int(noise(gx, gy, 13) * 3)
            kind = noise(gx, gy, 14)
            if kind < 0.55:      # a little "v" of blades
                for dx, dy in ((0, 0), (2, 0), (1, 1)):
                    marks[((ox + dx) % T, (oy + dy) % T)] = DARKGREEN
            elif kind < 0.85:    # a sunlit blade over a shaded one
                marks[(ox % T, oy % T)] = YELLOW if kind > 0.8 else DARKGREEN
                marks[(ox % T, (oy + 1) % T)] = DARKGREEN
    return marks


TUFTS = _tufts()


def grass(x, y):
    """The grass texture at tile pixel (x, y); the same wherever grass shows, so tiles join."""
    return TUFTS.get((x % T, y % T), GREEN)


def edge_distance(side, x, y):
    return {'top': y, 'left': x, 'right': T - x, 'bottom': T - y}[side]


def coast_field(sides, corner):
    """Distance from a pixel centre to the land of a coast tile: sides are the orthogonal land
    edges, corner the tile corner (cx, cy) whose diagonal neighbour is land."""
    def f(x, y):
        if corner is not None:
            return math.hypot(x - corner[0], y - corner[1])
        ds = [edge_distance(s, x, y) for s in sides]
        if len(ds) == 1:
            return ds[0]
        a, b = ds
        if a < ROUND and b < ROUND:
            return ROUND - math.hypot(ROUND - a, ROUND - b)
        return min(a, b)
    return f


def coast_tile(sides, corner=None):
    f = coast_field(sides, corner)
    p = Pic(T, T)
    for y in range(T):
        for x in range(T):
            cx, cy = x + 0.5, y + 0.5
            d = f(cx, cy)
            # the way the shore faces: from the land towards the sea
            gx = f(cx + 0.25, cy) - f(cx - 0.25, cy)
            gy = f(cx, cy + 0.25) - f(cx, cy - 0.25)
            facing_light = -(gx + gy)   # > 0 when the shore faces up-left, towards the sun
            if d < GRASS_END:
                c = grass(x, y)
            elif d < BANK_END:
                c = GREEN if facing_light > 0.1 else (BROWN if facing_light < -0.1 else DARKGREEN)
            elif d < SAND_END:
                c = TAN
                if facing_light < -0.1 and d < BANK_END + 0.9:
                    c = BROWN if noise(x, y, 5) < 0.35 else TAN
                elif noise(x, y, 3) < 0.12:
                    c = WARMGREY
                elif noise(x, y, 4) > 0.9:
                    c = WHITE
            elif d < FOAM_END:
                c = WHITE if noise(x, y, 7) < 0.45 else CYAN
            elif d < SHALLOW_END:
                c = BLUE if not dither(x, y, (d - SHALLOW_END + 1.0) / 1.0) else CLEAR
            else:
                c = CLEAR
            p.px[y][x] = c
    return p


# ---------------------------------------------------------------- land features

def land_base():
    p = Pic(T, T)
    for y in range(T):
        for x in range(T):
            p.px[y][x] = grass(x, y)
    return p


def shadow(p, shape, dx=1, dy=1, colour=DARKGREEN):
    """Casts shape's shadow down and right onto the grass of p."""
    for y in range(T):
        for x in range(T):
            if shape.get(x - dx, y - dy) != CLEAR and shape.get(x, y) == CLEAR:
                p.px[y][x] = colour


def round_shape(cx, cy, rx, ry, body=DARKGREEN, lit=GREEN, glint=YELLOW, rim=BLACK, speckle=31):
    """A rounded clump lit from the upper left: a lit cap, a shaded body, a dark rim below right."""
    b = Pic(T, T)
    b.ellipse(cx, cy, rx, ry, body)
    for y in range(T):
        for x in range(T):
            if b.px[y][x] == CLEAR:
                continue
            u, v = (x + 0.5 - cx) / rx, (y + 0.5 - cy) / ry
            light = -(u + v)
            if light > 0.1 or (light > -0.3 and noise(x, y, speckle) < 0.2):
                b.px[y][x] = lit
            if (u + 0.4) ** 2 + (v + 0.45) ** 2 < 0.07 and glint is not None:
                b.px[y][x] = glint
    # the rim: only below and to the right, where the clump turns from the light
    ring = [(x, y) for y in range(T) for x in range(T)
            if b.px[y][x] == CLEAR and (b.get(x - 1, y) != CLEAR or b.get(x, y - 1) != CLEAR)
            and (x + 0.5 - cx) / rx + (y + 0.5 - cy) / ry > -0.2]
    for x, y in ring:
        b.px[y][x] = rim
    # a soft dark edge on the lit side too, so the clump stands off the grass
    edge = [(x, y) for y in range(T) for x in range(T)
            if b.px[y][x] == CLEAR and any(b.get(x + a, y + c) not in (CLEAR, rim)
                                           for a, c in ((1, 0), (0, 1), (-1, 0), (0, -1)))]
    for x, y in edge:
        b.px[y][x] = DARKGREEN
    return b


def tile_bushes():
    p = land_base()
    for cx, cy, r in ((4.5, 4.5, 3.0), (11.5, 6.0, 2.8), (6.0, 11.0, 3.3), (12.5, 12.5, 2.3)):
        b = round_shape(cx, cy, r, r * 0.85)
        shadow(p, b, 1, 1, DARKGREEN)
        p.paste(b)
    return p


def tree(p, cx, cy, r, trunk=True):
    """A round broadleaf tree seen from above, its trunk peeking out below the crown."""
    if trunk:
        t = Pic(T, T)
        t.rect(int(cx) - 1, int(cy + r * 0.6), int(cx), int(cy + r * 0.6) + 2, BROWN)
        t.set(int(cx) - 1, int(cy + r * 0.6), ORANGE)
        p.paste(t)
    c = round_shape(cx, cy, r, r * 0.9)
    shadow(p, c, 2, 1, DARKGREEN)
    p.paste(c)


def tile_forest():
    p = land_base()
    for cx, cy, r in ((4.5, 4.0, 3.8), (12.0, 4.0, 3.5), (8.5, 8.0, 3.6), (4.0, 11.5, 3.8),
                      (12.0, 11.5, 3.8)):
        tree(p, cx, cy, r, trunk=False)
    return p


def tile_trees():
    p = land_base()
    tree(p, 5.0, 5.5, 4.0)
    tree(p, 11.5, 9.5, 3.6)
    return p


def tile_hill():
    p = land_base()
    h = round_shape(8.0, 9.0, 7.0, 5.8, body=DARKGREEN, lit=GREEN, glint=None)
    for y in range(T):
        for x in range(T):
            if h.px[y][x] == GREEN:
                u, v = (x + 0.5 - 8.0) / 7.0, (y + 0.5 - 9.0) / 5.8
                if -(u + v) > 0.7 and dither(x, y, 0.5):
                    h.px[y][x] = YELLOW
    # a rocky crown on the summit
    rock = Pic(T, T)
    rock.polygon([(4.5, 8.5), (7.0, 3.5), (9.0, 3.0), (12.0, 8.0), (9.5, 9.5), (6.0, 9.5)], WARMGREY)
    for y in range(T):
        for x in range(T):
            if rock.px[y][x] != CLEAR:
                if x + y < 12:
                    rock.px[y][x] = BLUEGREY
                elif x + y > 16 or y >= 8:
                    rock.px[y][x] = DARKGREY
    rock.set(8, 4, WHITE)
    rk = rock.copy()
    rock.outline(BLACK)
    rock.paste(rk)
    shadow(p, h, 1, 1, BLACK)
    p.paste(h)
    p.paste(rock)
    return p


def tile_building():
    p = land_base()
    b = Pic(T, T)
    # front wall of the house
    b.rect(3, 8, 12, 12, WHITE)
    b.rect(3, 12, 12, 12, TAN)
    b.rect(7, 9, 8, 12, BROWN)            # door
    b.set(8, 10, ORANGE)
    b.rect(4, 9, 5, 10, BLACK)            # windows
    b.rect(10, 9, 11, 10, BLACK)
    b.set(4, 9, BLUE)
    b.set(10, 9, BLUE)
    # roof, ridge along the middle, the upper slope catching the light
    b.polygon([(2.0, 8.0), (4.0, 2.0), (12.0, 2.0), (14.0, 8.0)], RED)
    for y in range(2, 8):
        for x in range(2, 14):
            if b.px[y][x] == RED:
                if y <= 3:
                    b.px[y][x] = ORANGE if x % 3 else RED
                elif y >= 6:
                    b.px[y][x] = PLUM if x % 3 == 0 else RED
    b.rect(6, 0, 7, 3, DARKGREY)           # chimney
    b.set(6, 0, WARMGREY)
    inner = b.copy()
    b.outline(BLACK)
    b.paste(inner)
    # low stone wall across the front, with a gap at the door
    wall = Pic(T, T)
    for x in range(0, T):
        if 6 <= x <= 9:
            continue
        wall.set(x, 14, BLUEGREY if x % 3 else WARMGREY)
        wall.set(x, 15, DARKGREY)
    shadow(p, b, 1, 1, BLACK)
    p.paste(b)
    p.paste(wall)
    return p


# ---------------------------------------------------------------- docks, whirlpool, rocks

def to_tile(o, lx, ly):
    """Maps a dock drawn with its land below (orientation 0) to orientation o:
    0 land below, 1 land left, 2 land right, 3 land above."""
    if o == 0:
        return lx, ly
    if o == 3:
        return lx, T - 1 - ly
    if o == 1:
        return T - 1 - ly, lx
    return ly, lx


PIER_X0, PIER_X1, PIER_TIP = 6, 9, 3     # the pier in the land-below frame: columns and far end
# harbour flag per orientation: pole foot, pole height, side the cloth flies to
FLAGS = {0: ((2, 13), 7, 1), 1: ((3, 14), 4, 1), 2: ((12, 14), 4, -1), 3: ((9, 11), 8, 1)}


def dock(o, frame):
    p = Pic(T, T)
    pier = {}
    for ly in range(PIER_TIP, T):
        for lx in range(PIER_X0, PIER_X1 + 1):
            pier[to_tile(o, lx, ly)] = T - 1 - ly   # distance from the land edge
    # small waves lapping at the pier's sides, running outwards from the shore
    for (x, y), v in pier.items():
        if v < 6:
            continue
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            q = (x + dx, y + dy)
            if q in pier or not (0 <= q[0] < T and 0 <= q[1] < T):
                continue
            k = (v - frame) % 8
            if k == 0:
                p.set(*q, WHITE)
            elif k == 1:
                p.set(*q, CYAN)
    for (x, y), v in pier.items():
        lit = (x - 1, y) not in pier or (x, y - 1) not in pier
        dark = (x + 1, y) not in pier or (x, y + 1) not in pier
        c = BROWN if v % 3 else PLUM                 # planks across the pier, dark gaps between
        if lit and not dark:
            c = ORANGE if v % 3 else BROWN
        if dark:
            c = BLACK if v % 3 == 0 else PLUM
        p.set(x, y, c)
    # two mooring posts at the far end, with a ring of water that comes and goes
    for lx in (PIER_X0 - 1, PIER_X1 + 1):
        x, y = to_tile(o, lx, PIER_TIP + 1)
        p.set(x, y, TAN)
        p.set(x, y + 1, DARKGREY)
        if (frame // 2) % 2 == 0:
            p.set(x - 1, y + 1, CYAN)
            p.set(x + 1, y + 1, CYAN)
        else:
            p.set(x, y + 2, WHITE)
    # the harbour flag on its pole, waving
    (fx, fy), height, side = FLAGS[o]
    top = fy - height
    for y in range(top, fy + 1):
        p.set(fx, y, WARMGREY if y < fy else BLACK)
    p.set(fx, top - 1, YELLOW)
    for i in range(1, 5):
        wave = int(round(math.sin(frame * math.pi / 4 - i * 1.2) * 0.8 * (i / 4)))
        x = fx + side * i
        p.set(x, top + wave, RED if i < 4 or frame % 2 else WHITE)
        p.set(x, top + 1 + wave, PLUM if i % 2 else RED)
    return p


def to_tile_step(o):
    """The tile direction that points away from the land."""
    return {0: (0, -1), 1: (1, 0), 2: (-1, 0), 3: (0, 1)}[o]


def port_tiles():
    return [dock(o, f) for o in range(4) for f in range(8)]


def whirlpool(frame, arms=3):
    p = Pic(T, T)
    cx = cy = 8.0
    turn = frame * (2 * math.pi / arms) / 4     # four frames turn it by one arm
    for y in range(T):
        for x in range(T):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            r = math.hypot(dx, dy)
            if r > 8.2:
                continue
            a = math.atan2(dy, dx)
            s = ((a + turn + r * 0.55) * arms / (2 * math.pi)) % 1.0   # position across an arm
            if r < 1.5:
                c = BLACK
            elif r < 2.6:
                c = PLUM if s < 0.5 else BLACK
            elif s < 0.18:
                c = WHITE if r < 6 else CYAN
            elif s < 0.4:
                c = CYAN
            elif s < 0.75:
                c = BLUE
            else:
                c = CLEAR if r > 5 else PLUM
            if r > 6.8 and c != CLEAR and not dither(x, y, (8.2 - r) / 1.4):
                c = CLEAR
            p.px[y][x] = c
    return p


def whirlpool_tiles():
    return [whirlpool(f) for f in range(4)]


ROCK_LOOKS = {
    1: [[(7.0, 15.0), (8.5, 8.0), (11.0, 4.5), (13.5, 6.0), (16.5, 11.0), (17.0, 16.0), (13.0, 17.5)]],
    2: [[(5.5, 15.5), (7.0, 10.0), (10.0, 8.0), (13.0, 10.0), (14.0, 16.0), (10.0, 17.0)],
        [(13.0, 16.5), (14.5, 12.0), (17.0, 11.0), (19.0, 14.0), (18.0, 17.0)]],
    3: [[(5.0, 15.0), (6.5, 11.5), (10.0, 10.0), (15.0, 10.0), (18.5, 12.0), (19.0, 15.5), (14.0, 17.5),
         (8.0, 17.0)],
        [(9.0, 11.0), (10.0, 7.5), (12.5, 6.5), (14.5, 9.0), (13.5, 11.5)]],
}


def rock(look, frame):
    p = Pic(24, 24)
    # foam: a ring around the waterline that swells and ebbs over the six frames
    swell = [0.0, 0.6, 1.1, 1.4, 1.1, 0.6][frame]
    for y in range(24):
        for x in range(24):
            d = math.hypot((x + 0.5 - 12.0) / 1.25, (y + 0.5 - 14.5) / 0.75)
            if d < 6.6 + swell:
                p.px[y][x] = BLUE if d > 5.6 + swell or dither(x, y, 0.5) else CYAN
            if 5.6 + swell <= d < 6.4 + swell and noise(x, y, frame + 60) < 0.6:
                p.px[y][x] = WHITE
    stone = Pic(24, 24)
    for poly in ROCK_LOOKS[look]:
        part = Pic(24, 24)
        part.polygon(poly, WARMGREY)
        xs = [q[0] for q in poly]
        ys = [q[1] for q in poly]
        mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
        for y in range(24):
            for x in range(24):
                if part.px[y][x] != CLEAR:
                    u, v = x + 0.5 - mx, y + 0.5 - my
                    if u + v < -3.0:
                        part.px[y][x] = WHITE if noise(x, y, 70 + look) < 0.25 else BLUEGREY
                    elif u + v < -0.5 or (u < -1 and noise(x, y, 72) < 0.5):
                        part.px[y][x] = BLUEGREY
                    elif u + v > 3.0 or v > 2.5:
                        part.px[y][x] = DARKGREY
                    # a crack or two
                    if abs(u - v * 0.5) < 0.4 and v < 1 and noise(x, y, 73 + look) < 0.6:
                        part.px[y][x] = DARKGREY
        edge = part.copy()
        part.outline(BLACK)
        part.paste(edge)
        stone.paste(part)
    # wet, darker stone at the waterline, where the swell reaches
    for y in range(24):
        for x in range(24):
            if stone.px[y][x] not in (CLEAR, BLACK) and stone.get(x, y + 1) == BLACK and y >= 14:
                stone.px[y][x] = DARKGREY if (x + frame) % 3 else BLUE
    p.paste(stone)
    return p


def rock_sprites():
    # look 0 is never shown; it repeats look 1
    return [rock(max(1, look), f) for look in range(4) for f in range(6)]


# ---------------------------------------------------------------- the sheet

# slot: (sides of land, or None) / corner for the corner tiles
COASTS = {0: ['top'], 1: ['left'], 2: ['top', 'left'], 3: ['right'], 4: ['top', 'right'],
          7: ['bottom'], 9: ['left', 'bottom'], 11: ['right', 'bottom']}
CORNERS = {14: (T, T), 15: (0, T), 16: (T, 0), 17: (0, 0)}


def placeholder(n):
    """Never selected by a generated map; a plain sand bar keeps them harmless."""
    p = Pic(T, T)
    p.disc(8, 8, 4, TAN)
    p.outline(CYAN)
    return p


def tiles():
    import gen_hud
    slots = []
    for s in range(24):
        if s in COASTS:
            slots.append(coast_tile(COASTS[s]))
        elif s in CORNERS:
            slots.append(coast_tile([], CORNERS[s]))
        elif s == 13:
            slots.append(gen_hud.compass_housing())
        elif s == 18:
            slots.append(land_base())
        elif s == 19:
            slots.append(tile_building())
        elif s == 20:
            slots.append(tile_hill())
        elif s == 21:
            slots.append(tile_bushes())
        elif s == 22:
            slots.append(tile_trees())
        elif s == 23:
            slots.append(tile_forest())
        else:
            slots.append(placeholder(s))
    return slots


def write(name, frames):
    p = manifest.piece(name)
    rows = sheet_from_frames([f.rows() for f in frames], p.columns)
    write_indexed_png(p.path, rows)
    print('wrote', p.sheet)


def main():
    write('TileSheet', tiles())
    write('portTiles', port_tiles())
    write('whirlpoolTiles', whirlpool_tiles())
    write('rockSprites', rock_sprites())


if __name__ == '__main__':
    main()
