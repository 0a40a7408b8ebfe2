#!/usr/bin/python3
"""Independent reference for sampling a picture at a complex point (an Image object's getColor).

  image_sample.py RAW W H POINTS

RAW holds the picture as RGBA bytes row by row (row 0 at the top). POINTS is a text file of "x y" lines (floats
as Python writes them). For each point one line is printed: the colour's R G B A as the hexadecimal bit patterns of
single-precision floats.

The sample is a bicubic curve per channel computed in double precision, rounded to single precision exactly where
the program rounds: the position, the control points, the curve's coefficients, t squared and every result.
"""
import math
import struct
import sys

import numpy as np

TRANSPARENT_ALPHA = 0.005


def single(value):
    return float(np.float32(value))


def pixel(picture, width, height, x, y):
    if x < 0 or y < 0 or x >= width or y >= height:
        return [0.0, 0.0, 0.0, 0.0]
    r, g, b, a = picture[y][x]
    # Single-precision division, as the program converts a byte to a colour channel.
    return [float(np.float32(v) / np.float32(255)) for v in (r, g, b, a)]


def control_point(before, end, after, towards_after):
    if not ((before < end < after) or (before > end > after)):
        return end
    d0 = single(end - before)
    d1 = single(after - end)
    pull = d0 * d1 / (d0 + d1)
    return single(end + pull) if towards_after else single(end - pull)


def channel(q0, q1, q2, q3, t):
    p1 = control_point(q0, q1, q2, True)
    p2 = control_point(q1, q2, q3, False)
    c3 = single(3.0 * p1 - q1 - 3.0 * p2 + q2)
    c2 = single(3.0 * q1 - 6.0 * p1 + 3.0 * p2)
    c1 = single(3.0 * p1 - 3.0 * q1)
    t2 = single(t * t)
    return single(c3 * t * t2 + c2 * t2 + c1 * t + q1)


def interpolate(q0, q1, q2, q3, t):
    q0, q1, q2, q3 = list(q0), list(q1), list(q2), list(q3)
    if q1[3] < TRANSPARENT_ALPHA:
        q1[:3] = q2[:3]
    if q2[3] < TRANSPARENT_ALPHA:
        q2[:3] = q1[:3]
    if q0[3] < TRANSPARENT_ALPHA:
        q0[:3] = q1[:3]
    if q3[3] < TRANSPARENT_ALPHA:
        q3[:3] = q2[:3]
    return [channel(q0[c], q1[c], q2[c], q3[c], t) for c in range(4)]


def sample(picture, width, height, x, y):
    px = single(width * 0.5 * (x + 1))
    py = single(height * 0.5 * (1 - y))
    if not (-1 < px < width + 1 and -1 < py < height + 1):
        return [0.0, 0.0, 0.0, 0.0]
    ix, iy = math.floor(px), math.floor(py)
    fx, fy = px - ix, py - iy
    rows = []
    for r in range(4):
        row = iy - 1 + r
        rows.append(interpolate(*(pixel(picture, width, height, ix - 1 + k, row) for k in range(4)), fx))
    return interpolate(*rows, fy)


def main(argv):
    raw, width, height, points = argv[1], int(argv[2]), int(argv[3]), argv[4]
    data = open(raw, "rb").read()
    picture = [[data[4 * (y * width + x):4 * (y * width + x) + 4] for x in range(width)] for y in range(height)]
    for line in open(points):
        x, y = (float(v) for v in line.split())
        bits = [struct.unpack("<I", struct.pack("<f", c))[0] for c in sample(picture, width, height, x, y)]
        print(" ".join("%08x" % b for b in bits))


if __name__ == "__main__":
    main(sys.argv)
