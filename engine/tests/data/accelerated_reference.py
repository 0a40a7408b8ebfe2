"""Reference of the default fragment shader of layers calculated on the graphics card (engine/shaders/
FragmentShader.fsh): the same operations in the same order, in single precision (numpy float32).

Usage: accelerated_reference.py < input > output. Input, one line of the uniforms' single-precision values:
  width height originx originy virtualwidth virtualheight centrer centrei magnification angle stretch skew
(width and height: the layer image; angle and skew in radians).
Output: per pixel, rows from the top, three colour table indices: the pixel's, and those of one iteration less
and one more (-1 where there is none), so that a reader can tell boundary iterations that single precision on
another machine decides the other way.
"""
import sys

import numpy as np

F = np.float32
MAX_ITERATIONS = 1000
BAILOUT = F(4.0)
INDEX_PER_ITERATION = F(0.01)
GRADIENT_ENTRIES = F(51200.0)
INSIDE_SOLID_INDEX = 51200


def plane_points(width, height, origin, virtual, centre, magnification, angle, stretch, skew):
    vw, vh = virtual
    if vh * F(4.0) < vw * F(3.0):
        pixel_distance = F(3.0) / (vh * magnification)
    else:
        pixel_distance = F(4.0) / (vw * magnification)
    # The fragment at column x, framebuffer row y (which becomes image row y) shows screen pixel origin + (x, y).
    sx = origin[0] + np.arange(width, dtype=F)[np.newaxis, :]
    sy = origin[1] + np.arange(height, dtype=F)[:, np.newaxis]
    dy = np.floor(vh * F(0.5)) - sy
    dx = ((sx - np.floor(vw * F(0.5))) + dy * np.tan(-skew)) * (F(1.0) / stretch)
    s, c = np.sin(angle), np.cos(angle)
    re = centre[0] + (dx * c - dy * s) * pixel_distance
    im = centre[1] + (dy * c + dx * s) * pixel_distance
    return np.broadcast_to(re, (height, width)).astype(F), np.broadcast_to(im, (height, width)).astype(F)


def escape_iterations(cre, cim):
    """The iteration at which each point escaped, MAX_ITERATIONS + 1 for the points that did not."""
    zx = np.zeros_like(cre)
    zy = np.zeros_like(cim)
    result = np.full(cre.shape, MAX_ITERATIONS + 1, dtype=np.int32)
    active = np.ones(cre.shape, dtype=bool)
    for i in range(1, MAX_ITERATIONS + 1):
        x, y = zx[active], zy[active]
        nx = (x * x + cre[active]) - y * y
        ny = (F(2.0) * x) * y + cim[active]
        zx[active], zy[active] = nx, ny
        escaped = np.zeros(cre.shape, dtype=bool)
        escaped[active] = (nx * nx + ny * ny) > BAILOUT
        result[escaped] = i
        active &= ~escaped
        if not active.any():
            break
    return result


def index_of(iterations):
    """The index the shader writes for a point that escaped at Iterations (MAX_ITERATIONS + 1: inside)."""
    if iterations < 1 or iterations > MAX_ITERATIONS + 1:
        return -1
    if iterations == MAX_ITERATIONS + 1:
        return INSIDE_SOLID_INDEX
    position = F(iterations) * INDEX_PER_ITERATION
    index = np.floor((position - np.floor(position)) * GRADIENT_ENTRIES + F(0.5))
    if index >= GRADIENT_ENTRIES:
        index -= GRADIENT_ENTRIES
    return int(index)


def main():
    values = sys.stdin.read().split()
    width, height = int(values[0]), int(values[1])
    v = [F(text) for text in values[2:]]
    with np.errstate(over='ignore', invalid='ignore'):
        cre, cim = plane_points(width, height, (v[0], v[1]), (v[2], v[3]), (v[4], v[5]), v[6], v[7], v[8], v[9])
        iterations = escape_iterations(cre, cim)
    table = {k: (index_of(k), index_of(k - 1), index_of(k + 1)) for k in np.unique(iterations)}
    out = sys.stdout
    for row in iterations:
        out.write(' '.join('%d %d %d' % table[k] for k in row))
        out.write('\n')


if __name__ == '__main__':
    main()
