"""paintkit.py: a tiny pixel canvas for the screen and character art generators.

Shapes are drawn in plain index colours on layers; a layer is pasted onto a picture with an
outline around it, and rim shading darkens the side away from the light (the top left).
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngsheet import CLEAR, write_indexed_png  # noqa: E402


class Canvas:
    def __init__(self, width, height, fill=CLEAR):
        self.w = width
        self.h = height
        self.px = [[fill] * width for _ in range(height)]

    def copy(self):
        c = Canvas(self.w, self.h)
        c.px = [row[:] for row in self.px]
        return c

    def get(self, x, y, outside=CLEAR):
        if 0 <= x < self.w and 0 <= y < self.h:
            return self.px[y][x]
        return outside

    def set(self, x, y, c):
        x = int(x)
        y = int(y)
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def filled(self, x, y):
        return self.get(x, y) != CLEAR

    def rect(self, x0, y0, x1, y1, c):
        """Fills the rectangle with corners (x0, y0) and (x1, y1), both inclusive."""
        for y in range(int(y0), int(y1) + 1):
            for x in range(int(x0), int(x1) + 1):
                self.set(x, y, c)

    def hline(self, x0, x1, y, c):
        self.rect(x0, y, x1, y, c)

    def vline(self, x, y0, y1, c):
        self.rect(x, y0, x, y1, c)

    def ellipse(self, cx, cy, rx, ry, c):
        """Fills the pixels whose centres lie inside the ellipse (centre may be fractional)."""
        for y in range(int(cy - ry) - 1, int(cy + ry) + 2):
            for x in range(int(cx - rx) - 1, int(cx + rx) + 2):
                dx = (x + 0.5 - cx) / rx
                dy = (y + 0.5 - cy) / ry
                if dx * dx + dy * dy <= 1.0:
                    self.set(x, y, c)

    def ring(self, cx, cy, rx, ry, thickness, c):
        for y in range(int(cy - ry) - 1, int(cy + ry) + 2):
            for x in range(int(cx - rx) - 1, int(cx + rx) + 2):
                dx = (x + 0.5 - cx)
                dy = (y + 0.5 - cy)
                outer = (dx / rx) ** 2 + (dy / ry) ** 2 <= 1.0
                ix, iy = rx - thickness, ry - thickness
                inner = ix > 0 and iy > 0 and (dx / ix) ** 2 + (dy / iy) ** 2 <= 1.0
                if outer and not inner:
                    self.set(x, y, c)

    def poly(self, points, c):
        """Fills a polygon (even-odd rule at pixel centres)."""
        ys = [p[1] for p in points]
        n = len(points)
        for y in range(int(min(ys)) - 1, int(max(ys)) + 2):
            yc = y + 0.5
            xs = []
            for i in range(n):
                x0, y0 = points[i]
                x1, y1 = points[(i + 1) % n]
                if (y0 <= yc < y1) or (y1 <= yc < y0):
                    xs.append(x0 + (yc - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                for x in range(int(math.ceil(xs[i] - 0.5)), int(math.floor(xs[i + 1] - 0.5)) + 1):
                    self.set(x, y, c)

    def line(self, x0, y0, x1, y1, c):
        x0, y0, x1, y1 = int(round(x0)), int(round(y0)), int(round(x1)), int(round(y1))
        dx = abs(x1 - x0)
        dy = -abs(y1 - y0)
        sx = 1 if x0 < x1 else -1
        sy = 1 if y0 < y1 else -1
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

    def thick_line(self, x0, y0, x1, y1, radius, c):
        steps = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
        for i in range(steps + 1):
            t = i / steps
            self.ellipse(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, radius, radius, c)

    def pixels(self, text, x, y, key):
        """Draws a little picture given as text rows; key maps characters to colours,
        characters not in key are skipped."""
        for j, row in enumerate(text.strip('\n').split('\n')):
            for i, ch in enumerate(row):
                if ch in key:
                    self.set(x + i, y + j, key[ch])

    def shade(self, colour, dark, dist=2, dx=1, dy=1):
        """Rim shading: pixels of `colour` whose neighbour `dist` steps towards (dx, dy)
        lies outside the layer become `dark`."""
        marks = []
        for y in range(self.h):
            for x in range(self.w):
                if self.px[y][x] == colour:
                    for k in range(1, dist + 1):
                        if not self.filled(x + dx * k, y + dy * k):
                            marks.append((x, y))
                            break
        for x, y in marks:
            self.px[y][x] = dark

    def light(self, colour, bright, dist=1):
        """Rim light on the top-left side."""
        self.shade(colour, bright, dist, -1, -1)

    def recolour(self, old, new):
        for row in self.px:
            for i, v in enumerate(row):
                if v == old:
                    row[i] = new

    def paste(self, layer, ox=0, oy=0, outline=None, diagonal=False):
        """Draws `layer` over this canvas at (ox, oy); with `outline`, first rings the
        layer's shape with a one-pixel line of that colour."""
        if outline is not None:
            for y in range(-1, layer.h + 1):
                for x in range(-1, layer.w + 1):
                    if layer.filled(x, y):
                        continue
                    near = [(1, 0), (-1, 0), (0, 1), (0, -1)]
                    if diagonal:
                        near += [(1, 1), (1, -1), (-1, 1), (-1, -1)]
                    if any(layer.filled(x + a, y + b) for a, b in near):
                        self.set(ox + x, oy + y, outline)
        for y in range(layer.h):
            for x in range(layer.w):
                v = layer.px[y][x]
                if v != CLEAR:
                    self.set(ox + x, oy + y, v)

    def outline(self, colour, diagonal=False):
        """Rings everything on this canvas with `colour`."""
        layer = self.copy()
        self.paste(layer, 0, 0, colour, diagonal)

    def crop(self, x, y, w, h):
        c = Canvas(w, h)
        for j in range(h):
            for i in range(w):
                c.px[j][i] = self.get(x + i, y + j)
        return c


def layer_like(canvas):
    return Canvas(canvas.w, canvas.h)


def enlarge(rows, scale=4):
    out = []
    for row in rows:
        big = []
        for v in row:
            big.extend([v] * scale)
        for _ in range(scale):
            out.append(big[:])
    return out


def preview(path, rows, scale=4):
    """Writes an enlarged copy of a sheet for looking at it."""
    write_indexed_png(path, enlarge(rows, scale))
