#!/usr/bin/python3
"""Writes extended_text_table.txt, the reference for the text form of 80-bit numbers.

Computed independently of the C++ code: exact rationals for the decimal exponent and the final rounding, mpmath
at a 64-bit mantissa (rounding to nearest) for the power of ten, the scaling product and the digit-by-digit
mantissa of a text. Lines:
  F <80-bit pattern, 20 hex digits> <digits> <text>     ExtendedToTextDigits(value, digits) = text
  P <text, blanks as '_'> <80-bit pattern or FAIL>       TextToExtended(text)
Run once and commit the output: /usr/bin/python3 make_extended_text_table.py > extended_text_table.txt
"""
import random
from fractions import Fraction

import mpmath
from mpmath import mpf
from mpmath.libmp import from_man_exp, from_rational

mpmath.mp.prec = 64
BIAS = 16383
LOWEST_BIT = -16445
MAX_BIASED = 0x7FFF
M64 = (1 << 64) - 1


def pow2(e):
    return Fraction(2) ** e


def pow10_rounded(k):
    """10^k rounded once to a 64-bit mantissa."""
    if k >= 0:
        return mpf(from_rational(10 ** k, 1, 64, 'n'))
    return mpf(from_rational(1, 10 ** -k, 64, 'n'))


def exact(x):
    """The exact rational value of an mpf."""
    man, exp = x.man_exp
    return Fraction(int(man)) * pow2(int(exp))


def decode(bits):
    man = bits & M64
    top = bits >> 64
    neg = (top >> 15) & 1
    biased = top & MAX_BIASED
    if biased == MAX_BIASED:
        return neg, 'INF' if (man << 1) & M64 == 0 else 'NAN', 0, 0
    if biased != 0 and man >> 63 == 0:
        return neg, 'NAN', 0, 0
    return neg, None, man, LOWEST_BIT if biased == 0 else biased - BIAS - 63


def encode(neg, q):
    """Rounds the non-negative rational q once into the 80-bit format; None on overflow."""
    if q == 0:
        return neg << 79
    e2 = q.numerator.bit_length() - q.denominator.bit_length() - 64
    while q / pow2(e2) >= 2 ** 64:
        e2 += 1
    while q / pow2(e2) < 2 ** 63:
        e2 -= 1
    e2 = max(e2, LOWEST_BIT)
    m = round(q / pow2(e2))  # ties to even
    if m == 2 ** 64:
        m, e2 = 2 ** 63, e2 + 1
    biased = e2 + BIAS + 63 if m >= 2 ** 63 else 0
    if biased >= MAX_BIASED:
        return None
    return (neg << 79) | (biased << 64) | m


def decimal_exponent(x):
    """E with 10^(E-1) <= x < 10^E."""
    with mpmath.workprec(100):
        e = int(mpmath.floor(mpmath.log10(mpf(x.numerator) / mpf(x.denominator)))) + 1
    while x >= Fraction(10) ** e:
        e += 1
    while x < Fraction(10) ** (e - 1):
        e -= 1
    return e


def to_text(bits, digits):
    precision = min(max(digits, 2), 18)
    neg, special, man, exp2 = decode(bits)
    sign = '-' if neg else ''
    if special:
        return sign + special
    if man == 0:
        return sign + '0'
    e = decimal_exponent(Fraction(man) * pow2(exp2))
    product = mpf(from_man_exp(man, exp2)) * pow10_rounded(18 - e)
    n = round(exact(product))
    assert 10 ** 17 <= n <= 10 ** 18, (bits, n)
    if n == 10 ** 18:
        ds, e = '1', e + 1
    else:
        ds = str(n)
    if len(ds) > precision:
        up = ds[precision] >= '5'
        ds = ds[:precision]
        if up:
            v = int(ds) + 1
            if len(str(v)) > precision:
                ds, e = '1', e + 1
            else:
                ds = str(v)
    ds = ds.rstrip('0')
    if e > precision or e < -3:
        text = ds[0] + ('.' + ds[1:] if len(ds) > 1 else '') + 'E' + ('-' if e - 1 < 0 else '') + str(abs(e - 1))
    elif e <= 0:
        text = '0' + ('.' + '0' * -e + ds if ds else '')
    else:
        text = ds[:e] + '0' * (e - len(ds)) + ('.' + ds[e:] if len(ds) > e else '')
    return sign + text


def parse(text):
    """The 80-bit pattern of a text, or None when the parse fails."""
    s = text.strip(' ')
    i, neg = 0, 0
    if s[:1] in ('+', '-'):
        neg = 1 if s[0] == '-' else 0
        i = 1
    m = mpf(0)
    fraction, any_digit = 0, False
    while i < len(s) and s[i].isdigit():
        m = m * 10 + int(s[i])
        i, any_digit = i + 1, True
    if i < len(s) and s[i] == '.':
        i += 1
        while i < len(s) and s[i].isdigit():
            m = m * 10 + int(s[i])
            i, any_digit, fraction = i + 1, True, fraction + 1
    if not any_digit:
        return None
    exponent = 0
    if i < len(s) and s[i] in 'Ee':
        i += 1
        eneg = s[i:i + 1] == '-'
        if s[i:i + 1] in ('+', '-'):
            i += 1
        start = i
        while i < len(s) and s[i].isdigit():
            i += 1
        if i == start:
            return None
        exponent = min(int(s[start:i]), 4999) * (-1 if eneg else 1)
    if i != len(s):
        return None
    power = exponent - fraction
    if m == 0:
        return neg << 79
    p = exact(pow10_rounded(abs(power)))
    value = exact(m) * p if power >= 0 else exact(m) / p
    return encode(neg, value)


def random_text(rng):
    n = rng.randint(1, 25)
    ds = ''.join(rng.choice('0123456789') for _ in range(n))
    if rng.random() < 0.5:
        cut = rng.randint(0, n)
        ds = ds[:cut] + '.' + ds[cut:]
        if ds == '.':
            ds = '0.5'
    text = rng.choice(['', '-', '+']) + ds
    if rng.random() < 0.7:
        text += rng.choice('Ee') + rng.choice(['', '-', '+']) + str(rng.choice(
            [rng.randint(0, 40), rng.randint(0, 5100), rng.randint(4900, 4960), rng.randint(4920, 4940)]))
    if rng.random() < 0.2:
        text = ' ' * rng.randint(1, 2) + text + ' ' * rng.randint(0, 2)
    return text


def main():
    rng = random.Random(20261214)
    values = []
    # Random bit patterns over the whole exponent range, normal and denormal, both signs.
    for _ in range(1500):
        biased = rng.randint(1, MAX_BIASED - 1)
        values.append((rng.randint(0, 1) << 79) | (biased << 64) | (1 << 63) | rng.getrandbits(63))
    for _ in range(200):
        values.append((rng.randint(0, 1) << 79) | rng.getrandbits(rng.randint(1, 63)))
    # Numbers of ordinary size, where parameter texts live.
    for _ in range(800):
        biased = BIAS + rng.randint(-70, 70)
        values.append((rng.randint(0, 1) << 79) | (biased << 64) | (1 << 63) | rng.getrandbits(63))
    # Extremes and special values.
    values += [1, (1 << 63) - 1, (1 << 64) | (1 << 63), ((MAX_BIASED - 1) << 64) | M64, 0, 1 << 79,
               MAX_BIASED << 64 | 1 << 63, (1 << 79) | MAX_BIASED << 64 | 1 << 63, MAX_BIASED << 64 | 3 << 62]
    # Decimal numbers and their neighbours: carries, and the borders between plain and scientific form.
    for t in ['1.5', '0.0001', '0.00001', '1E18', '1E17', '123456789012345678', '999999999999999999',
              '9999999999999999999', '0.1', '0.3', '2.5', '1E-4950', '1.18973149535723176E4932', '3.14159265358979324',
              '1E5', '0.001', '12500', '99.5', '0.000999999999999999999']:
        b = parse(t)
        values += [b, b + 1, b - 1]
    lines = []
    for bits in values:
        digits = 19 if rng.random() < 0.75 else rng.choice([0, 1, 2, 3, 5, 8, 12, 15, 17, 18, 25])
        lines.append('F %020X %d %s' % (bits, digits, to_text(bits, digits)))
        if digits != 19:
            lines.append('F %020X %d %s' % (bits, 19, to_text(bits, 19)))
    for _ in range(1500):
        text = random_text(rng)
        b = parse(text)
        lines.append('P %s %s' % (text.replace(' ', '_'), 'FAIL' if b is None else '%020X' % b))
    # Doubles widened to 80 bits, written with the 15 digits of double constants and with 18: which of the two a
    # constant takes shows in the last digits.
    for x in [0.1, 1 / 3, 1e-5, 2.5, -1e300, 123456.789]:
        bits = encode(1 if x < 0 else 0, abs(Fraction(x)))
        lines += ['F %020X 15 %s' % (bits, to_text(bits, 15)), 'F %020X 19 %s' % (bits, to_text(bits, 19))]
    # Every text of 18 digits reads back to a value that writes the same text. (With fewer digits a number near
    # the largest one can round to a text beyond the range.)
    for line in lines:
        kind, _, digits, text = (line.split(' ') + [''])[:4]
        if kind == 'F' and digits == '19' and text.lstrip('-') not in ('NAN', 'INF'):
            assert to_text(parse(text), 19) == text, line
    print('\n'.join(lines))


if __name__ == '__main__':
    main()
