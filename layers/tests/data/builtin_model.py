"""Reference model of the built-in z^2 + c formulas over a grid of pixels, in numpy float64 or longdouble.

Input (standard input), one header line and then one line per pixel in the order the grid runs them:
  <double|extended> <mandelbrot|julia> maxiter bailout valuer valuei perdiff newperand newperinc periodicity
  cr ci
where bailout and perdiff are the bit patterns of a double and a single in hex, valuer/valuei (start or seed) and
the pixel's cr/ci the bytes of the precision's values in hex (8 bytes little-endian for double, the 10 bytes of
the 80-bit value for extended), and periodicity 0 (off) or 1. Output: per pixel "numiter zr zi", z as bytes in hex
the same way.

The grid driver's rules, which the model repeats: every pixel starts with Saved_Z = 0. With periodicity off each
pixel starts with PerIter = 0, PerAnd = newperand and PerInc = newperinc. With periodicity on, PerAnd and PerInc
are set to those once before the first pixel and PerInc carries over (the routine keeps its PerAnd locally), and
PerIter is 0 for the first pixel, then -1 after an inside pixel and max(maxiter - numiter - 10, 0) after an
outside one.

The routine, from its description:
- one step computes s = |z|^2 of the current z and z := z^2 + c in the order t = zr*zr, u = zi*zi, s = t + u,
  p = zr*zi, zr = (t - u) + cr, zi = (p + p) + ci; it escapes when s exceeds the bailout: in double, s > bailout;
  in extended, when the upper 32 bits of s stored as a double, as an unsigned integer, exceed those of the bailout;
- Mandelbrot: the first iterate is start^2 + c (start^2 real part computed in 80 bits from the start's values, in
  double stored as a double; imaginary part 2 re im in the precision), c the pixel; Julia: z the pixel, c the seed;
- without periodicity: N = maxiter - 1 steps (1 when maxiter is 1): (N and 7) + 8 single tested steps (at most N),
  then blocks of 8 of which only the eighth s is tested; an escaping block is run again from its first z as single
  tested steps. The same result as single stepping, except where only the eighth s decides;
- with periodicity: r = N; each step: escape ends; r -= 1; r = 0 ends (inside); when r < PerIter (unsigned): if
  r & PerAnd, compare both parts of |Saved_Z - z| with PerDiff (double: as doubles, not greater; extended: the
  single-precision bit patterns, not greater) and end as inside when neither exceeds it; otherwise save z, count
  PerInc down and, when it reaches 0, reset it to newperinc and widen the local PerAnd to 2 PerAnd + 1;
- NumIter = maxiter - r, r the steps not taken plus one for an escaping step; Z the z after the last step.
"""
import struct
import sys

import numpy as np

STEP_BLOCK = 8


def decode(text, dtype):
    raw = bytes.fromhex(text)
    size = np.dtype(dtype).itemsize
    return np.frombuffer(raw + b"\0" * (size - len(raw)), dtype=dtype)[0]


def encode(value, dtype):
    raw = np.array([value], dtype=dtype).tobytes()
    return raw[:8].hex() if dtype == np.float64 else raw[:10].hex()


class Precision:
    def __init__(self, name, bailout_bits):
        self.dtype = np.float64 if name == "double" else np.longdouble
        self.extended = name == "extended"
        self.bailout = struct.unpack("<d", struct.pack("<Q", bailout_bits))[0]
        self.bailout_high = bailout_bits >> 32

    def escapes(self, s):
        """Vectorised escape test of an array of s."""
        if self.extended:
            with np.errstate(over="ignore", invalid="ignore"):
                high = s.astype(np.float64).view(np.uint64) >> np.uint64(32)
            return high > np.uint64(self.bailout_high)
        return s > self.bailout


def step(zr, zi, cr, ci):
    t = zr * zr
    u = zi * zi
    s = t + u
    p = zr * zi
    return s, (t - u) + cr, (p + p) + ci


def start_values(prec, kind, value, pixels):
    """z after the start and c, as arrays."""
    t = prec.dtype
    cr = np.array([p[0] for p in pixels], dtype=t)
    ci = np.array([p[1] for p in pixels], dtype=t)
    if kind == "julia":
        return cr.copy(), ci.copy(), np.full_like(cr, value[0]), np.full_like(ci, value[1])
    r, i = value
    if prec.extended:
        sqr_r = r * r - i * i
    else:
        sqr_r = np.float64(np.longdouble(r) * np.longdouble(r) - np.longdouble(i) * np.longdouble(i))
    sqr_i = t(2) * r * i
    return sqr_r + cr, sqr_i + ci, cr, ci


def fast_path(prec, maxiter, zr, zi, cr, ci):
    """All pixels at once without periodicity: (r, zr, zi) arrays."""
    n = maxiter - 1 if maxiter > 1 else 1
    count = len(zr)
    r = np.full(count, n, dtype=np.int64)
    active = np.arange(count)
    single = min(n, (n & (STEP_BLOCK - 1)) + STEP_BLOCK)
    steps_left = n
    with np.errstate(all="ignore"):
        for _ in range(single):
            s, nr, ni = step(zr[active], zi[active], cr[active], ci[active])
            zr[active], zi[active] = nr, ni
            escaped = prec.escapes(s)
            active = active[~escaped]
            r[active] -= 1
        steps_left -= single
        while steps_left > 0 and len(active):
            start_r, start_i = zr[active].copy(), zi[active].copy()
            br, bi = start_r.copy(), start_i.copy()
            sub_cr, sub_ci = cr[active], ci[active]
            for _ in range(STEP_BLOCK):
                s, br, bi = step(br, bi, sub_cr, sub_ci)
            escaped = prec.escapes(s)
            zr[active], zi[active] = br, bi
            # The escaping blocks again, single stepped from their first z.
            again = active[escaped]
            ar, ai = start_r[escaped], start_i[escaped]
            running = np.ones(len(again), dtype=bool)
            for _ in range(STEP_BLOCK):
                idx = np.nonzero(running)[0]
                if len(idx) == 0:
                    break
                s, nr, ni = step(ar[idx], ai[idx], cr[again[idx]], ci[again[idx]])
                ar[idx], ai[idx] = nr, ni
                stopped = prec.escapes(s)
                running[idx[stopped]] = False
                r[again[idx[~stopped]]] -= 1
            zr[again], zi[again] = ar, ai
            active = active[~escaped]
            r[active] -= STEP_BLOCK
            steps_left -= STEP_BLOCK
    return r, zr, zi


def single_rounding_limit(perdiff):
    """The 80-bit value L and whether L itself counts, such that a non-negative 80-bit d, stored as a single, has a
    bit pattern not above perdiff's exactly when d < L (or d == L when it counts): L is the midpoint between perdiff
    and the next single, which rounds to the even one of the two."""
    p = np.float32(perdiff)
    above = np.nextafter(p, np.float32(np.inf))
    mid = (np.longdouble(p) + np.longdouble(above)) / 2
    return mid, int(p.view(np.uint32)) % 2 == 0


def double_rounding_limit(high):
    """The least 80-bit value whose double has upper 32 bits above High: the midpoint between the double D with
    upper bits High + 1 (lower bits 0, an even mantissa, which wins the tie) and the double below it."""
    d = np.array([(high + 1) << 32], dtype=np.uint64).view(np.float64)[0]
    below = np.nextafter(d, np.float64(0))
    return (np.longdouble(d) + np.longdouble(below)) / 2


def check_scalar_tests(prec, perdiff):
    """The plain comparisons against the bit-pattern tests, on values around both limits."""
    limit, inclusive = single_rounding_limit(perdiff)
    escape_limit = double_rounding_limit(prec.bailout_high)
    for base in (limit, escape_limit):
        for k in range(-3, 4):
            v = base
            for _ in range(abs(k)):
                v = np.nextafter(v, np.longdouble(np.inf) if k > 0 else np.longdouble(0))
            bits = int(np.float32(v).view(np.uint32)) <= int(np.float32(perdiff).view(np.uint32))
            assert bits == (v < limit or (inclusive and v == limit)), (v, perdiff)
            escape = (int(np.float64(v).view(np.uint64)) >> 32) > prec.bailout_high
            assert escape == (not (v < escape_limit)), v


def periodic_path(prec, maxiter, zr, zi, cr, ci, perdiff, newperand, newperinc):
    """Pixel by pixel, in order: the periodicity state carries over."""
    n = maxiter - 1 if maxiter > 1 else 1
    count = len(zr)
    out_r = np.zeros(count, dtype=np.int64)
    out_zr, out_zi = zr.copy(), zi.copy()
    if prec.extended:
        # The scalar loop is numpy's slowest part: both tests are written as plain comparisons of 80-bit values
        # that decide exactly as the bit-pattern tests do (checked in check_scalar_tests).
        t = np.longdouble
        periodic_limit, limit_inclusive = single_rounding_limit(perdiff)
        escape_limit = double_rounding_limit(prec.bailout_high)

        def periodic(ar, ai, sr, si):
            dr, di = abs(sr - ar), abs(si - ai)
            return (dr < periodic_limit or (limit_inclusive and dr == periodic_limit)) and (
                di < periodic_limit or (limit_inclusive and di == periodic_limit))

        def escapes(s):
            return not (s < escape_limit)  # NaN escapes too: its pattern lies above every finite bailout's
    else:
        t = float
        limit = float(perdiff)

        def periodic(ar, ai, sr, si):
            return not (abs(sr - ar) > limit) and not (abs(si - ai) > limit)

        bailout = prec.bailout

        def escapes(s):
            return s > bailout
    per_iter = 0
    per_inc = newperinc
    with np.errstate(all="ignore"):
        for k in range(count):
            ar, ai, br, bi = t(zr[k]), t(zi[k]), t(cr[k]), t(ci[k])
            sr = si = t(0)
            r = n
            per_and = newperand
            limit_iter = per_iter & 0xFFFFFFFF
            while True:
                tt = ar * ar
                u = ai * ai
                s = tt + u
                p = ar * ai
                ar = (tt - u) + br
                ai = (p + p) + bi
                if escapes(s):
                    break
                r -= 1
                if r == 0:
                    break
                if r < limit_iter:
                    if r & per_and:
                        if periodic(ar, ai, sr, si):
                            r = 0
                            break
                    else:
                        sr, si = ar, ai
                        per_inc -= 1
                        if per_inc == 0:
                            per_inc = newperinc
                            per_and = (2 * per_and + 1) & 0xFFFFFFFF
            out_r[k] = r
            out_zr[k], out_zi[k] = ar, ai
            numiter = maxiter - r
            per_iter = -1 if numiter == maxiter else max(maxiter - numiter - 10, 0)
    return out_r, out_zr, out_zi


def main():
    lines = sys.stdin.read().split("\n")
    head = lines[0].split()
    prec = Precision(head[0], int(head[3], 16))
    kind, maxiter = head[1], int(head[2])
    value = (decode(head[4], prec.dtype), decode(head[5], prec.dtype))
    perdiff = struct.unpack("<f", struct.pack("<I", int(head[6], 16)))[0]
    newperand, newperinc, periodicity = int(head[7]), int(head[8]), head[9] == "1"
    pixels = [tuple(decode(f, prec.dtype) for f in line.split()) for line in lines[1:] if line.strip()]
    zr, zi, cr, ci = start_values(prec, kind, value, pixels)
    if periodicity:
        if prec.extended:
            check_scalar_tests(prec, np.float32(perdiff))
        r, zr, zi = periodic_path(prec, maxiter, zr, zi, cr, ci, np.float32(perdiff), newperand, newperinc)
    else:
        r, zr, zi = fast_path(prec, maxiter, zr, zi, cr, ci)
    out = sys.stdout
    for k in range(len(r)):
        out.write("%d %s %s\n" % (maxiter - r[k], encode(zr[k], prec.dtype), encode(zi[k], prec.dtype)))


if __name__ == "__main__":
    main()
