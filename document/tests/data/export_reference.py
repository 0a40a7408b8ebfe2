#!/usr/bin/python3
"""The picture that a document of one opaque layer at full opacity exports, rendered independently and compared
with the exported PNG as Pillow decodes it. The strip reference model of the engine tests
(engine/tests/data/strip_reference.py) gives each pixel's colour-table entry for the layer's view, formula and
colorings; the gradient model of the layer tests (layers/tests/data/gradient_table.py) gives the table; over a
white background such a layer shows the entries' colours unchanged.

Usage: export_reference.py LAYER_MODELS ENGINE_MODELS STRIP_INPUT GRADIENT_INPUT INSIDE OUTSIDE PNG
INSIDE and OUTSIDE are the solid colours as "red,green,blue". Prints the number of pixels that differ and the first
few; the exit status is 0 when none does.
"""
import os
import subprocess
import sys
import tempfile

from PIL import Image

GRADIENT_ENTRIES = 51200
INSIDE_SOLID, OUTSIDE_SOLID = GRADIENT_ENTRIES, GRADIENT_ENTRIES + 1
PYTHON = "/usr/bin/python3"


def rgb(text):
    return tuple(int(part) for part in text.split(","))


def main():
    layers, engine, strip_input, gradient_input, inside, outside, png = sys.argv[1:8]
    with open(strip_input) as source:
        model = subprocess.run([PYTHON, os.path.join(engine, "strip_reference.py"), layers], stdin=source,
                               capture_output=True, text=True, check=True)
    entries = [int(e) for e in model.stdout.split()]
    with tempfile.TemporaryDirectory() as folder:
        table_file = os.path.join(folder, "table")
        subprocess.run([PYTHON, os.path.join(layers, "gradient_table.py"), gradient_input, table_file], check=True)
        with open(table_file, "rb") as table_source:
            table = table_source.read()
    solid = {INSIDE_SOLID: rgb(inside), OUTSIDE_SOLID: rgb(outside)}

    image = Image.open(png).convert("RGB")
    width, height = image.size
    if len(entries) != width * height:
        print(f"the model has {len(entries)} pixels, the image {width} x {height}")
        sys.exit(1)
    pixels = image.load()
    differences = []
    for i, entry in enumerate(entries):
        if entry in solid:
            expected = solid[entry]
        else:
            blue, green, red = table[4 * entry], table[4 * entry + 1], table[4 * entry + 2]
            expected = (red, green, blue)
        x, y = i % width, i // width
        if pixels[x, y] != expected:
            differences.append(f"pixel {x}, {y}: {pixels[x, y]}, model {expected} (entry {entry})")
    print(len(differences))
    print("\n".join(differences[:5]))
    sys.exit(1 if differences else 0)


if __name__ == "__main__":
    main()
