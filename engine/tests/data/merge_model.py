#!/usr/bin/python3
"""A model of the merge arithmetic, written from the description of the two engines, for the merge tests.

    merge_model.py bytes OUT   32-bit pixels (bytes B, G, R, A) through the look-up tables
    merge_model.py floats OUT  float pixels (singles R, G, B, A): single operands, double arithmetic, single results

Draws LINES lines of WIDTH random pixel triples (base, layer, mask; the byte values 0, 1, 127, 128, 254 and 255 and
the singles 0, 0.25, 0.5, 0.75 and 1 are drawn often) with a random weight, position and fill colour per line, and
writes, little-endian:
  bytes only: MulTable, DivTable (256 x 256 bytes each, [i][j] at i x 256 + j), Mod60Table (512 bytes) and
              Div60Table (16384 16-bit words);
  LINES and WIDTH (32-bit); then per line eight 32-bit parameters (Value, X, Y, Small, R, G, B, A), the base, layer
  and mask lines, and the layer line after each operation of OPERATIONS (in that order).
"""

import struct
import sys

import numpy as np

LINES = 100
WIDTH = 1000
OPERATIONS = ["MultiplyAlpha", "BlendOpaque", "BlendByMask", "BlendTransparent", "ScaleAlpha", "CrossFade",
              "AlphaToGray", "FillBlocks", "FillAlpha", "FillColor"] + ["Mode%d" % m for m in range(2, 20)]

rng = np.random.default_rng(44)


# ---- the checkerboard, shared by both engines: which pixels lie on grey squares ----

def grey_blocks(x, y, count, small):
    if small:
        size, phase = 4, x + ((y // 2) & 4)
    else:
        size, phase = 8, x + (y & 8)
    return ((phase + np.arange(count)) & size) != 0


# ---- 32-bit pixels: integer channel arrays of shape (count, 4) in memory order B, G, R, A ----

def byte_tables():
    mul = np.array([[round(i * j / 255) for j in range(256)] for i in range(256)], dtype=np.int64)
    div = np.array([[0] + [round(j / (i + j - i * j / 255) * 255) for j in range(1, 256)] for i in range(256)],
                   dtype=np.int64)
    mod60 = np.arange(512) % 60
    div60 = np.arange(16384) // 60
    return mul, div, mod60, div60


MUL, DIV, MOD60, DIV60 = byte_tables()
B, G, R, A = 0, 1, 2, 3
COLOUR = [B, G, R]


def byte_mix(base, line, w):
    """Line's colour weighted w, the base's 255 - w."""
    out = line.copy()
    for c in COLOUR:
        out[:, c] = MUL[line[:, c], w] + MUL[base[:, c], 255 - w]
    return out


def rgb_to_hsl(p, with_light_test=True):
    """Hue 0..359, saturation and lightness 0..255 of integer pixels."""
    r, g, b = p[:, R], p[:, G], p[:, B]
    mn = np.minimum(np.minimum(r, g), b)
    mx = np.maximum(np.maximum(r, g), b)
    light = (mn + mx) // 2
    d = mx - mn
    dd = np.where(d == 0, 1, d)
    hue = np.where(r == mx,
                   np.where(g == mn, 300 + (r - b) * 60 // dd, 60 - (r - g) * 60 // dd),
                   np.where(g == mx,
                            np.where(b == mn, 60 + (g - r) * 60 // dd, 180 - (g - b) * 60 // dd),
                            np.where(r == mn, 180 + (b - g) * 60 // dd, 300 - (b - r) * 60 // dd)))
    hue = np.where(hue == 360, 0, hue)
    low = np.where(mn + mx == 0, 1, mn + mx)
    high = np.where(510 - mn - mx == 0, 1, 510 - mn - mx)
    sat = np.where(light <= 127, d * 255 // low, d * 255 // high)
    grey = d == 0
    if with_light_test:
        grey = grey | (light == 0)
    return np.where(grey, 0, hue), np.where(grey, 0, sat), light


def hsl_to_rgb(h, s, l):
    v = np.where(l <= 127, l * (s + 255) // 255, l + s - MUL[l, s])
    m = 2 * l - v
    f = DIV60[(v - m) * MOD60[h]]
    sector = DIV60[h]
    choices = [(v, m + f, m), (v - f, v, m), (m, v, m + f), (m, v - f, v), (m + f, m, v), (v, m, v - f)]
    rgb = [np.select([sector == k for k in range(6)], [c[i] for c in choices]) for i in range(3)]
    black = v <= 0
    return [np.where(black, 0, x) & 255 for x in rgb]


def byte_mode(mode, base, line):
    out = line.copy()
    L = line[:, COLOUR]
    Bs = base[:, COLOUR]
    channel = {
        2: lambda: MUL[L, Bs],
        3: lambda: 255 - MUL[255 - L, 255 - Bs],
        4: lambda: np.where(Bs < 128, MUL[L, np.minimum(2 * Bs, 255)], 255 - MUL[255 - L, np.clip(2 * (255 - Bs), 0, 255)]),
        5: lambda: np.where(L < 128, MUL[np.minimum(L + 127, 255), Bs], 255 - MUL[np.clip(382 - L, 0, 255), 255 - Bs]),
        6: lambda: np.where(L < 128, MUL[np.minimum(2 * L, 255), Bs], 255 - MUL[np.clip(2 * (255 - L), 0, 255), 255 - Bs]),
        7: lambda: np.minimum(L, Bs),
        8: lambda: np.maximum(L, Bs),
        9: lambda: np.abs(L - Bs),
        14: lambda: np.minimum(L + Bs, 255),
        15: lambda: np.maximum(Bs - L, 0),
    }
    if mode in channel:
        out[:, COLOUR] = channel[mode]()
        return out
    if mode in (17, 18, 19):
        keep = {17: R, 18: G, 19: B}[mode]
        for c in COLOUR:
            if c != keep:
                out[:, c] = base[:, c]
        return out
    lh, ls, ll = rgb_to_hsl(line)
    bh, bs, bl = rgb_to_hsl(base)
    if mode == 10:    # hue of the layer (also of its darkest colours), the rest of the base
        h, s, l = rgb_to_hsl(line, with_light_test=False)[0], bs, bl
    elif mode == 11:  # saturation of the layer
        h, s, l = bh, ls, bl
    elif mode == 12:  # hue and saturation of the layer
        h, s, l = lh, ls, bl
    elif mode == 13:  # lightness of the layer
        h, s, l = bh, bs, ll
    else:             # HSL addition
        h = lh + bh
        h = np.where(h >= 360, h - 360, h)
        s = np.clip(ls + bs - 128, 0, 255)
        l = np.clip(ll + bl - 128, 0, 255)
    out[:, R], out[:, G], out[:, B] = hsl_to_rgb(h, s, l)
    return out


def byte_operations(base, line, mask, value, x, y, small, fill):
    n = len(line)
    results = []
    out = line.copy(); out[:, A] = MUL[line[:, A], mask[:, A]]; results.append(out)
    results.append(byte_mix(base, line, line[:, A]))
    results.append(byte_mix(base, line, mask[:, A]))
    t, b = line[:, A], base[:, A]
    out = byte_mix(base, line, DIV[b, t]); out[:, A] = t + b - MUL[t, b]; results.append(out)
    out = line.copy(); out[:, A] = MUL[line[:, A], value]; results.append(out)
    results.append(byte_mix(base, line, np.full(n, value)))
    out = line.copy(); out[:, COLOUR] = line[:, A:A + 1]; out[:, A] = 255; results.append(out)
    grey = grey_blocks(x, y, n, small)
    out = np.zeros_like(line); out[:, COLOUR] = np.where(grey, 192, 255)[:, None]; results.append(out)
    out = line.copy(); out[:, A] = value; results.append(out)
    out = np.zeros_like(line); out[:] = [fill[2], fill[1], fill[0], fill[3]]; results.append(out)
    for mode in range(2, 20):
        results.append(byte_mode(mode, base, line))
    return results


def byte_pixels(n):
    values = rng.integers(0, 256, size=(n, 4))
    special = rng.choice([0, 1, 127, 128, 254, 255], size=(n, 4))
    return np.where(rng.random((n, 4)) < 0.25, special, values).astype(np.int64)


# ---- float pixels: float32 arrays of shape (count, 4) in order R, G, B, A ----

FR, FG, FB, FA = 0, 1, 2, 3
FCOLOUR = [FR, FG, FB]
f32, f64 = np.float32, np.float64


def weight(value):
    return f32(value / 255)


def float_mix(base, line, w, rest):
    out = line.copy()
    for c in FCOLOUR:
        out[:, c] = (line[:, c].astype(f64) * w + base[:, c].astype(f64) * rest).astype(f32)
    return out


def float_sat_lum(p):
    """Saturation and lightness in single arithmetic."""
    r, g, b = p[:, FR], p[:, FG], p[:, FB]
    mx = np.maximum(np.maximum(r, g), b)
    mn = np.minimum(np.minimum(r, g), b)
    with np.errstate(divide="ignore", invalid="ignore"):
        l = (mn + mx) / f32(2)
        grey = (l <= 0) | (mx - mn <= 0)
        d = mx - mn
        divisor = f32(2) - (mn + mx)
        s = np.where(l <= f32(0.5), d / (mn + mx), np.where(divisor > 0, d / divisor, f32(1)))
    return np.where(grey, f32(0), s).astype(f32), l.astype(f32)


def float_hue(p):
    """Hue in sextants, 0 <= hue < 6, in single arithmetic."""
    r, g, b = p[:, FR], p[:, FG], p[:, FB]
    mx = np.maximum(np.maximum(r, g), b)
    mn = np.minimum(np.minimum(r, g), b)
    grey = ((mn + mx) / f32(2) <= 0) | (mx - mn <= 0)
    d = np.where(grey, f32(1), mx - mn)
    with np.errstate(divide="ignore", invalid="ignore"):
        red = np.where(g != mn, f32(1) - (r - g) / d, (r - b) / d + f32(5))
        red = np.where(red >= 6, f32(0), red)
        green = np.where(b == mn, (g - r) / d + f32(1), f32(3) - (g - b) / d)
        blue = np.where(r == mn, (b - g) / d + f32(3), f32(5) - (b - r) / d)
        h = np.where(r == mx, red, np.where(g == mx, green, blue))
    return np.where(grey, f32(0), h).astype(f32)


def float_hsl_to_rgb(h, s, l):
    h, s, l = h.astype(f32), s.astype(f32), l.astype(f32)
    v = np.where(l < f32(0.5), l * (s + f32(1)), l + s - l * s).astype(f32)
    sector = np.trunc(h).astype(np.int64)
    m = (f32(2) * l - v).astype(f32)
    e = ((v - m) * (h - sector.astype(f32))).astype(f32)
    choices = [(v, m + e, m), (v - e, v, m), (m, v, m + e), (m, v - e, v), (m + e, m, v)]
    last = (v, m, v - e)
    rgb = [np.select([sector == k for k in range(5)], [c[i] for c in choices], last[i]) for i in range(3)]
    return [np.where(v <= 0, f32(0), x).astype(f32) for x in rgb]


def float_mode(mode, base, line):
    out = line.copy()
    L = line[:, FCOLOUR].astype(f64)
    Bs = base[:, FCOLOUR].astype(f64)
    channel = {
        2: lambda: L * Bs,
        3: lambda: 1 - (1 - L) * (1 - Bs),
        4: lambda: np.where(Bs < 0.5, L * 2 * Bs, 1 - (1 - L) * 2 * (1 - Bs)),
        5: lambda: np.where(L < 0.5, (L + 0.5) * Bs, 1 - (1.5 - L) * (1 - Bs)),
        6: lambda: np.where(L < 0.5, L * 2 * Bs, 1 - (1 - L) * 2 * (1 - Bs)),
        7: lambda: np.where(L > Bs, Bs, L),
        8: lambda: np.where(Bs > L, Bs, L),
        9: lambda: np.abs(L - Bs),
        14: lambda: np.where(L + Bs > 1, 1.0, L + Bs),
        15: lambda: np.where(Bs - L < 0, 0.0, Bs - L),
    }
    if mode in channel:
        out[:, FCOLOUR] = channel[mode]().astype(f32)
        return out
    if mode in (17, 18, 19):
        keep = {17: FR, 18: FG, 19: FB}[mode]
        for c in FCOLOUR:
            if c != keep:
                out[:, c] = base[:, c]
        return out
    ls, ll = float_sat_lum(line)
    bs, bl = float_sat_lum(base)
    lh, bh = float_hue(line), float_hue(base)
    if mode == 10:
        h, s, l = lh, bs, bl
    elif mode == 11:
        h, s, l = bh, ls, bl
    elif mode == 12:
        h, s, l = lh, ls, bl
    elif mode == 13:
        h, s, l = bh, bs, ll
    else:
        h = lh.astype(f64) + bh
        h = np.where(h >= 6, h - 6, h)
        s = np.clip(ls.astype(f64) + bs - 0.5, 0, 1)
        l = np.clip(ll.astype(f64) + bl - 0.5, 0, 1)
    out[:, FR], out[:, FG], out[:, FB] = float_hsl_to_rgb(h, s, l)
    return out


# The float primitives, each on copies: Line's new value.

def multiply_alpha(line, mask):
    out = line.copy(); out[:, FA] = (line[:, FA].astype(f64) * mask[:, FA]).astype(f32); return out


def blend_opaque(base, line):
    a = line[:, FA].astype(f64); return float_mix(base, line, a, 1 - a)


def blend_by_mask(base, line, mask):
    a = mask[:, FA].astype(f64); return float_mix(base, line, a, 1 - a)


def blend_transparent(base, line):
    t, b = line[:, FA].astype(f64), base[:, FA].astype(f64)
    c = (b + t - b * t).astype(f32)
    with np.errstate(divide="ignore", invalid="ignore"):
        r = np.where(c > 0, (t / c).astype(f32), f32(0)).astype(f64)
    out = float_mix(base, line, r, 1 - r); out[:, FA] = c; return out


def scale_alpha(line, value):
    out = line.copy(); out[:, FA] = (line[:, FA].astype(f64) * f64(weight(value))).astype(f32); return out


def cross_fade(base, line, value):
    v = weight(value)
    return float_mix(base, line, f64(v), f64(f32(1.0 - f64(v))))


def alpha_to_gray(line):
    out = line.copy(); out[:, FCOLOUR] = line[:, FA:FA + 1]; out[:, FA] = 1; return out


def fill_blocks(x, y, n, small):
    out = np.zeros((n, 4), dtype=f32)
    out[:, FCOLOUR] = np.where(grey_blocks(x, y, n, small), f32(0.75), f32(1))[:, None]
    return out


def fill_alpha(line, value):
    out = line.copy(); out[:, FA] = weight(value); return out


def fill_color(n, r, g, b, a):
    out = np.zeros((n, 4), dtype=f32); out[:] = [weight(r), weight(g), weight(b), weight(a)]; return out


def float_operations(base, line, mask, value, x, y, small, fill):
    n = len(line)
    return [multiply_alpha(line, mask), blend_opaque(base, line), blend_by_mask(base, line, mask),
            blend_transparent(base, line), scale_alpha(line, value), cross_fade(base, line, value),
            alpha_to_gray(line), fill_blocks(x, y, n, small), fill_alpha(line, value), fill_color(n, *fill)] + \
        [float_mode(mode, base, line) for mode in range(2, 20)]


def float_pixels(n):
    values = rng.random((n, 4)).astype(f32)
    special = rng.choice(np.array([0, 0.25, 0.5, 0.75, 1], dtype=f32), size=(n, 4))
    return np.where(rng.random((n, 4)) < 0.25, special, values).astype(f32)


def main():
    kind, path = sys.argv[1], sys.argv[2]
    with open(path, "wb") as out:
        if kind == "bytes":
            for table in (MUL, DIV, MOD60):
                out.write(table.astype(np.uint8).tobytes())
            out.write(DIV60.astype("<u2").tobytes())
            pixels, operations, store = byte_pixels, byte_operations, lambda p: p.astype(np.uint8).tobytes()
        else:
            pixels, operations, store = float_pixels, float_operations, lambda p: p.astype("<f4").tobytes()
        out.write(struct.pack("<ii", LINES, WIDTH))
        for _ in range(LINES):
            value = int(rng.integers(0, 256))
            x, y = int(rng.integers(0, 4000)), int(rng.integers(0, 4000))
            small = int(rng.integers(0, 2))
            fill = [int(v) for v in rng.integers(0, 256, size=4)]
            base, line, mask = pixels(WIDTH), pixels(WIDTH), pixels(WIDTH)
            out.write(struct.pack("<8i", value, x, y, small, *fill))
            for p in (base, line, mask):
                out.write(store(p))
            for result in operations(base, line, mask, value, x, y, small, fill):
                out.write(store(result))


if __name__ == "__main__":
    main()
