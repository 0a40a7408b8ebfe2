#!/usr/bin/python3
"""An independent reader of fractal files (.zfr), written from the file layout: a 64-byte little-endian header,
the parameter text as one entry ("Name {" CR LF, the body, "}") in Windows-1252, the resume states, then one zlib
stream per layer up to the end of the file. Prints its findings as lines "key=value"; every layer image is
inflated and written to OUT_PREFIX-layer-K.raw for the tests to compare with the document's images.

  fractal_file_tool.py IN OUT_PREFIX
"""
import re
import struct
import sys
import zlib


def read(path, prefix):
    data = open(path, "rb").read()
    magic = data[:12].decode("ascii", "replace")
    (version, param_offset, param_size, resume_offset, resume_size, image_offset, width, height, layers,
     elapsed, reserved1, reserved2) = struct.unpack_from("<9idii", data, 12)
    found = {"magic": magic, "version": version, "param_offset": param_offset, "param_size": param_size,
             "resume_offset": resume_offset, "resume_size": resume_size, "image_offset": image_offset,
             "width": width, "height": height, "layers": layers, "elapsed": repr(elapsed),
             "reserved": "%d,%d" % (reserved1, reserved2)}

    text = data[param_offset: param_offset + param_size].decode("cp1252")
    header_line, _, rest = text.partition("\r\n")
    assert header_line.endswith(" {"), "the entry has no opening line"
    body = rest.rstrip()
    assert body.endswith("}"), "the entry is not closed"
    body = body[:-1]
    found["entry"] = header_line[:-2]
    found["sections"] = ",".join(line.strip()[:-1] for line in body.splitlines()
                                 if line.strip().endswith(":") and not line.startswith(" "))
    title = re.search(r'(?:^|\s)title="([^"]*)"', body)
    if title:
        found["title"] = title.group(1)
    found["resume_follows_text"] = int(resume_offset == param_offset + param_size)
    found["images_follow_states"] = int(image_offset == resume_offset + resume_size)

    pos = image_offset
    for k in range(layers):
        inflater = zlib.decompressobj()
        image = inflater.decompress(data[pos:])
        assert inflater.eof, "layer %d: the zlib stream ends early" % k
        used = len(data) - pos - len(inflater.unused_data)
        open("%s-layer-%d.raw" % (prefix, k), "wb").write(image)
        found["layer.%d.compressed" % k] = used
        found["layer.%d.bytes" % k] = len(image)
        pos += used
    found["trailing"] = len(data) - pos
    return found


def main():
    for key, value in read(sys.argv[1], sys.argv[2]).items():
        print("%s=%s" % (key, value))


if __name__ == "__main__":
    main()
