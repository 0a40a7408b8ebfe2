#!/usr/bin/python3
"""Independent encoder and decoder of compressed entry bodies, written from the format description alone.

A compressed body is its plain prefix (leading blanks, line ends and whole comment lines) followed by lines that encode
D = CRC-32 of the zlib stream (little-endian) + the zlib stream (level 9) of the rest of the body. Each 3 bytes of
D become four 6-bit values taken from the low bits first, written with the Base64 alphabet; padding with '='.
The first line starts with '::', later ones with two blanks; 72 code characters per line; CR LF after each.

Usage: entry_compression.py encode|decode INPUT OUTPUT  (bytes in, bytes out; decode fails loudly on bad input)
"""
import sys
import zlib

ALPHABET = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def prefix_length(body: bytes, whole_lines_only: bool = False) -> int:
    prefix = 0
    while True:
        pos = prefix
        while pos < len(body) and body[pos] in b" \t\r\n":
            pos += 1
        if pos >= len(body) or body[pos:pos + 1] != b";":
            return prefix
        while pos < len(body) and body[pos] not in b"\r\n":
            pos += 1
        if pos >= len(body):  # a comment line without a line end ends the body
            return prefix if whole_lines_only else pos
        if body[pos:pos + 2] == b"\r\n":
            pos += 1
        prefix = pos + 1


def encode(body: bytes) -> bytes:
    split = prefix_length(body, whole_lines_only=True)  # a comment line stays plain only with its line end
    stream = zlib.compress(body[split:], 9)
    d = (zlib.crc32(stream) & 0xFFFFFFFF).to_bytes(4, "little") + stream
    codes = bytearray()
    for i in range(0, len(d), 3):
        group = d[i:i + 3]
        value = int.from_bytes(group, "little")  # low bits first
        count = len(group) + 1                   # 2, 3 or 4 code characters carry data
        for k in range(4):
            codes += ALPHABET[(value >> (6 * k)) & 63:((value >> (6 * k)) & 63) + 1] if k < count else b"="
    lines = bytearray()
    for start in range(0, len(codes), 72):
        lines += (b"::" if start == 0 else b"  ") + codes[start:start + 72] + b"\r\n"
    return body[:split] + bytes(lines)


def decode(stored: bytes) -> bytes:
    split = prefix_length(stored)
    rest = stored[split:].lstrip(b" \t\r\n")
    if not rest.startswith(b"::"):
        raise ValueError("not compressed")
    values = [ALPHABET.index(c) if c != ord("=") else None for c in rest[2:] if c in ALPHABET or c == ord("=")]
    d = bytearray()
    for i in range(0, len(values) - len(values) % 4, 4):
        group = values[i:i + 4]
        pads = group.count(None)
        value = sum((v or 0) << (6 * k) for k, v in enumerate(group))
        d += value.to_bytes(3, "little")[:3 - pads]
        if pads:
            break
    if len(d) <= 4 or int.from_bytes(d[:4], "little") != zlib.crc32(bytes(d[4:])) & 0xFFFFFFFF:
        raise ValueError("check value does not match")
    return stored[:split] + zlib.decompress(bytes(d[4:]))


def main() -> None:
    mode, source, target = sys.argv[1:4]
    with open(source, "rb") as f:
        data = f.read()
    result = encode(data) if mode == "encode" else decode(data)
    with open(target, "wb") as f:
        f.write(result)


if __name__ == "__main__":
    main()
