#!/usr/bin/python3
"""A model of merging a tree of layer items into one line of float pixels, written from the ten steps of the merge
walk, over the float primitives of merge_model.py.

Reads cases from standard input and prints the merged line of each as one line of hexadecimal single bits (R, G,
B, A per pixel). A case starts with "case COUNT BACKGROUND OPTIONS X Y ITEMS" (background 0 transparent, 1 white,
2 blocks; options bit 0 use mask only, bit 1 fast, bit 2 editable), followed by ITEMS item lines in depth-first
order (a group before its items):
  DEPTH GROUP VISIBLE EDITABLE MASK TRANSPARENT OPACITY MODE
(mask 0 none, 1 mask, 2 mask only; a group is always transparent), and after each item that is no group one line
of 4 x COUNT singles (their bits as hexadecimal numbers): the colours its layer gives for the line.
"""

import struct
import sys

import numpy as np

import merge_model as m

TRANSPARENT, WHITE, BLOCKS, PASS_THROUGH = range(4)
USE_MASK_ONLY, FAST, EDITABLE = 1, 2, 4
NORMAL_MASK, MASK, MASK_ONLY = range(3)
MM_PASS_THROUGH, MM_NORMAL = 0, 1


class Item:
    def __init__(self, fields):
        (self.depth, self.group, self.visible, self.editable, self.mask, transparent, self.opacity,
         self.mode) = fields
        self.transparent = bool(transparent) or bool(self.group)
        self.items = []
        self.pixels = None


def active_mask(items, i):
    j = i + 1
    while j < len(items) and items[j].mask != NORMAL_MASK:
        if items[j].transparent:
            return True
        j += 1
    return False


def mask_only_mask(items, i):
    j = i + 1
    while j < len(items) and items[j].mask != NORMAL_MASK:
        if items[j].mask == MASK_ONLY:
            return j
        j += 1
    return -1


def top_most_opaque(items):
    for i, item in enumerate(items):
        if (item.mode == MM_NORMAL and item.opacity == 100 and item.visible and not item.transparent
                and item.mask == NORMAL_MASK and not active_mask(items, i)):
            return i
    return -1


def background_layer(items):
    if not items:
        return -1
    for i in range(len(items) - 1, 0, -1):
        if items[i].visible and items[i].mask == NORMAL_MASK:
            return i
    return 0


def merge_item(item, x, y, n, source, options):
    if not item.group:
        return item.pixels.copy()
    background = PASS_THROUGH if item.mode == MM_PASS_THROUGH and source is not None else TRANSPARENT
    if not item.editable:
        options &= ~EDITABLE
    return merge(item.items, x, y, n, source, background, options)


def merge(items, x, y, n, below, background, options):
    # 1 and 2: where the walk starts and whether the result carries alpha.
    start = top_most_opaque(items)
    t = False
    if start == -1:
        start = background_layer(items)
        if start == -1:
            t = True
        else:
            s = items[start]
            t = (s.transparent or s.mask != NORMAL_MASK or active_mask(items, start)
                 or (start == len(items) - 1 and s.opacity < 100))
    # 3
    none_below = all(item.mask != NORMAL_MASK for item in items[start + 1:])
    # 4 and 5
    base = np.zeros((n, 4), dtype=m.f32)
    work = np.zeros((n, 4), dtype=m.f32)
    h = False
    a = False
    if background == PASS_THROUGH:
        work = below.copy()
        t = h = True
        background = TRANSPARENT
    # 6
    for i in range(start, -1, -1):
        item = items[i]
        if not item.visible or item.mask != NORMAL_MASK:
            continue
        base, work = work, base
        use_opacity = i < start or none_below
        alpha = item.opacity * 255 // 100
        mask_index = mask_only_mask(items, i) if options & USE_MASK_ONLY else -1
        if mask_index >= 0:
            work = m.alpha_to_gray(items[mask_index].pixels)
            if item.opacity < 100:
                if t:
                    work = m.fill_alpha(work, alpha)
                    if h:
                        work = m.blend_transparent(base, work)
                elif h:
                    work = m.cross_fade(base, work, alpha)
            h = True
            continue
        source = None
        if h:
            if not t:
                base = m.fill_alpha(base, 255)
            source = base
        work = merge_item(item, x, y, n, source, options)
        if t:
            if h and item.mode != MM_NORMAL:
                temp = work.copy()
                work = m.blend_by_mask(temp, apply_mode(base, work, item.mode), base)
            if item.transparent:
                if alpha < 255 and use_opacity:
                    work = m.scale_alpha(work, alpha)
                a = True
            elif use_opacity:
                work = m.fill_alpha(work, alpha)
                a = alpha < 255
            else:
                work = m.fill_alpha(work, 255)
                a = False
        elif h:
            work = apply_mode(base, work, item.mode)
            if alpha < 255:
                work = m.cross_fade(base, work, alpha)
            a = item.transparent
        else:
            if background == TRANSPARENT:
                work = m.fill_alpha(work, 255)
            a = False
        j = i + 1
        while j < len(items) and items[j].mask != NORMAL_MASK:
            if items[j].transparent:
                if not t and not a:
                    work = m.fill_alpha(work, 255)
                work = m.multiply_alpha(work, items[j].pixels)
                a = True
            j += 1
        if h and a:
            work = m.blend_transparent(base, work) if t else m.blend_opaque(base, work)
        h = True
    # 7 to 9
    if not h:
        work = m.fill_color(n, 0, 0, 0, 0)
    if background != TRANSPARENT and t:
        base = m.fill_blocks(x, y, n, bool(options & FAST)) if background == BLOCKS else m.fill_color(n, 255, 255, 255, 255)
        work = m.blend_opaque(base, work)
    if background == TRANSPARENT and not t:
        work = m.fill_alpha(work, 255)
    return work


def apply_mode(base, line, mode):
    return line.copy() if mode in (MM_PASS_THROUGH, MM_NORMAL) else m.float_mode(mode, base, line)


def singles(text):
    """Singles from their bits as hexadecimal numbers."""
    return np.array([struct.unpack("<f", struct.pack("<I", int(w, 16)))[0] for w in text.split()], dtype=m.f32)


def bits(pixels):
    return " ".join("%08X" % struct.unpack("<I", struct.pack("<f", v))[0] for v in pixels.astype(m.f32).reshape(-1))


def main():
    lines = iter(sys.stdin.read().splitlines())
    for header in lines:
        _, count, background, options, x, y, total = header.split()
        count, total = int(count), int(total)
        root = []
        stack = [root]
        for _ in range(total):
            item = Item([int(v) for v in next(lines).split()])
            del stack[item.depth + 1:]
            stack[item.depth].append(item)
            if item.group:
                stack.append(item.items)
            else:
                item.pixels = singles(next(lines)).reshape(-1, 4)
        print(bits(merge(root, int(x), int(y), count, None, int(background), int(options))))


if __name__ == "__main__":
    main()
