"""Reference model of the corpus formula Shape_Trap with its default trap, the class Ring of Shapes.zlb, as the
compiled code computes it in double precision with SSE2 code.

Reads lines "maxiter threshold centre_re centre_im radius width cr ci" (the parameters as the decimal texts of
their values, the pixel (cr, ci) as float.hex texts) and prints the iteration count per line. The operation order
follows the generated code: sqr(a, b) = (a*a - b*b, a*b + a*b), then the addition part by part; cabs(a, b) =
sqrt(a*a + b*b); w / 2 is w * 0.5; |z| = a*a + b*b. The loop ends when the bailout condition fails, and that
iteration is not counted. Decimal texts are read as 80-bit values and rounded from there, as the compiler reads
its constants.
"""
import sys

import numpy as np


def constant(text):
    return np.float64(np.longdouble(text))


def iterate(maxiter, threshold, centre, radius, width, c):
    zr = zi = np.float64(0)
    cr, ci = c
    nearest = constant("1e20")
    limit = constant("4")
    n = 0
    with np.errstate(all="ignore"):
        while n < maxiter:
            ab = zr * zi
            re = zr * zr - zi * zi
            zr, zi = re + cr, (ab + ab) + ci
            dr, di = zr - centre[0], zi - centre[1]
            disc = np.sqrt(dr * dr + di * di) - radius
            d = abs(abs(disc) - width * np.float64(0.5))
            if d < nearest:
                nearest = d
            if not (zr * zr + zi * zi <= limit and nearest > threshold):
                break
            n += 1
    return n


def main():
    for line in sys.stdin:
        fields = line.split()
        if not fields:
            continue
        maxiter = int(fields[0])
        threshold, cx, cy, radius, width = (constant(f) for f in fields[1:6])
        pixel = (np.float64(float.fromhex(fields[6])), np.float64(float.fromhex(fields[7])))
        print(iterate(maxiter, threshold, (cx, cy), radius, width, pixel))


if __name__ == "__main__":
    main()
