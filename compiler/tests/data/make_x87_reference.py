#!/usr/bin/python3
"""Writes x87_reference.txt: the x87 run-time functions evaluated step by step as the routines compute them, every
step rounded to a 64-bit significand (round to nearest), with mpmath. The constants are the rounded ones the
record holds; the hardware's transcendental steps (sine and cosine, 2^f - 1, y log2 x, the angle) are taken as
correctly rounded, which the hardware meets to about an ulp. Results beyond the 80-bit range become infinities.

Each line: the routine's name, its operands (top of the stack first, as hexadecimal doubles), "=", and its
results (top first) as mantissa:exponent pairs of the 64-bit values.

Run from this folder: /usr/bin/python3 make_x87_reference.py
"""

import random

import mpmath
from mpmath import mpf

mpmath.mp.prec = 64
LIMIT = mpf(2) ** 16384


def r(x):
    """The 80-bit value of an exact or wider result."""
    x = +x
    return mpmath.inf if x >= LIMIT else -mpmath.inf if x <= -LIMIT else x


def wide(f, *args):
    """One instruction's result: computed far beyond 64 bits, rounded once."""
    with mpmath.workprec(256):
        value = f(*args)
    return r(value)


LN2 = r(mpmath.ln2)
HALF_LN2 = r(LN2 / 2)
LOG2E = r(1 / mpmath.ln2)
PI = r(mpmath.pi)
HALF_PI = r(PI / 2)
ONE, HALF = mpf(1), mpf(0.5)


# ---- the building blocks of X87Routines.S ----

def exp(x):
    t = x * LOG2E
    k = mpf(int(t))
    f = t - k
    return r(mpmath.ldexp(wide(lambda: mpmath.expm1(f * mpmath.ln2)) + ONE, int(k)))


def ln(x):
    return wide(lambda: LN2 * mpmath.log(x, 2))


def atan2(x, y):
    if x > 0:
        return r(mpmath.atan2(y, x))
    if x == 0:
        return HALF_PI if y > 0 else -HALF_PI
    if y == 0:
        return -PI
    return r(mpmath.atan2(y, x))


def cosh_sinh(x):
    e = exp(x)
    h = HALF / e
    e2 = e * HALF
    return h + e2, e2 - h


def cmul(a, b, c, d):
    return a * c - b * d, d * a + c * b


def cdiv(a, b, c, d):
    re, im = a * c + b * d, b * c - a * d
    rec = ONE / (c * c + d * d)
    return re * rec, im * rec


def csqr(a, b):
    return a * a - b * b, (a * b) * 2


def sqrmod(a, b):
    return b * b + a * a


def clog(a, b):
    theta = atan2(a, b)
    m = sqrmod(a, b)
    return wide(lambda: HALF_LN2 * mpmath.log(m, 2)), theta


def sincos(x):
    return r(mpmath.sin(x)), r(mpmath.cos(x))


def csqrt(a, b):
    half = atan2(a, b) * HALF
    s = mpmath.sqrt(mpmath.sqrt(sqrmod(a, b)))
    sn, cs = sincos(half)
    return cs * s, sn * s


def cexp(a, b):
    e = exp(a)
    sn, cs = sincos(b)
    return cs * e, sn * e


def ctan(a, b, co):
    ch, sh = cosh_sinh(b * 2)
    sn, cs = sincos(a * 2)
    den = ch - cs if co else ch + cs
    re, im = sn / den, sh / den
    return (re, -im) if co else (re, im)


def ctanh(a, b, co):
    ch, sh = cosh_sinh(a * 2)
    sn, cs = sincos(b * 2)
    den = ch - cs if co else ch + cs
    im = sn / den
    return sh / den, (-im if co else im)


def cpower(a, b, c, d):
    m = b * b + a * a
    if m == 0:
        return a, b
    lr = wide(lambda: HALF_LN2 * mpmath.log(m, 2))
    return cexp(*cmul(lr, atan2(a, b), c, d))


def plus_root(a, b, k):
    sr, si = csqr(a, b)
    qr, qi = csqrt(sr + k, si)
    return qr + a, qi + b


def fpower(x, y):
    x = abs(x)
    if x == 0:
        return mpf(0)
    return exp(y * ln(x))


def ftanh(x, co):
    e = exp(x)
    rec = ONE / e
    d, s = e - rec, rec + e
    return s / d if co else d / s


def fln_plus_root(x, k):
    return ln(abs(mpmath.sqrt(x * x + k) + x))


# name, operand count, range, function of the operands (top first) giving the results (top first)
CASES = [
    ("rtfSin", 1, 3, lambda x: [r(mpmath.sin(x))]),
    ("rtfCos", 1, 3, lambda x: [r(mpmath.cos(x))]),
    ("rtfTan", 1, 1.5, lambda x: [r(mpmath.tan(x))]),
    ("rtfCoTan", 1, 1.5, lambda x: [sincos(x)[1] / sincos(x)[0]]),
    ("rtfArcSin", 1, 0.9, lambda x: [r(mpmath.atan2(x, mpmath.sqrt(ONE - x * x)))]),
    ("rtfArcCos", 1, 0.9, lambda x: [r(mpmath.atan2(mpmath.sqrt(ONE - x * x), x))]),
    ("rtfArcTan", 1, 10, lambda x: [r(mpmath.atan2(x, ONE))]),
    ("rtfExp", 1, 20, lambda x: [exp(x)]),
    ("rtfLog", 1, 1e6, lambda x: [ln(abs(x))]),
    ("rtfSinHyp", 1, 10, lambda x: [exp(x) * HALF - HALF / exp(x)]),
    ("rtfCosHyp", 1, 10, lambda x: [HALF / exp(x) + exp(x) * HALF]),
    ("rtfTanHyp", 1, 5, lambda x: [ftanh(x, False)]),
    ("rtfCoTanHyp", 1, 5, lambda x: [ftanh(x, True)]),
    ("rtfArcSinHyp", 1, 100, lambda x: [fln_plus_root(x, ONE)]),
    ("rtfArcCosHyp", 1, 100, lambda x: [fln_plus_root(x, -ONE)] if abs(x) >= 1 else None),
    ("rtfArcTanHyp", 1, 3, lambda x: [ln(abs((x + ONE) / (ONE - x))) * HALF]),
    ("rtfPower", 2, 4, lambda x, y: [fpower(x, y)]),
    ("rtfPowerRev", 2, 4, lambda x, y: [fpower(y, x)]),
    ("rtcExp", 2, 5, lambda a, b: list(cexp(a, b))),
    ("rtcLog", 2, 100, lambda a, b: list(clog(a, b))),
    ("rtcSqrt", 2, 100, lambda a, b: list(csqrt(a, b))),
    ("rtcSin", 2, 3, lambda a, b: [sincos(a)[0] * cosh_sinh(b)[0], sincos(a)[1] * cosh_sinh(b)[1]]),
    ("rtcCos", 2, 3, lambda a, b: [sincos(a)[1] * cosh_sinh(b)[0], -(sincos(a)[0] * cosh_sinh(b)[1])]),
    ("rtcSinHyp", 2, 3, lambda a, b: [sincos(b)[1] * cosh_sinh(a)[1], sincos(b)[0] * cosh_sinh(a)[0]]),
    ("rtcCosHyp", 2, 3, lambda a, b: [sincos(b)[1] * cosh_sinh(a)[0], sincos(b)[0] * cosh_sinh(a)[1]]),
    ("rtcTan", 2, 1.2, lambda a, b: list(ctan(a, b, False))),
    ("rtcCoTan", 2, 1.2, lambda a, b: list(ctan(a, b, True))),
    ("rtcTanHyp", 2, 1.2, lambda a, b: list(ctanh(a, b, False))),
    ("rtcCoTanHyp", 2, 1.2, lambda a, b: list(ctanh(a, b, True))),
    ("rtcPower", 4, 3, lambda a, b, c, d: list(cpower(a, b, c, d))),
    ("rtcPowerRev", 4, 3, lambda a, b, c, d: list(cpower(c, d, a, b))),
    ("rtcArcSinHyp", 2, 2, lambda a, b: list(clog(*plus_root(a, b, ONE)))),
    ("rtcArcCosHyp", 2, 2, lambda a, b: list(clog(*plus_root(a, b, -ONE)))),
    ("rtcArcCos", 2, 2, lambda a, b: (lambda l: [l[1], -l[0]])(clog(*plus_root(a, b, -ONE)))),
    ("rtcArcSin", 2, 2, lambda a, b: (lambda l: [l[1], -l[0]])(clog(
        *(lambda s: (lambda q: (q[0] - b, q[1] + a))(csqrt(ONE - s[0], -s[1])))(csqr(a, b))))),
    ("rtcArcTan", 2, 2, lambda a, b: (lambda l: [-(l[1] * HALF), l[0] * HALF])(clog(
        *cdiv(a, b + ONE, -a, ONE - b)))),
    ("rtcArcTanHyp", 2, 2, lambda a, b: (lambda l: [l[0] * HALF, l[1] * HALF])(clog(
        *cdiv(a + ONE, b, ONE - a, -b)))),
    ("rtcArcTan2", 2, 10, lambda a, b: [atan2(a, b)]),
]


def pair(v):
    if v == 0:
        return "0:0"
    if mpmath.isinf(v):
        return "inf" if v > 0 else "-inf"
    sign, man, exponent, _ = v._mpf_
    return "%s%d:%d" % ("-" if sign else "", man, exponent)


generator = random.Random(64)
with open("x87_reference.txt", "w") as out:
    for name, count, scale, f in CASES:
        written = 0
        while written < 30:
            ops = [generator.uniform(-scale, scale) for _ in range(count)]
            results = f(*[mpf(o) for o in ops])
            if results is None:
                continue
            out.write(" ".join([name] + [o.hex() for o in ops] + ["="] + [pair(v) for v in results]) + "\n")
            written += 1
