#!/usr/bin/python3
"""Independent model of the image list's state images, for the tests:
image_states.py <strip.png> <highlight> <face> <shadow> <disabled.png> <active.png>
Colours are given as r,g,b. Every pixel keeps its alpha; the disabled image embosses the grey value in the three
button colours, the active one raises the contrast by 300/256 around 128."""
import sys

from PIL import Image


def blend(c1, c2, weight):
    return tuple((a * weight + b * (255 - weight)) // 255 for a, b in zip(c1, c2))


def contrast(channel, amount=300):
    value = amount * (channel - 128)
    value = -((-value) // 256) if value < 0 else value // 256  # toward zero
    return max(0, min(255, value + 128))


def main(strip_path, highlight, face, shadow, disabled_path, active_path):
    highlight, face, shadow = (tuple(int(v) for v in c.split(",")) for c in (highlight, face, shadow))
    strip = Image.open(strip_path).convert("RGBA")
    disabled = Image.new("RGBA", strip.size)
    active = Image.new("RGBA", strip.size)
    for y in range(strip.height):
        for x in range(strip.width):
            r, g, b, a = strip.getpixel((x, y))
            grey = (r + g + b) // 3
            colour = blend(highlight, face, 2 * grey - 256) if grey >= 128 else blend(face, shadow, 2 * grey)
            disabled.putpixel((x, y), colour + (a,))
            active.putpixel((x, y), (contrast(r), contrast(g), contrast(b), a))
    disabled.save(disabled_path)
    active.save(active_path)


if __name__ == "__main__":
    main(*sys.argv[1:])
