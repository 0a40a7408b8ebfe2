#!/usr/bin/python3
"""An independent reader of the browser's preview cache files, for the tests.

    preview_cache_tool.py key TEXT...
        prints "key=CRC" for each text: the CRC-32 of its UTF-16LE bytes
    preview_cache_tool.py slots FILE
        prints "count=N", "width=W", "height=H", then for each used slot a "slot.A=CHECKSUM ORDER W H PIXELS" line,
        PIXELS being the record's rows as hexadecimal (blue, green, red per pixel), and "size=BYTES" of the file
    preview_cache_tool.py positions W H SLOT
        prints "index=OFFSET" and "record=OFFSET" of a slot in a file of that preview size

Layout: the magic "ZTPRVCACHE/2", uint32 N, int32 W, int32 H; per block of 1024 slots an index block of 1024
(checksum, order) pairs, then 1024 image records of W * H * 3 + 8 bytes (int32 w, int32 h, h rows of w * 3 bytes).
All numbers little-endian.
"""
import struct
import sys
import zlib

MAGIC = b"ZTPRVCACHE/2"
BLOCK = 1024
INDEX_BLOCK = BLOCK * 8
HEADER = 24


def record_size(w, h):
    return w * h * 3 + 8


def index_position(w, h, slot):
    return (slot // BLOCK) * (BLOCK * record_size(w, h) + INDEX_BLOCK) + (slot % BLOCK) * 8 + HEADER


def record_position(w, h, slot):
    # The image records of block b follow its index block, the blocks one after another.
    block, k = divmod(slot, BLOCK)
    return HEADER + block * (INDEX_BLOCK + BLOCK * record_size(w, h)) + INDEX_BLOCK + k * record_size(w, h)


def slots(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:12] != MAGIC:
        sys.exit("not a preview cache: " + repr(data[:12]))
    count, width, height = struct.unpack_from("<Iii", data, 12)
    print("count=%d" % count)
    print("width=%d" % width)
    print("height=%d" % height)
    for a in range(count):
        checksum, order = struct.unpack_from("<II", data, index_position(width, height, a))
        at = record_position(width, height, a)
        w, h = struct.unpack_from("<ii", data, at)
        if not (0 <= w <= width and 0 <= h <= height):
            sys.exit("slot %d: size %d x %d outside %d x %d" % (a, w, h, width, height))
        pixels = data[at + 8:at + 8 + w * h * 3]
        if len(pixels) != w * h * 3:
            sys.exit("slot %d: record cut short" % a)
        print("slot.%d=%d %d %d %d %s" % (a, checksum, order, w, h, pixels.hex()))
    print("size=%d" % len(data))


def main(argv):
    if argv[1] == "key":
        for text in argv[2:]:
            print("key=%d" % zlib.crc32(text.encode("utf-16-le")))
    elif argv[1] == "slots":
        slots(argv[2])
    elif argv[1] == "positions":
        w, h, slot = (int(x) for x in argv[2:5])
        print("index=%d" % index_position(w, h, slot))
        print("record=%d" % record_position(w, h, slot))
    else:
        sys.exit("unknown command " + argv[1])


if __name__ == "__main__":
    main(sys.argv)
