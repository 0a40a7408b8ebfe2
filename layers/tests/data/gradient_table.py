#!/usr/bin/python3
"""An independent model of the gradient's colour table, for the tests.

Input (argv[1]): cases, each a block of lines
    case
    color <smooth 0/1> <count>
    <position> <red> <green> <blue>        (count lines, position order)
    opacity <smooth 0/1> <count>
    <position> <opacity>                   (count lines, position order)
Output (argv[2]): for each case the 51,200 gradient entries as bytes blue, green, red, alpha.
"""
import struct
import sys

POSITIONS = 400
ENTRIES = 51200


def single(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def tdiv(a, b):
    """Integer division truncating towards zero, as 32-bit integer arithmetic does."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def coefficients(nodes, s, smooth):
    n = len(nodes)
    (p0, y0), (p1, y1), (p2, y2), (p3, y3) = [nodes[(s + k) % n] for k in (-1, 0, 1, 2)]
    if p0 > p1:
        p0 -= POSITIONS
    if p2 < p1:
        p2 += POSITIONS
    if p3 < p2:
        p3 += POSITIONS
    if not smooth:
        return [0.0, 0.0, single(float(y2 - y1)), single(float(y1))]
    c1, c2 = y1, y2
    if p2 > p1:
        if (y0 > y1 or y2 > y1) and (y0 < y1 or y2 < y1):
            g = tdiv((y1 - y0) * (p2 - p1), max(1, p1 - p0))
            d = y2 - y1
            c1 = y1 + tdiv(g * d, g + d)
        if (y1 > y2 or y3 > y2) and (y1 < y2 or y3 < y2):
            d = y2 - y1
            g = tdiv((y3 - y2) * (p2 - p1), max(1, p3 - p2))
            c2 = y2 - tdiv(d * g, d + g)
    b0, b1, b2, b3 = float(y1), float(c1), float(c2), float(y2)
    return [single(3 * b1 - b0 - 3 * b2 + b3), single(3 * b0 - 6 * b1 + 3 * b2),
            single(3 * b1 - 3 * b0), single(b0)]


def fill_channel(table, channel, nodes, smooth, empty):
    n = len(nodes)
    if n == 0:
        for e in range(ENTRIES):
            table[4 * e + channel] = empty
        return
    for s in range(n):
        p = nodes[s][0]
        q = nodes[(s + 1) % n][0]
        if q == p and s < n - 1:
            continue
        if q <= p:
            q += POSITIONS
        c = coefficients(nodes, s, smooth)
        steps = 64 * (q - p)
        dt = 1.0 / steps
        e = 128 * p
        a = round(c[3])
        t = 0.0
        for _ in range(steps):
            t += dt
            t2 = t * t
            b = round(c[0] * t * t2 + c[1] * t2 + c[2] * t + c[3])
            table[4 * e + channel] = a & 0xFF
            table[4 * e + 4 + channel] = ((a + b) // 2) & 0xFF
            a = b
            e += 2
            if e >= ENTRIES:
                e = 0


def main():
    lines = iter(open(sys.argv[1]).read().split('\n'))
    out = open(sys.argv[2], 'wb')
    for line in lines:
        if line != 'case':
            continue
        table = bytearray(4 * ENTRIES)
        _, smooth, count = next(lines).split()
        nodes = [list(map(int, next(lines).split())) for _ in range(int(count))]
        for channel, k in ((2, 1), (1, 2), (0, 3)):
            fill_channel(table, channel, [(node[0], node[k]) for node in nodes], smooth == '1', 0)
        _, smooth, count = next(lines).split()
        nodes = [tuple(map(int, next(lines).split())) for _ in range(int(count))]
        fill_channel(table, 3, nodes, smooth == '1', 255)
        out.write(table)


main()
