#!/usr/bin/python3
# An independent model of the Statistics window's histogram: bars, vertical-axis ticks and the bin under a column.
# One query a line on standard input, one answer a line on standard output:
#   bars  WIDTH HEIGHT DPI SCALE BIN...   -> "left right top" per bar, separated by ";" ("-" for none)
#   ticks WIDTH HEIGHT DPI SCALE MAX      -> the tick heights above the base line, separated by " " ("-" for none)
#   bin   WIDTH HEIGHT DPI X COUNT        -> the bin under column X, -1 for none
# SCALE is "lin" or "log". Sizes are designed at 96 DPI and scaled like the desktop's MulDiv (halves away from 0);
# integer divisions truncate toward zero; Round takes halves to even (as Python's round does).
import math
import sys


def scaled(value, dpi):
    return (value * dpi + 48) // 96


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def room(width, height, dpi):
    return width - scaled(34, dpi), height - scaled(40, dpi)


def height_of(value, maximum, chart, scale):
    if scale == "lin":
        return tdiv(chart * value, maximum)
    return round(chart / math.log(maximum + 1) * math.log(value + 1))


def bars(width, height, dpi, scale, bins):
    area, chart = room(width, height, dpi)
    if not bins or area <= 0 or chart <= 0 or max(bins) <= 0:
        return "-"
    maximum = max(bins)
    base = height - scaled(24, dpi)
    left = scaled(17, dpi)
    out, previous = [], left
    for i, value in enumerate(bins):
        right = left + tdiv(area * (i + 1), len(bins))
        out.append("%d %d %d" % (previous, right, base - height_of(value, maximum, chart, scale)))
        previous = right
    return ";".join(out)


def ticks(width, height, dpi, scale, maximum):
    area, chart = room(width, height, dpi)
    if maximum <= 0 or area <= 0 or chart <= 0:
        return "-"
    values = []
    if scale == "lin":
        step = 1
        while 10 * step < maximum:
            step *= 2
        values = list(range(0, maximum + 1, step))
    else:
        decade = 1
        while decade <= maximum:
            values += [d * decade for d in range(0 if decade == 1 else 1, 10) if d * decade <= maximum]
            decade *= 10
    return " ".join(str(height_of(v, maximum, chart, scale)) for v in values)


def bin_at(width, height, dpi, x, count):
    area, chart = room(width, height, dpi)
    if count <= 0 or area <= 0 or chart <= 0:
        return -1
    return min(max(tdiv((x - scaled(17, dpi)) * count, area), 0), count - 1)


for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    kind, numbers = words[0], words[1:]
    if kind == "bars":
        print(bars(int(numbers[0]), int(numbers[1]), int(numbers[2]), numbers[3], [int(v) for v in numbers[4:]]))
    elif kind == "ticks":
        print(ticks(int(numbers[0]), int(numbers[1]), int(numbers[2]), numbers[3], int(numbers[4])))
    else:
        print(bin_at(*[int(v) for v in numbers]))
