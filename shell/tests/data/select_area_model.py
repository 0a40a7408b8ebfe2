#!/usr/bin/python3
"""A model of the selection box and of the zooms and crops made with it, written from their description alone.

Reads a JSON request on standard input and writes the answers as JSON:
  {"boxes": [{"width", "height", "dpi", "center": [x, y], "size", "stretch", "angle", "skew", "points": [[x, y]...]}],
   "zooms": [{"width", "height", "stretch", "mode"}], "crops": [{"width", "height", "stretch", "magnification",
   "center", "angle", "skew"}]}
Python's round() takes halves to the even neighbour, as the box does.
"""
import json
import math
import sys

MAX_SKEW = 1.413716694115407
TOLERANCE = 8


def mul_div(number, numerator, denominator):
    # Rounded to the nearest, halves away from zero.
    q = number * numerator
    result = (abs(q) + abs(denominator) // 2) // abs(denominator)
    return result if (q >= 0) == (denominator > 0) else -result


def min_half_size(w, h):
    if w <= 0 or 3 * w >= 4 * h:
        return 12
    return 48 * h // (3 * w)


class Box:
    def __init__(self, c):
        self.w, self.h, self.dpi = c["width"], c["height"], c["dpi"]
        self.cx, self.cy = c["center"]
        self.size, self.stretch, self.angle, self.skew = c["size"], c["stretch"], c["angle"], c["skew"]
        half_width = round(self.stretch * self.size * self.w / self.h)
        self.rect = (-half_width, -self.size, half_width, self.size)
        top = -self.size
        handle_y = top - mul_div(20, self.dpi, 96)
        self.top_handle = (round((top - handle_y) * math.tan(self.skew)), handle_y)

    def to_window(self, bx, by):
        t, c, s = math.tan(self.skew), math.cos(self.angle), math.sin(self.angle)
        x = bx + by * t
        return [self.cx + round(c * x - s * by), self.cy + round(c * by + s * x)]

    def to_box(self, x, y):
        t, c, s = math.tan(self.skew), math.cos(self.angle), math.sin(self.angle)
        dx, dy = x - self.cx, y - self.cy
        by = round(c * dy - s * dx)
        return [round(c * dx + s * dy - by * t), by]

    def corners(self):
        l, t, r, b = self.rect
        return [self.to_window(l, t), self.to_window(r, t), self.to_window(r, b), self.to_window(l, b),
                self.to_window(*self.top_handle), self.to_window(0, t)]

    def hit(self, x, y):
        px, py = self.to_box(x, y)
        l, t, r, b = self.rect
        rotation = abs(px - self.top_handle[0]) <= TOLERANCE and abs(py - self.top_handle[1]) <= TOLERANCE
        top = abs(py - t) <= TOLERANCE and l <= px <= r
        bottom = abs(py - b) <= TOLERANCE and l <= px <= r
        left = abs(px - l) <= TOLERANCE and t <= py <= b
        right = abs(px - r) <= TOLERANCE and t <= py <= b
        result = 5 if rotation else 0
        if top or bottom:
            result = 1
        if left or right:
            result = 2
        if (top and left) or (bottom and right):
            result = 3
        if (bottom and left) or (top and right):
            result = 4
        return result

    def contains(self, x, y):
        px, py = self.to_box(x, y)
        l, t, r, b = self.rect
        return l <= px < r and t <= py < b

    def cursor(self, hit):
        c, s = math.cos(self.angle), math.sin(self.angle)
        dx, dy = {1: (-s, c), 2: (c, s), 3: (c - s, c + s), 4: (c + s, s - c)}[hit]
        if abs(dy) > 2 * abs(dx):
            return "ns"
        if abs(dx) > 2 * abs(dy):
            return "we"
        return "nwse" if dx * dy >= 0 else "nesw"

    def location(self, apply_stretch):
        # The window's corners as the box moves them: initialise, magnify, stretch, skew, rotate, move, invert.
        a = self.w / self.h
        pts = [(-a / 2, -0.5), (a / 2, -0.5), (a / 2, 0.5)]
        pts = Corners(pts, a)
        pts.magnify(2 * self.size / self.h)
        if apply_stretch:
            pts.stretch(self.stretch)
        pts.skew_by(self.skew)
        pts.rotate(self.angle)
        pts.move((self.cx - self.w // 2) / self.h, (self.cy - self.h // 2) / self.h)
        pts.invert()
        return pts.p


class Corners:
    """Three corners of a view in window-height units, y down; the fourth follows."""

    def __init__(self, p, aspect):
        self.p, self.aspect = [list(q) for q in p], aspect

    def magnify(self, f):
        self.p = [[x * f, y * f] for x, y in self.p]

    def stretch(self, f):
        self.p = [[x * f, y] for x, y in self.p]

    def skew_by(self, angle):
        t = math.tan(angle)
        self.p = [[x + y * t, y] for x, y in self.p]

    def rotate(self, angle):
        c, s = math.cos(angle), math.sin(angle)
        self.p = [[c * x - s * y, c * y + s * x] for x, y in self.p]

    def move(self, dx, dy):
        self.p = [[x + dx, y + dy] for x, y in self.p]

    def invert(self):
        # Take the transformation apart (centre, angle, magnification, stretch, skew) and apply its opposite.
        (x0, y0), (x1, y1), (x2, y2) = self.p
        cx, cy = (x0 + x2) / 2, (y0 + y2) / 2
        c = Corners(self.p, self.aspect)
        c.move(-cx, -cy)
        angle = math.atan2(c.p[1][1] - c.p[0][1], c.p[1][0] - c.p[0][0])
        c.rotate(-angle)
        magnification = c.p[2][1] - c.p[1][1]
        stretch = (c.p[1][0] - c.p[0][0]) / (magnification * self.aspect)
        c.stretch(1 / stretch)
        skew = math.pi / 2 - math.atan2(c.p[2][1] - c.p[1][1], c.p[2][0] - c.p[1][0])
        a = self.aspect
        self.p = [[-a / 2, -0.5], [a / 2, -0.5], [a / 2, 0.5]]
        self.move(-cx, -cy)
        self.rotate(-angle)
        self.stretch(1 / stretch)
        self.skew_by(-skew)
        self.magnify(1 / magnification)


def zoom_in(w, h, s, mode):
    nw, nh, m = w, h, 1.0
    if mode == "resize":
        if s > 1:
            nh = round(h / s)
        else:
            nw = round(s * w)
        if h > 0.75 * w:
            if s > 1:
                m = 1 / s if h > 0.75 * w * s else 0.75 * w / h
            else:
                m = 1 / s
        elif s < 1 and h > 0.75 * w * s:
            m = h / (0.75 * w * s)
    return {"width": nw, "height": nh, "stretched": mode == "stretch", "magnify": m,
            "animated": (nw, nh) == (w, h)}


def zoom_out(w, h, s, mode):
    nw, nh, m = w, h, 1.0
    if mode == "resize":
        if s > 1:
            nw = round(w / s)
        else:
            nh = round(h * s)
        if h > 0.75 * w:
            if s < 1:
                m = 1 / s if s * h > 0.75 * w else h / (0.75 * w)
            else:
                m = 1 / s
        elif s > 1 and s * h > 0.75 * w:
            m = 0.75 * w / (h * s)
    return {"width": nw, "height": nh, "stretched": mode == "stretch", "magnify": m,
            "animated": (nw, nh) == (w, h)}


def crop(c):
    w, h, s, m = c["width"], c["height"], c["stretch"], c["magnification"]
    cx, cy = c["center"]
    if abs(c["angle"]) > 0.01 or abs(c["skew"]) > 0.01:
        r = min(h / (s * 0.75 * w), 1) if s > 1 else max(0.75 * w / h, 1)
        return {"turned": True, "width": round(s * w / m), "height": round(h / m), "magnify": 1 / (s * r)}
    half = h / (2 * m)
    hw, hh = round(half * s * w / h), round(half)
    return {"turned": False, "rect": [cx - hw, cy - hh, cx + hw, cy + hh]}


def main():
    request = json.load(sys.stdin)
    boxes = []
    for c in request.get("boxes", []):
        box = Box(c)
        points = []
        for x, y in c["points"]:
            hit = box.hit(x, y)
            points.append({"box": box.to_box(x, y), "hit": hit, "contains": box.contains(x, y),
                           "cursor": box.cursor(2 if hit == 5 else hit) if hit else ""})
        boxes.append({"corners": box.corners(), "rect": list(box.rect), "top": list(box.top_handle),
                      "window": [box.to_window(*box.to_box(x, y)) for x, y in c["points"]],
                      "min": min_half_size(box.w, box.h), "points": points,
                      "location": box.location(False), "stretched_location": box.location(True)})
    zooms = [{"in": zoom_in(z["width"], z["height"], z["stretch"], z["mode"]),
              "out": zoom_out(z["width"], z["height"], z["stretch"], z["mode"])} for z in request.get("zooms", [])]
    crops = [crop(c) for c in request.get("crops", [])]
    json.dump({"boxes": boxes, "zooms": zooms, "crops": crops}, sys.stdout)


main()
