"""Reference model of the corpus formulas Mandelbrot and Julia as the compiled code computes them, in numpy
float64 (double precision with SSE2 code) or longdouble (extended precision).

Reads lines "precision formula maxiter bailout pr pi cr ci" (precision "double" or "extended", formula
"Mandelbrot" or "Julia"; bailout and the parameter (pr, pi) as the decimal texts of the formula's parameters, the
starting point of Mandelbrot or the seed of Julia; the pixel (cr, ci) as float.hex texts) and prints the iteration
count per line. The operation order follows the generated code: sqr(a, b) = (a*a - b*b, a*b + a*b), then the
addition part by part; |z| = a*a + b*b; the loop ends when |z| <= bailout fails, and that iteration is not counted.
Decimal texts are read as 80-bit values and rounded from there, as the compiler reads its constants.
"""
import sys

import numpy as np


def iterate(t, maxiter, bailout, z, c):
    zr, zi = z
    cr, ci = c
    n = 0
    with np.errstate(all="ignore"):
        while n < maxiter:
            ab = zr * zi
            re = zr * zr - zi * zi
            zr, zi = re + cr, (ab + ab) + ci
            if not (zr * zr + zi * zi <= bailout):
                break
            n += 1
    return n


def main():
    for line in sys.stdin:
        fields = line.split()
        if not fields:
            continue
        precision, formula, maxiter = fields[0], fields[1], int(fields[2])
        t = np.float64 if precision == "double" else np.longdouble
        bailout, pr, pi = (t(np.longdouble(f)) for f in fields[3:6])
        pixel = (t(float.fromhex(fields[6])), t(float.fromhex(fields[7])))
        if formula == "Mandelbrot":
            print(iterate(t, maxiter, bailout, (pr, pi), pixel))
        else:
            print(iterate(t, maxiter, bailout, pixel, (pr, pi)))


if __name__ == "__main__":
    main()
