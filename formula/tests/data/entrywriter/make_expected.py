#!/usr/bin/python3
"""Writes the entry files of the entry-writer tests and the files expected after each change.

Every kind of entry file gets one small input file. The expected files are built here from the file format
rules, independently of the program: appending trims the file's trailing blanks, tabs and line ends, adds one
empty line and the new entry with its closing brace on a line of its own; deleting removes the entry's text up
to where the next entry begins (to the end of the file for the last entry); renaming deletes the entry and
appends it again with its title rewritten (the rewritten bodies are written out below by hand); copying appends
the entry under its identifier followed by 1.

Run from this folder: /usr/bin/python3 make_expected.py
"""

import os

CRLF = "\r\n"


def lines(*rows):
    return "".join(row + CRLF for row in rows)


def entry(header, body):
    return header + " {" + CRLF + body + "}" + CRLF


def append(storage, text):
    storage = storage.rstrip(" \t\r\n")
    return (storage + CRLF + CRLF if storage else "") + text


# name -> (extension, input text, identifier offsets of the entries, copied entry: (header, body),
#          renamed entry: (index, header, new body))
FILES = {}

formula_comment = entry("comment", lines("  Formulas for the tests."))
mandel_body = lines("; The classic set.", "init:", "  z = 0", "loop:", "  z = z^2 + #pixel", "bailout:",
                    "  |z| < 4", "default:", '  title = "Mandelbrot Set" ; shown in the browser',
                    "  rating = recommended")
julia_body = lines("init:", "  z = #pixel", "loop:", "  z = z^2 + @seed", "default:", '  title = "Julia"',
                   "  param seed", "    default = (0.3, 0.5)", "  endparam")
FILES["formula"] = (
    ".zfm",
    [formula_comment, CRLF, entry("Mandel", mandel_body), CRLF, entry("Julia (3D)", julia_body), CRLF, " \t", CRLF],
    ("Julia1(3D)", julia_body),
    (1, "Mandel", mandel_body.replace('"Mandelbrot Set"', '"New Title"')))

smooth_body = lines("; Continuous potential.", "final:", "  #index = 0.05 * real(#numiter)", "default:",
                    '  title = "Smooth \\', '    Potential" ; two lines', "  param power", "  endparam")
basic_body = lines("final:", "  #index = 0", "default:", '  title = "Basic"')
FILES["coloring"] = (
    ".zcl",
    ["; Free text before the first entry", CRLF, entry("Smooth", smooth_body), CRLF, entry("Basic", basic_body)],
    ("Basic1", basic_body),
    (0, "Smooth", lines("; Continuous potential.", "final:", "  #index = 0.05 * real(#numiter)", "default:",
                        '  title = "New Title"', " ; two lines", "  param power", "  endparam")))

shear_body = lines("transform:", "  #pixel = #pixel * @amount", "default: precision = 20", "  param amount",
                   '    caption = "Amount"', "  endparam")
FILES["transformation"] = (
    ".zxf",
    [entry("Shear", shear_body), entry("Spin", lines("transform:", "  #pixel = #pixel * (0, 1)")), CRLF, CRLF, CRLF],
    ("Spin1", lines("transform:", "  #pixel = #pixel * (0, 1)")),
    (0, "Shear", lines("transform:", "  #pixel = #pixel * @amount", "default:", '  title="New Title"',
                       " precision = 20", "  param amount", '    caption = "Amount"', "  endparam")))

base_body = lines("public:", "  func Base()", "  endfunc", "default:", '  title = "Base class"')
derived_body = lines("public:", '  import "other.zlb"')
FILES["classes"] = (
    ".zlb",
    [entry("class Base", base_body), CRLF, entry("class Derived(Base.zlb:Base)", derived_body)],
    ("class Derived1(Base.zlb:Base)", derived_body),
    (1, "class Derived(Base.zlb:Base)", derived_body + lines("default:", '  title="New Title"')))

sunset_body = lines("gradient:", '  title="Sunset" smooth=yes', "  index=0 color=16711680", "opacity:",
                    "  smooth=no index=0 opacity=255")
FILES["gradient"] = (
    ".zgr",
    [entry("Sunset", sunset_body), CRLF, entry("Gray", lines("gradient:", "  index=0 color=8421504"))],
    ("Gray1", lines("gradient:", "  index=0 color=8421504")),
    (0, "Sunset", sunset_body.replace('"Sunset"', '"New Title"')))

fade_body = lines("opacity:", "  smooth=yes index=0 opacity=255 index=399 opacity=0")
FILES["alpha"] = (
    ".zal",
    [entry("Fade", fade_body)],
    ("Fade1", fade_body),
    (0, "Fade", lines("opacity:", '  title="New Title"', "  smooth=yes index=0 opacity=255 index=399 opacity=0")))

deep_body = lines("; Made with care.", "fractal:", '  title="Deep Zoom" width=640 height=480',
                  '  credits="Jane Doe;3/7/2021;"', "layer:", '  caption="Background"')
plain_body = lines("fractal:", "  width=320 height=240", "layer:", '  caption="Layer 1"')
FILES["parameters"] = (
    ".zpr",
    [entry("DeepZoom", deep_body), CRLF, entry("Plain", plain_body), CRLF, "; free text after the last entry", CRLF],
    ("Plain1", plain_body),
    (1, "Plain", lines("fractal:", '  title="New Title"', "  width=320 height=240", "layer:", '  caption="Layer 1"')))

spiral_body = lines("  reset type=mandel", "  corners=-2/2/-1.5/1.5", "  ")
FILES["foreign"] = (
    ".par",
    [entry("Spiral", spiral_body), CRLF, entry("Dragon", lines("  reset type=julia params=0.3/0.5", "  "))],
    ("Dragon1", lines("  reset type=julia params=0.3/0.5", "  ")),
    None)

APPENDED = lines("  new=1", "  last") [:-2]  # the appended body does not end with a line end


def identifier_offsets(text):
    """Where each entry's text begins: its identifier, or the start of the line of a class."""
    offsets = []
    position = 0
    for part in text.split(CRLF):
        stripped = part.lstrip()
        if part.endswith(" {"):
            if stripped.startswith("class "):
                offsets.append(position)
            else:
                offsets.append(position + len(part) - len(stripped))
        position += len(part) + 2
    return offsets


def main():
    for name, (extension, parts, copied, renamed) in FILES.items():
        text = "".join(parts)
        write(name + extension, text)
        offsets = identifier_offsets(text)
        kind_header = "class Added(Base.zlb:Base)" if extension == ".zlb" else "Added"
        write(name + ".append" + extension, append(text, entry(kind_header, APPENDED + CRLF)))
        write(name + ".copy" + extension, append(text, entry(*copied)))
        ends = offsets[1:] + [len(text)]
        write(name + ".delete" + extension, text[:offsets[0]] + text[ends[0]:])
        write(name + ".deletelast" + extension, text[:offsets[-1]])
        if renamed:
            index, header, body = renamed
            without = text[:offsets[index]] + text[ends[index]:]
            write(name + ".rename" + extension, append(without, entry(header, body)))


def write(file_name, text):
    with open(file_name, "wb") as f:
        f.write(text.encode("cp1252"))


if __name__ == "__main__":
    main()
