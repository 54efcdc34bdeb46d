"""pngsheet.py: read and write the indexed PNG sheets under assets/sheets/ (standard library only).

A sheet's palette is the game's 16-colour base palette in order; index 2 is the transparent
background of every piece. Pixels are plain lists of rows of indices 0..15.
"""
import struct
import zlib

# The game's base palette as RGB565, and the 8-bit RGB each entry is stored as in a sheet.
BASE_PALETTE_565 = [0x1063, 0x4126, 0x31AD, 0x4A49, 0x8266, 0x3324, 0xD229, 0x738C,
                    0x5BF9, 0xD3E5, 0x84B4, 0x6D45, 0xD553, 0x6E19, 0xDEAB, 0xDF7A]


def rgb_of(c565):
    r = (c565 >> 11) & 31
    g = (c565 >> 5) & 63
    b = c565 & 31
    return ((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2))


BASE_PALETTE_RGB = [rgb_of(c) for c in BASE_PALETTE_565]

# Names for the indices, so generators read like a painter's notes.
BLACK, PLUM, CLEAR, DARKGREY, BROWN, DARKGREEN, RED, WARMGREY = range(8)
BLUE, ORANGE, BLUEGREY, GREEN, TAN, CYAN, YELLOW, WHITE = range(8, 16)


def _chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)


def write_indexed_png(path, rows):
    """Writes rows (a list of equal-length lists of indices 0..15) as an 8-bit indexed PNG."""
    height = len(rows)
    width = len(rows[0])
    raw = bytearray()
    for row in rows:
        if len(row) != width:
            raise ValueError('ragged rows in ' + path)
        raw.append(0)
        raw.extend(bytes(row))
    png = b'\x89PNG\r\n\x1a\n'
    png += _chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 3, 0, 0, 0))
    png += _chunk(b'PLTE', b''.join(bytes(c) for c in BASE_PALETTE_RGB))
    png += _chunk(b'IDAT', zlib.compress(bytes(raw), 9))
    png += _chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


def blank(width, height, index=CLEAR):
    return [[index] * width for _ in range(height)]


def sheet_from_frames(frames, columns):
    """Lays equal-sized frames (each a list of rows) out in a grid, `columns` per row."""
    fh = len(frames[0])
    fw = len(frames[0][0])
    count = len(frames)
    grid_rows = (count + columns - 1) // columns
    rows = blank(fw * columns, fh * grid_rows)
    for n, frame in enumerate(frames):
        ox = (n % columns) * fw
        oy = (n // columns) * fh
        for y in range(fh):
            rows[oy + y][ox:ox + fw] = frame[y]
    return rows


def read_indexed_png(path):
    """Reads an 8-bit (or lower) indexed, non-interlaced PNG into rows of indices."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError(path + ': not a PNG')
    pos = 8
    idat = b''
    width = height = depth = ctype = None
    while pos < len(data):
        length = struct.unpack('>I', data[pos:pos + 4])[0]
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            width, height, depth, ctype, _, _, interlace = struct.unpack('>IIBBBBB', body)
            if ctype != 3 or interlace != 0:
                raise ValueError(path + ': not a plain indexed PNG')
        elif kind == b'IDAT':
            idat += body
    raw = zlib.decompress(idat)
    stride = (width * depth + 7) // 8
    rows = []
    prev = bytearray(stride)
    p = 0
    for _ in range(height):
        ftype = raw[p]
        line = bytearray(raw[p + 1:p + 1 + stride])
        p += 1 + stride
        for i in range(stride):
            a = line[i - 1] if i >= 1 else 0
            b = prev[i]
            c = prev[i - 1] if i >= 1 else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 255
            elif ftype == 2:
                line[i] = (line[i] + b) & 255
            elif ftype == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 255
            elif ftype == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                pr = a if (pa <= pb and pa <= pc) else (b if pb <= pc else c)
                line[i] = (line[i] + pr) & 255
        prev = line
        per = 8 // depth
        row = []
        for x in range(width):
            byte = line[x // per] if depth < 8 else line[x]
            if depth < 8:
                shift = 8 - depth * (x % per + 1)
                row.append((byte >> shift) & ((1 << depth) - 1))
            else:
                row.append(byte)
        rows.append(row)
    return rows
