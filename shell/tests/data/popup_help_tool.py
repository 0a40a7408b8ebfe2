#!/usr/bin/python3
"""An independent reader and writer of popup help files, for the tests.

Layout, little-endian: b"ZTPH", version (int32), N (int32), N topic numbers (int32), then N records of a byte
count (int32) and that many Windows-1252 bytes.

  popup_help_tool.py write <file.pht> <topics.json>   [[number, text], ...] -> file (the version, magic and count
                                                      may be overridden by "version", "magic", "count" in an object
                                                      {"topics": [...], ...})
  popup_help_tool.py read <file.pht>                  prints [[number, text], ...] as JSON
"""
import json
import struct
import sys


def write(path, request):
    if isinstance(request, list):
        request = {"topics": request}
    topics = request["topics"]
    data = request.get("magic", "ZTPH").encode("ascii")
    data += struct.pack("<ii", request.get("version", 1), request.get("count", len(topics)))
    data += b"".join(struct.pack("<i", number) for number, _ in topics)
    for _, text in topics:
        encoded = text.encode("cp1252")
        data += struct.pack("<i", len(encoded)) + encoded
    with open(path, "wb") as output:
        output.write(data)


def read(path):
    with open(path, "rb") as source:
        data = source.read()
    magic, version, count = data[:4], *struct.unpack_from("<ii", data, 4)
    if magic != b"ZTPH" or version != 1:
        raise SystemExit("not a popup help file")
    numbers = struct.unpack_from("<%di" % count, data, 12)
    offset = 12 + 4 * count
    topics = []
    for number in numbers:
        (length,) = struct.unpack_from("<i", data, offset)
        offset += 4
        topics.append([number, data[offset:offset + length].decode("cp1252")])
        offset += length
    if offset != len(data):
        raise SystemExit("%d bytes after the last topic" % (len(data) - offset))
    return topics


if __name__ == "__main__":
    if sys.argv[1] == "write":
        with open(sys.argv[3], encoding="utf-8") as request:
            write(sys.argv[2], json.load(request))
    else:
        json.dump(read(sys.argv[2]), sys.stdout, ensure_ascii=False)
