#!/usr/bin/python3
"""Independent reference for the image codec tests: makes PNG and JPEG test images with Pillow (and a small PNG
encoder of our own that uses every filter type), and decodes images with Pillow.

Every command that yields pixels writes them as raw RGBA bytes, row by row, to the file named RAW.

  png-pillow OUT RAW W H MODE            Pillow's own encoder (adaptive filters); MODE is RGB or RGBA
  png-filters OUT RAW W H MODE SPLIT [GAMMA]
                                         every filter type in turn (row % 5), IDAT chunks of SPLIT bytes,
                                         a gAMA chunk with the integer GAMMA when given
  jpeg OUT RAW W H MODE                  Pillow's JPEG at quality 95; MODE is RGB or L; RAW gets Pillow's decode
  bmp OUT RAW W H MODE                   Pillow's BMP: 24 bits for RGB, 32 for RGBA; RAW gets the pixels written
  decode IN RAW                          prints "W H MODE" and the text chunks as JSON, writes the pixels
"""
import json
import struct
import sys
import zlib

import numpy as np
from PIL import Image

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def test_image(width, height, mode):
    """A deterministic picture with smooth areas, edges and noise, so every filter has work to do."""
    y, x = np.mgrid[0:height, 0:width]
    rng = np.random.default_rng(width * 1000 + height)
    red = (x * 255 // max(width - 1, 1)).astype(np.uint8)
    green = ((x * 7 + y * 13) % 256).astype(np.uint8)
    blue = rng.integers(0, 256, (height, width), dtype=np.uint8)
    channels = [red, green, blue]
    if mode == "RGBA":
        channels.append(((x + y) * 37 % 256).astype(np.uint8))
    return np.stack(channels, axis=-1)


def smooth_image(width, height):
    """Gradients without noise: what JPEG keeps well."""
    y, x = np.mgrid[0:height, 0:width]
    red = 40 + x * 170 // max(width - 1, 1)
    green = 200 - y * 150 // max(height - 1, 1)
    blue = 90 + (x + y) * 60 // max(width + height - 2, 1)
    return np.stack([red, green, blue], axis=-1).astype(np.uint8)


def write_raw(path, image):
    rgba = np.asarray(image.convert("RGBA"))
    with open(path, "wb") as f:
        f.write(rgba.tobytes())


def chunk(kind, data):
    crc = zlib.crc32(kind + data) & 0xFFFFFFFF
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, prior, bpp):
    out = bytearray(len(row))
    for i, value in enumerate(row):
        left = row[i - bpp] if i >= bpp else 0
        up = prior[i]
        corner = prior[i - bpp] if i >= bpp else 0
        predictor = [0, left, up, (left + up) // 2, paeth(left, up, corner)][kind]
        out[i] = (value - predictor) & 0xFF
    return bytes([kind]) + bytes(out)


def png_filters(out, raw, width, height, mode, split, gamma=None):
    image = test_image(width, height, mode)
    bpp = image.shape[2]
    rows = [bytes(image[y].tobytes()) for y in range(height)]
    prior = bytes(width * bpp)
    data = bytearray()
    for y, row in enumerate(rows):
        data += filter_row(y % 5, row, prior, bpp)
        prior = row
    compressed = zlib.compress(bytes(data), 6)
    color_type = 6 if mode == "RGBA" else 2
    png = SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0))
    if gamma is not None:
        png += chunk(b"gAMA", struct.pack(">I", gamma))
    png += chunk(b"tEXt", b"Comment\x00made by image_tool")  # an ancillary chunk the reader skips
    for start in range(0, len(compressed), split):
        png += chunk(b"IDAT", compressed[start:start + split])
    png += chunk(b"IEND", b"")
    with open(out, "wb") as f:
        f.write(png)
    decoded = Image.open(out)
    if not np.array_equal(np.asarray(decoded), image):
        sys.exit("Pillow does not decode the filtered PNG to the image it was made from")
    write_raw(raw, decoded)


def main(argv):
    command = argv[1]
    if command == "png-pillow":
        out, raw, width, height, mode = argv[2], argv[3], int(argv[4]), int(argv[5]), argv[6]
        Image.fromarray(test_image(width, height, mode), mode).save(out, "PNG")
        write_raw(raw, Image.open(out))
    elif command == "png-filters":
        gamma = int(argv[8]) if len(argv) > 8 else None
        png_filters(argv[2], argv[3], int(argv[4]), int(argv[5]), argv[6], int(argv[7]), gamma)
    elif command == "jpeg":
        out, raw, width, height, mode = argv[2], argv[3], int(argv[4]), int(argv[5]), argv[6]
        image = Image.fromarray(smooth_image(width, height), "RGB").convert(mode)
        image.save(out, "JPEG", quality=95)
        write_raw(raw, Image.open(out))
    elif command == "bmp":
        out, raw, width, height, mode = argv[2], argv[3], int(argv[4]), int(argv[5]), argv[6]
        pixels = test_image(width, height, mode)
        Image.fromarray(pixels, mode).save(out, "BMP")
        # Pillow reads 32-bit BMPs without their alpha: compare the colour channels, keep the alpha we wrote.
        if not np.array_equal(np.asarray(Image.open(out).convert("RGB")), pixels[..., :3]):
            sys.exit("Pillow does not decode the BMP to the image it was made from")
        write_raw(raw, Image.fromarray(pixels, mode))
    elif command == "decode":
        image = Image.open(argv[2])
        image.load()
        texts = getattr(image, "text", {})
        print(image.width, image.height, image.mode, json.dumps(texts, ensure_ascii=True))
        write_raw(argv[3], image)
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
