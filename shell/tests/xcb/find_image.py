"""Whether a screenshot shows a picture pixel for pixel.

    find_image.py SCREENSHOT PICTURE

SCREENSHOT is any image file Pillow reads; PICTURE is an opaque PNG file, or what zt_shell_render_entry writes
("<width> <height>\\n", then rows of blue, green, red, alpha bytes). Exit code 0 when the picture's colours appear
unchanged somewhere in the screenshot (its position and size are printed), 1 when not, 2 on bad input.
"""
import sys

import numpy
from PIL import Image


def read_picture(path):
    if path.lower().endswith(".png"):
        return numpy.asarray(Image.open(path).convert("RGB"))
    with open(path, "rb") as file:
        header = file.readline().split()
        width, height = int(header[0]), int(header[1])
        data = numpy.frombuffer(file.read(), dtype=numpy.uint8)
    if data.size != width * height * 4:
        raise ValueError("picture data of the wrong size")
    return data.reshape(height, width, 4)[:, :, 2::-1]  # BGRA to RGB


def find(shot, picture):
    height, width = picture.shape[:2]
    if shot.shape[0] < height or shot.shape[1] < width:
        return None
    # Candidates are the places of the picture's rarest colour among a few of its pixels.
    best = None
    for y, x in ((0, 0), (height // 2, width // 2), (height - 1, width - 1), (height // 3, 2 * width // 3)):
        places = numpy.argwhere((shot == picture[y, x]).all(axis=2))
        if best is None or len(places) < len(best[2]):
            best = (y, x, places)
    y0, x0, places = best
    for sy, sx in places:
        top, left = sy - y0, sx - x0
        if top < 0 or left < 0 or top + height > shot.shape[0] or left + width > shot.shape[1]:
            continue
        if numpy.array_equal(shot[top:top + height, left:left + width], picture):
            return left, top
    return None


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        shot = numpy.asarray(Image.open(sys.argv[1]).convert("RGB"))
        picture = read_picture(sys.argv[2])
    except (OSError, ValueError, IndexError) as error:
        print(error, file=sys.stderr)
        return 2
    place = find(shot, picture)
    if place is None:
        print("the picture is not in the screenshot")
        return 1
    print("found at", place[0], place[1], "size", picture.shape[1], picture.shape[0])
    return 0


if __name__ == "__main__":
    sys.exit(main())
