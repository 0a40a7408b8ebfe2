"""Reference model of the test Mandelbrot routine and its loop framing, in numpy float64 or longdouble.

Reads lines "precision maxiter periter perand perinc newperinc perdiff cr ci" (precision "double" or
"extended", perdiff and c as float.hex texts) and prints NumIter and "in" or "out" (which final runs) per line.
The iteration follows the routine's operation order; the periodicity test follows the loop fragment of the
precision: single-precision differences, maxss for double, unsigned bit patterns for extended.
"""
import sys

import numpy as np


def as_float32(value):
    return np.float32(value)


def double_periodic(z, saved, perdiff):
    dr = as_float32(abs(z[0] - saved[0]))
    di = as_float32(abs(z[1] - saved[1]))
    larger = dr if dr > di else di  # maxss: the second operand when unordered or equal
    return not (larger > perdiff)


def extended_periodic(z, saved, perdiff):
    limit = np.float32(perdiff).view(np.uint32)
    for part in range(2):
        pattern = as_float32(abs(z[part] - saved[part])).view(np.uint32)
        if pattern > limit:
            return False
    return True


def run(precision, maxiter, periter, perand, perinc, newperinc, perdiff, cr, ci):
    t = np.float64 if precision == "double" else np.longdouble
    periodic = double_periodic if precision == "double" else extended_periodic
    cr, ci = t(cr), t(ci)
    zr, zi = t(0), t(0)
    saved = (t(0), t(0))
    counter = maxiter
    four = t(4)
    with np.errstate(all="ignore"):
        while True:
            u = zi * zi
            p = zr * zi
            zr = (zr * zr - u) + cr
            zi = (p + p) + ci
            if zr * zr + zi * zi >= four:
                break
            if (counter & 0xFFFFFFFF) < (periter & 0xFFFFFFFF):
                if counter & perand == 0:
                    saved = (zr, zi)
                    perinc -= 1
                    if perinc == 0:
                        perand = 2 * perand + 1
                        perinc = newperinc
                elif periodic((zr, zi), saved, perdiff):
                    counter = 0
                    break
            counter -= 1
            if counter == 0:
                break
    return maxiter - counter, "in" if counter == 0 else "out"


def main():
    for line in sys.stdin:
        fields = line.split()
        if not fields:
            continue
        precision = fields[0]
        maxiter, periter, perand, perinc, newperinc = (int(f) for f in fields[1:6])
        perdiff = np.float32(float.fromhex(fields[6]))
        cr, ci = float.fromhex(fields[7]), float.fromhex(fields[8])
        numiter, final = run(precision, maxiter, periter, perand, perinc, newperinc, perdiff, cr, ci)
        print(numiter, final)


if __name__ == "__main__":
    main()
