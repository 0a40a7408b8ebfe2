#!/usr/bin/python3
"""An independent reader of render job backups (".zrj"), for the tests.

    render_backup_tool.py records FILE
        prints "count N" (the header's record count) and one line per record: the job file number as five
        upper-case hexadecimal digits, the size in bytes and the MD5 digest of the file's contents; fails unless
        the magic is "ZTBJ" (UTF-16LE), the version 2, and the file holds exactly N whole records

Every number is little-endian.
"""
import hashlib
import struct
import sys


def records(path):
    data = open(path, "rb").read()
    if len(data) < 16 or data[:8] != "ZTBJ".encode("utf-16-le"):
        raise ValueError("not a render job backup")
    version, count = struct.unpack_from("<ii", data, 8)
    if version != 2:
        raise ValueError("version %d" % version)
    lines = ["count %d" % count]
    offset = 16
    for _ in range(count):
        if offset + 12 > len(data):
            raise ValueError("record header cut off at %d" % offset)
        number, size = struct.unpack_from("<iq", data, offset)
        offset += 12
        if size < 0 or offset + size > len(data):
            raise ValueError("record of %d bytes cut off at %d" % (size, offset))
        lines.append("%05X %d %s" % (number, size, hashlib.md5(data[offset:offset + size]).hexdigest()))
        offset += size
    if offset != len(data):
        raise ValueError("%d bytes after the last record" % (len(data) - offset))
    return lines


def main(argv):
    if len(argv) != 3 or argv[1] != "records":
        sys.stderr.write(__doc__)
        return 2
    print("\n".join(records(argv[2])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
