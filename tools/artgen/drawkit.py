"""drawkit.py: the small pixel canvas behind the map, sea-object and HUD art generators.

Pictures are rows of palette indices; CLEAR (index 2) is transparent. Shapes are drawn with
their pixel centres tested against exact geometry, so the same shape comes out the same in
every frame and tiles join where their geometry joins.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngsheet import CLEAR  # noqa: E402


class Pic:
    def __init__(self, w, h, fill=CLEAR):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def copy(self):
        p = Pic(self.w, self.h)
        p.px = [r[:] for r in self.px]
        return p

    def get(self, x, y, outside=CLEAR):
        if 0 <= x < self.w and 0 <= y < self.h:
            return self.px[y][x]
        return outside

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        """Fills columns x0..x1 and rows y0..y1 inclusive."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def fill_where(self, test, colour):
        """colour(x, y) (or a plain index) wherever test(px_centre_x, px_centre_y) holds."""
        for y in range(self.h):
            for x in range(self.w):
                if test(x + 0.5, y + 0.5):
                    self.px[y][x] = colour(x, y) if callable(colour) else colour

    def disc(self, cx, cy, r, c):
        self.fill_where(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 < r * r, c)

    def ellipse(self, cx, cy, rx, ry, c):
        self.fill_where(lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 < 1.0, c)

    def polygon(self, pts, c):
        self.fill_where(lambda x, y: inside(pts, x, y), c)

    def line(self, x0, y0, x1, y1, c):
        """Bresenham line between pixel positions, both ends included."""
        x0, y0, x1, y1 = int(round(x0)), int(round(y0)), int(round(x1)), int(round(y1))
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.set(x0, y0, c)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def paste(self, other, ox=0, oy=0):
        for y in range(other.h):
            for x in range(other.w):
                c = other.px[y][x]
                if c != CLEAR:
                    self.set(x + ox, y + oy, c)

    def outline(self, c, diagonal=False):
        """Adds a one-pixel ring of colour c around everything drawn."""
        steps = [(1, 0), (-1, 0), (0, 1), (0, -1)]
        if diagonal:
            steps += [(1, 1), (1, -1), (-1, 1), (-1, -1)]
        ring = []
        for y in range(self.h):
            for x in range(self.w):
                if self.px[y][x] == CLEAR and any(self.get(x + a, y + b) != CLEAR for a, b in steps):
                    ring.append((x, y))
        for x, y in ring:
            self.px[y][x] = c

    def recolour(self, mapping):
        for row in self.px:
            for x, c in enumerate(row):
                row[x] = mapping.get(c, c)

    def shifted(self, dx, dy):
        p = Pic(self.w, self.h)
        p.paste(self, dx, dy)
        return p

    def scaled(self, s, cx=None, cy=None):
        """Nearest-neighbour resize about (cx, cy) (default the centre), same canvas size."""
        cx = self.w / 2 if cx is None else cx
        cy = self.h / 2 if cy is None else cy
        p = Pic(self.w, self.h)
        for y in range(self.h):
            for x in range(self.w):
                sx = int(math.floor(cx + (x + 0.5 - cx) / s))
                sy = int(math.floor(cy + (y + 0.5 - cy) / s))
                p.px[y][x] = self.get(sx, sy)
        return p

    def flipped_h(self):
        p = Pic(self.w, self.h)
        p.px = [r[::-1] for r in self.px]
        return p

    def rows(self):
        return [r[:] for r in self.px]

    def empty(self):
        return all(c == CLEAR for r in self.px for c in r)


def inside(pts, x, y):
    """Even-odd test of point (x, y) against the polygon pts."""
    n = len(pts)
    hit = False
    for i in range(n):
        x0, y0 = pts[i]
        x1, y1 = pts[(i + 1) % n]
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            hit = not hit
    return hit


def noise(x, y, seed=0):
    """Repeatable hash of an integer position to 0..1."""
    h = (x * 374761393 + y * 668265263 + seed * 982451653) & 0xffffffff
    h = ((h ^ (h >> 13)) * 1274126177) & 0xffffffff
    return ((h ^ (h >> 16)) & 0xffff) / 65535.0


def dither(x, y, level):
    """Ordered 4x4 Bayer dither: True on a fraction `level` (0..1) of the pixels."""
    bayer = (0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5)
    return (bayer[(y % 4) * 4 + x % 4] + 0.5) / 16 < level
