"""manifest.py: reads assets/art_manifest.txt, the list of every packed piece and its sheet."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
MANIFEST = os.path.join(ROOT, 'assets', 'art_manifest.txt')
SHEETS = os.path.join(ROOT, 'assets', 'sheets')


class Piece:
    def __init__(self, fields):
        self.name = fields[0]
        self.sheet = fields[1]
        self.width = int(fields[2])
        self.height = int(fields[3])
        self.frames = int(fields[4])
        self.columns = int(fields[5])
        self.slot_bytes = int(fields[6])
        self.form = fields[7]

    @property
    def grid_rows(self):
        return (self.frames + self.columns - 1) // self.columns

    @property
    def sheet_size(self):
        """(width, height) in pixels of the whole sheet."""
        return self.width * self.columns, self.height * self.grid_rows

    @property
    def path(self):
        return os.path.join(SHEETS, self.sheet)


def read_manifest(path=MANIFEST):
    pieces = []
    with open(path) as f:
        for line in f:
            line = line.split('#', 1)[0].strip()
            if line:
                pieces.append(Piece(line.split()))
    return pieces


def piece(name):
    for p in read_manifest():
        if p.name == name:
            return p
    raise KeyError(name)


def frames_of(rows, p):
    """Cuts a sheet (rows of indices) into p.frames frames, each a list of rows."""
    out = []
    for n in range(p.frames):
        ox = (n % p.columns) * p.width
        oy = (n // p.columns) * p.height
        out.append([r[ox:ox + p.width] for r in rows[oy:oy + p.height]])
    return out
