"""gen_portraits.py: paints the four speakers' dialogue portraits and writes assets/sheets/portraits.png.

Each face is put together from parts (shoulders, neck, head, eyes, mouth, hair or hat) so that
the eight idle frames (breathing and a blink) and the eight talking frames (mouth cycling) differ
only in those parts. Frame n of the sheet is set * 32 + (speaker - 1) * 8 + frame.

Run by hand: python3 tools/artgen/gen_portraits.py [preview-dir]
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

SIZE = 56
TALL = 60                 # figures are painted taller and cropped, so breathing never bares a row
HEAD_X, HEAD_Y = 28, 27   # centre of the face
EYE_Y = 27
EYES_X = (22, 31)         # left column of each eye

# Idle: shoulders and head rise one pixel for frames 2..5; the eyes close on frame 6.
BREATH_RISE = [0, 0, 1, 1, 1, 1, 0, 0]
BLINK_FRAME = 6
# Talking: mouth shapes for frames 0..7.
TALK_MOUTHS = ['half', 'open', 'half', 'closed', 'open', 'wide', 'half', 'closed']

MOUTHS = {
    'closed': """
.ooooo.
""",
    'half': """
.ooooo.
.odddo.
..ooo..
""",
    'open': """
..ooo..
.owwwo.
.odddo.
.odrdo.
..ooo..
""",
    'wide': """
.ooooo.
owwwwwo
oddddho
.odrdo.
..ooo..
""",
}


def layer():
    return Canvas(SIZE, TALL)


def skin_shading(part):
    part.shade(TAN, BROWN, 1, 1, 0)
    part.shade(TAN, ORANGE, 2)


def add(fig, part, outline=BLACK):
    fig.paste(part, 0, 0, outline)


def draw_eyes(fig, blink, monocle=False):
    for ex in EYES_X:
        if blink:
            fig.hline(ex, ex + 2, EYE_Y + 1, PLUM)
            fig.set(ex - 1, EYE_Y + 1, PLUM)
        else:
            fig.pixels("""
wpp
wpp
""", ex, EYE_Y, {'w': WHITE, 'p': BLACK})
            fig.set(ex + 1, EYE_Y, BLUE)
        # Cheek shadow under the eye.
        fig.hline(ex, ex + 2, EYE_Y + 2, TAN)


def draw_brows(fig, colour, angry=False, raised=False):
    for i, ex in enumerate(EYES_X):
        y = EYE_Y - 2 - (1 if raised else 0)
        fig.hline(ex - (1 if i == 0 else 0), ex + 2 + (1 if i == 1 else 0), y, colour)
        if angry:
            inner = ex + 2 if i == 0 else ex
            fig.set(inner, y + 1, colour)
            outer = ex - 1 if i == 0 else ex + 3
            fig.set(outer, y - 1, colour)
            fig.set(outer, y, CLEAR if False else fig.get(outer, y))


def draw_nose(fig, big=False, colour=ORANGE):
    x = HEAD_X
    fig.vline(x, 28, 31, colour)
    fig.set(x - 1, 32, BROWN)
    fig.set(x + 1, 32, BROWN)
    fig.set(x, 32, colour)
    if big:
        fig.rect(x - 1, 30, x + 1, 32, colour)
        fig.set(x - 1, 30, TAN)
        fig.set(x + 2, 31, BROWN)
        fig.set(x - 2, 32, BROWN)
        fig.set(x + 2, 32, BROWN)


def draw_mouth(fig, shape, y=35, lip=PLUM):
    text = MOUTHS[shape]
    rows = text.strip('\n').split('\n')
    top = y - (len(rows) - 1) // 2
    fig.pixels(text, HEAD_X - 3, top, {'o': lip, 'd': BLACK, 'w': WHITE, 'r': RED, 'h': BLACK})


def head_layer(ears=True):
    head = layer()
    head.ellipse(HEAD_X + 0.5, HEAD_Y + 0.5, 10.5, 12.5, TAN)
    # A firmer jaw: square off the lower cheeks a little.
    head.rect(19, 30, 37, 34, TAN)
    if ears:
        head.ellipse(17.5, 29, 2.2, 3.2, TAN)
        head.ellipse(39.5, 29, 2.2, 3.2, TAN)
    skin_shading(head)
    if ears:
        head.set(17, 29, ORANGE)
        head.set(39, 29, BROWN)
    return head


def neck_layer():
    neck = layer()
    neck.rect(23, 36, 33, 48, TAN)
    neck.shade(TAN, ORANGE, 3)
    neck.hline(23, 33, 37, ORANGE)   # shadow under the chin
    return neck


def body_layer(base, light, dark, width=30):
    body = layer()
    body.ellipse(28.5, 66, width, 24, base)
    body.shade(base, dark, 3)
    body.light(base, light, 1)
    return body


def horn_points(side):
    """A horn curving out and up from the helmet's side; side -1 left, 1 right."""
    pts = []
    for i in range(11):
        t = i / 10.0
        x = 28 + side * (11 + 12 * t)
        y = 18 - 11 * t * t - 2 * t
        r = 3.2 - 2.3 * t
        pts.append((x, y, r))
    return pts


# ---------------------------------------------------------------------------------------------
# The four speakers. Each painter gets the frame's blink and mouth and paints on a TALL canvas.

def paint_captain(blink, mouth):
    fig = layer()
    coat = body_layer(BLUE, BLUEGREY, DARKGREY)
    # Lapels with gold trim meeting at a white cravat.
    coat.poly([(20, 44), (28, 58), (36, 44), (41, 46), (30, 62), (26, 62), (15, 46)], BLUE)
    for y in range(44, 60):
        d = (y - 44) * 8 // 16
        coat.set(20 + d, y, YELLOW)
        coat.set(36 - d, y, YELLOW)
    for y in (50, 55):
        coat.set(12, y, YELLOW)
        coat.set(44, y, YELLOW)
    add(fig, coat)
    # Epaulettes.
    for cx in (9, 47):
        ep = layer()
        ep.ellipse(cx + 0.5, 48.5, 5, 2.5, YELLOW)
        ep.shade(YELLOW, ORANGE, 1)
        for x in range(cx - 4, cx + 5, 2):
            ep.vline(x, 50, 52, ORANGE)
        add(fig, ep)
    add(fig, neck_layer())
    cravat = layer()
    cravat.poly([(22, 42), (34, 42), (31, 52), (28, 55), (25, 52)], WHITE)
    cravat.shade(WHITE, BLUEGREY, 2)
    cravat.hline(26, 30, 46, BLUEGREY)
    add(fig, cravat)
    # Powdered curls at the sides of the head.
    for cx in (17, 39):
        curls = layer()
        for cy in (24, 28, 32):
            curls.ellipse(cx + 0.5, cy + 0.5, 2.4, 2.2, BLUEGREY)
        curls.light(BLUEGREY, WHITE, 1)
        curls.shade(BLUEGREY, WARMGREY, 1)
        add(fig, curls)
    add(fig, head_layer(ears=False))
    draw_eyes(fig, blink)
    draw_brows(fig, BLUEGREY)
    draw_nose(fig)
    draw_mouth(fig, mouth)
    # Tricorn hat.
    hat = layer()
    hat.poly([(5, 20), (12, 9), (20, 4), (36, 4), (44, 9), (51, 20), (42, 16), (35, 18),
              (28, 22), (21, 18), (14, 16)], DARKGREY)
    hat.shade(DARKGREY, PLUM, 2)
    hat.light(DARKGREY, WARMGREY, 1)
    # Gold braid along the brim.
    brim = [(5, 20), (14, 16), (21, 18), (28, 22), (35, 18), (42, 16), (51, 20)]
    for (x0, y0), (x1, y1) in zip(brim, brim[1:]):
        hat.line(x0, y0 - 1, x1, y1 - 1, YELLOW)
    # Cockade.
    hat.ellipse(38.5, 12.5, 2.5, 2.5, WHITE)
    hat.set(38, 12, RED)
    hat.set(39, 13, RED)
    add(fig, hat)
    return fig


def paint_horned(blink, mouth):
    fig = layer()
    fur = body_layer(BROWN, ORANGE, PLUM, 28.5)
    for (x, y) in ((6, 50), (12, 47), (20, 52), (36, 52), (44, 47), (50, 51), (9, 56),
                   (16, 57), (40, 57), (47, 56), (28, 58)):
        fur.pixels("""
.y.
yby
""", x - 1, y, {'y': ORANGE, 'b': PLUM})
    add(fig, fur)
    add(fig, neck_layer())
    add(fig, head_layer())
    draw_eyes(fig, blink)
    draw_brows(fig, BROWN, angry=True)
    draw_nose(fig, big=True, colour=RED)
    # Beard and moustache, the mouth opening inside it.
    beard = layer()
    beard.poly([(16, 29), (20, 33), (24, 34), (32, 34), (36, 33), (40, 29), (41, 38),
                (38, 47), (33, 53), (28, 55), (23, 53), (18, 47), (15, 38)], ORANGE)
    beard.shade(ORANGE, BROWN, 3)
    beard.light(ORANGE, YELLOW, 1)
    for x, y in ((21, 40), (25, 45), (31, 44), (35, 39), (28, 49), (19, 35), (37, 35)):
        beard.vline(x, y, y + 2, BROWN)
    add(fig, beard)
    stache = layer()
    stache.poly([(20, 34), (24, 32), (28, 33), (32, 32), (36, 34), (33, 36), (28, 35), (23, 36)],
                ORANGE)
    stache.shade(ORANGE, BROWN, 1)
    add(fig, stache)
    draw_mouth(fig, mouth, y=38, lip=BROWN)
    # Horns first, then the helmet over their roots.
    for side in (-1, 1):
        horn = layer()
        pts = horn_points(side)
        for i, (x, y, r) in enumerate(pts):
            horn.ellipse(x, y, r, r, WHITE if i > 2 else TAN)
        horn.shade(WHITE, WARMGREY, 1)
        horn.shade(TAN, WARMGREY, 1)
        for i in (3, 6):
            x, y, r = pts[i]
            horn.set(x, y + 1, BLUEGREY)
            horn.set(x - side, y + 1, BLUEGREY)
        add(fig, horn)
    helmet = layer()
    helmet.ellipse(28.5, 21, 12.5, 11, WARMGREY)
    helmet.rect(0, 22, SIZE - 1, TALL - 1, CLEAR)
    helmet.rect(16, 19, 40, 22, BROWN)
    helmet.shade(WARMGREY, DARKGREY, 2)
    helmet.light(WARMGREY, BLUEGREY, 2)
    helmet.shade(BROWN, PLUM, 1)
    for x in (19, 24, 29, 34, 38):
        helmet.set(x, 20, YELLOW)
    # A ridge over the crown.
    helmet.vline(28, 11, 18, BLUEGREY)
    helmet.vline(29, 11, 18, DARKGREY)
    add(fig, helmet)
    return fig


def paint_blond(blink, mouth):
    fig = layer()
    # Long hair falling behind the shoulders.
    back = layer()
    back.poly([(15, 14), (41, 14), (45, 30), (47, 50), (40, 53), (28, 44), (16, 53), (9, 50),
               (11, 30)], YELLOW)
    back.shade(YELLOW, ORANGE, 3)
    for x0 in (13, 16, 40, 43):
        back.line(x0, 30, x0 + (1 if x0 > 28 else -1), 48, ORANGE)
    add(fig, back)
    shirt = body_layer(GREEN, YELLOW, DARKGREEN)
    # Open collar showing the chest.
    shirt.poly([(22, 44), (34, 44), (28, 56)], TAN)
    shirt.shade(TAN, ORANGE, 2)
    shirt.line(22, 44, 28, 56, DARKGREEN)
    shirt.line(34, 44, 28, 56, DARKGREEN)
    add(fig, shirt)
    # Locks over the shoulders, in front of the shirt.
    for pts in ([(11, 36), (17, 40), (18, 52), (12, 54), (8, 48)],
                [(45, 36), (39, 40), (38, 52), (44, 54), (48, 48)]):
        lock = layer()
        lock.poly(pts, YELLOW)
        lock.shade(YELLOW, ORANGE, 2)
        lock.light(YELLOW, WHITE, 1)
        add(fig, lock)
    add(fig, neck_layer())
    add(fig, head_layer(ears=False))
    draw_eyes(fig, blink)
    draw_brows(fig, ORANGE)
    draw_nose(fig)
    # Stubble on the chin.
    for x, y in ((24, 38), (27, 39), (30, 38), (33, 37), (22, 36), (26, 37)):
        fig.set(x, y, ORANGE)
    draw_mouth(fig, mouth)
    # Fringe and side hair framing the face.
    front = layer()
    front.ellipse(28.5, 18, 13, 8, YELLOW)
    front.rect(0, 20, SIZE - 1, TALL - 1, CLEAR)
    front.poly([(15, 18), (20, 18), (18, 34), (15, 38)], YELLOW)
    front.poly([(36, 18), (42, 18), (42, 38), (38, 34)], YELLOW)
    front.poly([(20, 19), (26, 19), (21, 24)], YELLOW)
    front.poly([(31, 19), (37, 19), (36, 23)], YELLOW)
    front.shade(YELLOW, ORANGE, 2)
    front.light(YELLOW, WHITE, 1)
    front.line(22, 11, 19, 18, ORANGE)
    front.line(33, 11, 36, 18, ORANGE)
    # Red headband with its knot and tails on the right.
    front.rect(15, 16, 41, 18, RED)
    front.hline(15, 41, 16, ORANGE)
    front.hline(15, 41, 18, PLUM)
    front.ellipse(43, 17.5, 2.2, 2.2, RED)
    front.line(44, 19, 47, 26, RED)
    front.line(45, 19, 49, 24, RED)
    front.set(47, 27, PLUM)
    add(fig, front)
    # Gold earring below the left lock.
    fig.ring(15.5, 37.5, 1.6, 1.6, 1, YELLOW)
    return fig


def paint_monocle(blink, mouth):
    fig = layer()
    coat = body_layer(RED, ORANGE, PLUM)
    coat.poly([(19, 44), (28, 60), (37, 44), (42, 47), (30, 62), (26, 62), (14, 47)], PLUM)
    add(fig, coat)
    add(fig, neck_layer())
    ruff = layer()
    for cx, cy in ((25, 44), (31, 44), (28, 47), (24, 49), (32, 49), (28, 52)):
        ruff.ellipse(cx + 0.5, cy + 0.5, 3, 2.5, WHITE)
    ruff.shade(WHITE, BLUEGREY, 1)
    ruff.set(28, 47, CYAN)
    ruff.set(29, 47, BLUE)
    add(fig, ruff)
    # Neat dark hair at the temples.
    for pts in ([(17, 18), (21, 18), (20, 27), (17, 29)], [(35, 18), (40, 18), (40, 29), (36, 27)]):
        hair = layer()
        hair.poly(pts, DARKGREY)
        hair.light(DARKGREY, WARMGREY, 1)
        add(fig, hair)
    add(fig, head_layer())
    draw_eyes(fig, blink)
    draw_brows(fig, DARKGREY, raised=True)
    fig.set(EYES_X[1] + 3, EYE_Y - 4, DARKGREY)
    draw_nose(fig)
    draw_mouth(fig, mouth, y=36)
    # Waxed moustache with curled tips.
    fig.pixels("""
o..........o
o.oooo.oooo.o
.ooooo.ooooo.
""".replace('\n', '\n'), 22, 32, {'o': DARKGREY})
    fig.set(22, 31, DARKGREY)
    fig.set(34, 31, DARKGREY)
    # Monocle ring round the right eye, its chain running down to the coat.
    mx, my = EYES_X[1] + 1.5, EYE_Y + 1
    fig.ring(mx, my, 3.6, 3.6, 1, YELLOW)
    fig.set(int(mx) - 2, int(my) - 2, WHITE)
    fig.set(int(mx) + 2, int(my) + 2, ORANGE)
    for i in range(10):
        fig.set(int(mx) + 3 + i // 3, int(my) + 4 + i * 2, YELLOW if i % 2 == 0 else ORANGE)
    # Top hat.
    hat = layer()
    hat.rect(19, 3, 37, 16, DARKGREY)
    hat.ellipse(28.5, 18, 16, 2.5, DARKGREY)
    hat.shade(DARKGREY, BLACK, 2)
    hat.light(DARKGREY, WARMGREY, 1)
    hat.rect(19, 12, 37, 14, RED)
    hat.hline(19, 37, 12, ORANGE)
    hat.hline(19, 37, 14, PLUM)
    add(fig, hat)
    return fig


PAINTERS = [paint_captain, paint_horned, paint_blond, paint_monocle]


def frame(speaker, talking, n):
    blink = (not talking) and n == BLINK_FRAME
    mouth = TALK_MOUTHS[n] if talking else 'closed'
    fig = PAINTERS[speaker - 1](blink, mouth)
    fig.outline(BLACK)
    rise = 0 if talking else BREATH_RISE[n]
    return fig.crop(0, rise, SIZE, SIZE).px


def all_frames():
    frames = []
    for talking in (False, True):
        for speaker in range(1, 5):
            for n in range(8):
                frames.append(frame(speaker, talking, n))
    return frames


def main():
    preview_dir = sys.argv[1] if len(sys.argv) > 1 else None
    piece = [p for p in manifest.read_manifest() if p.name == 'portraits'][0]
    rows = sheet_from_frames(all_frames(), piece.columns)
    write_indexed_png(piece.path, rows)
    if preview_dir:
        preview(os.path.join(preview_dir, piece.sheet), rows)


if __name__ == '__main__':
    main()
