#!/usr/bin/python3
"""Where a zoom into the selection box puts a layer, in arbitrary precision, from the box alone.

Reads JSON on standard input: the image's "width" and "height"; the box's "center" [x, y], "size" (half height),
"stretch", "angle" and "skew" (radians) and whether the zoom "stretched" with the box's stretch; the layer's corners
before the zoom ("old") and after it ("new"), each {"lt", "rt", "rb"} of [real, imaginary] decimal texts, the
complex coordinates of the image's pixel corners (0, 0), (W, 0) and (W, H). The new corners must be the old view's
points under the box's corners. Writes {"ok": bool, "worst": error / tolerance, "expected": {...}}.
"""
import json
import sys

from mpmath import mp, mpf, mpc, cos, sin, tan

mp.dps = 60


def box_corners(r):
    # The box's left-top, right-top and right-bottom corners in image pixels, before any rounding.
    size, stretch = mpf(r["size"]), mpf(r["stretch"])
    angle, skew = mpf(r["angle"]), mpf(r["skew"])
    half_width = size * mpf(r["width"]) / mpf(r["height"]) * (stretch if r["stretched"] else 1)
    cx, cy = mpf(r["center"][0]), mpf(r["center"][1])
    result = []
    for bx, by in ((-half_width, -size), (half_width, -size), (half_width, size)):
        x = bx + by * tan(skew)
        y = by
        rx, ry = cos(angle) * x - sin(angle) * y, cos(angle) * y + sin(angle) * x
        result.append((cx + rx, cy + ry))
    return result


def complex_of(texts):
    return mpc(mpf(texts[0]), mpf(texts[1]))


def decimals(text):
    return len(text.split(".")[1]) if "." in text else 0


def main():
    r = json.load(sys.stdin)
    w, h = mpf(r["width"]), mpf(r["height"])
    lt, rt, rb = (complex_of(r["old"][k]) for k in ("lt", "rt", "rb"))

    def plane(px, py):
        return lt + (rt - lt) * (px / w) + (rb - rt) * (py / h)

    expected = [plane(x, y) for x, y in box_corners(r)]
    pixel = abs(rt - lt) / w
    worst = mpf(0)
    for key, value in zip(("lt", "rt", "rb"), expected):
        texts = r["new"][key]
        places = min(decimals(texts[0]), decimals(texts[1]))
        tolerance = mpf(10) ** (-places) + pixel * mpf("1e-6")
        worst = max(worst, abs(complex_of(texts) - value) / tolerance)
    json.dump({"ok": bool(worst <= 1), "worst": float(worst),
               "expected": {k: [mp.nstr(v.real, 30), mp.nstr(v.imag, 30)]
                            for k, v in zip(("lt", "rt", "rb"), expected)}}, sys.stdout)


main()
