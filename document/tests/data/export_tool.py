#!/usr/bin/python3
"""Independent readers of the exported files, written from the file formats' own descriptions. Each command prints
its findings as lines "key=value", nested keys joined by points ("layers.0.key=norm"); pixel data goes to raw files for the tests to compare with the rows they exported.

  tiff IN                   the header and every directory entry (tag, type, count, value or offset)
  psd IN OUT_PREFIX         header, resolution resource, layer records; decodes every PackBits row and writes
                            OUT_PREFIX-merged.raw (channels interleaved in file order R, G, B[, A]) and
                            OUT_PREFIX-layer-N.raw for record N (bottom first; channels interleaved as stored)
  pillow IN                 what Pillow reads of an image: size, mode, gamma, resolution, and each text as bytes
                            (Pillow decodes tEXt chunks as Latin-1 and iTXt chunks as UTF-8)
  avi IN                    the RIFF parts, avih, strh, strf, the super index and the frames of every standard index
"""
import struct
import sys


def tiff(path):
    data = open(path, "rb").read()
    assert data[:4] == b"II*\x00", "not a little-endian TIFF"
    (offset,) = struct.unpack_from("<I", data, 4)
    (count,) = struct.unpack_from("<H", data, offset)
    entries = []
    for i in range(count):
        tag, kind, n, value = struct.unpack_from("<HHII", data, offset + 2 + 12 * i)
        entries.append({"tag": tag, "type": kind, "count": n, "value": value,
                        "inline": list(data[offset + 2 + 12 * i + 8: offset + 2 + 12 * i + 12])})
    (next_directory,) = struct.unpack_from("<I", data, offset + 2 + 12 * count)
    return {"directory": offset, "entries": entries, "next": next_directory, "size": len(data)}


def unpack_bits(data, pos, length, expected):
    """Decodes one PackBits row; the row must decode to exactly EXPECTED bytes and use up LENGTH bytes."""
    out = bytearray()
    end = pos + length
    while pos < end:
        n = data[pos]
        pos += 1
        if n < 128:
            out += data[pos: pos + n + 1]
            pos += n + 1
        elif n > 128:
            out += bytes([data[pos]]) * (257 - n)
            pos += 1
        else:
            raise ValueError("the no-operation header 0x80 appears")
    if pos != end or len(out) != expected:
        raise ValueError("a PackBits row decodes to %d bytes, not %d" % (len(out), expected))
    return bytes(out)


def psd(path, prefix):
    data = open(path, "rb").read()
    result = {}
    signature, version, reserved, channels, height, width, depth, mode = struct.unpack_from(">4sH6sHIIHH", data, 0)
    result.update(signature=signature.decode(), version=version, reserved=list(reserved), channels=channels,
                  height=height, width=width, depth=depth, mode=mode)
    pos = 26
    (color_length,) = struct.unpack_from(">I", data, pos)
    pos += 4 + color_length
    (resources_length,) = struct.unpack_from(">I", data, pos)
    resources = data[pos + 4: pos + 4 + resources_length]
    pos += 4 + resources_length
    sig, rid, name_length, name_pad, size = struct.unpack_from(">4sHBBI", resources, 0)
    hres, hunit, wunit, vres, vunit, hgunit = struct.unpack_from(">IHHIHH", resources, 12)
    result["resource"] = dict(signature=sig.decode(), id=rid, name=[name_length, name_pad], size=size,
                              hres=hres, hunit=hunit, wunit=wunit, vres=vres, vunit=vunit, hgunit=hgunit,
                              length=resources_length)
    (section_length,) = struct.unpack_from(">I", data, pos)
    section_start = pos
    pos += 4
    result["section_length"] = section_length
    layers = []
    if section_length:
        (info_length,) = struct.unpack_from(">I", data, pos)
        (count,) = struct.unpack_from(">h", data, pos + 4)
        result.update(info_length=info_length, layer_count=count)
        info_end = pos + 4 + info_length
        pos += 6
        for _ in range(abs(count)):
            top, left, bottom, right, n = struct.unpack_from(">iiiiH", data, pos)
            pos += 18
            channels_info = []
            for _ in range(n):
                cid, clen = struct.unpack_from(">hI", data, pos)
                channels_info.append([cid, clen])
                pos += 6
            bsig, key, opacity, clipping, flags, filler, extra = struct.unpack_from(">4s4sBBBBI", data, pos)
            pos += 16
            extra_start = pos
            mask_length, = struct.unpack_from(">I", data, pos)
            ranges_length, = struct.unpack_from(">I", data, pos + 4 + mask_length)
            ranges = data[pos + 8 + mask_length: pos + 8 + mask_length + ranges_length]
            name_pos = pos + 8 + mask_length + ranges_length
            name_length = data[name_pos]
            name = data[name_pos + 1: name_pos + 1 + name_length]
            name_field = extra_start + extra - name_pos
            layers.append(dict(rect=[top, left, bottom, right], channels=channels_info, blend=bsig.decode(),
                               key=key.decode("latin-1"), opacity=opacity, clipping=clipping, flags=flags,
                               filler=filler, extra=extra, mask_length=mask_length, ranges=ranges.hex(),
                               name_hex=name.hex(), name_field=name_field,
                               name_padding=data[name_pos + 1 + name_length: extra_start + extra].hex()))
            pos = extra_start + extra
        for index, layer in enumerate(layers):
            top, left, bottom, right = layer["rect"]
            w, h = right - left, bottom - top
            planes = []
            for cid, clen in layer["channels"]:
                start = pos
                (compression,) = struct.unpack_from(">H", data, pos)
                assert compression == 1, "a layer channel is not PackBits"
                counts = struct.unpack_from(">%dH" % h, data, pos + 2)
                row_pos = pos + 2 + 2 * h
                plane = bytearray()
                for c in counts:
                    plane += unpack_bits(data, row_pos, c, w)
                    row_pos += c
                pos = row_pos
                assert pos - start == clen, "channel %d of layer %d: length %d, data %d" % (cid, index, clen, pos - start)
                planes.append(plane)
            with open("%s-layer-%d.raw" % (prefix, index), "wb") as f:
                f.write(bytes(b for pixel in zip(*planes) for b in pixel))
        result["pad"] = (pos - info_end + 1) if pos != info_end else 0
        if pos % 2:
            assert data[pos] == 0
            pos += 1
        assert pos == info_end, "the layer information length is off by %d" % (info_end - pos)
        (global_mask,) = struct.unpack_from(">I", data, pos)
        result["global_mask"] = global_mask
        pos += 4
        assert pos == section_start + 4 + section_length, "the section length is off"
    result["layers"] = layers
    (compression,) = struct.unpack_from(">H", data, pos)
    assert compression == 1, "the merged image is not PackBits"
    counts = struct.unpack_from(">%dH" % (channels * height), data, pos + 2)
    row_pos = pos + 2 + 2 * channels * height
    planes = []
    for c in range(channels):
        plane = bytearray()
        for y in range(height):
            length = counts[c * height + y]
            plane += unpack_bits(data, row_pos, length, width)
            row_pos += length
        planes.append(plane)
    assert row_pos == len(data), "bytes after the merged image"
    with open(prefix + "-merged.raw", "wb") as f:
        f.write(bytes(b for pixel in zip(*planes) for b in pixel))
    return result


def avi(path):
    result = {"parts": [], "frames": []}
    with open(path, "rb") as f:
        data_end = f.seek(0, 2)
        pos = 0

        def read(at, n):
            f.seek(at)
            return f.read(n)

        while pos < data_end:
            riff, size, kind = struct.unpack("<4sI4s", read(pos, 12))
            assert riff == b"RIFF", "not a RIFF part at %d" % pos
            part = {"type": kind.decode(), "offset": pos, "size": size, "chunks": []}
            result["parts"].append(part)
            end = pos + 8 + size
            p = pos + 12
            while p < end:
                cid, csize = struct.unpack("<4sI", read(p, 8))
                if cid == b"LIST":
                    ltype = read(p + 8, 4)
                    part["chunks"].append("LIST:" + ltype.decode())
                    if ltype in (b"hdrl", b"strl", b"odml"):
                        p += 12
                        continue
                else:
                    part["chunks"].append(cid.decode("latin-1"))
                body = read(p + 8, csize)
                if cid == b"avih":
                    v = struct.unpack("<10I", body[:40])
                    result["avih"] = dict(usec=v[0], flags=v[3], frames=v[4], streams=v[6], buffer=v[7],
                                          width=v[8], height=v[9])
                elif cid == b"strh":
                    v = struct.unpack("<4s4sIHHIIIIIIII4h", body)
                    result["strh"] = dict(type=v[0].decode(), handler=v[1].hex(), scale=v[6], rate=v[7], start=v[8],
                                          length=v[9], buffer=v[10], quality=v[11], sample=v[12], rect=list(v[13:]))
                elif cid == b"strf":
                    v = struct.unpack("<IiiHHIIiiII", body)
                    result["strf"] = dict(size=v[0], width=v[1], height=v[2], planes=v[3], bits=v[4],
                                          compression=v[5], image=v[6], xppm=v[7], yppm=v[8])
                elif cid == b"dmlh":
                    result["dmlh"] = struct.unpack("<I", body[:4])[0]
                elif cid == b"indx":
                    per, sub, itype, used, chunk = struct.unpack("<HBBI4s", body[:12])
                    result["indx"] = dict(type=itype, used=used, chunk=chunk.decode(), entries=[
                        list(struct.unpack_from("<QII", body, 24 + 16 * i)) for i in range(used)])
                elif cid == b"idx1":
                    result["idx1"] = [[e[0].decode(), e[1], e[2], e[3]]
                                      for e in struct.iter_unpack("<4sIII", body)]
                p += 8 + csize + (csize & 1)
            pos = end
        for index_offset, index_size, duration in result.get("indx", {}).get("entries", []):
            cid, csize = struct.unpack("<4sI", read(index_offset, 8))
            body = read(index_offset + 8, csize)
            per, sub, itype, used, chunk, base = struct.unpack_from("<HBBI4sQ", body)
            assert cid == b"ix00" and itype == 1 and used == duration
            for offset, size in struct.iter_unpack("<II", body[24: 24 + 8 * used]):
                at = base + offset
                header = struct.unpack("<4sI", read(at - 8, 8))
                assert header == (chunk, size & 0x7FFFFFFF), "an index entry does not point at its frame"
                result["frames"].append([at, size & 0x7FFFFFFF, not (size & 0x80000000)])
    return result


def text_bytes(text):
    """Latin-1 text (a tEXt chunk) as the hexadecimal bytes of that encoding; anything else (an iTXt chunk) as
    "utf-8:" and the hexadecimal bytes of its UTF-8 encoding."""
    try:
        return text.encode("latin-1").hex()
    except UnicodeEncodeError:
        return "utf-8:" + text.encode("utf-8").hex()


def pillow(path):
    from PIL import Image
    image = Image.open(path)
    image.load()
    result = {"width": image.width, "height": image.height, "mode": image.mode,
              "gamma": image.info.get("gamma", ""), "dpi": list(image.info.get("dpi", ())),
              "text": {key: text_bytes(value) for key, value in getattr(image, "text", {}).items()}}
    return result


def flatten(value, prefix=""):
    if isinstance(value, dict):
        for key, item in value.items():
            yield from flatten(item, prefix + str(key) + ".")
    elif isinstance(value, list):
        yield prefix + "count=" + str(len(value))
        for index, item in enumerate(value):
            yield from flatten(item, prefix + str(index) + ".")
    else:
        if isinstance(value, bool):
            value = int(value)
        yield prefix[:-1] + "=" + str(value)


def main(argv):
    command = argv[1]
    if command == "tiff":
        print("\n".join(flatten(tiff(argv[2]))))
    elif command == "psd":
        print("\n".join(flatten(psd(argv[2], argv[3]))))
    elif command == "pillow":
        print("\n".join(flatten(pillow(argv[2]))))
    elif command == "avi":
        print("\n".join(flatten(avi(argv[2]))))
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
