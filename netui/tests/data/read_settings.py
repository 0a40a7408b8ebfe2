"""Prints the values of one key of the program's settings file, and of the keys below it, as another tool reads
the file: one "name=value" a line, names of values below the key prefixed with their key path.

Usage: read_settings.py FILE KEYNAME
"""

import json
import sys


def main():
    path, wanted = sys.argv[1], sys.argv[2]
    key = []
    decoder = json.JSONDecoder()
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("key "):
                key = json.loads(line[4:])
                continue
            kind, _, rest = line.partition(" ")
            if kind not in ("integer", "string") or wanted not in key:
                continue
            name, end = decoder.raw_decode(rest)
            value = rest[end:].strip()
            value = json.loads(value) if kind == "string" else int(value)
            print(".".join(key[key.index(wanted) + 1:] + [name]) + "=" + str(value))
    return 0


if __name__ == "__main__":
    sys.exit(main())
