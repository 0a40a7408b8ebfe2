#!/usr/bin/python3
"""Writes explore_reference.txt: what an explore view must answer for random centres, ranges and pixels, computed
with mpmath (exact to 250 digits) as an independent check of the arbitrary-precision view.

The view's own rules: the pixel size PS = Range / W and the pixel offsets (X - W div 2) * PS are 80-bit floats
(numpy's longdouble is the same x87 format, so they are computed here exactly as the view does); everything else is
exact here. A pixel's value is snapped to the step 10^ceil(log10(K * PS)), K 2.5 for labels and 0.0001 otherwise,
rounding halves away from zero. The rulers: E = floor(log10 Range), Q = 10^-E, units = round(1000 Q Range), the
period factor F (2 above log10 5, 1 above log10 2, else 0.5) and the centre's offset in its period,
round(frac(c Q / F) * F * 1000). Cases too close to a rounding boundary for the view's precision are skipped.

Each line (blank-separated):
  re im range width height x y labels decimals
  snapped_re snapped_im
  units period horz_origin vert_origin
  dx dy pan_re_low pan_re_high pan_im_low pan_im_high original_x original_y
A centre on a major mark (an integer number of periods) lies at the edge of two periods, where the last bit of the
view's arithmetic decides between them: the origins are compared modulo the period (F x 1000 units), which draws
the same ruler. The pan bounds lie one unit of the view's last decimal on either side of the exact centre after the pan.
"""
import random

import numpy as np
from mpmath import mp, mpf, ceil, floor, log10, nint, nstr

mp.dps = 250
LD = np.longdouble
CASES = 80


def exact(x):
    """The exact value of an 80-bit float."""
    num, den = LD(x).as_integer_ratio()
    return mpf(num) / den


def round_half_even(x):
    return int(nint(x))


def round_half_away(x):
    r = floor(abs(x) + mpf("0.5"))
    return int(r if x >= 0 else -r)


def frac(x):
    """The fractional part with the sign of x."""
    return x - (floor(x) if x >= 0 else ceil(x))


def near_half(x, margin):
    return abs(abs(frac(x)) - mpf("0.5")) < margin


def decimals_of(rng):
    return max(10, round_half_even(log10(1 / rng) + 10))


def random_decimal(rnd, digits):
    """A decimal text in (-2, 2) with up to `digits` significant digits."""
    count = rnd.randint(1, digits)
    mantissa = rnd.randint(1, 10 ** count - 1)
    scale = rnd.randint(count, count + 1)
    text = nstr(mpf(mantissa) * 2 / mpf(10) ** scale, count + 1, strip_zeros=True)
    return ("-" if rnd.random() < 0.5 else "") + text


def case(rnd):
    rng_double = float(mpf(10) ** mpf(rnd.uniform(-60, 1)))
    rng = mpf(rng_double)
    if abs(frac(log10(1 / rng)) - mpf("0.5")) < mpf("1e-6"):
        return None
    decimals = decimals_of(rng)
    width, height = rnd.randint(50, 1000), rnd.randint(50, 800)
    x, y = rnd.randrange(width), rnd.randrange(height)
    labels = rnd.random() < 0.3
    re, im = random_decimal(rnd, decimals + 3), random_decimal(rnd, decimals + 3)

    ps_ld = LD(rng_double) / LD(width)
    ps = exact(ps_ld)
    k = mpf("2.5") if labels else mpf("0.0001")
    lg = log10(k * ps)
    if abs(lg - nint(lg)) < mpf("1e-9"):
        return None
    n = int(ceil(lg))
    step = mpf(10) ** n
    out = []
    for centre, offset in ((re, LD(x - width // 2) * ps_ld), (im, LD(height // 2 - y) * ps_ld)):
        v = mpf(centre) + exact(offset)
        if near_half(v / step, mpf("0.05")):
            return None
        out.append("%de%d" % (round_half_away(v / step), n))

    lr = log10(rng)
    e = int(floor(lr))
    if abs(lr - e) < mpf("1e-9") or abs(lr - e - 1) < mpf("1e-9"):
        return None
    q = mpf(10) ** -e
    units_exact = 1000 * q * rng
    if near_half(units_exact, mpf("1e-6")):
        return None
    units = round_half_even(units_exact)
    d = lr - e
    if min(abs(d - log10(5)), abs(d - log10(2))) < mpf("1e-9"):
        return None
    f = mpf(2) if d > log10(5) else mpf(1) if d > log10(2) else mpf("0.5")
    origins = []
    for centre in (re, im):
        a = frac(mpf(centre) * (q / f)) * f * 1000
        if near_half(a, mpf("1e-4")):
            return None
        origins.append(round_half_away(a))
    horz, vert = units // 2 - origins[0], origins[1] + units // 2

    dx, dy = rnd.choice([-1, 1]) * rnd.randint(1, 300), rnd.choice([-1, 1]) * rnd.randint(1, 300)
    bounds = []
    panned = []
    for centre, offset in ((re, LD(-dx) * ps_ld), (im, LD(dy) * ps_ld)):
        c = mpf(centre) + exact(offset)
        unit = mpf(10) ** (int(floor(log10(abs(c)))) - decimals + 1)
        bounds += [nstr(c - unit, decimals + 6), nstr(c + unit, decimals + 6)]
        panned.append(c)
    ox = (mpf(re) - panned[0]) / rng * width + width // 2
    oy = (panned[1] - mpf(im)) / rng * width + height // 2
    if near_half(ox, mpf("1e-4")) or near_half(oy, mpf("1e-4")):
        return None

    return [re, im, repr(rng_double), width, height, x, y, int(labels), decimals, *out, units, int(f * 1000), horz, vert, dx, dy,
            *bounds, round_half_away(ox), round_half_away(oy)]


def main():
    rnd = random.Random(129)
    lines = []
    while len(lines) < CASES:
        fields = case(rnd)
        if fields:
            lines.append(" ".join(str(f) for f in fields))
    with open(__file__.replace(".py", ".txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
