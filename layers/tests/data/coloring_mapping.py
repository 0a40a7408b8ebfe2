#!/usr/bin/python3
"""An independent model of the coloring mapper's density, transfer and offset, for the tests.

Input (argv[1]): lines "<transfer> <density> <offset> <repeat> <index>": the transfer as its number (none, linear,
sqr, sqrt, cube, cuberoot, log, exp, sin, arctan), density and index as single-precision numbers, the offset in
gradient positions, repeat 0 or 1. Output (argv[2]): one mapped gradient index a line.
"""
import math
import sys

import numpy as np


def transfer(kind, y):
    return [
        lambda: y,
        lambda: y,
        lambda: 2 * y * y,
        lambda: 0.5 * np.sqrt(y),
        lambda: 3 * y * y * y,
        lambda: 0.33 * np.power(y, 0.3333333333333333),
        lambda: np.log(y + 1),
        lambda: np.exp(min(max(y, 0.0), 100.0)),
        lambda: abs(np.sin(y)),
        lambda: abs(np.arctan(y)),
    ][kind]()


def mapped(kind, density, offset, repeat, index):
    y = float(np.float32(index)) * float(np.float32(density))
    if math.isnan(y) or y < 0:
        y = 0.0
    if y > 1e9:
        y = 1e9
    r = float(transfer(kind, np.float64(y)))
    o = offset / 400.0
    o -= math.trunc(o)
    if o < 0:
        o += 1
    z = (r if repeat or r < 0.9975 else 0.9975) + float(np.float32(o))
    return np.float32(z - math.floor(z))


if __name__ == "__main__":
    with open(sys.argv[1]) as source, open(sys.argv[2], 'w') as out:
        for line in source:
            kind, density, offset, repeat, index = line.split()
            out.write('%.9g\n' % mapped(int(kind), density, int(offset), repeat == '1', index))
