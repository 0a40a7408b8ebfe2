"""Reference of the deep-zoom tests: z^2 + c orbits and series approximations in mpmath.

Usage: deepzoom_reference.py <orbit|series> < input > output

orbit: one line per pixel
  <mandelbrot|julia> maxiter bailout valuer valuei cr ci decimals rel
where value is the start (Mandelbrot) or seed (Julia), c the pixel, all as decimal texts, decimals the decimals of
the arbitrary-precision numbers that calculated the pixel, rel a relative error of |z|^2 that also counts (the
accepted error of perturbation; 0 for none). The orbit is iterated at twice the decimals as the routine does:
  z = start (Mandelbrot) or the pixel (Julia); r = maxiter; repeat: s = |z|^2; z = z^2 + c; when s >= bailout
  stop; r = r - 1; stop when r = 0; NumIter = maxiter - r.
Output per pixel: "numiter zr zi zbound ambiguous", z after the last step, zbound a bound of the error of that z
that the routine's truncating arithmetic may have made (each operation within 10^(1 - decimals) of its result,
carried along the orbit), ambiguous a comma-separated list (or "-") of the other NumIter values that a step whose
|z|^2 lies within its error bound (truncation, plus rel |z|^2) of the bailout could give.

series: one line per reference
  numiter dr di r1 i1 r2 i2 ...
with numiter the reference's iterations, d = (Width + i Height) PixelDist and the stored orbit entries (z after
1, 2, ... iterations) as exact decimal texts of the stored doubles. Output: "iteration ar ai br bi cr ci", the
recursion A' = 2 Z A + 1, B' = 2 Z B + A^2, C' = 2 Z C + 2 A B from A = 1, B = C = 0, ended at the first i with
max(|A' d|^2, |B' d^2|^2) / |C' d^3|^2 < 1e30, computed at 60 digits.
"""
import math
import sys

from mpmath import mp, mpf, mpc, fabs

SERIES_RATIO = mpf(10) ** 30


def orbit(fields):
    kind, maxiter, bailout, vr, vi, cr, ci, decimals, rel = fields
    maxiter = int(maxiter)
    decimals = int(decimals)
    mp.dps = 2 * decimals + 10
    bailout = mpf(bailout)
    rel = mpf(rel)
    value = mpc(mpf(vr), mpf(vi))
    pixel = mpc(mpf(cr), mpf(ci))
    if kind == "mandelbrot":
        z, c = value, pixel
    else:
        z, c = pixel, value
    # The error bound is E 10^scale, kept in floats (it would underflow a double); eps = 10^(1 - decimals).
    scale = 1 - decimals
    bound = float(abs(z)) + 1
    cterm = float(abs(c)) + 1
    ambiguous = set()
    r = maxiter
    step = 0
    while True:
        step += 1
        zr, zi = float(z.real), float(z.imag)
        az = math.hypot(zr, zi)
        s = z.real ** 2 + z.imag ** 2
        eps = 10.0 ** (1 - decimals - scale)  # eps in units of 10^scale
        serror = 2 * az * bound + bound * bound * 10.0 ** scale + 4 * eps * az * az
        if fabs(s - bailout) <= mpf(serror) * mpf(10) ** scale + rel * s:
            ambiguous.add(step - 1)
        z = z * z + c
        bound = (2 * az + bound * 10.0 ** scale) * bound + 8 * eps * (az * az + cterm) + eps * cterm
        if bound > 1e100:
            bound *= 1e-100
            scale += 100
        if s >= bailout:
            break
        r -= 1
        if r == 0:
            break
    numiter = maxiter - r
    ambiguous.discard(numiter)
    others = ",".join(str(a) for a in sorted(ambiguous)) or "-"
    error = mpf(bound) * mpf(10) ** scale
    return "%d %s %s %s %s" % (numiter, mp.nstr(z.real, 25), mp.nstr(z.imag, 25), mp.nstr(error, 5), others)


def series(fields):
    mp.dps = 60
    numiter = int(fields[0])
    d = mpc(mpf(fields[1]), mpf(fields[2]))
    entries = [mpc(mpf(fields[3 + 2 * k]), mpf(fields[4 + 2 * k])) for k in range((len(fields) - 3) // 2)]
    a, b, c = mpc(1), mpc(0), mpc(0)
    iteration = numiter
    d2 = d * d
    d3 = d2 * d
    for i in range(1, numiter):
        z2 = 2 * entries[i - 1]
        a1 = z2 * a + 1
        b1 = z2 * b + a * a
        c1 = z2 * c + 2 * a * b
        cubic = abs(c1 * d3) ** 2
        if cubic != 0 and max(abs(a1 * d) ** 2, abs(b1 * d2) ** 2) / cubic < SERIES_RATIO:
            iteration = i
            break
        a, b, c = a1, b1, c1
    return "%d %s" % (iteration, " ".join(mp.nstr(v, 30) for x in (a, b, c) for v in (x.real, x.imag)))


def main():
    mode = sys.argv[1]
    handler = orbit if mode == "orbit" else series
    out = []
    for line in sys.stdin:
        fields = line.split()
        if fields:
            out.append(handler(fields))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
