"""blank_sheets.py: writes an all-transparent sheet of the right size for every piece whose
sheet does not exist yet. Never touches a sheet that is already there."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import manifest  # noqa: E402
import pngsheet  # noqa: E402


def main():
    os.makedirs(manifest.SHEETS, exist_ok=True)
    for p in manifest.read_manifest():
        if os.path.exists(p.path):
            continue
        w, h = p.sheet_size
        pngsheet.write_indexed_png(p.path, pngsheet.blank(w, h))
        print('wrote blank', p.sheet, w, 'x', h)


if __name__ == '__main__':
    main()
