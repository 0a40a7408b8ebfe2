#!/usr/bin/python3
"""Draws the main form's image strips from menu-images.txt: 16 and 32 pixel images, each also at double size."""
import math
import os
from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
COUNT = 106


def draw(picture, d, s):
    """Draws Picture into a square of S pixels (drawn on a 0..16 grid scaled by S / 16)."""
    k = s / 16.0

    def box(x0, y0, x1, y1):
        return [round(x0 * k), round(y0 * k), round(x1 * k) - 1, round(y1 * k) - 1]

    ink, paper, accent = (40, 40, 60, 255), (250, 250, 245, 255), (40, 110, 200, 255)
    w = max(1, round(k))
    if picture == "new":
        d.polygon([(3 * k, 1 * k), (10 * k, 1 * k), (13 * k, 4 * k), (13 * k, 15 * k - 1), (3 * k, 15 * k - 1)],
                  fill=paper, outline=ink)
        d.line([(5 * k, 6 * k), (11 * k, 6 * k)], fill=accent, width=w)
        d.line([(5 * k, 9 * k), (11 * k, 9 * k)], fill=accent, width=w)
    elif picture == "open":
        d.rectangle(box(1, 4, 14, 14), fill=(230, 190, 80, 255), outline=ink)
        d.polygon([(3 * k, 7 * k), (15 * k, 7 * k), (13 * k, 14 * k), (1 * k, 14 * k)], fill=(250, 215, 110, 255),
                  outline=ink)
    elif picture == "browse":
        d.ellipse(box(1, 1, 11, 11), fill=paper, outline=ink, width=w)
        d.line([(9 * k, 9 * k), (15 * k, 15 * k)], fill=ink, width=2 * w)
    elif picture == "save":
        d.rectangle(box(1, 1, 15, 15), fill=accent, outline=ink)
        d.rectangle(box(4, 1, 12, 6), fill=paper)
        d.rectangle(box(3, 9, 13, 15), fill=(220, 220, 220, 255))
    elif picture == "about":
        d.ellipse(box(1, 1, 15, 15), fill=accent, outline=ink)
        d.rectangle(box(7, 7, 9, 12), fill=paper)
        d.rectangle(box(7, 4, 9, 6), fill=paper)
    elif picture == "preferences":
        d.ellipse(box(2, 2, 14, 14), fill=(150, 150, 160, 255), outline=ink, width=w)
        d.ellipse(box(6, 6, 10, 10), fill=paper, outline=ink)
    elif picture == "help":
        d.ellipse(box(1, 1, 15, 15), fill=(60, 160, 90, 255), outline=ink)
        d.arc(box(5, 3, 11, 9), 180, 90, fill=paper, width=2 * w)
        d.rectangle(box(7, 9, 9, 11), fill=paper)
        d.rectangle(box(7, 12, 9, 14), fill=paper)
    elif picture == "eyedropper":
        # A pipette, its tip at the bottom left where the value is taken.
        d.line([(2.5 * k, 13.5 * k), (10 * k, 6 * k)], fill=ink, width=2 * w)
        d.line([(2 * k, 14 * k), (4 * k, 12 * k)], fill=accent, width=2 * w)
        d.line([(8 * k, 4 * k), (12 * k, 8 * k)], fill=ink, width=2 * w)
        d.ellipse(box(10, 1, 15, 6), fill=ink)
    elif picture == "explore":
        # A cross-hair with four arrow heads: the value is tried out around the point.
        d.line([(8 * k, 2 * k), (8 * k, 14 * k)], fill=accent, width=w)
        d.line([(2 * k, 8 * k), (14 * k, 8 * k)], fill=accent, width=w)
        for tip, left, right in (((8, 0.5), (5, 3.5), (11, 3.5)), ((8, 15.5), (5, 12.5), (11, 12.5)),
                                 ((0.5, 8), (3.5, 5), (3.5, 11)), ((15.5, 8), (12.5, 5), (12.5, 11))):
            d.polygon([(x * k, y * k) for x, y in (tip, left, right)], fill=accent)
        d.ellipse(box(5, 5, 11, 11), outline=ink, width=w)
    elif picture == "trace-error":
        # A red disc with an exclamation mark: the formula has a compile error to trace.
        d.ellipse(box(1, 1, 15, 15), fill=(200, 40, 40, 255), outline=ink)
        d.rectangle(box(7, 3, 9, 10), fill=paper)
        d.rectangle(box(7, 11, 9, 13), fill=paper)
    elif picture == "enabled":
        # A check mark: the transformation takes part.
        d.line([(3 * k, 8 * k), (6.5 * k, 12 * k), (13 * k, 3.5 * k)], fill=(40, 140, 60, 255), width=2 * w,
               joint="curve")
    elif picture == "gradient":
        for x in range(2, 14):
            t = (x - 2) / 11
            d.rectangle(box(x, 3, x + 1, 13), fill=(round(40 + 200 * t), round(110 + 80 * t), round(200 - 160 * t), 255))
        d.rectangle(box(2, 3, 14, 13), outline=ink)
    elif picture in COMMAND_PICTURES:
        draw_command(picture, d, k, box, ink, paper, accent, w)
    elif picture.startswith("connection-"):
        draw_connection(picture[len("connection-"):], d, k, box, ink, paper, accent, w)
    elif picture in ANIMATION_PICTURES:
        draw_animation(picture, d, k, box, ink, accent, w)
    elif picture.startswith("render-"):
        draw_render(picture[len("render-"):], d, k, box, ink, paper, accent, w)
    elif picture.startswith("timeline-"):
        draw_timeline(picture[len("timeline-"):], d, k, box, ink, paper, accent, w)
    else:
        raise SystemExit("no picture named " + picture)


COMMAND_PICTURES = ("undo", "redo", "cut", "copy", "paste", "delete", "normal-mode", "select-mode", "switch-mode",
                    "render-to-disk", "save-parameters")


def draw_command(picture, d, k, box, ink, paper, accent, w):
    """The edit commands and the fractal window's mouse modes, Render to Disk and Save Parameters."""
    green, red = (50, 150, 70, 255), (205, 45, 40, 255)

    def page(x0, y0, x1, y1):
        # A sheet with two lines of text.
        d.rectangle(box(x0, y0, x1, y1), fill=paper, outline=ink)
        for y in (y0 + 3, y0 + 6):
            if y + 1 < y1:
                d.line([((x0 + 2) * k, y * k), ((x1 - 2) * k, y * k)], fill=accent, width=w)

    if picture in ("undo", "redo"):
        # An arrow bending back over the top: to the left for undo, to the right for redo.
        def m(x):
            return x if picture == "undo" else 16 - x
        left, right = sorted((m(3.5), m(13.5)))
        d.arc([left * k, 4 * k, right * k, 14 * k], 180, 360, fill=accent, width=2 * w)
        d.line([(m(13.5) * k - w, 9 * k), (m(13.5) * k - w, 13 * k)], fill=accent, width=2 * w)
        d.polygon([(m(0.5) * k, 8 * k), (m(6.5) * k, 8 * k), (m(3.5) * k, 12.5 * k)], fill=accent, outline=ink)
    elif picture == "cut":
        # Scissors: two blades crossing over two handles.
        d.line([(5 * k, 1 * k), (11 * k, 10.5 * k)], fill=ink, width=w + 1)
        d.line([(11 * k, 1 * k), (5 * k, 10.5 * k)], fill=ink, width=w + 1)
        d.ellipse(box(1.5, 9.5, 7, 15), outline=red, width=w + 1)
        d.ellipse(box(9, 9.5, 14.5, 15), outline=red, width=w + 1)
    elif picture == "copy":
        page(1, 1, 10, 12)
        page(6, 4, 15, 15)
    elif picture == "paste":
        # A page on a clipboard.
        d.rectangle(box(1, 2, 12, 15), fill=(200, 160, 90, 255), outline=ink)
        d.rectangle(box(4, 1, 9, 4), fill=(150, 150, 160, 255), outline=ink)
        page(6, 6, 15, 15)
    elif picture == "delete":
        d.line([(3 * k, 3 * k), (13 * k, 13 * k)], fill=red, width=3 * w)
        d.line([(13 * k, 3 * k), (3 * k, 13 * k)], fill=red, width=3 * w)
    elif picture == "normal-mode":
        # The mouse pointer: dragging zooms, pans and rotates.
        d.polygon([(3 * k, 1 * k), (3 * k, 13 * k), (6 * k, 10 * k), (8.5 * k, 15 * k), (10.5 * k, 14 * k),
                   (8 * k, 9 * k), (12 * k, 9 * k)], fill=paper, outline=ink)
    elif picture == "select-mode":
        # A dashed zoom box with its centre.
        for x0, y0, x1, y1 in ((1, 3, 15, 3), (1, 13, 15, 13), (1, 3, 1, 13), (15, 3, 15, 13)):
            steps = round(max(x1 - x0, y1 - y0) / 2)
            for i in range(0, steps, 2):
                a, b = i / steps, min(1, (i + 1) / steps)
                d.line([((x0 + (x1 - x0) * a) * k, (y0 + (y1 - y0) * a) * k),
                        ((x0 + (x1 - x0) * b) * k, (y0 + (y1 - y0) * b) * k)], fill=ink, width=w)
        d.line([(6 * k, 8 * k), (10 * k, 8 * k)], fill=accent, width=w)
        d.line([(8 * k, 6 * k), (8 * k, 10 * k)], fill=accent, width=w)
    elif picture == "switch-mode":
        # Two arrows in opposite directions: to the related fractal and back.
        d.line([(2 * k, 5 * k), (11 * k, 5 * k)], fill=accent, width=2 * w)
        d.polygon([(15 * k, 5 * k), (10 * k, 1.5 * k), (10 * k, 8.5 * k)], fill=accent, outline=ink)
        d.line([(5 * k, 11 * k), (14 * k, 11 * k)], fill=green, width=2 * w)
        d.polygon([(1 * k, 11 * k), (6 * k, 7.5 * k), (6 * k, 14.5 * k)], fill=green, outline=ink)
    elif picture == "render-to-disk":
        # An arrow down into a drive: the picture is calculated into a file.
        d.rectangle(box(1, 10, 15, 15), fill=(150, 150, 160, 255), outline=ink)
        d.rectangle(box(11, 12, 13, 13), fill=green)
        d.rectangle(box(6, 1, 10, 6), fill=accent)
        d.polygon([(3 * k, 5.5 * k), (13 * k, 5.5 * k), (8 * k, 10 * k)], fill=accent, outline=ink)
    elif picture == "save-parameters":
        # A page of parameter text with the save picture's disk over its corner.
        page(1, 1, 11, 14)
        d.rectangle(box(7, 7, 15, 15), fill=accent, outline=ink)
        d.rectangle(box(9, 7, 13, 10), fill=paper)
        d.rectangle(box(9, 12, 13, 15), fill=(220, 220, 220, 255))
    else:
        raise SystemExit("no picture named " + picture)


def draw_render(picture, d, k, box, ink, paper, accent, w):
    """The Render to Disk window's buttons (but Delete) and the kinds and running mark of its jobs."""
    green = (50, 150, 70, 255)

    def sheet(x0, y0, x1, y1):
        # A page with a small picture on it.
        d.rectangle(box(x0, y0, x1, y1), fill=paper, outline=ink)
        d.rectangle(box(x0 + 2, y0 + 2, x1 - 2, y1 - 4), fill=accent)

    if picture == "parameters":
        sheet(3, 1, 14, 15)
    elif picture == "parameter-file":
        # Several pages: a file of parameter sets.
        d.rectangle(box(5, 1, 15, 11), fill=paper, outline=ink)
        d.rectangle(box(3, 3, 13, 13), fill=paper, outline=ink)
        sheet(1, 5, 11, 15)
    elif picture == "running":
        # A gear: the job calculates.
        for i in range(8):
            x, y = 8 + 6 * math.cos(i * math.pi / 4), 8 + 6 * math.sin(i * math.pi / 4)
            d.ellipse(box(x - 1.5, y - 1.5, x + 1.5, y + 1.5), fill=green)
        d.ellipse(box(3, 3, 13, 13), fill=green, outline=ink, width=w)
        d.ellipse(box(6, 6, 10, 10), fill=paper, outline=ink)
    elif picture == "add":
        d.rectangle(box(6.5, 2, 9.5, 14), fill=green, outline=ink)
        d.rectangle(box(2, 6.5, 14, 9.5), fill=green, outline=ink)
        d.rectangle(box(7, 7, 9, 9), fill=green)
    elif picture == "start":
        d.polygon([(4 * k, 2 * k), (14 * k, 8 * k), (4 * k, 14 * k)], fill=green, outline=ink)
    elif picture == "pause":
        d.rectangle(box(3, 2, 7, 14), fill=accent, outline=ink)
        d.rectangle(box(9, 2, 13, 14), fill=accent, outline=ink)
    else:
        raise SystemExit("no picture named render-" + picture)


def draw_connection(state, d, k, box, ink, paper, accent, w):
    """A server (a small computer) for the Network window; the state adds a mark or a colour."""
    if state in ("add", "delete"):
        colour = (50, 150, 70, 255) if state == "add" else (200, 50, 40, 255)
        d.rectangle(box(2, 7, 14, 10), fill=colour, outline=ink)
        if state == "add":
            d.rectangle(box(6.5, 3, 9.5, 14), fill=colour, outline=ink)
            d.rectangle(box(3, 8, 13, 9), fill=colour)
        return
    screens = {"active": (150, 150, 160, 255), "connecting": (240, 200, 60, 255), "failed": (210, 60, 50, 255),
               "connected": (70, 170, 80, 255), "calculating": accent}
    d.rectangle(box(1, 2, 15, 12), fill=(225, 225, 220, 255), outline=ink)
    d.rectangle(box(3, 4, 13, 10), fill=screens[state])
    d.rectangle(box(5, 12, 11, 15), fill=(225, 225, 220, 255), outline=ink)
    if state == "calculating":
        d.line([(4 * k, 9 * k), (7 * k, 6 * k), (9 * k, 8 * k), (12 * k, 5 * k)], fill=paper, width=w)
    elif state == "failed":
        d.line([(5 * k, 5 * k), (11 * k, 9 * k)], fill=paper, width=w)
        d.line([(11 * k, 5 * k), (5 * k, 9 * k)], fill=paper, width=w)


ANIMATION_PICTURES = ("animate", "play", "previous-key", "next-key", "time-settings", "timeline", "cycle-backward",
                      "cycle-forward")


def draw_animation(picture, d, k, box, ink, accent, w):
    """The animation bar's and the Color Cycling window's buttons."""
    green, red, key = (50, 150, 70, 255), (205, 45, 40, 255), (240, 190, 40, 255)

    def diamond(x, y, r, fill):
        d.polygon([(x * k, (y - r) * k), ((x + r) * k, y * k), (x * k, (y + r) * k), ((x - r) * k, y * k)], fill=fill,
                  outline=ink)

    if picture == "animate":
        # Recording: a red dot.
        d.ellipse(box(2, 2, 14, 14), fill=red, outline=ink, width=w)
    elif picture == "play":
        d.polygon([(4 * k, 2 * k), (14 * k, 8 * k), (4 * k, 14 * k)], fill=green, outline=ink)
    elif picture in ("previous-key", "next-key"):
        # A triangle towards a key: the key the frame moves to.
        if picture == "previous-key":
            d.polygon([(14 * k, 3 * k), (7 * k, 8 * k), (14 * k, 13 * k)], fill=accent, outline=ink)
            diamond(4, 8, 3, key)
        else:
            d.polygon([(2 * k, 3 * k), (9 * k, 8 * k), (2 * k, 13 * k)], fill=accent, outline=ink)
            diamond(12, 8, 3, key)
    elif picture == "time-settings":
        # A clock face.
        d.ellipse(box(1, 1, 15, 15), fill=(250, 250, 245, 255), outline=ink, width=w)
        d.line([(8 * k, 8 * k), (8 * k, 3.5 * k)], fill=ink, width=w)
        d.line([(8 * k, 8 * k), (11.5 * k, 10 * k)], fill=accent, width=w)
    elif picture == "timeline":
        # Rows of a timeline with their keys.
        for y in (4, 8, 12):
            d.line([(1 * k, y * k), (15 * k, y * k)], fill=ink, width=w)
        diamond(5, 4, 2, key)
        diamond(11, 8, 2, key)
        diamond(7, 12, 2, key)
    elif picture in ("cycle-backward", "cycle-forward"):
        # A circling arrow: the colours run round the gradient.
        colours = [(220, 60, 50, 255), (240, 190, 40, 255), (60, 170, 80, 255), (40, 110, 200, 255)]
        # The circle open at the top (angles clockwise from three o'clock), the arrow head at one open end.
        for i, colour in enumerate(colours):
            d.arc(box(2, 2, 14, 14), 300 + 75 * i, 300 + 75 * (i + 1), fill=colour, width=2 * w)
        if picture == "cycle-forward":
            d.polygon([(4.5 * k, 0.3 * k), (8.5 * k, 2.8 * k), (4.5 * k, 5.3 * k)], fill=ink)
        else:
            d.polygon([(11.5 * k, 0.3 * k), (7.5 * k, 2.8 * k), (11.5 * k, 5.3 * k)], fill=ink)
    else:
        raise SystemExit("no picture named " + picture)


def draw_timeline(picture, d, k, box, ink, paper, accent, w):
    """The Timeline window's buttons and the kinds of its tree's rows."""
    key, red = (240, 190, 40, 255), (205, 45, 40, 255)

    def diamond(x, y, r, fill):
        d.polygon([(x * k, (y - r) * k), ((x + r) * k, y * k), (x * k, (y + r) * k), ((x - r) * k, y * k)], fill=fill,
                  outline=ink)

    def magnifier():
        d.ellipse(box(1, 1, 11, 11), fill=paper, outline=ink, width=w)
        d.line([(9.5 * k, 9.5 * k), (15 * k, 15 * k)], fill=ink, width=2 * w)

    def triangle(x, fill):
        d.polygon([(x * k, 6 * k), ((x + 3.5) * k, 13 * k), ((x - 3.5) * k, 13 * k)], fill=fill, outline=ink)

    if picture in ("zoom-in", "zoom-out", "reset-view"):
        magnifier()
        if picture == "reset-view":
            d.rectangle(box(4, 4, 8, 8), outline=accent, width=w)
        else:
            d.line([(3.5 * k, 6 * k), (8.5 * k, 6 * k)], fill=accent, width=w)
            if picture == "zoom-in":
                d.line([(6 * k, 3.5 * k), (6 * k, 8.5 * k)], fill=accent, width=w)
    elif picture == "insert-key":
        # A key with a plus: one more key.
        d.line([(1 * k, 10 * k), (15 * k, 10 * k)], fill=ink, width=w)
        diamond(7, 10, 4, key)
        d.line([(12 * k, 1 * k), (12 * k, 7 * k)], fill=accent, width=2 * w)
        d.line([(9 * k, 4 * k), (15 * k, 4 * k)], fill=accent, width=2 * w)
    elif picture == "delete-selection":
        d.line([(1 * k, 10 * k), (15 * k, 10 * k)], fill=ink, width=w)
        diamond(7, 10, 4, key)
        d.line([(9.5 * k, 1.5 * k), (14.5 * k, 6.5 * k)], fill=red, width=2 * w)
        d.line([(9.5 * k, 6.5 * k), (14.5 * k, 1.5 * k)], fill=red, width=2 * w)
    elif picture in ("value", "parameter"):
        # A row of a single value with its key; a parameter's row is the formula's colour.
        d.line([(1 * k, 8 * k), (15 * k, 8 * k)], fill=ink, width=w)
        diamond(8, 8, 4, key if picture == "value" else accent)
    elif picture == "location":
        d.ellipse(box(3, 3, 13, 13), outline=ink, width=w)
        d.line([(8 * k, 1 * k), (8 * k, 15 * k)], fill=accent, width=w)
        d.line([(1 * k, 8 * k), (15 * k, 8 * k)], fill=accent, width=w)
    elif picture == "mapping":
        # A bent grid: the plane mapped.
        for i in (2, 7, 12):
            d.line([(i * k, 2 * k), ((i + 2) * k, 14 * k)], fill=ink, width=w)
            d.line([(2 * k, i * k), (14 * k, (i + 1) * k)], fill=accent, width=w)
    elif picture == "transformation":
        d.arc(box(2, 3, 14, 15), 180, 360, fill=ink, width=2 * w)
        d.polygon([(11 * k, 7 * k), (15.5 * k, 7 * k), (13.5 * k, 11 * k)], fill=ink)
    elif picture == "formula":
        # An f: the fractal formula.
        d.arc(box(6, 1, 14, 9), 180, 300, fill=ink, width=2 * w)
        d.line([(7 * k, 4.5 * k), (5 * k, 15 * k)], fill=ink, width=2 * w)
        d.line([(3 * k, 7 * k), (11 * k, 7 * k)], fill=accent, width=w)
    elif picture == "coloring":
        colours = [(220, 60, 50, 255), (240, 190, 40, 255), (60, 170, 80, 255), (40, 110, 200, 255)]
        for i, colour in enumerate(colours):
            d.pieslice(box(1, 1, 15, 15), 90 * i, 90 * (i + 1), fill=colour)
        d.ellipse(box(1, 1, 15, 15), outline=ink, width=w)
    elif picture in ("color-points", "opacity-points"):
        # The control points under a gradient bar.
        if picture == "color-points":
            d.rectangle(box(1, 1, 15, 5), fill=accent, outline=ink)
            triangle(4, (220, 60, 50, 255))
            triangle(12, key)
        else:
            d.rectangle(box(1, 1, 15, 5), fill=(200, 200, 200, 255), outline=ink)
            triangle(4, (90, 90, 90, 255))
            triangle(12, (230, 230, 230, 255))
    elif picture == "control-point":
        triangle(8, key)
    else:
        raise SystemExit("no picture named " + picture)


def strip(size, entries, name):
    image = Image.new("RGBA", (size * COUNT, size), (0, 0, 0, 0))
    for index, picture in entries:
        cell = Image.new("RGBA", (size, size), (0, 0, 0, 0))
        draw(picture, ImageDraw.Draw(cell), size)
        image.paste(cell, (index * size, 0))
    image.save(os.path.join(HERE, name + ".png"), optimize=True)


def main():
    entries = []
    with open(os.path.join(HERE, "menu-images.txt")) as manifest:
        for line in manifest:
            line = line.strip()
            if line and not line.startswith("#"):
                index, picture = line.split()
                entries.append((int(index), picture))
    strip(16, entries, "MainForm_MenuImages")
    strip(32, entries, "MainForm_MenuImages_2x")
    strip(32, entries, "MainForm_LargeImages")
    strip(64, entries, "MainForm_LargeImages_2x")


main()
