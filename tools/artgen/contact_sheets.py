"""contact_sheets.py: renders every piece of the manifest, all frames, enlarged, into PNG pages.

    python3 tools/artgen/contact_sheets.py OUTDIR [--scale N] [--only NAME,NAME] [--checker]

One page per piece (long pieces are split into numbered pages), frames laid out like the sheet
with a gap and the frame number above each. Index 2 shows as the sea colour (or a checkerboard
with --checker); 1-bit pieces show their set pixels in the cloud colour.
"""
import argparse
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import manifest  # noqa: E402
import pngsheet  # noqa: E402

GAP = 8                      # pixels between frames, room for the number
PAGE_HEIGHT = 4000           # split pieces taller than this
BACKGROUND = (24, 24, 28)
LABEL = (230, 200, 90)
CHECKER = ((150, 150, 160), (190, 190, 200))
BIT_ON = pngsheet.BASE_PALETTE_RGB[pngsheet.WHITE]

# 3 x 5 digits, rows top to bottom, 3 bits each (4 = left column).
DIGITS = {'0': [7, 5, 5, 5, 7], '1': [2, 6, 2, 2, 7], '2': [7, 1, 7, 4, 7], '3': [7, 1, 3, 1, 7],
          '4': [5, 5, 7, 1, 1], '5': [7, 4, 7, 1, 7], '6': [7, 4, 7, 5, 7], '7': [7, 1, 2, 2, 2],
          '8': [7, 5, 7, 5, 7], '9': [7, 5, 7, 1, 7]}


def write_rgb_png(path, width, height, pixels):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        raw.extend(pixels[y * width * 3:(y + 1) * width * 3])

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
                + chunk(b'IDAT', zlib.compress(bytes(raw), 6)) + chunk(b'IEND', b''))


class Page:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.px = bytearray(bytes(BACKGROUND) * (width * height))

    def put(self, x, y, rgb):
        if 0 <= x < self.width and 0 <= y < self.height:
            i = (y * self.width + x) * 3
            self.px[i:i + 3] = bytes(rgb)

    def rect(self, x, y, w, h, rgb):
        row = bytes(rgb) * w
        for yy in range(max(0, y), min(self.height, y + h)):
            i = (yy * self.width + x) * 3
            self.px[i:i + 3 * w] = row

    def number(self, x, y, n):
        for d in str(n):
            for r, bits in enumerate(DIGITS[d]):
                for c in range(3):
                    if bits & (4 >> c):
                        self.put(x + c, y + r, LABEL)
            x += 4


def render_piece(p, outdir, scale, checker, numbers):
    rows = pngsheet.read_indexed_png(p.path)
    frames = manifest.frames_of(rows, p)
    cell_w = p.width * scale + GAP
    cell_h = p.height * scale + GAP
    per_page = max(1, PAGE_HEIGHT // cell_h) * p.columns
    pages = []
    for start in range(0, p.frames, per_page):
        chunk = frames[start:start + per_page]
        grid_rows = (len(chunk) + p.columns - 1) // p.columns
        page = Page(GAP + p.columns * cell_w, GAP + grid_rows * cell_h)
        for i, frame in enumerate(chunk):
            fx = GAP + (i % p.columns) * cell_w
            fy = GAP + (i // p.columns) * cell_h
            if numbers:
                page.number(fx, fy - 6, start + i)
            for y, line in enumerate(frame):
                for x, index in enumerate(line):
                    if p.form == 'bits':
                        rgb = BIT_ON if index != pngsheet.CLEAR else pngsheet.BASE_PALETTE_RGB[pngsheet.CLEAR]
                    elif index == pngsheet.CLEAR and checker:
                        rgb = CHECKER[(x + y) & 1]
                    else:
                        rgb = pngsheet.BASE_PALETTE_RGB[index] if index < 16 else (255, 0, 255)
                    page.rect(fx + x * scale, fy + y * scale, scale, scale, rgb)
        suffix = '' if p.frames <= per_page else '_%d' % (start // per_page)
        path = os.path.join(outdir, p.name + suffix + '.png')
        write_rgb_png(path, page.width, page.height, page.px)
        pages.append(path)
    return pages


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('outdir')
    ap.add_argument('--scale', type=int, default=4)
    ap.add_argument('--only', default='', help='comma-separated piece names')
    ap.add_argument('--checker', action='store_true', help='show index 2 as a checkerboard')
    ap.add_argument('--no-numbers', action='store_true')
    args = ap.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    wanted = set(filter(None, args.only.split(',')))
    for p in manifest.read_manifest():
        if wanted and p.name not in wanted:
            continue
        for path in render_piece(p, args.outdir, args.scale, args.checker, not args.no_numbers):
            print(path)


if __name__ == '__main__':
    main()
