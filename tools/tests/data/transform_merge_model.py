#!/usr/bin/python3
"""A model of how the Layer Properties window merges the transformation lists of the selected layers into the rows
of its Mapping list, written from the description of that merge alone.

Reads one case a line from standard input: the layers separated by "|", each a list of transformations, each
transformation its entry name followed by "*" when it is selected ("A* b C | a c*"). Entry names are compared
without regard to case. Writes one line a case:
  STRIDE ; L:I L:I ... ; FLAGS FLAGS ...
the stride, the merged entries in order (each the I-th transformation of the L-th layer, counting from 0), and the
selection of every layer's transformations afterwards ("1" selected, "0" not), one word a layer ("-" for an empty
layer).
"""

import sys


class Item:
    def __init__(self, layer, index, name, selected):
        self.layer = layer
        self.index = index
        self.name = name
        self.selected = selected

    def same(self, other):
        return self.name.lower() == other.name.lower()


def merge(formulas, stride, lst):
    pos = 0
    nxt = 0
    for j in range(len(lst)):
        match = None
        p = pos
        looked = 0
        while p < len(formulas) and looked < j + 1:
            if formulas[p].same(lst[j]):
                match = (p, j)
                break
            p += stride
            looked += 1
        if match is None and p < len(formulas):
            for k in range(nxt, j + 1):
                if formulas[p].same(lst[k]):
                    match = (p, k)
                    break
        if match is None:
            continue
        m, k = match
        for i in range(m - 1, pos - 1, -1):
            formulas[i].selected = False
            del formulas[i]
        lst[k].selected = formulas[pos].selected
        formulas.insert(pos + stride, lst[k])
        pos += stride + 1
        for i in range(nxt, k):
            lst[i].selected = False
        nxt = k + 1
    for i in range(pos, len(formulas)):
        formulas[i].selected = False
    del formulas[pos:]
    for i in range(nxt, len(lst)):
        lst[i].selected = False
    return stride + 1


def run(line):
    layers = []
    for l, text in enumerate(line.split("|")):
        items = []
        for i, word in enumerate(text.split()):
            selected = word.endswith("*")
            items.append(Item(l, i, word.rstrip("*"), selected))
        layers.append(items)
    formulas = list(layers[0])
    stride = 1
    for lst in layers[1:]:
        stride = merge(formulas, stride, lst)
    entries = " ".join("%d:%d" % (item.layer, item.index) for item in formulas)
    flags = " ".join("".join("1" if item.selected else "0" for item in items) or "-" for items in layers)
    return "%d ; %s ; %s" % (stride, entries, flags)


for query in sys.stdin:
    print(run(query.rstrip("\n")))
