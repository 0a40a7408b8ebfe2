#!/usr/bin/python3
"""Models of the animated corners and of resampling a layer's pixels through them, written from their description
(view units: x from -aspect/2 to aspect/2, y from -1/2 to 1/2 pointing down; three corners kept: top-left,
top-right, bottom-right).

  corner_transform_model.py corners < cases > corners
    Each input line "ASPECT CX CY MAGNIFICATION ANGLE STRETCH SKEW" (hexadecimal floats) gives one transform. The
    output line holds twelve decimal numbers: the three corners (x, y) of the default corners magnified, skewed,
    stretched, rotated and moved, then the three corners of the inverse transform (the default corners taken
    through the inverse of that affine map, computed by numpy's matrix inverse).

  corner_transform_model.py resample < cases > rows
    Each case starts with "case WIDTH HEIGHT", followed by four lines "X Y ORGX ORGY" (X and Y hexadecimal floats):
    the sorted output corners. The output holds HEIGHT lines of WIDTH numbers for each case: the linear index
    (x + WIDTH y) of the source pixel each output pixel of a WIDTH x HEIGHT buffer takes, or -1 for an empty one.
    Rows are mapped by affine texture mapping along the edge chains of the corners with 32.32 fixed-point steps
    over a linear pixel pointer.
"""

import math
import sys

import numpy as np

MARGIN = 1e-9
ONE = 1 << 32
MASK = ONE - 1


def affine(aspect, cx, cy, magnification, angle, stretch, skew):
    """The 3 x 3 matrix of: magnify, skew (x += y tan), stretch (x only), rotate, move."""
    mag = np.diag([magnification, magnification, 1.0])
    sk = np.array([[1.0, math.tan(skew), 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]])
    st = np.diag([stretch, 1.0, 1.0])
    c, s = math.cos(angle), math.sin(angle)
    rot = np.array([[c, -s, 0.0], [s, c, 0.0], [0.0, 0.0, 1.0]])
    move = np.array([[1.0, 0.0, cx], [0.0, 1.0, cy], [0.0, 0.0, 1.0]])
    return move @ rot @ st @ sk @ mag


def corners_case(words):
    aspect, cx, cy, magnification, angle, stretch, skew = (float.fromhex(w) for w in words)
    defaults = np.array([[-aspect / 2, aspect / 2, aspect / 2], [-0.5, -0.5, 0.5], [1.0, 1.0, 1.0]])
    forward = affine(aspect, cx, cy, magnification, angle, stretch, skew)
    points = forward @ defaults
    inverted = np.linalg.inv(forward) @ defaults
    out = []
    for m in (points, inverted):
        for i in range(3):
            out += [m[0, i], m[1, i]]
    return " ".join(repr(float(v)) for v in out)


def along(p, q, y, a, b):
    if q[1] == p[1]:
        return a
    return a + (y - p[1]) / (q[1] - p[1]) * (b - a)


def edge(c, end, y, width, height):
    """Output column and source position of one side at row Y: from the top corner to End, then to the bottom."""
    if c[end][1] - MARGIN < y < c[3][1] - MARGIN:
        p, q = c[end], c[3]
    else:
        p, q = c[0], c[end]
    sx = min(max(along(p, q, y, p[2], q[2]), 0.0), float(width - 1))
    sy = min(max(along(p, q, y, p[3], q[3]), 0.0), float(height - 1))
    return along(p, q, y, p[0], q[0]), sx, sy


def axis(start, step):
    """Whole step, direction, fractional increment and starting accumulator of one axis."""
    whole = math.trunc(step)
    direction = -1 if step < 0 else 1
    increment = int(math.fmod(abs(step), 1.0) * ONE)
    accumulator = int((start - math.floor(start)) * ONE)
    if step < 0:
        accumulator = ~accumulator & MASK
    return whole, direction, increment, accumulator


def resample_row(c, y, width, height):
    row = [-1] * width
    if not (c[0][1] - MARGIN < y < c[3][1] - MARGIN):
        return row
    dx, dy = c[1][0] - c[0][0], c[1][1] - c[0][1]
    cross = ((c[0][1] - c[2][1]) * dx - (c[0][0] - c[2][0]) * dy) / (dx * dx + dy * dy)
    left_end = 1 if cross > 0 else 2
    xl_f, sxl, syl = edge(c, left_end, y, width, height)
    xr_f, sxr, syr = edge(c, 3 - left_end, y, width, height)
    xl, xr = round(xl_f), round(xr_f)  # halves to even
    if not (xl < width and xr >= 0 and xr >= xl):
        return row
    x0, x1 = min(max(xl, 0), width - 1), min(max(xr, 0), width - 1)
    dsx = 0.0 if xr == xl else (sxr - sxl) / (xr - xl)
    dsy = 0.0 if xr == xl else (syr - syl) / (xr - xl)
    fx = sxl + dsx * (x0 - xl) + 0.5
    fy = syl + dsy * (x0 - xl) + 0.5
    pointer = math.floor(fy) * width + math.floor(fx)
    wx, dirx, incx, accx = axis(fx, dsx)
    wy, diry, incy, accy = axis(fy, dsy)
    whole = wy * width + wx
    for x in range(x0, x1 + 1):
        if not 0 <= pointer < width * height:
            raise SystemExit(f"pointer {pointer} outside the image at ({x}, {y})")
        row[x] = pointer
        pointer += whole
        accx += incx
        if accx > MASK:
            accx &= MASK
            pointer += dirx
        accy += incy
        if accy > MASK:
            accy &= MASK
            pointer += diry * width
    return row


def resample(lines):
    out = []
    i = 0
    while i < len(lines):
        _, width, height = lines[i].split()
        width, height = int(width), int(height)
        corners = []
        for line in lines[i + 1:i + 5]:
            x, y, orgx, orgy = line.split()
            corners.append((float.fromhex(x), float.fromhex(y), int(orgx), int(orgy)))
        i += 5
        for y in range(height):
            out.append(" ".join(str(v) for v in resample_row(corners, float(y), width, height)))
    return out


def main():
    lines = [line for line in sys.stdin.read().splitlines() if line.strip()]
    if sys.argv[1] == "corners":
        print("\n".join(corners_case(line.split()) for line in lines))
    else:
        print("\n".join(resample(lines)))


if __name__ == "__main__":
    main()
