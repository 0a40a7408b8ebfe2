#!/usr/bin/env python3
"""The opacity bar's interior, column by column: stripes of the given width, silver for even and white for odd
stripe numbers, each column blended towards black by its distance from the left edge. One query a line,
"<width> <stripe width>"; the answer is the columns' colours as rrggbb, left to right."""
import sys

SILVER, WHITE = (192, 192, 192), (255, 255, 255)


def column(x, width, stripe):
    base = SILVER if (x // stripe) % 2 == 0 else WHITE
    weight = x * 255 // width
    # black weighs Weight, the stripe colour 255 - Weight
    return tuple((0 * weight + c * (255 - weight)) // 255 for c in base)


for line in sys.stdin:
    width, stripe = map(int, line.split())
    print(" ".join("%02x%02x%02x" % column(x, width, stripe) for x in range(width)))
