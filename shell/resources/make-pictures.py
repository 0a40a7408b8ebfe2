#!/usr/bin/python3
"""Draws the pictures of the About box and splash ("Splash") and of the Welcome dialog ("Welcome"): a
Mandelbrot set and a Julia set on a light ground that keeps the black texts drawn over them readable, each at its
size on a 96-DPI screen and at double size ("_2x", read as JPEG)."""
import math
import os
import sys
from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
MAX_ITERATIONS = 160
GRADIENT = [(0.0, (40, 70, 160)), (0.25, (60, 160, 220)), (0.5, (250, 250, 240)), (0.75, (250, 160, 40)),
            (1.0, (150, 30, 60))]


def gradient(t):
    t = t % 1.0
    for (a, ca), (b, cb) in zip(GRADIENT, GRADIENT[1:]):
        if t <= b:
            f = (t - a) / (b - a)
            return tuple(round(x + (y - x) * f) for x, y in zip(ca, cb))
    return GRADIENT[-1][1]


def ground(x, y, w, h):
    """A pale blue sky to white at the bottom, where the texts go."""
    f = min(1.0, y / (h * 0.8))
    return (round(214 + 41 * f), round(228 + 27 * f), 255)


def escape(zr, zi, cr, ci):
    """Smooth escape count, or None inside."""
    for n in range(MAX_ITERATIONS):
        zr, zi = zr * zr - zi * zi + cr, 2 * zr * zi + ci
        m = zr * zr + zi * zi
        if m > 256.0:
            return n + 1 - math.log(math.log(m) / 2 / math.log(2)) / math.log(2)
    return None


def paint(image, box, center, scale, julia=None):
    """Draws the set into Box (left, top, right, bottom) of Image: Center and Scale (units per pixel) place it."""
    pixels = image.load()
    w, h = image.size
    left, top, right, bottom = box
    cx, cy = (left + right) / 2, (top + bottom) / 2
    for y in range(top, bottom):
        for x in range(left, right):
            pr, pi = center[0] + (x - cx) * scale, center[1] + (y - cy) * scale
            mu = escape(pr, pi, *julia) if julia else escape(0.0, 0.0, pr, pi)
            back = ground(x, y, w, h)
            if mu is None:
                pixels[x, y] = (20, 30, 70)
                continue
            weight = max(0.0, min(1.0, (mu - 2.5) / 9.0))
            colour = gradient(math.sqrt(mu) / 4.0)
            pixels[x, y] = tuple(round(b + (c - b) * weight) for b, c in zip(back, colour))


def new_picture(w, h):
    image = Image.new("RGB", (w, h))
    pixels = image.load()
    for y in range(h):
        row = ground(0, y, w, h)
        for x in range(w):
            pixels[x, y] = row
    return image


def splash(k):
    w, h = 560 * k, 280 * k
    image = new_picture(w, h)
    scale = 2.9 / (330 * k)
    paint(image, (0, 0, 330 * k, h), (-0.62, 25 * k * scale), scale)
    draw = ImageDraw.Draw(image)
    draw.text((300 * k, 40 * k), "Zentrovarium", font=ImageFont.truetype(FONT, 30 * k), fill=(25, 35, 80))
    return image


def welcome(k):
    w, h = 150 * k, 300 * k
    image = new_picture(w, h)
    paint(image, (0, 0, w, h), (0.0, 0.0), 3.2 / h, julia=(-0.8, 0.156))
    return image


def save(image, name, k):
    # Both sizes as JPEG: the double-size one must be one, and the pictures are photographs in kind.
    suffix = "_2x" if k == 2 else ""
    image.save(os.path.join(HERE, name + suffix + ".jpg"), quality=88, optimize=True)


def main():
    for name, make in (("Splash", splash), ("Welcome", welcome)):
        large = make(2)
        save(large, name, 2)
        save(large.resize((large.width // 2, large.height // 2), Image.LANCZOS), name, 1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
