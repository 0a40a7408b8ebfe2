#!/usr/bin/python3
# An independent model of the adaptive anti-aliasing pass: for every output pixel (x, y) the square between image
# pixels (x, y) and (x + 1, y + 1) is averaged in linear light, split into S x S smaller squares down to the depth
# wherever its corners differ by the threshold or more, with the Gaussian weight table. It samples the same
# colour pattern as the tests (engine/tests/StripFunctions.h) and has no caches: every sample is recomputed.
#   antialiasing_model.py WIDTH HEIGHT SUBDIVISIONS DEPTH THRESHOLD BLEND
# BLEND is 0 for weighting by alpha, 1 for the weights alone. Prints one output pixel "R G B A" per line, rows
# of (WIDTH - 1) pixels from the top.
import math
import struct
import sys

PALETTE = [(1.0, 0.5, 0.25, 1.0), (0.0, 0.25, 0.75, 1.0), (0.5, 0.5, 0.5, 0.5), (0.125, 1.0, 0.0, 0.75)]
GAMMA = 2.2


def f32(v):
    return struct.unpack('f', struct.pack('f', v))[0]


INVERSE_GAMMA = f32(0.45454547)


def pattern(x, y):
    dx, dy = x - 6.3, y - 4.2
    if dx * dx + dy * dy < 10.5:
        return PALETTE[0]
    return PALETTE[1 + int(math.floor(x * 0.37 + y * 0.61)) % 3]


def clamp(c):
    if not math.isfinite(c):
        return 0.0
    return min(max(c, 0.0), 1.0)


class Average:
    def __init__(self, opaque):
        self.opaque = opaque
        self.rgb = [0.0, 0.0, 0.0]
        self.a = 0.0
        self.total = 0.0

    def add(self, color, weight):
        a = clamp(color[3])
        d = weight if self.opaque else weight * a
        for i in range(3):
            self.rgb[i] = f32(self.rgb[i] + f32(d * math.pow(clamp(color[i]), GAMMA)))
        self.a = f32(self.a + f32(weight * a))
        self.total += weight

    def get(self):
        rgb, a = list(self.rgb), self.a
        if self.opaque:
            if self.total > 0:
                t = f32(self.total)
                rgb = [f32(c / t) for c in rgb]
                a = f32(a / t)
        else:
            if a > 0:
                rgb = [f32(c / a) for c in rgb]
            if self.total > 0:
                a = f32(a / self.total)
        return tuple(f32(math.pow(c, INVERSE_GAMMA)) for c in rgb) + (a,)


def main():
    width, height, s, depth = (int(v) for v in sys.argv[1:5])
    threshold = float(sys.argv[5]) * 1.3333333333333333
    opaque = sys.argv[6] == '1'
    p = s ** min(max(depth, 1), 4)
    weights = {}
    for i in range(s + 1):
        for j in range(s + 1):
            a, b = j / s - 0.5, i / s - 0.5
            d = math.sqrt(a * a + b * b)
            w = (1 - (1 - math.exp(-1.953 * d * d)) / (1 - math.exp(-1.953))) * 0.918
            weights[i, j] = min(max(w, 0.0), 10.0)

    def sample(x, y):
        return pattern(x / p, y / p)

    def similar(c, d):
        return sum(abs(f32(u) - f32(v)) for u, v in zip(c, d)) < threshold

    def square(x, y, size):
        c00, c10, c01, c11 = sample(x, y), sample(x + size, y), sample(x, y + size), sample(x + size, y + size)
        avg = Average(opaque)
        if size != 1 and not (similar(c00, c10) and similar(c00, c01) and similar(c00, c11)):
            sub = size // s
            for i in range(s + 1):
                for j in range(s + 1):
                    px, py = x + j * sub, y + i * sub
                    c = square(px, py, sub) if i < s and j < s else sample(px, py)
                    avg.add(c, weights[i, j])
        else:
            for c in (c00, c10, c01, c11):
                avg.add(c, 1.0)
        return avg.get()

    out = []
    for y in range(height - 1):
        for x in range(width - 1):
            out.append('%.9g %.9g %.9g %.9g' % square(x * p, y * p, p))
    print('\n'.join(out))


main()
