#!/usr/bin/python3
"""A model of what a committed transformation of a fractal window does to a layer's location, in mpmath with 60
digits, written from the description of the window's corners, of the mapping's pixel coordinates and of turning
three corners into a location.

  location_model.py CASES

Each line of the file CASES is one case:
  WIDTH HEIGHT SCALE RE IM MAGNIFICATION ANGLE STRETCH SKEW X0 Y0 X1 Y1 X2 Y2
the document's size and anti-aliasing scale (the layer is SCALE times as large), the layer's location before
(decimal texts, angles in degrees) and the three corners (hexadecimal floats) where the old picture lies in the
new view, in window-height units around the window's centre, y pointing down; the new view lies at the inverse
corners in the old one. Each output line holds the new location:
RE IM MAGNIFICATION ANGLE STRETCH SKEW.
"""

import sys

from mpmath import mp, mpf, atan, atan2, acos, cos, sin, tan, sqrt, pi, floor, nstr

mp.dps = 60


def radians(degrees):
    return degrees * pi / 180


def degrees(radians_):
    return radians_ * 180 / pi


def format_location(x):
    """Fixed point with at most four decimals and eight significant digits, as the mapping writes them."""
    x = mpf(x)
    if x == 0:
        return mpf(0)
    digits = 8 - (int(floor(mp.log10(abs(x)))) + 1)
    digits = max(0, min(4, digits))
    return mpf(round(x * mpf(10) ** digits)) / mpf(10) ** digits


def angle_near(previous, value):
    """The equivalent of VALUE degrees nearest to PREVIOUS."""
    n = floor(previous / 360)
    d = n * 360 + value
    e = d + 360
    return e if abs(d - previous) > abs(e - previous) else d


def pixel_coordinates(x, y, width, height, location):
    re, im, magnification, angle, stretch, skew = location
    if height * 4 < width * 3:
        pixel_dist = 3 / (height * magnification)
    else:
        pixel_dist = 4 / (width * magnification)
    k = tan(-radians(skew))
    x0 = x - width // 2
    y0 = height // 2 - y
    dx = (x0 + y0 * k) / stretch
    dy = y0
    a = radians(angle)
    u = cos(a) * dx - sin(a) * dy
    v = cos(a) * dy + sin(a) * dx
    return mp.mpc(re + u * pixel_dist, im + v * pixel_dist)


def corners_to_location(left_top, right_top, right_bottom, width, height, previous):
    center = (left_top + right_bottom) / 2
    a = right_top - left_top
    angle = angle_near(previous[3], degrees(atan2(a.imag, a.real)))
    top = abs(a)
    b = abs(right_top - right_bottom)
    c2 = abs(left_top - right_bottom) ** 2
    phi = acos((top ** 2 + b ** 2 - c2) / (2 * top * b))
    sigma = phi - pi / 2
    h = b * sin(phi)
    stretch = max(width * h / (height * top), mpf("0.0001"))
    written_stretch = format_location(stretch)
    if width * 3 < height * 4:
        magnification = 4 / (stretch * top)
    else:
        magnification = 3 / h
    skew = angle_near(previous[5], degrees(atan(tan(sigma) * written_stretch)))
    return center, magnification, angle, written_stretch, skew


def inverted(corners, aspect):
    """The corners of the inverse of the affine map that takes the window's corners to CORNERS."""
    defaults = [(-aspect / 2, mpf(-0.5)), (aspect / 2, mpf(-0.5)), (aspect / 2, mpf(0.5))]
    source = mp.matrix([[x, y, 1] for x, y in defaults])
    target = mp.matrix([[x, y, 1] for x, y in corners])
    # Rows: source * M = target; the inverse map is M^-1.
    m = mp.inverse(source) * target
    back = mp.matrix([[x, y, 1] for x, y in defaults]) * mp.inverse(m)
    return [(back[i, 0], back[i, 1]) for i in range(3)]


def case(words):
    width, height, scale = (int(w) for w in words[:3])
    location = [mpf(w) for w in words[3:9]]
    corners = [(mpf(float.fromhex(words[9 + 2 * i])), mpf(float.fromhex(words[10 + 2 * i]))) for i in range(3)]
    corners = inverted(corners, mpf(width) / height)
    layer_width, layer_height = width * scale, height * scale
    points = [pixel_coordinates(scale * (width // 2 + height * x), scale * (height // 2 + height * y), layer_width,
                                layer_height, location) for x, y in corners]
    center, magnification, angle, stretch, skew = corners_to_location(*points, layer_width, layer_height, location)
    return " ".join(nstr(v, 40) for v in (center.real, center.imag, magnification, angle, stretch, skew))


def main():
    with open(sys.argv[1]) as cases:
        lines = cases.read().splitlines()
    for line in lines:
        if line.strip():
            print(case(line.split()))


if __name__ == "__main__":
    main()
