"""Reference model of the corpus formulas Mandelbrot and Julia with the outside coloring Loop_Sum, as the fractal
formula's per-pixel routine computes them over a grid, in numpy float64 (double precision with SSE2 code) or
longdouble (extended precision), every pixel at once.

Input: a first line "precision formula maxiter bailout pr pi" (precision "double" or "extended"; formula
"Mandelbrot", where (pr, pi) is the start, or "Julia", where it is the seed), then one pixel a line, "cr ci" as
decimal texts of 80-bit values (a double pixel is that value rounded to double). Output per pixel: "numiter index"
with the index as a decimal text that reads back exactly.

Operation order of the generated code: sqr(a, b) = (a*a - b*b, a*b + a*b), then c added part by part; the loop ends
when |z| = a*a + b*b exceeds the bailout, and that iteration is not counted. After every counted iteration the
coloring adds |z| to its sum, which becomes the index of an outside pixel; an inside pixel gets the empty inside
coloring's index, NumIter times the single-precision 0.01.
"""
import sys

import numpy as np


def iterate(t, formula, maxiter, bailout, parameter, re, im):
    """The iteration counts and the Loop_Sum sums of the pixels (arrays of type t); parameter and bailout of t."""
    if formula == "Mandelbrot":
        zr, zi = np.full_like(re, parameter[0]), np.full_like(im, parameter[1])
        cr, ci = re, im
    else:
        zr, zi = re.copy(), im.copy()
        cr, ci = np.full_like(re, parameter[0]), np.full_like(im, parameter[1])
    count = np.zeros(len(re), dtype=np.int64)
    total = np.zeros(len(re), dtype=t)
    active = np.ones(len(re), dtype=bool)
    with np.errstate(all="ignore"):
        for _ in range(maxiter):
            ab = zr * zi
            nr = (zr * zr - zi * zi) + cr
            ni = (ab + ab) + ci
            modulus = nr * nr + ni * ni
            passes = active & (modulus <= bailout)
            count[passes] += 1
            total = np.where(passes, total + modulus, total)
            zr = np.where(passes, nr, zr)
            zi = np.where(passes, ni, zi)
            active = passes
            if not active.any():
                break
    return count, total


def main():
    lines = sys.stdin.read().split("\n")
    precision, formula, maxiter, bailout, pr, pi = lines[0].split()
    t = np.float64 if precision == "double" else np.longdouble
    maxiter = int(maxiter)
    pixels = [line.split() for line in lines[1:] if line.strip()]
    re = np.array([np.longdouble(p[0]) for p in pixels], dtype=np.longdouble).astype(t)
    im = np.array([np.longdouble(p[1]) for p in pixels], dtype=np.longdouble).astype(t)
    bailout = t(np.longdouble(bailout))
    parameter = (t(np.longdouble(pr)), t(np.longdouble(pi)))
    count, total = iterate(t, formula, maxiter, bailout, parameter, re, im)
    step = t(np.float32(0.01))
    out = []
    for n, s in zip(count, total):
        index = s if n < maxiter else t(n) * step
        out.append("%d %s" % (n, np.format_float_scientific(index, precision=25, unique=False)))
    print("\n".join(out))


if __name__ == "__main__":
    main()
