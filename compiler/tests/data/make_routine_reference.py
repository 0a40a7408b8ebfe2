#!/usr/bin/python3
"""Writes routine_reference.txt: the results of the arbitrary-precision run-time routines for fixed operands,
evaluated with mpmath at 4000 bits from the formulas the routines compute (principal square roots and logarithms,
as the routines form them).

Each line: the routine's name, its operands (top of the stack first; exact binary fractions), "=", and its results
(top first) with 1100 significant digits.

Run from this folder: /usr/bin/python3 make_routine_reference.py
"""

import mpmath
from mpmath import mpc, mpf

mpmath.mp.prec = 4000
DIGITS = 1100

T = (mpf("0.375"), mpf("-0.625"))
S = (mpf("1.25"), mpf("0.75"))


def z(parts):
    return mpc(parts[0], parts[1])


def plus_root(t, k):
    return mpmath.log(t + mpmath.sqrt(t * t + k))


def complex_case(name, f, operands=1):
    ops = T + (S if operands == 2 else ())
    result = f(z(T), z(S)) if operands == 2 else f(z(T))
    return name, ops, (result.real, result.imag)


def float_case(name, f, x, y=None):
    ops = (mpf(x),) if y is None else (mpf(x), mpf(y))
    return name, ops, (f(*ops),)


I = mpc(0, 1)
CASES = [
    complex_case("rtcMul", lambda t, s: t * s, 2),
    complex_case("rtcDiv", lambda t, s: t / s, 2),
    complex_case("rtcDivRev", lambda t, s: s / t, 2),
    complex_case("rtcPower", lambda t, s: mpmath.exp(s * mpmath.log(t)), 2),
    complex_case("rtcPowerRev", lambda t, s: mpmath.exp(t * mpmath.log(s)), 2),
    complex_case("rtcSin", mpmath.sin),
    complex_case("rtcCos", mpmath.cos),
    complex_case("rtcSinHyp", mpmath.sinh),
    complex_case("rtcCosHyp", mpmath.cosh),
    complex_case("rtcTan", mpmath.tan),
    complex_case("rtcCoTan", mpmath.cot),
    complex_case("rtcTanHyp", mpmath.tanh),
    complex_case("rtcCoTanHyp", mpmath.coth),
    complex_case("rtcArcSin", lambda t: -I * mpmath.log(I * t + mpmath.sqrt(1 - t * t))),
    complex_case("rtcArcCos", lambda t: -I * plus_root(t, -1)),
    complex_case("rtcArcSinHyp", lambda t: plus_root(t, 1)),
    complex_case("rtcArcCosHyp", lambda t: plus_root(t, -1)),
    complex_case("rtcArcTan", lambda t: I / 2 * mpmath.log((I + t) / (I - t))),
    complex_case("rtcArcTanHyp", lambda t: mpmath.log((1 + t) / (1 - t)) / 2),
    complex_case("rtcSqr", lambda t: t * t),
    complex_case("rtcPow3", lambda t: t ** 3),
    complex_case("rtcPow4", lambda t: t ** 4),
    complex_case("rtcSqrt", mpmath.sqrt),
    complex_case("rtcLog", mpmath.log),
    complex_case("rtcExp", mpmath.exp),
    complex_case("rtcRecip", lambda t: 1 / t),
    ("rtcCAbs", T, (abs(z(T)),)),
    ("rtcArcTan2", T, (mpmath.atan2(T[1], T[0]),)),
    float_case("rtfDiv", lambda x, y: x / y, "0.375", "1.625"),
    float_case("rtfMod", lambda x, y: x - int(x / y) * y, "7.375", "-1.625"),
    float_case("rtfModRev", lambda x, y: y - int(y / x) * x, "-1.625", "7.375"),
    float_case("rtfPower", lambda x, y: abs(x) ** y, "-0.375", "1.625"),
    float_case("rtfPowerRev", lambda x, y: abs(y) ** x, "1.625", "2.75"),
    float_case("rtfSin", mpmath.sin, "0.375"),
    float_case("rtfCos", mpmath.cos, "0.375"),
    float_case("rtfTan", mpmath.tan, "0.375"),
    float_case("rtfCoTan", mpmath.cot, "0.375"),
    float_case("rtfArcSin", mpmath.asin, "0.375"),
    float_case("rtfArcCos", mpmath.acos, "0.375"),
    float_case("rtfArcTan", mpmath.atan, "-2.375"),
    float_case("rtfSinHyp", mpmath.sinh, "0.375"),
    float_case("rtfCosHyp", mpmath.cosh, "0.375"),
    float_case("rtfTanHyp", mpmath.tanh, "0.375"),
    float_case("rtfCoTanHyp", mpmath.coth, "0.375"),
    float_case("rtfArcSinHyp", mpmath.asinh, "-2.375"),
    float_case("rtfArcCosHyp", mpmath.acosh, "2.375"),
    float_case("rtfArcTanHyp", mpmath.atanh, "0.375"),
    float_case("rtfSqrt", mpmath.sqrt, "2.375"),
    float_case("rtfLog", lambda x: mpmath.log(abs(x)), "-2.375"),
    float_case("rtfExp", mpmath.exp, "-2.375"),
    float_case("rtfRecip", lambda x: 1 / x, "-2.375"),
    float_case("rtfPow3", lambda x: x ** 3, "-2.375"),
]


def text(value):
    return mpmath.nstr(value, DIGITS, min_fixed=0, max_fixed=0)


with open("routine_reference.txt", "w") as out:
    for name, ops, results in CASES:
        out.write(" ".join([name] + [mpmath.nstr(o, 30) for o in ops] + ["="] + [text(r) for r in results]) + "\n")
