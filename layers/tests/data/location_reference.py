#!/usr/bin/python3
"""Reference values of the layer location's arithmetic, computed with mpmath, for the tests.

Usage: location_reference.py MODE INPUT OUTPUT. Each input line is one case; the output has one line per case.
Numbers are given as "b<m>:<e>" (exactly m * 2**e, as a binary float stores it), "d<text>" (a decimal text) or
"r<text>" (the reciprocal of a decimal text); the first field of a line is the working precision in decimal digits.

mapper:  digits centreR centreI stretch pixeldist xoffset yoffset sin cos tanskew sx sy
         (stretch is the reciprocal the mapper multiplies with) -> "re im"
corners: digits centreR centreI magnification angle stretch skew width height (angles in degrees)
         -> "ltR ltI rtR rtI rbR rbI", the plane points of the virtual image's (0, 0), (W, 0) and (W, H)
"""
import sys

from mpmath import mp, mpf, nstr


def number(token):
    kind, text = token[0], token[1:]
    if kind == "b":
        m, e = text.split(":")
        return mpf(int(m)) * mpf(2) ** int(e)
    if kind == "d":
        return mpf(text)
    if kind == "r":
        return 1 / mpf(text)
    raise ValueError("unknown number form " + token)


def mapper(fields):
    return map_point(*(number(f) for f in fields))


def map_point(cr, ci, s, pd, xo, yo, sn, cs, k, sx, sy):
    dy = yo - sy
    dx = ((xo + sx) + dy * k) * s
    return [cr + (dx * cs - dy * sn) * pd, ci + (dy * cs + dx * sn) * pd]


def corners(fields):
    cr, ci, magn, angle, stretch, skew, w, h = (number(f) for f in fields)
    radians = mp.pi / 180
    sn, cs = mp.sin(angle * radians), mp.cos(angle * radians)
    k = mp.tan(-skew * radians)
    s = 1 / stretch
    if h * 4 < w * 3:
        hh = mpf(3) / 2 / magn
        hw = hh * w / h
    else:
        hw = 2 / magn
        hh = hw * h / w

    def point(x, y):
        x = x * s
        return [cr + x * cs - y * sn, ci + y * cs + x * sn]

    return point(k * hh - hw, hh) + point(k * hh + hw, hh) + point(hw - k * hh, -hh)


def main():
    mode, source, target = sys.argv[1:4]
    evaluate = {"mapper": mapper, "corners": corners}[mode]
    with open(source) as lines, open(target, "w") as out:
        for line in lines:
            fields = line.split()
            if not fields:
                continue
            digits = int(fields[0])
            mp.dps = digits + 10
            values = evaluate(fields[1:])
            out.write(" ".join(nstr(v, digits, min_fixed=1, max_fixed=0) for v in values) + "\n")


if __name__ == "__main__":
    main()
