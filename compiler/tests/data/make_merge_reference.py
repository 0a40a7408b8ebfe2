#!/usr/bin/python3
"""Writes merge_reference.txt: colour addition, subtraction and the merge modes that work channel by channel, on
random colours, computed in double from the singles and rounded to single, as the routines do.

Each line: the routine's name, then the twelve singles of A, B and the result (R, G, B, alpha each) as the
hexadecimal bits of the single.

Run from this folder: /usr/bin/python3 make_merge_reference.py
"""

import random
import struct


def single(x):
    """x rounded to the nearest single."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def bits(x):
    return "%08X" % struct.unpack("<I", struct.pack("<f", x))[0]


def channels(rule):
    """A merge of red, green and blue by rule (a under, b on top); the result takes B's alpha."""
    return lambda a, b: [single(rule(x, y)) for x, y in zip(a[:3], b[:3])] + [b[3]]


MERGES = {
    "rtcolAdd": lambda a, b: [single(x + y) for x, y in zip(a, b)],
    "rtcolSub": lambda a, b: [single(x - y) for x, y in zip(a, b)],
    "rtcolMergeNormal": lambda a, b: list(b),
    "rtcolMergeMultiply": channels(lambda a, b: a * b),
    "rtcolMergeScreen": channels(lambda a, b: 1 - (1 - a) * (1 - b)),
    "rtcolMergeOverlay": channels(lambda a, b: 2 * a * b if a < 0.5 else 1 - 2 * (1 - b) * (1 - a)),
    "rtcolMergeSoftLight": channels(lambda a, b: (b + 0.5) * a if b < 0.5 else 1 - (1.5 - b) * (1 - a)),
    "rtcolMergeHardLight": channels(lambda a, b: 2 * a * b if b < 0.5 else 1 - 2 * (1 - b) * (1 - a)),
    "rtcolMergeDarken": channels(lambda a, b: b if a > b else a),
    "rtcolMergeLighten": channels(lambda a, b: b if b > a else a),
    "rtcolMergeDifference": channels(lambda a, b: abs(b - a)),
    "rtcolMergeAddition": channels(lambda a, b: min(a + b, 1.0)),
    "rtcolMergeSubtraction": channels(lambda a, b: max(a - b, 0.0)),
    "rtcolMergeRed": lambda a, b: [b[0], a[1], a[2], b[3]],
    "rtcolMergeGreen": lambda a, b: [a[0], b[1], a[2], b[3]],
    "rtcolMergeBlue": lambda a, b: [a[0], a[1], b[2], b[3]],
}

generator = random.Random(20)


def colour():
    return [single(generator.uniform(-0.25, 1.25)) for _ in range(4)]


with open("merge_reference.txt", "w") as out:
    for name, merge in MERGES.items():
        for _ in range(25):
            a, b = colour(), colour()
            out.write(" ".join([name] + [bits(v) for v in a + b + merge(a, b)]) + "\n")
