"""compare_frames.py: compares two folders of frame dumps from the headless runner by their
decoded pixels (not their bytes: two zlib builds may pack the same picture differently) and
names the first frame that differs, with its first differing pixel.

    python3 tools/handheld/compare_frames.py EXPECTED_DIR ACTUAL_DIR
"""
import os
import struct
import sys
import zlib


def decode_png(path):
    """Returns (width, height, channels, pixel bytes) of an 8-bit grey, RGB or RGBA PNG."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('%s is not a PNG' % path)
    pos, idat, width = 8, bytearray(), None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            if depth != 8 or colour not in (0, 2, 6) or interlace:
                raise ValueError('%s: unsupported PNG layout' % path)
            channels = {0: 1, 2: 3, 6: 4}[colour]
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    if width is None:
        raise ValueError('%s has no header' % path)
    raw = zlib.decompress(bytes(idat))
    stride = width * channels
    out = bytearray(stride * height)
    prev = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        out[y * stride:(y + 1) * stride] = line
        prev = line
    return width, height, channels, bytes(out)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    expected_dir, actual_dir = sys.argv[1], sys.argv[2]
    expected = sorted(n for n in os.listdir(expected_dir) if n.endswith('.png'))
    actual = set(n for n in os.listdir(actual_dir) if n.endswith('.png'))
    if not expected:
        sys.exit('no frames in %s' % expected_dir)
    for name in expected:
        if name not in actual:
            sys.exit('FIRST DIFFERENCE: %s is missing from %s' % (name, actual_dir))
        w1, h1, c1, a = decode_png(os.path.join(expected_dir, name))
        w2, h2, c2, b = decode_png(os.path.join(actual_dir, name))
        if (w1, h1, c1) != (w2, h2, c2):
            sys.exit('FIRST DIFFERENCE: %s: %dx%d against %dx%d' % (name, w1, h1, w2, h2))
        if a != b:
            i = next(i for i in range(len(a)) if a[i] != b[i]) // c1
            sys.exit('FIRST DIFFERENCE: %s, first at pixel (%d, %d)' % (name, i % w1, i // w1))
    extra = sorted(actual - set(expected))
    if extra:
        sys.exit('FIRST DIFFERENCE: %s has frames the other lacks, first %s' % (actual_dir, extra[0]))
    print('%d frames identical' % len(expected))


if __name__ == '__main__':
    main()
