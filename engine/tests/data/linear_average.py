#!/usr/bin/python3
"""An independent model of the alpha-weighted average of four colours in linear light (gamma 2.2), for the tests.

Input (argv[1]): one line per average, sixteen numbers: four colours as red green blue alpha.
Output (argv[2]): one line per average: red green blue alpha.
"""
import math
import sys

LINEAR_RANGE = 16320
EXACT = 8
WEIGHT = 255


def round_even(x):
    r = math.floor(x + 0.5)
    return r - 1 if r - x == 0.5 and r % 2 != 0 else r


LINEAR_TO_BYTE = [i if i < EXACT else int(round_even(255 * math.pow(i / LINEAR_RANGE, 0.45454545454545453)))
                  for i in range(LINEAR_RANGE + 1)]
BYTE_TO_LINEAR = [4 * j if j < EXACT else int(round_even(65280.0 * math.pow(j / 255, 2.2))) for j in range(256)]
for j in range(1, EXACT + 1):
    BYTE_TO_LINEAR[j] += 1


def to_byte(index):
    return LINEAR_TO_BYTE[max(0, min(index, LINEAR_RANGE))]


def average(colours):
    r = g = b = a = w = 0
    for red, green, blue, alpha in colours:
        weighted = WEIGHT * alpha
        c = weighted // 255
        r += (c * BYTE_TO_LINEAR[red]) >> 8
        g += (c * BYTE_TO_LINEAR[green]) >> 8
        b += (c * BYTE_TO_LINEAR[blue]) >> 8
        a += weighted
        w += WEIGHT
    alpha = a // w
    if a < 1:
        return 0, 0, 0, alpha
    return to_byte(r * LINEAR_RANGE // a), to_byte(g * LINEAR_RANGE // a), to_byte(b * LINEAR_RANGE // a), alpha


with open(sys.argv[1]) as source, open(sys.argv[2], 'w') as out:
    for line in source:
        n = list(map(int, line.split()))
        out.write('%d %d %d %d\n' % average([n[k:k + 4] for k in range(0, 16, 4)]))
