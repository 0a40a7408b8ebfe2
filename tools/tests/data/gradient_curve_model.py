#!/usr/bin/python3
"""Model of the gradient curves' arithmetic, written from the description of the controls alone.

Reads one query a line from stdin and writes one answer a line:
  point W H DPI POSITION VALUE      -> "x y" of a node
  row W H DPI Y                     -> the value at pixel row Y
  column W H DPI X                  -> the position at pixel column X
  smooth CW x0 y0 x1 y1 ...         -> "x1 y1 cx1 cy1 cx2 cy2 x2 y2" per drawn segment, joined by ";"
  layout LEFT RGB HSL OPACITY       -> the heights of the three bars (1 = rolled out)
All integer divisions truncate toward zero; the densities scale by rounding like MulDiv.
"""
import sys


def div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def scale(value, dpi):
    # MulDiv: rounded, halves away from zero
    n = value * dpi
    q = (abs(n) * 2 + 96) // (2 * 96)
    return q if n >= 0 else -q


def margin(dpi):
    return scale(6, dpi) + scale(1, dpi) + 6


def curve_size(w, h, dpi):
    return w - 2 * margin(dpi), h - 4


def point(w, h, dpi, position, value):
    cw, ch = curve_size(w, h, dpi)
    return margin(dpi) + div(position * cw, 400), 2 + div((255 - value) * ch, 256)


def row(w, h, dpi, y):
    _, ch = curve_size(w, h, dpi)
    return 255 - min(max(div((y - 2) * 256, ch), 0), 255)


def column(w, h, dpi, x):
    cw, _ = curve_size(w, h, dpi)
    return min(max(div((x - margin(dpi)) * 400, cw), 0), 399)


def between(v, a, b):
    return a < v < b or b < v < a


def segment(points, cw, first, copy):
    n = len(points)
    p0 = list(points[(first - 1) % n])
    p1 = list(points[first % n])
    p2 = list(points[(first + 1) % n])
    p3 = list(points[(first + 2) % n])
    if p1[0] == p2[0] and n > 1:
        return None
    if p1[0] >= p2[0]:
        if copy == 'left':
            p1[0] -= cw
        else:
            p2[0] += cw
    if p0[0] > p1[0]:
        p0[0] -= cw
    if p3[0] < p2[0]:
        p3[0] += cw
    rise = p2[1] - p1[1]
    y1 = p1[1]
    if between(p1[1], p0[1], p2[1]):
        d = p1[0] - p0[0] if p1[0] - p0[0] > 1 else 1
        delta = div((p1[1] - p0[1]) * (p2[0] - p1[0]), d)
        y1 = p1[1] + div(delta * rise, delta + rise)
    y2 = p2[1]
    if between(p2[1], p1[1], p3[1]):
        d = p3[0] - p2[0] if p3[0] - p2[0] > 1 else 1
        delta = div((p3[1] - p2[1]) * (p2[0] - p1[0]), d)
        y2 = p2[1] - div(rise * delta, rise + delta)
    return (p1[0], p1[1], div(2 * p1[0] + p2[0], 3), y1, div(2 * p2[0] + p1[0], 3), y2, p2[0], p2[1])


def smooth(cw, coords):
    points = [(coords[i], coords[i + 1]) for i in range(0, len(coords), 2)]
    n = len(points)
    if n == 0:
        return []
    order = [(n - 1, 'left'), (n - 1, 'right')] + [(i, None) for i in range(n - 1)]
    return [s for s in (segment(points, cw, first, copy) for first, copy in order) if s is not None]


def layout(left, rolled_out):
    weights = [3, 3, 1]
    total = sum(w for w, out in zip(weights, rolled_out) if out)
    if total == 0:
        return [0, 0, 0]
    unit = div(left, total)
    heights = [w * unit for w in weights]
    for i, out in enumerate(rolled_out):
        if out:
            heights[i] += left - unit * total
            break
    return heights


def main():
    out = []
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        kind, args = words[0], [int(w) for w in words[1:]]
        if kind == 'point':
            out.append('%d %d' % point(*args))
        elif kind == 'row':
            out.append('%d' % row(*args))
        elif kind == 'column':
            out.append('%d' % column(*args))
        elif kind == 'smooth':
            out.append(';'.join(' '.join(str(v) for v in s) for s in smooth(args[0], args[1:])))
        elif kind == 'layout':
            out.append(' '.join(str(h) for h in layout(args[0], [a != 0 for a in args[1:]])))
        else:
            sys.exit('unknown query ' + kind)
    sys.stdout.write('\n'.join(out) + '\n')


main()
