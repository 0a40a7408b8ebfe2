#!/usr/bin/python3
"""An independent reader and writer of setup bundles, written from the format's field layout alone.

  bundle_reference.py check BUNDLE DEST     checks a bundle and extracts it into DEST (a new folder)
  bundle_reference.py make TREE OUT LEVEL   writes a bundle of TREE at zlib LEVEL with random bytes after the
                                            names and in the terminators; empty files get no content

Exit status 0 when all is well; the reason otherwise.
"""
import os
import random
import struct
import sys
import zlib

SIGNATURE = b"KQ/ISB/3"
HEADER = 76


def fail(reason):
    print(reason)
    sys.exit(1)


def read_listing(data, pos, end, dest, counts):
    """Reads a listing from pos; returns the position after its terminator."""
    while True:
        if pos + HEADER > end:
            fail("listing runs past its end at %d" % pos)
        length = data[pos]
        if length == 0:
            return pos + HEADER
        if length > 67:
            fail("name length %d at %d" % (length, pos))
        name = data[pos + 1:pos + 1 + length].decode("cp1252")
        content, size = struct.unpack_from("<ii", data, pos + 68)
        pos += HEADER
        if content < 0 or pos + content > end:
            fail("content size %d of %s" % (content, name))
        path = os.path.join(dest, name)
        if size == -1:
            os.mkdir(path)
            if read_listing(data, pos, pos + content, path, counts) != pos + content:
                fail("folder %s does not end with its terminator" % name)
        else:
            body = zlib.decompress(data[pos:pos + content]) if size > 0 else b""
            if len(body) != size:
                fail("%s inflates to %d bytes, not %d" % (name, len(body), size))
            with open(path, "wb") as out:
                out.write(body)
            counts[0] += 1
        pos += content


def check(bundle, dest):
    with open(bundle, "rb") as f:
        data = f.read()
    if data[:8] != SIGNATURE:
        fail("signature")
    checked, adler, _date, file_count = struct.unpack_from("<iIdi", data, 8)
    if zlib.adler32(data[28:28 + checked]) != adler:
        fail("checksum")
    if struct.unpack_from("<iiiiii", data, 28)[:2] != (-100, 1):
        fail("version record")
    os.mkdir(dest)
    counts = [0]
    end = read_listing(data, 53, 28 + checked, dest, counts)
    if end != 28 + checked:
        fail("the checked length ends at %d, the top-level terminator at %d" % (28 + checked, end))
    if counts[0] != file_count:
        fail("file count %d, %d files" % (file_count, counts[0]))


def make_listing(folder, level, rng, counts):
    out = bytearray()
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        encoded = name.encode("cp1252")
        padding = bytes(rng.randrange(256) for _ in range(67 - len(encoded)))
        if os.path.isdir(path):
            content, size = make_listing(path, level, rng, counts), -1
        else:
            with open(path, "rb") as f:
                body = f.read()
            content, size = (zlib.compress(body, level) if body else b""), len(body)
            counts[0] += 1
        out += bytes([len(encoded)]) + encoded + padding + struct.pack("<ii", len(content), size) + content
    out += b"\0" + bytes(rng.randrange(256) for _ in range(HEADER - 1))
    return bytes(out)


def make(tree, out, level):
    rng = random.Random(76)
    counts = [0]
    checked = struct.pack("<iiiiiib", -100, 1, 6, 0, 2, 0, 0) + make_listing(tree, level, rng, counts)
    date = 45429.5731712963  # 2024-05-17 13:45:22
    header = SIGNATURE + struct.pack("<iIdi", len(checked), zlib.adler32(checked), date, counts[0])
    with open(out, "wb") as f:
        f.write(header + checked)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "check":
        check(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 5 and sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    else:
        fail(__doc__)


if __name__ == "__main__":
    main()
