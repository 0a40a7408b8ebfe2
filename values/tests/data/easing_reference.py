#!/usr/bin/python3
"""Writes easing_reference.txt: values on the easing curve of animated values, computed with mpmath at 40
digits as an independent check of the extended-precision implementation.

Each line: y0 y1 y2 y3 f0 f1 f2 f3 start_right end_left frame exponential expected
(curves 0 step, 1 linear, 2 smooth; the fraction is (frame - f1) / (f2 - f1) in double precision).
Values are multiples of 1/64 so that both sides read them exactly.
"""
import random
from mpmath import mp, mpf, exp, log

mp.dps = 40
THIRD = mpf(1.0 / 3.0)       # the inner controls of straight sides are held as doubles
TWO_THIRDS = mpf(2.0 / 3.0)


def start_control(curve, y0, y1, y2, f0, f1, f2):
    if curve != 2:
        return THIRD
    if y0 > y1 > y2 or y0 < y1 < y2:
        d = (y1 - y0) * (f2 - f1) / max(f1 - f0, 1)
        return d / (d + y2 - y1)
    return mpf(0)


def end_control(curve, y1, y2, y3, f1, f2, f3):
    if curve != 2:
        return TWO_THIRDS
    if y1 > y2 > y3 or y1 < y2 < y3:
        e = (y3 - y2) * (f2 - f1) / max(f3 - f2, 1)
        return 1 - e / (e + y2 - y1)
    return mpf(1)


def ease(a1, a2, t, both_straight):
    if both_straight:          # the cubic with exact thirds is the straight line
        return t
    return (1 + 3 * a1 - 3 * a2) * t ** 3 + (3 * a2 - 6 * a1) * t ** 2 + 3 * a1 * t


def value(y0, y1, y2, y3, f0, f1, f2, f3, c1, c2, frame, exponential):
    t = mpf(float(frame - f1) / float(f2 - f1))
    a1 = start_control(c1, y0, y1, y2, f0, f1, f2)
    a2 = end_control(c2, y1, y2, y3, f1, f2, f3)
    s = ease(a1, a2, t, c1 != 2 and c2 != 2)
    if exponential and y1 * y2 > 0:
        return y1 * exp(s * log(y2 / y1))
    return y1 + s * (y2 - y1)


def main():
    rng = random.Random(20261214)
    lines = []
    for _ in range(400):
        ys = [mpf(rng.randint(-64000, 64000)) / 64 for _ in range(4)]
        if rng.random() < 0.3:   # monotonic runs exercise the slope rule
            ys.sort(reverse=rng.random() < 0.5)
        f1 = rng.randint(1, 50)
        f0 = f1 - rng.randint(0, 20)
        f2 = f1 + rng.randint(2, 40)
        f3 = f2 + rng.randint(0, 20)
        frame = rng.randint(f1 + 1, f2 - 1)
        c1 = rng.randint(1, 2)
        c2 = rng.randint(1, 2)
        exponential = 1 if rng.random() < 0.25 else 0
        v = value(*ys, f0, f1, f2, f3, c1, c2, frame, exponential)
        fields = [mp.nstr(y, 20) for y in ys] + [str(x) for x in (f0, f1, f2, f3, c1, c2, frame, exponential)]
        fields.append(mp.nstr(v, 30, min_fixed=-1, max_fixed=-1))
        lines.append(' '.join(fields))
    with open(__file__.replace('.py', '.txt'), 'w') as out:
        out.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
