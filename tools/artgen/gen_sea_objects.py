"""gen_sea_objects.py: draws the things afloat and above the sea: port_markers.png,
action_icons.png, barrels.png, cannonballs.png, splashes.png and clouds8/16/32/48.png.

    python3 tools/artgen/gen_sea_objects.py
"""
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import manifest  # noqa: E402
from drawkit import Pic, dither, noise  # noqa: E402
from gen_hud import barrel, coin_frame  # noqa: E402
from pngsheet import (BLACK, PLUM, CLEAR, DARKGREY, BROWN, DARKGREEN, RED, WARMGREY, BLUE,  # noqa: E402
                      ORANGE, BLUEGREY, GREEN, TAN, CYAN, YELLOW, WHITE, sheet_from_frames,
                      write_indexed_png)


def shade_by_light(p, cx, cy, lit, mid, dark, rim=None):
    """Recolours a flat shape: lit towards the upper left, dark towards the lower right."""
    for y in range(p.h):
        for x in range(p.w):
            if p.px[y][x] != CLEAR:
                d = (x + 0.5 - cx) + (y + 0.5 - cy)
                p.px[y][x] = lit if d < -2.0 else (dark if d > 2.5 else mid)


# ---------------------------------------------------------------- port markers

def marker(gold):
    """A pennant-topped arrow floating over the port, pointing down at its dock."""
    p = Pic(24, 24)
    light, mid, dark = (YELLOW, ORANGE, BROWN) if gold else (WHITE, BLUEGREY, WARMGREY)
    arrow = Pic(24, 24)
    arrow.polygon([(9.0, 6.0), (15.0, 6.0), (15.0, 13.0), (19.0, 13.0), (12.0, 21.0), (5.0, 13.0),
                   (9.0, 13.0)], mid)
    for y in range(24):
        for x in range(24):
            if arrow.px[y][x] != CLEAR:
                if x <= 10 or (y == 13 and x < 12):
                    arrow.px[y][x] = light
                elif x >= 14 or (y > 15 and x > 12):
                    arrow.px[y][x] = dark
    arrow.set(10, 7, WHITE)
    # a ring on top, like the eye of a buoy
    arrow.disc(12.0, 4.0, 2.6, mid)
    arrow.disc(12.0, 4.0, 1.2, CLEAR)
    arrow.set(10, 3, light)
    arrow.set(11, 2, light)
    if gold:
        arrow.set(12, 10, WHITE)     # a coin-stamp sparkle
        arrow.set(11, 11, YELLOW)
        arrow.set(13, 11, YELLOW)
        arrow.set(12, 12, WHITE)
    inner = arrow.copy()
    arrow.outline(BLACK)
    arrow.paste(inner)
    p.paste(arrow)
    return p


# ---------------------------------------------------------------- action icons

def icon_gold():
    p = Pic(24, 24)
    for ox, oy in ((-4, 3), (4, 3), (0, -1)):
        c = coin_frame(0, r=4.6)
        p.paste(c, 4 + ox, 4 + oy)
    return p


def icon_cargo():
    p = Pic(24, 24)
    crate = Pic(24, 24)
    crate.rect(6, 8, 17, 18, BROWN)
    crate.rect(6, 5, 17, 8, ORANGE)                 # lid, lit from above
    for x in range(6, 18):
        crate.set(x, 5, YELLOW if x < 12 else ORANGE)
    for y in range(9, 19):
        crate.set(6, y, ORANGE)
        crate.set(17, y, PLUM)
    for x in range(6, 18):
        crate.set(x, 13, PLUM)
        crate.set(x, 18, PLUM)
    for k in range(10):                              # the brace across the front
        crate.set(7 + k, 17 - k // 2 - (k % 2), TAN if k < 5 else ORANGE)
    inner = crate.copy()
    crate.outline(BLACK)
    crate.paste(inner)
    p.paste(crate)
    return p


def icon_repair():
    """A hammer crossed over a wrench."""
    p = Pic(24, 24)
    tool = Pic(24, 24)
    # wrench, lower left to upper right
    for k in range(11):
        x, y = 6 + k, 17 - k
        tool.set(x, y, BLUEGREY)
        tool.set(x + 1, y, WARMGREY)
    tool.disc(17.5, 6.0, 2.8, BLUEGREY)
    tool.disc(18.5, 5.0, 1.3, CLEAR)
    tool.disc(5.5, 18.0, 1.9, WARMGREY)
    # hammer, upper left to lower right
    for k in range(11):
        x, y = 7 + k, 7 + k
        tool.set(x, y, BROWN if k > 2 else ORANGE)
        tool.set(x + 1, y, PLUM if k > 2 else BROWN)
    tool.polygon([(3.5, 7.5), (8.0, 3.0), (11.5, 6.5), (7.0, 11.0)], DARKGREY)
    tool.polygon([(4.5, 7.5), (8.0, 4.0), (9.5, 5.5), (6.0, 9.0)], BLUEGREY)
    tool.set(7, 5, WHITE)
    inner = tool.copy()
    tool.outline(BLACK)
    tool.paste(inner)
    p.paste(tool)
    return p


def ball(p, cx, cy, r, glint_angle=-2.36):
    b = Pic(p.w, p.h)
    b.disc(cx, cy, r, DARKGREY)
    for y in range(p.h):
        for x in range(p.w):
            if b.px[y][x] != CLEAR:
                u, v = x + 0.5 - cx, y + 0.5 - cy
                if u + v > r * 0.5:
                    b.px[y][x] = BLACK
    gx = cx + math.cos(glint_angle) * r * 0.45
    gy = cy + math.sin(glint_angle) * r * 0.45
    b.set(int(gx), int(gy), WHITE)
    if r > 2.5:
        b.set(int(gx) + 1, int(gy), WARMGREY)
        b.set(int(gx), int(gy) + 1, WARMGREY)
    inner = b.copy()
    b.outline(BLACK)
    b.paste(inner)
    p.paste(b)


def icon_cannonballs():
    p = Pic(24, 24)
    ball(p, 8.0, 15.0, 3.6)
    ball(p, 16.0, 15.0, 3.6)
    ball(p, 12.0, 8.5, 3.6)
    return p


def pop_frames(base):
    """Ten frames of a pick-up icon: it springs up, settles, a shine runs across, then it fades."""
    frames = []
    for n in range(10):
        if n < 3:
            pic = base.scaled((0.45, 0.75, 1.15)[n], 12, 20).shifted(0, (6, 2, -2)[n])
        elif n < 5:
            pic = base.shifted(0, (-1, 0)[n - 3])
        else:
            pic = base.shifted(0, -1 if n % 2 else 0)
        if 4 <= n <= 7:          # a diagonal shine sweeping across
            band = 4 + (n - 4) * 5
            for y in range(24):
                for x in range(24):
                    if pic.px[y][x] not in (CLEAR, BLACK) and band <= x + y - 6 <= band + 1:
                        pic.px[y][x] = WHITE
        if n >= 8:               # fading: the picture breaks up into sparkles
            level = (0.5, 0.2)[n - 8]
            for y in range(24):
                for x in range(24):
                    if pic.px[y][x] != CLEAR and not dither(x, y, level):
                        pic.px[y][x] = CLEAR
            for x, y in ((4, 6 - n + 8), (19, 5), (12, 2)):
                pic.set(x, y, WHITE if n == 8 else YELLOW)
        frames.append(pic)
    return frames


def action_icons():
    out = []
    for make in (icon_gold, icon_cargo, icon_repair, icon_cannonballs):
        out += pop_frames(make())
    return out


# ---------------------------------------------------------------- barrels, shots, splashes

def floating_barrel(n):
    """A barrel lying in the water, bobbing and rolling a little over eight frames."""
    p = Pic(16, 16)
    bob = [0, 0, 1, 1, 1, 0, 0, -1][n]
    roll = [0, 1, 1, 0, 0, -1, -1, 0][n]
    body = Pic(16, 16)
    cy = 7.5 + bob
    for y in range(16):
        for x in range(16):
            u = (x + 0.5 - 8.0) / 6.5
            v = (y + 0.5 - cy) / 3.6
            if abs(u) <= 1.0 and abs(v) <= 1.0 - 0.25 * u * u:
                c = BROWN
                if v < -0.35:
                    c = ORANGE
                elif v > 0.45:
                    c = PLUM
                if (y - int(cy) + roll) % 3 == 0 and abs(v) < 0.9 and c == BROWN:
                    c = PLUM                              # staves
                if x in (4, 11):
                    c = DARKGREY if v > 0 else WARMGREY   # hoops
                body.set(x, y, c)
    body.ellipse(1.8, cy, 1.1, 2.6, TAN)                  # the end grain, facing us
    body.set(1, int(cy), BROWN)
    inner = body.copy()
    body.outline(BLACK)
    body.paste(inner)
    # the waterline: the lower part of the barrel sits in the sea behind a ring of foam
    wl = int(cy + 2)
    for y in range(wl, 16):
        for x in range(16):
            if body.px[y][x] != CLEAR:
                body.px[y][x] = BLUE if dither(x, y, 0.6) else CLEAR
    for x in range(0, 16):
        if body.get(x, wl) != CLEAR or body.get(x, wl - 1) != CLEAR:
            if (x + n) % 4 != 0:
                body.set(x, wl, WHITE if (x + n) % 3 else CYAN)
    for k in ((n % 4) + 0, (n % 4) + 8):                  # ripples drifting off the ends
        body.set(-1 + (k % 16) // 8 * 16 + ((k % 8) - 4) // 3, wl + 1, CYAN)
    p.paste(body)
    return p


def cannonball(n):
    """A ball in flight: dark iron, but ringed by a pale rim on the lit side and a black one on
    the other, so it stands out from the dark sea; the glint turns with the spin."""
    p = Pic(8, 8)
    cx = cy = 4.0
    body = Pic(8, 8)
    body.disc(cx, cy, 2.2, DARKGREY)
    ring = Pic(8, 8)
    ring.disc(cx, cy, 3.3, WHITE)
    for y in range(8):
        for x in range(8):
            u, v = x + 0.5 - cx, y + 0.5 - cy
            if body.px[y][x] != CLEAR:
                if u + v > 1.2:
                    body.px[y][x] = BLACK
            elif ring.px[y][x] != CLEAR:
                # the rim: pale towards the light (top left), black away from it
                ring.px[y][x] = BLUEGREY if u + v < -0.6 else (WARMGREY if u + v < 1.0 else BLACK)
                if u + v < -1.6:
                    ring.px[y][x] = WHITE
    ring.paste(body)
    a = -2.36 + n * math.pi / 4
    gx, gy = cx + math.cos(a) * 1.1, cy + math.sin(a) * 1.1
    ring.set(int(gx), int(gy), WHITE)
    p.paste(ring)
    return p


def splash(n):
    """Frame n of a ball falling into the sea: a ring, a column rising, drops falling, rings."""
    p = Pic(8, 8)
    if n == 0:
        p.ellipse(4.0, 5.5, 2.2, 1.2, CYAN)
        p.ellipse(4.0, 5.5, 1.0, 0.6, BLUE)
    elif n <= 3:
        h = (3, 5, 6)[n - 1]
        p.ellipse(4.0, 6.0, 2.8, 1.3, CYAN)
        for y in range(7 - h, 7):
            w = 1 if y > 7 - h else 0
            for x in range(4 - w - (1 if y > 4 else 0), 4 + w + 1):
                p.set(x, y, WHITE if x <= 3 else CYAN)
        if n >= 2:
            p.set(1, 7 - h + 1, WHITE)
            p.set(6, 7 - h + 2, WHITE)
    elif n <= 5:
        p.ellipse(4.0, 6.0, 3.2, 1.5, CYAN)
        p.ellipse(4.0, 6.0, 2.0, 0.8, BLUE)
        drops = ((1, 2), (6, 1), (3, 0)) if n == 4 else ((0, 4), (7, 3), (4, 2))
        for x, y in drops:
            p.set(x, y, WHITE)
    else:
        r = 3.4 if n == 6 else 3.8
        for y in range(8):
            for x in range(8):
                d = math.hypot((x + 0.5 - 4.0) / r, (y + 0.5 - 5.5) / (r * 0.5))
                if 0.75 < d < 1.0 and (n == 6 or dither(x, y, 0.5)):
                    p.set(x, y, CYAN if n == 6 else BLUE)
        if n == 6:
            p.set(4, 5, WHITE)
    return p


# ---------------------------------------------------------------- clouds

def cloud(size, look, phase, looks):
    """One phase of a cloud: a flat-bottomed band with rounded ends, heaped with round puffs of
    different sizes, the biggest near the middle. The puffs stand far enough apart that a notch
    shows between each two, so the outline is scalloped like a fair-weather cumulus rather than
    a smooth egg. They swell and shrink a little over the eight phases, so a drifting cloud
    slowly changes shape and comes back to where it began."""
    rng = random.Random(size * 100 + look * 7 + 1)
    s = float(size)
    margin = 1.0 if size > 8 else 0.5
    base = s * rng.uniform(0.74, 0.8)            # the flat underside
    x0 = s * rng.uniform(0.14, 0.2)
    x1 = s * rng.uniform(0.8, 0.86)
    band = s * rng.uniform(0.09, 0.11)           # height of the band, and radius of its ends
    puffs = [(x0, base - band, band, 0.0), (x1, base - band, band, 1.0)]
    # domes on the band: a big one near the middle and a smaller shoulder either side, sitting
    # at different heights so a notch shows where each two meet
    mid = s * rng.uniform(0.44, 0.56)
    big = s * (0.3 if size == 8 else 0.25) * rng.uniform(0.92, 1.05)
    puffs.append((mid, base - band - big * 0.5, big, rng.uniform(0, 2 * math.pi)))
    for side in (-1, 1):
        r = big * rng.uniform(0.6, 0.75)
        x = mid + side * (big + r) * rng.uniform(0.62, 0.72)
        # a shoulder that would reach the margin, swollen and swayed, is pulled in instead of cut
        room = 1.09 * r + 0.02 * s + margin + 0.5
        x = min(max(x, room), s - room)
        puffs.append((x, base - band - r * rng.uniform(0.0, 0.25), r, rng.uniform(0, 2 * math.pi)))
    if size >= 32:                               # a small bump on top of one shoulder
        side = rng.choice((-1, 1))
        r = big * rng.uniform(0.4, 0.5)
        puffs.append((mid + side * big * 0.75, base - band - big * 0.5 - big * 0.62, r,
                      rng.uniform(0, 2 * math.pi)))
    t = 2 * math.pi * phase / 8
    p = Pic(size, size)
    for y in range(size):
        for x in range(size):
            cx, cy = x + 0.5, y + 0.5
            if cy > base:
                continue
            inside = x0 <= cx <= x1 and cy >= base - band
            for (px, py, r, ph) in puffs:
                if inside:
                    break
                rr = r * (1.0 + 0.09 * math.sin(t + ph))
                dx = cx - (px + 0.02 * s * math.sin(t + ph))
                dy = cy - py
                inside = dx * dx + dy * dy <= rr * rr
            # keep a clear margin so no cloud is cut off by its square
            edge = min(cx, cy, s - cx, s - cy)
            if inside and edge > margin:
                p.px[y][x] = WHITE
    _ = looks
    return p


def clouds(size, looks):
    return [cloud(size, look, phase, looks) for phase in range(8) for look in range(looks)]


def write(name, frames):
    p = manifest.piece(name)
    write_indexed_png(p.path, sheet_from_frames([f.rows() for f in frames], p.columns))
    print('wrote', p.sheet)


def main():
    write('portMarkers', [marker(False), marker(True)])
    write('actionIconSprites', action_icons())
    write('barrelSprites', [floating_barrel(n) for n in range(8)])
    write('cannonballSprites', [cannonball(n) for n in range(8)])
    write('splashSprites', [splash(n) for n in range(8)])
    write('cloudBitmaps8', clouds(8, 6))
    write('cloudBitmaps16', clouds(16, 6))
    write('cloudBitmaps32', clouds(32, 5))
    write('cloudBitmaps48', clouds(48, 4))


if __name__ == '__main__':
    main()
