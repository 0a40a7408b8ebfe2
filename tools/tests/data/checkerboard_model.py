#!/usr/bin/python3
"""Model of a gradient curve's background: the gradient's colours over a checkerboard of white and silver squares.

Arguments: ENTRIES PICTURE. ENTRIES holds "WIDTH HEIGHT SQUARE", then one "R G B A" line per pixel column (the
table entry the column shows). PICTURE receives the WIDTH x HEIGHT background as PNG. A square is white where its
column and row counts (by SQUARE pixels) are both even or both odd, silver otherwise; a colour covers it by its
alpha, each channel square + (colour - square) * alpha / 255 truncated toward zero.
"""
import sys

from PIL import Image, ImageDraw


def main():
    with open(sys.argv[1]) as f:
        width, height, square = (int(v) for v in f.readline().split())
        entries = [tuple(int(v) for v in f.readline().split()) for _ in range(width)]
    board = Image.new('RGB', (width, height), (255, 255, 255))
    draw = ImageDraw.Draw(board)
    for row in range(0, height, square):
        for column in range(0, width, square):
            if (row // square + column // square) % 2 == 1:
                draw.rectangle([column, row, column + square - 1, row + square - 1], fill=(192, 192, 192))

    def over(top, bottom, alpha):
        d = (top - bottom) * alpha
        return bottom + (abs(d) // 255) * (1 if d >= 0 else -1)

    pixels = board.load()
    for y in range(height):
        for x in range(width):
            r, g, b, a = entries[x]
            under = pixels[x, y]
            pixels[x, y] = (over(r, under[0], a), over(g, under[1], a), over(b, under[2], a))
    board.save(sys.argv[2])


main()
