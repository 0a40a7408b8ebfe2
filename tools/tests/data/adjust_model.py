#!/usr/bin/python3
"""An independent model of the gradient Adjust dialog's colour arithmetic.

Reads one case a line: the colour as $AARRGGBB in decimal, then red, green, blue, preserve (0 or 1), hue,
saturation, luminance, contrast, brightness and gamma positions. Writes the adjusted $AARRGGBB value a line.
Integer divisions truncate toward zero; gamma is computed in double and rounded half to even (Python's round).
The integer HSL conversion is the program's documented one (hue 0..359, saturation and luminance 0..255).
"""
import math
import sys


def div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def hue_of(r, g, b):
    mx, mn = max(r, g, b), min(r, g, b)
    if mx == mn:
        return 0
    d = mx - mn
    if r == mx:
        h = div(60 * r - 60 * b, d) + 300 if g == mn else 60 - div(60 * r - 60 * g, d)
    elif g == mx:
        h = div(60 * g - 60 * r, d) + 60 if b == mn else 180 - div(60 * g - 60 * b, d)
    else:
        h = div(60 * b - 60 * g, d) + 180 if r == mn else 300 - div(60 * b - 60 * r, d)
    return 0 if h >= 360 else h


def to_hsl(r, g, b):
    mx, mn = max(r, g, b), min(r, g, b)
    l = (mx + mn) >> 1
    if l == 0:
        return 0, 0, 0
    if mx == mn:
        return 0, 0, l
    d = mx - mn
    s = div(d * 255, 510 - mx - mn) if l >= 128 else div(d * 255, mx + mn)
    return hue_of(r, g, b), s, l


def from_hsl(h, s, l):
    mx = l + s - div(l * s, 255) if l >= 128 else div((s + 255) * l, 255)
    if mx <= 0:
        return 0, 0, 0
    mn = 2 * l - mx
    f = div((mx - mn) * (h % 60), 60)
    sextant = h // 60
    r, g, b = [(mx, mn + f, mn), (mx - f, mx, mn), (mn, mx, mn + f), (mn, mx - f, mx),
               (mn + f, mn, mx), (mx, mn, mx - f)][min(sextant, 5)]
    clamp = lambda v: max(0, min(255, v))
    return clamp(r), clamp(g), clamp(b)


def scale(x, v):
    if v <= 0:
        return div(x * (v + 100), 100)
    return 255 - div((255 - x) * (100 - v), 100)


def contrast(x, c):
    if c <= 0:
        if x >= 128:
            return 128 + div((x - 128) * (c + 100), 100)
        return 128 - div((128 - x) * (c + 100), 100)
    if x > 128:
        return 255 - div((255 - x) * (100 - c), 100)
    return div(x * (100 - c), 100)


def adjust(value, red, green, blue, preserve, hue, sat, lum, con, bright, gamma):
    a, R, G, B = value >> 24 & 255, value >> 16 & 255, value >> 8 & 255, value & 255
    r, g, b = red, green, blue
    if preserve:
        mean = div(r + g + b, 3)
        r, g, b = [max(-100, min(100, v - mean)) for v in (r, g, b)]
    R, G, B = scale(R, r), scale(G, g), scale(B, b)
    if hue or sat or lum:
        h, s, l = to_hsl(R, G, B)
        h += hue
        if h < 0:
            h += 360
        if h > 359:
            h -= 360
        R, G, B = from_hsl(h, scale(s, sat), scale(l, lum))
        a = 255
    out = []
    for x in (R, G, B):
        x = scale(contrast(x, con), bright)
        if gamma != 50:
            g_ = math.exp(gamma * 0.046051702) * 0.1
            x = round(math.pow(x / 255.0, g_) * 255.0)
        out.append(x)
    return a << 24 | out[0] << 16 | out[1] << 8 | out[2]


for line in sys.stdin:
    fields = [int(f) for f in line.split()]
    if fields:
        print(adjust(*fields))
