"""gen_screens.py: paints the dialogue panel tiles, the menu pointer, the three credits pictures
and the game-over wreck picture, and writes their sheets under assets/sheets/.

Run by hand (python3 tools/artgen/gen_screens.py [preview-dir]); the build only packs the sheets.
With a preview directory it also writes 4x enlarged copies there for looking at.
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

SHEETS = manifest.SHEETS

# ---------------------------------------------------------------------------------------------
# Dialogue panel: a wooden frame with brass corner plates around a dark plum fill. The text
# starts 10 pixels in from the left and top tiles' outer edges and its second line reaches 4
# rows into the bottom tiles, so the frame keeps to the outer 6 pixels of every tile.

PANEL_BAR = 6            # outline, four rows of wood, inner outline (pixels)
WOOD_ACROSS = [ORANGE, BROWN, BROWN, PLUM]   # lit side first (top for rows, left for columns)
FILL = PLUM


def wood_grain(along, across):
    """Dark knots and streaks along a bar; repeats every 16 pixels so the tiles join."""
    a = along % 16
    if across == 1 and a in (3, 4, 5, 11):
        return PLUM
    if across == 2 and a in (8, 9, 10, 14):
        return PLUM
    if across == 0 and a in (6, 13):
        return YELLOW
    return None


def paint_box(width, height):
    box = Canvas(width, height, FILL)
    # Horizontal bars.
    for x in range(width):
        for bar_y, flip in ((0, False), (height - PANEL_BAR, False)):
            box.set(x, bar_y, BLACK)
            box.set(x, bar_y + PANEL_BAR - 1, BLACK)
            for i, c in enumerate(WOOD_ACROSS):
                g = wood_grain(x, i)
                box.set(x, bar_y + 1 + i, g if g is not None else c)
    # Vertical bars.
    for y in range(PANEL_BAR - 1, height - PANEL_BAR + 1):
        for bar_x in (0, width - PANEL_BAR):
            box.set(bar_x, y, BLACK)
            box.set(bar_x + PANEL_BAR - 1, y, BLACK)
            for i, c in enumerate(WOOD_ACROSS):
                g = wood_grain(y + 5, i)
                box.set(bar_x + 1 + i, y, g if g is not None else c)
    # Joints: the vertical bars' outlines cross the horizontal bars' inner outline.
    for bar_x in (0, width - PANEL_BAR):
        for y in (PANEL_BAR - 1, height - PANEL_BAR):
            for i in range(1, PANEL_BAR - 1):
                box.set(bar_x + i, y, BLACK)
    # Brass plates over the corners, rounded off at the very corner.
    plate = Canvas(9, 9)
    plate.rect(0, 0, 8, 8, BLACK)
    plate.rect(1, 1, 7, 7, YELLOW)
    plate.hline(1, 7, 7, ORANGE)
    plate.vline(7, 1, 7, ORANGE)
    plate.hline(1, 6, 1, WHITE)
    plate.vline(1, 1, 6, WHITE)
    plate.pixels("""
.oo
oyw
owo
""", 3, 3, {'o': BROWN, 'y': ORANGE, 'w': WHITE})
    for px, py in ((0, 0), (width - 9, 0), (0, height - 9), (width - 9, height - 9)):
        box.paste(plate, px, py)
    for cx, cy in ((0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1)):
        box.set(cx, cy, CLEAR)
    return box


def panel_tiles():
    box = paint_box(48, 48)
    return [box.crop(16 * (n % 3), 16 * (n // 3), 16, 16).px for n in range(9)]


def assemble_panel(tiles, fill_w, fill_h):
    """Lays the tiles out the way the dialogue box does, for checking the joins."""
    w = 16 * (fill_w + 2)
    h = 16 * (fill_h + 2)
    out = Canvas(w, h, BLACK)

    def put(n, x, y):
        for j in range(16):
            for i in range(16):
                if tiles[n][j][i] != CLEAR:
                    out.set(x + i, y + j, tiles[n][j][i])
    for k in range(fill_w):
        put(1, 16 + 16 * k, 0)
        put(7, 16 + 16 * k, h - 16)
        for j in range(fill_h):
            put(4, 16 + 16 * k, 16 + 16 * j)
    for j in range(fill_h):
        put(3, 0, 16 + 16 * j)
        put(5, w - 16, 16 + 16 * j)
    put(0, 0, 0)
    put(2, w - 16, 0)
    put(6, 0, h - 16)
    put(8, w - 16, h - 16)
    return out


# ---------------------------------------------------------------------------------------------
# Menu pointer: a white-gloved hand pointing right; frame 1 pokes a pixel further.

POINTER = """
................
................
................
....oooo........
...offffoooooo..
..offffffffffgo.
..offffggggggo..
oooffffoooooo...
occoffffffo.....
occofffgggo.....
occoffffffo.....
occoffggggo.....
ooooffffffo.....
....oooooo......
................
................
"""


def menu_pointer():
    key = {'o': BLACK, 'f': WHITE, 'g': BLUEGREY, 'c': BLUE}
    frames = []
    for shift in (0, 1):
        c = Canvas(16, 16)
        c.pixels(POINTER, shift, 0, key)
        frames.append(c.px)
    return frames


# ---------------------------------------------------------------------------------------------
# Credits pictures: three opaque 80 x 80 scenes, each with its own background.

PIC = 80


def cabin_wall(c):
    """Dark planked cabin wall with a porthole showing the night sea."""
    c.rect(0, 0, PIC - 1, PIC - 1, DARKGREY)
    for y in range(0, PIC, 8):
        c.hline(0, PIC - 1, y, PLUM)
        for x in range((y // 8) * 13 % 24, PIC, 24):
            c.vline(x, y + 1, y + 7, PLUM)
    for y in range(1, PIC, 8):
        c.hline(0, PIC - 1, y, WARMGREY if (y // 8) % 2 == 0 else DARKGREY)


def porthole(c, cx, cy, r):
    c.ellipse(cx, cy, r + 2, r + 2, BLACK)
    c.ellipse(cx, cy, r + 1, r + 1, ORANGE)
    c.ellipse(cx - 0.5, cy - 0.5, r + 0.5, r + 0.5, YELLOW)
    c.ellipse(cx, cy, r - 1, r - 1, BLACK)
    c.ellipse(cx, cy, r - 2, r - 2, CLEAR)
    for y in range(int(cy - r), int(cy + r) + 1):
        for x in range(int(cx - r), int(cx + r) + 1):
            if c.get(x, y) == CLEAR:
                c.set(x, y, BLUE if y > cy + 1 else (PLUM if y < cy - 3 else CLEAR))
    c.hline(int(cx - r + 2), int(cx + r - 2), int(cy + 2), CYAN)
    c.set(int(cx) + 2, int(cy) - 4, WHITE)
    c.set(int(cx) - 3, int(cy) - 2, CYAN)


def desk(c, top):
    c.rect(0, top, PIC - 1, PIC - 1, BROWN)
    c.hline(0, PIC - 1, top, ORANGE)
    c.hline(0, PIC - 1, top + 1, TAN)
    c.hline(0, PIC - 1, top + 4, PLUM)
    for x in range(6, PIC, 19):
        c.vline(x, top + 5, PIC - 1, PLUM)


def person_side(c, x, y, shirt, shirt_dark, hair, hat=None):
    """A seated figure seen from the side, facing right; (x, y) is the top of the head.
    Returns the shoulder position for the arms."""
    body = Canvas(PIC, PIC)
    body.poly([(x - 9, y + 15), (x + 5, y + 15), (x + 9, y + 40), (x - 12, y + 40)], shirt)
    body.ellipse(x - 2, y + 18, 8, 5, shirt)
    body.shade(shirt, shirt_dark, 3)
    c.paste(body, 0, 0, BLACK)
    head = Canvas(PIC, PIC)
    head.ellipse(x, y + 7, 6.5, 7.5, TAN)
    head.rect(x + 6, y + 7, x + 7, y + 8, TAN)   # nose
    head.rect(x - 2, y + 13, x + 2, y + 17, TAN)  # neck
    head.shade(TAN, ORANGE, 1)
    head.set(x + 3, y + 6, BLACK)                # eye
    head.set(x + 4, y + 12, PLUM)                # mouth
    head.set(x + 5, y + 12, PLUM)
    head.ellipse(x - 2, y + 8, 1.5, 2, ORANGE)    # ear
    # Hair over the back and top of the head.
    head.ellipse(x - 1, y + 3, 7, 4, hair)
    head.poly([(x - 7, y + 2), (x - 2, y + 4), (x - 3, y + 12), (x - 7, y + 11)], hair)
    if hat is not None:
        hat(head, x, y)
    head.ellipse(x - 2, y + 8, 1.5, 2, ORANGE)
    c.paste(head, 0, 0, BLACK)
    return x - 1, y + 20


def arm(c, points, sleeve, hand=TAN):
    a = Canvas(PIC, PIC)
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        a.thick_line(x0, y0, x1, y1, 2.2, sleeve)
    hx, hy = points[-1]
    a.ellipse(hx + 0.5, hy + 0.5, 2.2, 2.2, hand)
    c.paste(a, 0, 0, BLACK)


def credits_programmer():
    c = Canvas(PIC, PIC)
    cabin_wall(c)
    porthole(c, 18, 18, 10)
    # A lantern hanging on the wall.
    c.vline(46, 0, 5, BLACK)
    c.rect(43, 6, 49, 14, BLACK)
    c.rect(44, 7, 48, 13, YELLOW)
    c.rect(45, 8, 47, 12, WHITE)
    desk(c, 58)
    # Monitor with lines of code.
    mon = Canvas(PIC, PIC)
    mon.rect(44, 24, 77, 53, TAN)
    mon.rect(56, 53, 66, 57, WARMGREY)
    mon.shade(TAN, WARMGREY, 2)
    mon.rect(47, 27, 74, 48, BLACK)
    mon.hline(58, 64, 51, DARKGREY)
    mon.set(72, 51, GREEN)
    c.paste(mon, 0, 0, BLACK)
    code = [(49, 29, 12, GREEN), (51, 31, 8, CYAN), (51, 33, 14, GREEN), (53, 35, 6, YELLOW),
            (53, 37, 10, GREEN), (51, 39, 5, CYAN), (49, 41, 9, GREEN), (49, 43, 3, WHITE)]
    for x, y, n, col in code:
        for i in range(n):
            if (i * 7 + y) % 5 != 0:
                c.set(x + i, y, col)
    c.set(52, 43, WHITE)   # the cursor
    c.set(52, 44, WHITE)
    # Keyboard and a steaming mug.
    kb = Canvas(PIC, PIC)
    kb.rect(34, 60, 60, 63, WARMGREY)
    for x in range(35, 60, 2):
        kb.set(x, 61, BLUEGREY)
        kb.set(x + 1, 62, DARKGREY)
    c.paste(kb, 0, 0, BLACK)
    mug = Canvas(PIC, PIC)
    mug.rect(68, 61, 73, 67, WHITE)
    mug.ring(74.5, 64, 2, 2, 1, WHITE)
    mug.shade(WHITE, BLUEGREY, 2)
    c.paste(mug, 0, 0, BLACK)
    c.hline(69, 72, 62, BROWN)
    for i, (sx, sy) in enumerate(((70, 58), (71, 56), (70, 54), (72, 59), (73, 57))):
        c.set(sx, sy, BLUEGREY)
    # The programmer, in a hoodie, on a chair.
    chair = Canvas(PIC, PIC)
    chair.rect(4, 40, 8, 79, BROWN)
    chair.rect(4, 66, 28, 69, BROWN)
    chair.shade(BROWN, PLUM, 1)
    c.paste(chair, 0, 0, BLACK)
    sx, sy = person_side(c, 22, 28, BLUE, DARKGREY, BROWN)
    arm(c, [(sx, sy + 2), (sx + 6, sy + 12), (40, 59)], BLUE)
    arm(c, [(sx + 2, sy + 1), (sx + 9, sy + 10), (46, 58)], BLUEGREY)
    return c.px


def credits_artist():
    c = Canvas(PIC, PIC)
    cabin_wall(c)
    porthole(c, 64, 14, 8)
    # Floor boards.
    c.rect(0, 70, PIC - 1, PIC - 1, BROWN)
    c.hline(0, PIC - 1, 70, ORANGE)
    for x in range(4, PIC, 11):
        c.vline(x, 71, PIC - 1, PLUM)
    # Easel with a little sea picture on it.
    easel = Canvas(PIC, PIC)
    easel.line(52, 24, 44, 79, BROWN)
    easel.line(53, 24, 45, 79, BROWN)
    easel.line(66, 24, 74, 79, BROWN)
    easel.line(67, 24, 75, 79, BROWN)
    easel.line(59, 22, 60, 79, ORANGE)
    easel.rect(42, 56, 78, 58, BROWN)
    c.paste(easel, 0, 0, BLACK)
    art = Canvas(PIC, PIC)
    art.rect(44, 28, 76, 54, WHITE)
    c.paste(art, 0, 0, BLACK)
    c.rect(46, 30, 74, 52, CYAN)
    c.rect(46, 30, 74, 38, CYAN)
    c.ellipse(68, 34, 3, 3, YELLOW)
    c.rect(46, 44, 74, 52, BLUE)
    for x in range(46, 75, 4):
        c.set(x, 44, WHITE)
        c.set(x + 1, 43, BLUE)
    c.poly([(52, 41), (64, 41), (62, 45), (54, 45)], BROWN)
    c.vline(58, 32, 40, BLACK)
    c.poly([(54, 33), (58, 33), (58, 39), (53, 39)], WHITE)
    c.poly([(59, 34), (63, 34), (63, 39), (59, 39)], WHITE)
    c.set(59, 32, RED)
    c.set(60, 32, RED)
    # Unfinished corner: a bare patch with a few strokes.
    c.rect(66, 46, 74, 52, WHITE)
    c.hline(66, 70, 47, BLUE)
    c.hline(67, 69, 49, BLUE)
    # The artist with a red beret, a palette and a brush.
    stool = Canvas(PIC, PIC)
    stool.rect(8, 62, 30, 65, BROWN)
    stool.rect(10, 66, 12, 79, BROWN)
    stool.rect(26, 66, 28, 79, BROWN)
    stool.shade(BROWN, PLUM, 1)
    c.paste(stool, 0, 0, BLACK)

    def beret(head, x, y):
        head.ellipse(x - 1, y + 1, 8, 3.5, RED)
        head.set(x - 1, y - 3, RED)
        head.shade(RED, PLUM, 1)
    sx, sy = person_side(c, 22, 22, GREEN, DARKGREEN, ORANGE, beret)
    # Arm with the palette held low in front.
    arm(c, [(sx, sy + 3), (sx + 2, sy + 14), (sx + 9, sy + 20)], GREEN)
    pal = Canvas(PIC, PIC)
    pal.ellipse(33, 44, 7, 4, TAN)
    pal.shade(TAN, ORANGE, 1)
    c.paste(pal, 0, 0, BLACK)
    for (px, py, col) in ((29, 43, RED), (32, 42, YELLOW), (35, 42, BLUE), (37, 44, GREEN),
                          (31, 45, WHITE), (34, 46, CYAN)):
        c.set(px, py, col)
        c.set(px + 1, py, col)
    c.ellipse(32, 46, 1.6, 1.4, ORANGE)
    # Brush arm reaching up to the canvas.
    arm(c, [(sx + 3, sy + 1), (sx + 12, sy - 2), (sx + 19, sy - 8)], GREEN)
    c.line(sx + 19, sy - 8, 50, sy - 16, BROWN)
    c.set(51, sy - 17, RED)
    c.set(52, sy - 17, RED)
    return c.px


def credits_musician():
    c = Canvas(PIC, PIC)
    # Sunset sky in bands, sun on the horizon, the sea below.
    bands = [(0, PLUM), (14, RED), (26, ORANGE), (34, YELLOW)]
    for top, col in bands:
        c.rect(0, top, PIC - 1, 40, col)
    for top, col in bands[1:]:
        for x in range(0, PIC, 2):
            c.set(x + (top % 2), top - 1, col)
    c.ellipse(58, 40, 8, 8, WHITE)
    c.ellipse(58, 40, 7, 7, YELLOW)
    c.rect(0, 40, PIC - 1, 60, BLUE)
    for y in range(42, 60, 4):
        for x in range((y * 3) % 7, PIC, 9):
            c.hline(x, x + 3, y, CYAN if y < 50 else BLUEGREY)
    c.rect(50, 41, 66, 41, WHITE)
    c.rect(53, 44, 63, 44, YELLOW)
    # Stars in the dusk.
    for (x, y) in ((6, 4), (20, 9), (37, 3), (71, 7), (48, 11)):
        c.set(x, y, WHITE)
    # Deck and rail.
    c.rect(0, 60, PIC - 1, PIC - 1, BROWN)
    for y in (60, 66, 73):
        c.hline(0, PIC - 1, y, PLUM)
    c.hline(0, PIC - 1, 61, ORANGE)
    c.rect(0, 52, PIC - 1, 54, BROWN)
    c.hline(0, PIC - 1, 52, ORANGE)
    c.hline(0, PIC - 1, 55, BLACK)
    for x in range(2, PIC, 10):
        c.rect(x, 55, x + 1, 59, BROWN)
        c.vline(x + 2, 55, 59, BLACK)
    # Barrel to sit on.
    barrel = Canvas(PIC, PIC)
    barrel.ellipse(30, 68, 10, 11, BROWN)
    barrel.rect(20, 76, 40, 79, CLEAR)
    barrel.shade(BROWN, PLUM, 2)
    barrel.light(BROWN, ORANGE, 1)
    barrel.hline(21, 39, 63, WARMGREY)
    barrel.hline(21, 39, 72, WARMGREY)
    c.paste(barrel, 0, 0, BLACK)

    def cap(head, x, y):
        head.ellipse(x - 1, y + 1, 7, 3, WHITE)
        head.rect(x - 7, y + 2, x + 6, y + 3, BLUE)
        head.shade(WHITE, BLUEGREY, 1)
    # Sailor in a striped shirt, facing right, squeezing an accordion.
    sx, sy = person_side(c, 30, 20, WHITE, BLUEGREY, BLACK, cap)
    for y in range(sy - 1, sy + 23, 3):
        for x in range(18, 42):
            if c.get(x, y) in (WHITE, BLUEGREY):
                c.set(x, y, BLUE)
    acc = Canvas(PIC, PIC)
    acc.rect(36, 38, 41, 54, RED)          # keyboard end
    acc.rect(42, 39, 51, 53, WHITE)        # bellows
    acc.rect(52, 38, 56, 54, RED)          # button end
    acc.shade(RED, PLUM, 1)
    c.paste(acc, 0, 0, BLACK)
    for x in range(43, 51, 2):
        c.vline(x, 39, 53, BLUEGREY)
    for y in range(40, 53, 2):
        c.set(38, y, WHITE)
        c.set(39, y, WHITE)
        c.set(54, y + 1, YELLOW)
    arm(c, [(sx, sy + 2), (sx + 4, sy + 12), (38, 46)], WHITE)
    arm(c, [(sx + 3, sy + 1), (sx + 14, sy + 8), (56, 45)], BLUE)
    # Notes drifting up from the music.
    for (nx, ny) in ((60, 22), (68, 14), (52, 10)):
        c.ellipse(nx, ny + 5, 1.6, 1.3, WHITE)
        c.vline(nx + 1, ny, ny + 4, WHITE)
        c.set(nx + 2, ny, WHITE)
        c.set(nx + 3, ny + 1, WHITE)
    return c.px


# ---------------------------------------------------------------------------------------------
# Game-over picture: a wrecked ship lying in the sea under a dusk sky, seen through a brass
# porthole. This picture is keyed on red, so red marks only the corners outside the porthole;
# everything else, the slate-blue sky included, is drawn.

WRECK = 56
WRECK_KEY = RED


def wreck_frame(n):
    c = Canvas(WRECK, WRECK)
    # Sky: slate blue deepening to plum at the top, a pale moon and a few stars.
    c.rect(0, 0, WRECK - 1, 31, CLEAR)
    c.rect(0, 0, WRECK - 1, 7, PLUM)
    for x in range(0, WRECK, 2):
        c.set(x, 8, PLUM)
        c.set(x + 1, 10, PLUM)
    c.ellipse(12, 14, 4.5, 4.5, WHITE)
    c.ellipse(13.5, 13, 3.5, 3.5, CLEAR)
    for (x, y) in ((24, 9), (30, 5), (33, 13), (48, 22), (46, 10)):
        c.set(x, y, TAN if (x + n // 2) % 3 else WHITE)
    # Low clouds drifting slowly.
    for cx, cy, w in ((10, 24, 9), (34, 21, 7)):
        x = cx + n // 2
        c.hline(x - w, x + w, cy, BLUE)
        c.hline(x - w + 3, x + w - 2, cy - 1, BLUE)
        c.hline(x - w + 1, x + w - 1, cy + 1, DARKGREY)
    # Sea: waves rolling one pixel a frame with an 8-pixel period.
    horizon = 32
    c.rect(0, horizon, WRECK - 1, WRECK - 1, BLUE)
    c.hline(0, WRECK - 1, horizon, BLUEGREY)
    for y in range(horizon + 3, WRECK, 4):
        for x in range(WRECK):
            if (x + n + y) % 8 < 3:
                c.set(x, y, CYAN if y < horizon + 12 else BLUEGREY)
            elif (x + n + y) % 8 == 3 and y > horizon + 10:
                c.set(x, y + 1, DARKGREY)
    # The wreck, tilted, bow up, settling and rising a pixel with the swell.
    bob = 1 if 2 <= n <= 5 else 0
    ship = Canvas(WRECK, WRECK)
    oy = bob
    ship.poly([(10, 37 + oy), (40, 29 + oy), (44, 33 + oy), (16, 44 + oy)], BROWN)
    ship.shade(BROWN, PLUM, 2)
    ship.light(BROWN, ORANGE, 1)
    ship.line(13, 39 + oy, 41, 31 + oy, TAN)
    ship.line(15, 42 + oy, 41, 35 + oy, PLUM)
    # A hole stove in the side.
    ship.ellipse(27, 36.5 + oy, 2.5, 2, BLACK)
    ship.set(25, 35 + oy, TAN)
    # Broken mainmast and a leaning foremast with a torn sail.
    ship.thick_line(24, 34 + oy, 20, 18 + oy, 0.7, BROWN)
    ship.thick_line(35, 31 + oy, 42, 14 + oy, 0.7, BROWN)
    ship.poly([(36, 18 + oy), (42, 16 + oy), (43, 24 + oy), (39, 27 + oy), (37, 23 + oy)], WHITE)
    ship.set(40, 22 + oy, BLUEGREY)
    ship.set(39, 23 + oy, BLUEGREY)
    ship.shade(WHITE, BLUEGREY, 1)
    ship.line(20, 18 + oy, 16, 24 + oy, WARMGREY)   # a dangling rope
    c.paste(ship, 0, 0, BLACK)
    # The sea laps over the stern.
    for x in range(6, 26):
        y = 40 + bob + ((x + n) % 4 == 0)
        if x < 22:
            c.vline(x, y, y + 2, BLUE)
            c.set(x, y, CYAN if (x + n) % 3 else WHITE)
    # Foam ring around the hull.
    for x in range(12, 48, 3):
        y = 45 - (x - 12) // 4 + bob
        c.set(x + (n % 3), y, WHITE)
    # A gull crossing the sky, flapping.
    gx = 6 + n * 5
    gy = 22 - (n % 4 == 1)
    wings = ["ww.ww\n..w..", ".....\nwwwww", "..w..\nww.ww", ".....\nwwwww"][n % 4]
    c.pixels(wings.replace('.', ' '), gx, gy, {'w': WHITE})
    # Brass porthole rim; outside it is the key colour.
    cx = cy = WRECK / 2
    for y in range(WRECK):
        for x in range(WRECK):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if d > 27.5:
                c.set(x, y, WRECK_KEY)
            elif d > 26.5:
                c.set(x, y, BLACK)
            elif d > 24.5:
                c.set(x, y, YELLOW if (x + y) < WRECK - 6 else ORANGE)
            elif d > 23.5:
                c.set(x, y, BLACK)
    for a in range(8):
        ang = a * math.pi / 4 + math.pi / 8
        c.set(int(cx + 25.5 * math.cos(ang)), int(cy + 25.5 * math.sin(ang)), WHITE)
    return c.px


# ---------------------------------------------------------------------------------------------

def write_sheet(name, frames, preview_dir):
    piece = [p for p in manifest.read_manifest() if p.name == name][0]
    rows = sheet_from_frames(frames, piece.columns)
    write_indexed_png(piece.path, rows)
    if preview_dir:
        preview(os.path.join(preview_dir, piece.sheet), rows)
    return rows


def main():
    preview_dir = sys.argv[1] if len(sys.argv) > 1 else None
    tiles = panel_tiles()
    write_sheet('panelTiles', tiles, preview_dir)
    write_sheet('menuPointer', menu_pointer(), preview_dir)
    write_sheet('creditsPictures', [credits_programmer(), credits_artist(), credits_musician()],
                preview_dir)
    wreck = [wreck_frame(n) for n in range(8)]
    for f in wreck:
        assert not any(RED in row[12:44] for row in f[12:44]), 'red inside the wreck picture'
    write_sheet('wreckPicture', wreck, preview_dir)
    if preview_dir:
        for fw, fh in ((0, 0), (1, 1), (3, 1), (7, 1)):
            preview(os.path.join(preview_dir, 'panel_%dx%d.png' % (fw, fh)),
                    assemble_panel(tiles, fw, fh).px)


if __name__ == '__main__':
    main()
