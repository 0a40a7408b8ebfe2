"""Reference index image of a linear strip of a layer: the mapping of each pixel, the iteration of the built-in or
the compiled Mandelbrot or Julia formula without periodicity, the default coloring's index (NumIter times the
single-precision 0.01) and the gradient entry the coloring mapper and the index image store. It puts together the
layer tests' models: location_reference (the mapper's operations, here at the binary precision of the
calculation), builtin_model, formula_grid_model and coloring_mapping.

Usage: strip_reference.py LAYER_MODELS_FOLDER < input > output. Input lines:
  <double|extended> <builtin|compiled> <mandelbrot|julia> maxiter width height bailout valuer valuei
  centreR centreI stretch pixeldist xoffset yoffset sin cos tanskew    (the mapper's values, "b<m>:<e>")
  inside: transfer density offset repeat
  outside: transfer density offset repeat
where bailout and value (start or seed) are the parameters' decimal texts and density a single-precision number.
Output: the index image's entries, one per pixel, rows from the top.
"""
import sys

import numpy as np

sys.path.insert(0, sys.argv[1])

from mpmath import mp  # noqa: E402

import builtin_model  # noqa: E402
import coloring_mapping  # noqa: E402
import formula_grid_model  # noqa: E402
import location_reference  # noqa: E402

GRADIENT_ENTRIES = 51200
INSIDE_SOLID, OUTSIDE_SOLID = GRADIENT_ENTRIES, GRADIENT_ENTRIES + 1
ITERATION_INDEX_FACTOR = np.float32(0.01)


def exact(value, dtype):
    """An mpf of at most the precision's bits as the numpy value."""
    sign, man, exp, _ = value._mpf_
    magnitude = np.ldexp(dtype(man), exp) if man else dtype(0)
    return -magnitude if sign else magnitude


def mapped_pixels(dtype, location, width, height):
    """The plane points of the pixels: the mapper's steps, each rounded to the calculation's precision."""
    mp.prec = 53 if dtype == np.float64 else 64
    values = [location_reference.number(f) for f in location]
    re, im = [], []
    for y in range(height):
        for x in range(width):
            r, i = location_reference.map_point(*values, mp.mpf(x), mp.mpf(y))
            re.append(exact(r, dtype))
            im.append(exact(i, dtype))
    return np.array(re, dtype=dtype), np.array(im, dtype=dtype)


def iterations(dtype, kind, formula, maxiter, bailout, value, re, im):
    if kind == "builtin":
        bits = int(np.float64(np.longdouble(bailout)).view(np.uint64))
        prec = builtin_model.Precision("double" if dtype == np.float64 else "extended", bits)
        start = tuple(dtype(np.longdouble(v)) for v in value)
        zr, zi, cr, ci = builtin_model.start_values(prec, formula, start, list(zip(re, im)))
        r, _, _ = builtin_model.fast_path(prec, maxiter, zr, zi, cr, ci)
        return maxiter - r
    parameter = tuple(dtype(np.longdouble(v)) for v in value)
    count, _ = formula_grid_model.iterate(dtype, formula.capitalize(), maxiter, dtype(np.longdouble(bailout)),
                                          parameter, re, im)
    return count


def entry(dtype, numiter, mapper):
    transfer, density, offset, repeat = mapper
    if transfer == 0:
        return None
    index = dtype(numiter) * dtype(ITERATION_INDEX_FACTOR)
    position = coloring_mapping.mapped(transfer, density, offset, repeat, np.float32(index))
    return round(float(position) * GRADIENT_ENTRIES) % GRADIENT_ENTRIES


def main():
    lines = sys.stdin.read().split("\n")
    precision, kind, formula, maxiter, width, height, bailout, valuer, valuei = lines[0].split()
    dtype = np.float64 if precision == "double" else np.longdouble
    maxiter, width, height = int(maxiter), int(width), int(height)
    location = lines[1].split()
    colorings = []
    for line in lines[2:4]:
        transfer, density, offset, repeat = line.split()
        colorings.append((int(transfer), np.float32(density), int(offset), repeat == "1"))
    re, im = mapped_pixels(dtype, location, width, height)
    counts = iterations(dtype, kind, formula, maxiter, bailout, (valuer, valuei), re, im)
    out = []
    for n in counts:
        inside = n == maxiter
        e = entry(dtype, n, colorings[0 if inside else 1])
        out.append(str(e if e is not None else INSIDE_SOLID if inside else OUTSIDE_SOLID))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
