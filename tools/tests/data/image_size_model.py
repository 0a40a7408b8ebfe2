#!/usr/bin/env python3
"""The Image tab's units in exact decimals. One query a line:
"show <pixels> <pixels|inch|cm> <pixels per inch>": the size as shown, cut (not rounded) after three decimals;
"parse <text> <pixels|inch|cm> <pixels per inch>": the pixels a typed size gives (halves to even), or "error";
"percm <pixels per inch>": the resolution shown per cm;
"memory <width> <height> <items>": the memory estimate in MB with two decimals."""
import sys
from decimal import Decimal, ROUND_DOWN, ROUND_HALF_EVEN, InvalidOperation

CM = Decimal("2.54")


def short(value):
    text = str(value.quantize(Decimal("0.001"), rounding=ROUND_DOWN))
    # Trailing zeros of an exact value are not shown; those of a cut one are.
    if value == value.to_integral_value():
        return str(value.to_integral_value())
    exact = value.normalize()
    if -exact.as_tuple().exponent <= 3:
        return format(exact, "f")
    return text


def to_pixels(text, unit, resolution):
    if unit == "pixels":
        try:
            return str(int(text))
        except ValueError:
            return "error"
    try:
        value = Decimal(text)
    except InvalidOperation:
        return "error"
    pixels = value * resolution if unit == "inch" else value * resolution / CM
    return str(pixels.quantize(Decimal(1), rounding=ROUND_HALF_EVEN))


for line in sys.stdin:
    words = line.split()
    if words[0] == "show":
        pixels, unit, resolution = Decimal(words[1]), words[2], Decimal(words[3])
        value = pixels if unit == "pixels" else pixels / resolution if unit == "inch" else pixels * CM / resolution
        print(short(value))
    elif words[0] == "parse":
        print(to_pixels(words[1], words[2], Decimal(words[3])))
    elif words[0] == "percm":
        print(short(Decimal(words[1]) / CM))
    else:
        width, height, items = map(Decimal, words[1:])
        mb = width * height * (2 * items + 5) / Decimal(1000000)
        print(str(mb.quantize(Decimal("0.01"), rounding=ROUND_HALF_EVEN)) + " MB")
