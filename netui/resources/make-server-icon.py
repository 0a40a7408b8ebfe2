#!/usr/bin/python3
"""Draws the calculation server's icon ("Server_Icon", also "_2x"): a server cabinet with two drive bays and a
small Mandelbrot set on its front, for the window, the application and the tray, at 32 and 64 pixels."""
import os
from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))


def mandelbrot(draw, box, colour):
    left, top, right, bottom = box
    for y in range(top, bottom):
        for x in range(left, right):
            c = complex(-2.1 + 2.7 * (x - left) / (right - left), -1.2 + 2.4 * (y - top) / (bottom - top))
            z = 0
            for _ in range(40):
                z = z * z + c
                if abs(z) > 2:
                    break
            else:
                draw.point((x, y), fill=colour)


def icon(size):
    s = size / 32.0
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle((4 * s, 1 * s, 28 * s - 1, 31 * s - 1), radius=3 * s, fill=(60, 70, 90, 255),
                           outline=(20, 25, 35, 255), width=max(1, round(s)))
    for row in (4, 9):
        draw.rectangle((7 * s, row * s, 25 * s - 1, (row + 3) * s - 1), fill=(150, 160, 180, 255))
        draw.rectangle((21 * s, (row + 1) * s, 23 * s - 1, (row + 2) * s - 1), fill=(80, 220, 90, 255))
    draw.rectangle((7 * s, 15 * s, 25 * s - 1, 28 * s - 1), fill=(240, 240, 230, 255))
    mandelbrot(draw, (int(7 * s), int(15 * s), int(25 * s), int(28 * s)), (30, 40, 140, 255))
    return image


icon(32).save(os.path.join(HERE, "Server_Icon.png"))
icon(64).save(os.path.join(HERE, "Server_Icon_2x.png"))
