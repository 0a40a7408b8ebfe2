"""Whether two screenshots of a window show the same frame around their pictures.

    same_frame.py FIRST SECOND LEFT TOP WIDTH HEIGHT BOTTOM [LEFT TOP WIDTH HEIGHT]

Both screenshots must have one size, give or take a pixel. The rectangle LEFT, TOP, WIDTH, HEIGHT (the picture, in the same place in
both), the BOTTOM rows (the status bar, whose texts change between runs) and the second rectangle, when given (a
window floating over the window, whose part of a screenshot X leaves undefined), are left out. Exit code 0 when every
other pixel is the same, 1 when not (the count of differing pixels is printed), 2 on bad input.
"""
import sys

import numpy
from PIL import Image


def main():
    if len(sys.argv) not in (8, 12):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        first, second = (numpy.asarray(Image.open(path).convert("RGB")) for path in sys.argv[1:3])
        left, top, width, height, bottom = (int(value) for value in sys.argv[3:8])
        over = [int(value) for value in sys.argv[8:12]]
    except (OSError, ValueError) as error:
        print(error, file=sys.stderr)
        return 2
    if abs(first.shape[0] - second.shape[0]) > 1 or abs(first.shape[1] - second.shape[1]) > 1:
        print("the screenshots differ in size:", first.shape[1::-1], second.shape[1::-1])
        return 1
    # A window placed again at a fractional device pixel ratio may come back a device pixel smaller or larger: the
    # area both have is compared. The bars that hang from the window's bottom edge (the animation bar, the status
    # bar) are then laid out from another logical height, which rounds their edges to other device rows: below the
    # picture, only windows of one height are compared.
    rows, columns = min(first.shape[0], second.shape[0]), min(first.shape[1], second.shape[1])
    same_height = first.shape[0] == second.shape[0]
    first, second = first[:rows, :columns], second[:rows, :columns]
    differs = (first != second).any(axis=2)
    differs[top:top + height, left:left + width] = False
    if over:
        differs[max(over[1], 0):max(over[1] + over[3], 0), max(over[0], 0):max(over[0] + over[2], 0)] = False
    differs[max(rows - bottom, 0) if same_height else top + height:, :] = False
    count = int(differs.sum())
    if count:
        print(count, "pixels differ")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
