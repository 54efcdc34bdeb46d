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
    if preview_dir:
        for fw, fh in ((0, 0), (1, 1), (3, 1), (7, 1)):
            preview(os.path.join(preview_dir, 'panel_%dx%d.png' % (fw, fh)),
                    assemble_panel(tiles, fw, fh).px)


if __name__ == '__main__':
    main()
