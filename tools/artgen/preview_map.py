"""preview_map.py: builds an island map the way the game does (lanes through a coarse grid,
2 x 2 land blocks, rocks, ports, decoration), tiles its coasts by the game's neighbour rules
and renders it from the committed sheets, so coast joins can be checked by eye.

    python3 tools/artgen/preview_map.py OUT.png [--seed N] [--scale S] [--cells W,H]
"""
import argparse
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import manifest  # noqa: E402
import pngsheet  # noqa: E402
from contact_sheets import write_rgb_png  # noqa: E402

N = 56


def walk(grid, x0, y0, x1, y1):
    nx, ny = abs(x1 - x0), abs(y1 - y0)
    sx, sy = (x1 > x0) - (x1 < x0), (y1 > y0) - (y1 < y0)
    if nx == 0 and ny == 0:
        return
    ix = iy = 0
    x, y = x0, y0
    while True:
        if (2 * iy + 1) * nx > (2 * ix + 1) * ny:
            x += sx
            ix += 1
        else:
            y += sy
            iy += 1
        grid[x][y] = 0
        if ix >= nx and iy >= ny:
            return


def generate(rng):
    g = [[2] * 28 for _ in range(28)]
    xs, ys = [], []
    for _ in range(27):
        xs.append(rng.randrange(27))
        ys.append(rng.randrange(27))
    xs[rng.randrange(27)] = 0
    ys[rng.randrange(27)] = 0
    xs[rng.randrange(27)] = 27
    ys[rng.randrange(27)] = 27
    for i in range(26):
        walk(g, xs[i], ys[i], xs[i + 1], ys[i + 1])
    walk(g, 0, 0, xs[0], ys[0])
    for a in range(28):
        for rng_b in (range(28), range(27, -1, -1)):
            for b in rng_b:
                if g[a][b] != 2:
                    break
                g[a][b] = 0
    for b in range(28):
        for rng_a in (range(28), range(27, -1, -1)):
            for a in rng_a:
                if g[a][b] != 2:
                    break
                g[a][b] = 0
    for a in range(2, 26):
        for b in range(2, 26):
            if g[a][b] == 2 and all(g[a + u][b + v] == 0 for u, v in ((-1, 0), (1, 0), (0, -1), (0, 1))):
                if rng.randrange(2) == 1:
                    g[a][b] = -1
    m = [[0] * N for _ in range(N)]
    for x in range(N - 1, -1, -1):
        for y in range(N - 1, -1, -1):
            v = g[x // 2][y // 2]
            if v != -1:
                m[x][y] = v
            elif rng.randrange(5) != 0 and x % 2 == 0 and y % 2 == 0:
                m[x][y] = -4 + rng.randrange(3)
    return m


def is_land(v):
    return v > 1


def cell(m, x, y):
    return m[x][y] if 0 <= x < N and 0 <= y < N else 0


def place_ports_and_decorate(m, rng):
    spots = []
    for x in range(N):
        for y in range(N):
            if m[x][y] == 0:
                n = [is_land(cell(m, x + a, y + b)) for a, b in ((0, -1), (-1, 0), (1, 0), (0, 1))]
                if sum(n) == 1:
                    spots.append((x, y))
    for x, y in rng.sample(spots, min(6, len(spots))):
        m[x][y] = 1
    for x in range(N - 1):
        for y in range(N - 1):
            if m[x][y] == 2 and rng.randrange(3) == 1:
                t = rng.randrange(20)
                m[x][y] = 3 if t == 1 else 4 if t in (0, 2) else 5 + rng.randrange(2)
    water = [(x, y) for x in range(2, 54) for y in range(2, 54) if m[x][y] == 0]
    for x, y in rng.sample(water, 3):
        m[x][y] = -50


def base_slot(m, x, y):
    """The TileSheet slot drawn under cell (x, y), or None: the game's autotiling rule."""
    v = m[x][y]
    if is_land(v):
        return 16 + v
    mask = (1 * is_land(cell(m, x, y - 1)) + 2 * is_land(cell(m, x - 1, y)) +
            4 * is_land(cell(m, x + 1, y)) + 8 * is_land(cell(m, x, y + 1)))
    if mask:
        return mask - 1
    code = (1 * is_land(cell(m, x + 1, y + 1)) + 2 * is_land(cell(m, x - 1, y + 1)) +
            3 * is_land(cell(m, x + 1, y - 1)) + 4 * is_land(cell(m, x - 1, y - 1)))
    return 13 + code if code else None


def load(name):
    p = manifest.piece(name)
    return manifest.frames_of(pngsheet.read_indexed_png(p.path), p)


def render(m, x0, y0, w, h, tick, scale):
    tiles, ports, whirl, rocks = load('TileSheet'), load('portTiles'), load('whirlpoolTiles'), load('rockSprites')
    W, H = w * 16, h * 16
    img = [[pngsheet.CLEAR] * W for _ in range(H)]

    def blit(frame, sx, sy):
        for r, line in enumerate(frame):
            for c, v in enumerate(line):
                if v != pngsheet.CLEAR and 0 <= sx + c < W and 0 <= sy + r < H:
                    img[sy + r][sx + c] = v
    for x in range(x0, x0 + w):
        for y in range(y0, y0 + h):
            sx, sy = 16 * (x - x0), 16 * (y - y0)
            s = base_slot(m, x, y)
            if s is not None:
                blit(tiles[s], sx, sy)
            v = m[x][y]
            if v == 1:
                o = 3 * is_land(cell(m, x, y - 1)) + is_land(cell(m, x - 1, y)) + 2 * is_land(cell(m, x + 1, y))
                blit(ports[8 * o + (tick // 5) % 8], sx, sy)
            elif v == -50:
                blit(whirl[(tick // 5) % 4], sx, sy)
            elif v < 0:
                blit(rocks[6 * (-1 - v) + (tick // 10) % 6], sx - 4, sy - 4)
    px = bytearray()
    for line in img:
        for _ in range(scale):
            for v in line:
                px += bytes(pngsheet.BASE_PALETTE_RGB[v]) * scale
    return W * scale, H * scale, px


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('out')
    ap.add_argument('--seed', type=int, default=7)
    ap.add_argument('--scale', type=int, default=2)
    ap.add_argument('--cells', default='56,56')
    ap.add_argument('--at', default='0,0')
    ap.add_argument('--tick', type=int, default=0)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    m = generate(rng)
    place_ports_and_decorate(m, rng)
    w, h = map(int, args.cells.split(','))
    x0, y0 = map(int, args.at.split(','))
    width, height, px = render(m, x0, y0, min(w, N - x0), min(h, N - y0), args.tick, args.scale)
    write_rgb_png(args.out, width, height, px)


if __name__ == '__main__':
    main()
