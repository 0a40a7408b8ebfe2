#!/usr/bin/python3
"""A model of the render job's motion blur, for the tests.

    motion_blur_model.py IN OUT WIDTH HEIGHT MODE AMOUNT LTX LTY RTX RTY RBX RBY LBX LBY

IN holds the image as rows of float32 pixels R, G, B, A, IMAGE_WIDTH = WIDTH + 1 pixels a row (the blurred area is
WIDTH x HEIGHT of it); OUT gets the WIDTH x HEIGHT blurred pixels the same way, as float32. MODE is "opaque" or
"transparent": how alpha weighs in the linear-light colour average.
"""
import sys

import numpy as np

GAMMA = 2.2


def average(samples, opaque):
    """Weighted linear-light average of (colour, weight) pairs."""
    rgb, alpha, total = np.zeros(3), 0.0, 0.0
    for color, weight in samples:
        c = np.clip(color, 0.0, 1.0)
        a = c[3]
        rgb += (weight if opaque else weight * a) * c[:3] ** GAMMA
        alpha += weight * a
        total += weight
    if opaque:
        if total > 0:
            rgb, alpha = rgb / total, alpha / total
    else:
        if alpha > 0:
            rgb = rgb / alpha
        if total > 0:
            alpha = alpha / total
    return np.append(rgb ** (1 / GAMMA), alpha)


def main():
    source, out = sys.argv[1], sys.argv[2]
    width, height = int(sys.argv[3]), int(sys.argv[4])
    opaque = sys.argv[5] == "opaque"
    amount = float(sys.argv[6])
    lt, rt, rb, lb = (np.array([float(sys.argv[i]), float(sys.argv[i + 1])]) for i in range(7, 15, 2))
    image = np.fromfile(source, dtype=np.float32).reshape(-1, width + 1, 4).astype(np.float64)
    reach_limit = min(width, height) * 0.25

    def sample(fx, fy):
        if not (0 <= fx <= width - 1 and 0 <= fy <= height - 1):
            return None
        ix, iy = int(fx), int(fy)
        tx, ty = fx - ix, fy - iy
        ix2 = ix if ix == width - 1 else ix + 1
        iy2 = iy if iy == height - 1 else iy + 1
        return average([(image[iy, ix], (1 - ty) * (1 - tx)), (image[iy, ix2], (1 - ty) * tx),
                        (image[iy2, ix], ty * (1 - tx)), (image[iy2, ix2], ty * tx)], opaque)

    result = np.zeros((height, width, 4))
    for y in range(height):
        v = y / height
        for x in range(width):
            u = x / width
            d = amount * ((1 - v) * ((1 - u) * lt + u * rt) + v * ((1 - u) * lb + u * rb))
            length = float(np.hypot(d[0], d[1]))
            sigma = length / 2
            n = int(np.round(min(3 * sigma, reach_limit)))  # halves to even
            samples = [(image[y, x], 1.0)]
            if n > 0:
                ux, uy = d[0] / length, d[1] / length
            for i in range(1, n + 1):
                w = np.exp(-i * i / (2 * sigma * sigma))
                for s in (sample(x + i * ux, y + i * uy), sample(x - i * ux, y - i * uy)):
                    if s is not None:
                        samples.append((s, w))
            result[y, x] = average(samples, opaque)
    result.astype(np.float32).tofile(out)


if __name__ == "__main__":
    main()
