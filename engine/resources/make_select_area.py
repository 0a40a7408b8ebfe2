#!/usr/bin/python3
"""Draws the selection box images of the accelerated display: SelectArea.png (256 x 256) and SelectArea_2x.png
(512 x 512), RGBA. The display cuts them at fixed fractions of their size and stretches the parts around the
selection: everything outside the box's edge (at 1/8 of the size) is a half-transparent shade, the edge itself a
white line with dark borders, the middle of each side carries a handle, and the inside is clear.

Run by hand when the drawing changes: /usr/bin/python3 make_select_area.py (writes beside itself)."""

import os

from PIL import Image

SHADE = (0, 0, 0, 128)
LINE = (255, 255, 255, 255)
LINE_BORDER = (32, 32, 32, 255)
CLEAR = (0, 0, 0, 0)


def draw(size):
    unit = size / 256.0
    edge = size / 8.0  # the selection's edge: the display puts the box's border of size / 4 around it
    half_line = 1.0 * unit
    border = 1.0 * unit
    handle = (0.47 * size, 0.53 * size)  # inside the handle cut 0.465 .. 0.535
    handle_depth = 4.0 * unit
    image = Image.new("RGBA", (size, size), CLEAR)
    pixels = image.load()
    for y in range(size):
        for x in range(size):
            cx, cy = x + 0.5, y + 0.5
            # distance outside the box edge (positive outside), per axis
            dx = max(edge - cx, cx - (size - edge))
            dy = max(edge - cy, cy - (size - edge))
            d = max(dx, dy)
            on_line = abs(d) <= half_line and dx <= half_line and dy <= half_line
            near_line = abs(d) <= half_line + border and dx <= half_line + border and dy <= half_line + border
            in_handle = False
            for along, across in ((cx, dy), (cy, dx)):
                if handle[0] <= along <= handle[1] and abs(across) <= handle_depth:
                    in_handle = True
            if on_line or in_handle:
                pixels[x, y] = LINE
            elif near_line:
                pixels[x, y] = LINE_BORDER
            elif d > 0:
                pixels[x, y] = SHADE
    return image


if __name__ == "__main__":
    folder = os.path.dirname(os.path.abspath(__file__))
    draw(256).save(os.path.join(folder, "SelectArea.png"))
    draw(512).save(os.path.join(folder, "SelectArea_2x.png"))
