#!/usr/bin/python3
"""An independent reader of render job files, for the tests.

    render_job_tool.py header FILE
        prints the header's fields as "name=value" lines (texts decoded from Windows-1252 and written as UTF-8,
        the export settings record as Settings.name)
    render_job_tool.py blocks FOLDER ID
        prints one line per block: "block B:" and per directory entry "-" (unused), "dropped" (an exported frame
        whose data was dropped: pointing at the end of the file or where the next frame's data begins), "STATE/ITEM" of a complete block record there or "torn" for an incomplete one; "block B: none"
        for a missing file
    render_job_tool.py image FOLDER ID FRAME LAYER OUT
        writes the rows of the finished image of FRAME (LAYER -1: the merged image, else normal layer LAYER),
        assembled from every block file, to OUT as raw bytes (B, G, R[, A]); checks the offset tables on the way
    render_job_tool.py layers FILE
        a layer-block ("ZTRL"), post-processing block or post-processing layer file ("ZTRP"): one line per used
        directory entry, "ITEM: BYTES" with the number of bytes its zlib stream inflates to, and for a
        post-processing block file " elapsed=E" (its record) or "ITEM: torn" for an incomplete record or stream
    render_job_tool.py rows FILE ITEM OUT
        writes the inflated rows of ITEM of such a file to OUT

Every number is little-endian; magics are four UTF-16LE characters.
"""
import os
import struct
import sys
import zlib

HEADER_FIELDS = [  # (offset, format, name)
    (12, "i", "ParameterIndex"), (16, "i", "WindowWidth"), (20, "i", "WindowHeight"), (24, "i", "BlockHeight"),
    (28, "i", "BlockCount"), (32, "i", "BeginFrame"), (36, "i", "EndFrame"), (40, "i", "PostProcessKind"),
    (44, "d", "PostProcessTotal"), (52, "i", "AntiAliasingDepth"), (56, "i", "AntiAliasingSubdivisions"),
    (60, "d", "AntiAliasingThreshold"), (76, "i", "Format"), (80, "i", "Height"), (84, "i", "Mode"),
    (88, "d", "MotionBlur"), (96, "I", "Options"), (104, "i", "RequestedBeginFrame"),
    (108, "i", "RequestedEndFrame"), (112, "d", "Resolution"), (124, "i", "Width"),
]


def magic(data, text):
    return data[:8] == text.encode("utf-16-le")


def read_header(path):
    data = open(path, "rb").read()
    if len(data) < 144 or not magic(data, "ZTRJ") or struct.unpack_from("<i", data, 8)[0] != 5:
        raise ValueError("not a render job header")
    header = {name: struct.unpack_from("<" + fmt, data, offset)[0] for offset, fmt, name in HEADER_FIELDS}
    header["Window"] = list(struct.unpack_from("<4i", data, 128))
    position = 144
    for name, offset in (("Caption", 68), ("Destination", 72), ("Parameters", 100), ("Source", 120)):
        length = struct.unpack_from("<i", data, offset)[0]
        header[name] = data[position:position + length].decode("cp1252")
        header[name + "Bytes"] = length
        position += length
    version, compressor, offset, keys, quality, layers, transparency, size = struct.unpack_from(
        "<iIiiiBBi", data, position)
    header["Settings"] = {"Version": version, "Compressor": compressor, "FileNumberOffset": offset,
                          "KeyFrames": keys, "Quality": quality, "SaveLayers": layers,
                          "SaveTransparency": transparency,
                          "Configuration": data[position + 26:position + 26 + max(size, 0)].hex().upper()}
    if position + 26 + max(size, 0) != len(data):
        raise ValueError("bytes after the export settings")
    return header


def job_file(folder, job, number):
    return os.path.join(folder, "%04X-%05X.zdr" % (job, number))


def read_directory(data, frames):
    if not magic(data, "ZTRB") or struct.unpack_from("<ii", data, 8) != (2, frames):
        raise ValueError("bad block file header")
    return list(struct.unpack_from("<%dq" % frames, data, 16))


def read_record(data, offset):
    size, item, state, elapsed = struct.unpack_from("<iiid", data, offset)
    return {"Size": size, "Item": item, "State": state, "Elapsed": elapsed}


def blocks(folder, job):
    header = read_header(job_file(folder, job, 0xFFFFF))
    frames = header["EndFrame"] - header["BeginFrame"] + 1
    result = []
    for block in range(header["BlockCount"]):
        path = job_file(folder, job, block)
        if not os.path.exists(path):
            result.append(None)
            continue
        data = open(path, "rb").read()
        directory = read_directory(data, frames)
        records = []
        for slot, entry in enumerate(directory):
            following = directory[slot + 1] if slot + 1 < len(directory) else 0
            if entry == 0:
                records.append(None)
            elif entry == len(data) or entry == following:
                # An exported frame whose data was dropped: the next frame's data (if any) starts here.
                records.append("dropped")
            else:
                record = read_record(data, entry)
                complete = record["Size"] >= 20 and entry + record["Size"] <= len(data)
                records.append(record if complete else "torn")
        result.append(records)
    return result


def image(folder, job, frame, layer):
    header = read_header(job_file(folder, job, 0xFFFFF))
    frames = header["EndFrame"] - header["BeginFrame"] + 1
    width, height, block_height = header["WindowWidth"], header["WindowHeight"], header["BlockHeight"]
    settings = header["Settings"]
    pixel = 4 if layer >= 0 or settings["SaveTransparency"] else 3
    layers = settings["SaveLayers"]
    out = bytearray()
    for block in range(header["BlockCount"]):
        rows = height - block * block_height if block == header["BlockCount"] - 1 else block_height
        data = open(job_file(folder, job, block), "rb").read()
        entry = read_directory(data, frames)[frame - header["BeginFrame"]]
        record = read_record(data, entry)
        if record["State"] != 2 or record["Size"] < 24 or entry + record["Size"] > len(data):
            raise ValueError("block %d holds no finished image of frame %d" % (block, frame))
        table = entry + 20
        count = struct.unpack_from("<i", data, table)[0] // 4
        offsets = struct.unpack_from("<%di" % count, data, table)
        if offsets[0] != 4 * count or list(offsets) != sorted(offsets) or (count > 1) != bool(layers):
            raise ValueError("bad offset table in block %d: %r" % (block, offsets))
        stream = zlib.decompressobj()
        rows_data = stream.decompress(data[table + offsets[layer + 1]:entry + record["Size"]])
        if len(rows_data) != rows * width * pixel or not stream.eof:
            raise ValueError("block %d: %d bytes of rows" % (block, len(rows_data)))
        out += rows_data
    return bytes(out)


def layer_entries(path):
    """(item, inflated bytes or None when torn, elapsed or None) for each used entry of a per-item file."""
    data = open(path, "rb").read()
    if magic(data, "ZTRL"):
        version, record = 1, False
    elif magic(data, "ZTRP"):
        version, record = 2, True
    else:
        raise ValueError("not a layer file")
    stored_version, slots = struct.unpack_from("<ii", data, 8)
    if stored_version != version or slots < 1 or 16 + 8 * slots > len(data):
        raise ValueError("bad layer file header")
    directory = struct.unpack_from("<%dq" % slots, data, 16)
    # Post-processing block files (numbers C0000 and up) have records, post-processing layer files do not.
    record = record and int(os.path.basename(path)[5:10], 16) >= 0xC0000
    entries = []
    for item, entry in enumerate(directory):
        if entry == 0:
            continue
        elapsed, start, end = None, entry, len(data)
        if record:
            size, elapsed = struct.unpack_from("<id", data, entry)
            if size <= 12 or entry + size > len(data):
                entries.append((item, None, None))
                continue
            start, end = entry + 12, entry + size
        stream = zlib.decompressobj()
        try:
            rows = stream.decompress(data[start:end])
        except zlib.error:
            rows = None
        entries.append((item, rows if rows is not None and stream.eof else None, elapsed))
    return entries


def main():
    command = sys.argv[1]
    if command == "header":
        header = read_header(sys.argv[2])
        settings = header.pop("Settings")
        header.update({"Settings." + key: value for key, value in settings.items()})
        header["Window"] = ",".join(str(v) for v in header["Window"])
        for key in sorted(header):
            print("%s=%s" % (key, str(header[key]).replace("\n", "\\n")))
    elif command == "blocks":
        for block, records in enumerate(blocks(sys.argv[2], int(sys.argv[3]))):
            if records is None:
                print("block %d: none" % block)
                continue
            tokens = ["-" if r is None else r if isinstance(r, str) else "%d/%d" % (r["State"], r["Item"])
                      for r in records]
            print("block %d: %s" % (block, " ".join(tokens)))
    elif command == "image":
        folder, job, frame, layer, out = sys.argv[2:7]
        with open(out, "wb") as target:
            target.write(image(folder, int(job), int(frame), int(layer)))
    elif command == "layers":
        for item, rows, elapsed in layer_entries(sys.argv[2]):
            if rows is None:
                print("%d: torn" % item)
            else:
                print("%d: %d%s" % (item, len(rows), "" if elapsed is None else " elapsed=%r" % elapsed))
    elif command == "rows":
        path, item, out = sys.argv[2], int(sys.argv[3]), sys.argv[4]
        rows = [r for i, r, _ in layer_entries(path) if i == item and r is not None]
        if not rows:
            raise ValueError("no rows of item %d" % item)
        with open(out, "wb") as target:
            target.write(rows[0])
    else:
        raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    main()
