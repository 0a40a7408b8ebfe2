#!/usr/bin/python3
"""Independent reader of the settings store file, for the tests: prints every value as
<key path>|<value name>|<type>|<value>, key names joined by backslashes, one value per line.
Exits with 1 when a line cannot be read."""
import json
import sys


def main(path):
    decoder = json.JSONDecoder()
    key = ()
    seen_format = False
    with open(path, encoding="utf-8") as store:
        for number, line in enumerate(store, 1):
            line = line.rstrip("\r\n")
            if not line or line.startswith("#"):
                continue
            word, _, rest = line.partition(" ")
            if not seen_format:
                if line != "format 1":
                    sys.exit(f"line {number}: unknown format")
                seen_format = True
                continue
            if word == "key":
                key = tuple(json.loads(rest))
                continue
            name, end = decoder.raw_decode(rest)
            value = rest[end:].strip()
            if word == "integer":
                value = int(value)
            elif word in ("string", "binary"):
                value = json.loads(value)
            else:
                sys.exit(f"line {number}: unknown value type {word}")
            print(f"{chr(92).join(key)}|{name}|{word}|{value}")


if __name__ == "__main__":
    main(sys.argv[1])
