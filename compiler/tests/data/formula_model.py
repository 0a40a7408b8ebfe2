"""Reference model of the corpus formulas Mandelbrot, Julia and Twisted_Trap as the compiled code computes them,
in numpy float64 (double precision with SSE2 code) or longdouble (extended precision).

Reads lines "precision formula maxiter cr ci p1 p2 ..." (precision "double" or "extended"; the pixel (cr, ci) as
float.hex texts; then the formula's parameters as decimal texts, a complex one as two: Mandelbrot "bailout startr
starti", Julia "bailout seedr seedi", Twisted_Trap "bailout twist radius threshold", Fn1 "bailout function"
with the function sqr, conj or ident) and prints the iteration count per line. The operation order follows the generated code: sqr(a, b) = (a*a - b*b, a*b + a*b), then the addition
part by part; (a, b) * (c, d) = (a*c - b*d, b*c + a*d); |z| = a*a + b*b; a division by a constant is a
multiplication by its folded reciprocal; the loop ends when the bailout condition fails, and that iteration is not
counted. Decimal texts are read as 80-bit values and rounded from there, as the compiler reads its constants.
Twisted_Trap's sin and cos are numpy's, which differ from the x87 routines in the last bits.
"""
import sys

import numpy as np


def sqr(zr, zi):
    ab = zr * zi
    return zr * zr - zi * zi, ab + ab


FUNCTIONS = {"sqr": sqr, "conj": lambda zr, zi: (zr, -zi), "ident": lambda zr, zi: (zr, zi)}


def iterate(t, maxiter, bailout, z, c, function=sqr):
    zr, zi = z
    cr, ci = c
    n = 0
    with np.errstate(all="ignore"):
        while n < maxiter:
            re, im = function(zr, zi)
            zr, zi = re + cr, im + ci
            if not (zr * zr + zi * zi <= bailout):
                break
            n += 1
    return n


def twisted_trap(t, maxiter, pixel, bailout, twist, radius, threshold):
    pi = t(3.141592653589793)
    per_degree = t(1) / t(180)
    cr, ci = pixel
    zr, zi = t(0), t(0)
    nearest = t(np.longdouble("1e20"))
    steps = 0
    n = 0
    with np.errstate(all="ignore"):
        while n < maxiter:
            ab = zr * zi
            vr, vi = zr * zr - zi * zi, ab + ab
            angle = (twist * pi) * per_degree
            wr, wi = np.cos(angle) + t(0), np.sin(angle)
            zr, zi = (vr * wr - vi * wi) + cr, (vi * wr + vr * wi) + ci
            d = abs(np.sqrt(zr * zr + zi * zi) - radius)
            if d < nearest:
                nearest = d
            steps += 1
            if not (zr * zr + zi * zi <= bailout and (steps < 3 or nearest > threshold)):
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
        pixel = (t(float.fromhex(fields[3])), t(float.fromhex(fields[4])))
        if formula == "Fn1":
            zero = t(0)
            print(iterate(t, maxiter, t(np.longdouble(fields[5])), (zero, zero), pixel, FUNCTIONS[fields[6]]))
            continue
        params = [t(np.longdouble(f)) for f in fields[5:]]
        if formula == "Mandelbrot":
            print(iterate(t, maxiter, params[0], (params[1], params[2]), pixel))
        elif formula == "Julia":
            print(iterate(t, maxiter, params[0], pixel, (params[1], params[2])))
        else:
            print(twisted_trap(t, maxiter, pixel, *params))


if __name__ == "__main__":
    main()
