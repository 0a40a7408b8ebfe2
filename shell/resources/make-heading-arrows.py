#!/usr/bin/python3
"""Draws the fold arrows of the formula parameter panel's headings ("HeadingArrows"): pointing right (folded) and
down (unfolded), 8 x 8 pixels each on a silver ground that is drawn transparent, and at double size ("_2x") with
smoothed edges on a transparent ground. Needs nothing beyond Python itself."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SILVER = (192, 192, 192)
INK = (0, 0, 0)
# The arrows on an 8 x 8 grid.
RIGHT = [(2, 0), (6, 4), (2, 8)]
DOWN = [(0, 2), (8, 2), (4, 6)]
SAMPLES = 4


def inside(polygon, x, y):
    """Whether the point lies inside the triangle (either winding)."""
    signs = []
    for (x0, y0), (x1, y1) in zip(polygon, polygon[1:] + polygon[:1]):
        signs.append((x1 - x0) * (y - y0) - (y1 - y0) * (x - x0) >= 0)
    return all(signs) or not any(signs)


def coverage(polygon, x, y, scale):
    """The part of pixel (x, y) at Scale pixels per grid unit that the polygon covers."""
    hits = 0
    for i in range(SAMPLES):
        for j in range(SAMPLES):
            if inside(polygon, (x + (i + 0.5) / SAMPLES) / scale, (y + (j + 0.5) / SAMPLES) / scale):
                hits += 1
    return hits / (SAMPLES * SAMPLES)


def write_png(name, width, height, rows, alpha):
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                chunk(b"IEND", b""))


def strip(scale, alpha):
    size = 8 * scale
    rows = []
    for y in range(size):
        row = []
        for index, polygon in enumerate([RIGHT, DOWN]):
            for x in range(size):
                c = coverage(polygon, x, y, scale)
                if alpha:
                    row.append(INK + (round(255 * c),))
                else:
                    row.append(INK if c >= 0.5 else SILVER)
        rows.append(row)
    return rows


write_png("HeadingArrows.png", 16, 8, strip(1, False), False)
write_png("HeadingArrows_2x.png", 32, 16, strip(2, True), True)
