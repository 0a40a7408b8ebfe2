#!/usr/bin/python3
"""Writes decimal_interpolation_reference.txt: values between keys whose decimal texts differ only far behind
the point (deep zooms), where animated floats interpolate in arbitrary precision. Computed with mpmath at 120
digits following the same formula: the inner controls of the easing curve are rounded to doubles, the curve
itself and the value are exact here.

Each line: y0 y1 y2 y3 f0 f1 f2 f3 start_right end_left frame exponential expected tolerance
("-" for a missing before or after key; curves 1 linear, 2 smooth). The tolerance allows half a unit in the
last digit the implementation keeps (the longest key text plus six digits) and the 64-bit eased fraction.
"""
import random
from mpmath import mp, mpf, exp, log, sign

mp.dps = 120
THIRD = mpf(1.0 / 3.0)
TWO_THIRDS = mpf(2.0 / 3.0)


def control(curve, near_from, near_to, y1, y2, neighbour, stretch, start):
    if curve != 2:
        return THIRD if start else TWO_THIRDS
    centre = y1 if start else y2
    other = y2 if start else y1
    if sign(near_from - centre if start else near_to - centre) * sign(other - centre) < 0:
        near = near_to - near_from
        if neighbour:
            near *= mpf(stretch)
        q = mpf(float(near / (near + y2 - y1)))
        return q if start else 1 - q
    return mpf(0) if start else mpf(1)


def decimal_text(rng, digits):
    body = rng.choice('123456789') + ''.join(rng.choice('0123456789') for _ in range(digits - 1))
    return ('-' if rng.random() < 0.5 else '') + '0.' + body


def main():
    rng = random.Random(1214)
    lines = []
    for _ in range(120):
        digits = rng.randint(20, 45)
        y1t = decimal_text(rng, digits)
        y1 = mpf(y1t)
        step = mpf(10) ** -digits

        def near():
            v = y1 + rng.randint(-900, 900) * step * rng.choice([1, 10, 100])
            return mp.nstr(v, digits + 3, min_fixed=-100, max_fixed=100, strip_zeros=True)
        y0t, y2t, y3t = near(), near(), near()
        if mpf(y2t) == y1:
            y2t = mp.nstr(y1 + 7 * step, digits + 3, min_fixed=-100, max_fixed=100)
        has_before = rng.random() < 0.8
        has_after = rng.random() < 0.8
        f1 = rng.randint(2, 30)
        f0 = f1 - rng.randint(1, 15)
        f2 = f1 + rng.randint(2, 30)
        f3 = f2 + rng.randint(1, 15)
        frame = rng.randint(f1 + 1, f2 - 1)
        c1, c2 = rng.randint(1, 2), rng.randint(1, 2)
        exponential = 1 if rng.random() < 0.3 else 0

        y0 = mpf(y0t) if has_before else y1
        y2 = mpf(y2t)
        y3 = mpf(y3t) if has_after else y2
        a1 = control(c1, y0, y1, y1, y2, has_before, float(f2 - f1) / max(f1 - f0, 1), True)
        a2 = control(c2, y2, y3, y1, y2, has_after, float(f2 - f1) / max(f3 - f2, 1), False)
        t = mpf(float(frame - f1) / float(f2 - f1))
        if c1 != 2 and c2 != 2:
            s = t
        else:
            s = (1 + 3 * a1 - 3 * a2) * t ** 3 + (3 * a2 - 6 * a1) * t ** 2 + 3 * a1 * t
        if exponential and y1 != 0 and sign(y1) == sign(y2):
            v = y1 * exp(s * log(y2 / y1))
        else:
            v = y1 + s * (y2 - y1)
        kept = max(len(y1t), len(y2t)) + 6
        tolerance = abs(y1) * mpf(10) ** (1 - kept) + abs(y2 - y1) * mpf(2) ** -60
        lines.append(' '.join([y0t if has_before else '-', y1t, y2t, y3t if has_after else '-',
                               str(f0), str(f1), str(f2), str(f3), str(c1), str(c2), str(frame), str(exponential),
                               mp.nstr(v, 80, min_fixed=-1, max_fixed=-1), mp.nstr(tolerance, 5)]))
    with open(__file__.replace('.py', '.txt'), 'w') as out:
        out.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
