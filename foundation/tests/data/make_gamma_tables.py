#!/usr/bin/python3
"""Writes gamma_tables.txt: the two gamma lookup tables, computed independently with mpmath at 50 digits.

Line 1: the 16321 entries of linear light (0..16320) to byte; line 2: the 256 entries of byte to linear light.
Run once and commit the output: /usr/bin/python3 make_gamma_tables.py > gamma_tables.txt
"""
from mpmath import mp, mpf, nint

mp.dps = 50
INVERSE_GAMMA = mpf(0.45454545454545453)  # the double the tables are specified with
GAMMA = mpf('2.2')


def round_even(x):
    return int(nint(x))  # mpmath rounds ties to even


def main():
    linear_to_byte = [i if i < 8 else round_even(255 * (mpf(i) / 16320) ** INVERSE_GAMMA) for i in range(16321)]
    byte_to_linear = [4 * j if j < 8 else round_even(65280 * (mpf(j) / 255) ** GAMMA) for j in range(256)]
    for j in range(1, 9):
        byte_to_linear[j] += 1
    assert byte_to_linear[:9] == [0, 5, 9, 13, 17, 21, 25, 29, 33] and byte_to_linear[255] == 65280
    print(' '.join(map(str, linear_to_byte)))
    print(' '.join(map(str, byte_to_linear)))


if __name__ == '__main__':
    main()
