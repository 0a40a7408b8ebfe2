#!/usr/bin/env python3
"""Writes random formula expressions with every operator, each with the fully parenthesised tree the parser must
build from it, to formula/tests/data/precedence.txt (one "source<TAB>tree" a line). The trees follow the
language's rules on their own: the precedence table below, right-associative "=", unary operators that take only
member accesses into their operand, and the tokenizer's folding of a sign between "(" and a number into the
literal. Run it by hand after changing these rules; the tests read its output.
"""
import os
import random

# Operator text, precedence; "=" alone is right-associative.
BINARY = [("=", 1), ("&&", 2), ("||", 2), ("==", 3), ("!=", 3), ("<", 3), ("<=", 3), (">", 3), (">=", 3),
          ("+", 4), ("-", 4), ("*", 5), ("/", 5), ("%", 5), ("^", 6), (".", 8)]
UNARY_PRECEDENCE = 7
VARIABLES = "abcdx"


class Node:
    def __init__(self, kind, text="", children=()):
        self.kind = kind  # num, var, call, bin, neg, not, plus, sqrmod
        self.text = text
        self.children = list(children)
        self.folded = False  # a negated number the tokenizer reads as one literal


def generate(depth):
    if depth == 0 or random.random() < 0.2:
        return Node("num", str(random.randint(0, 9))) if random.random() < 0.4 else Node("var", random.choice(VARIABLES))
    choice = random.random()
    if choice < 0.6:
        op, _ = random.choice(BINARY)
        if op == ".":
            left = generate(depth - 1)
            if left.kind == "num":
                left = Node("var", random.choice(VARIABLES))
            return Node("bin", op, [left, Node("var", random.choice(VARIABLES))])
        return Node("bin", op, [generate(depth - 1), generate(depth - 1)])
    if choice < 0.8:
        return Node(random.choice(["neg", "neg", "not", "plus"]), "", [generate(depth - 1)])
    if choice < 0.9:
        return Node("sqrmod", "", [generate(depth - 1)])
    return Node("call", random.choice("fg"), [generate(depth - 1) for _ in range(random.randint(1, 2))])


def precedence(node):
    if node.kind == "bin":
        return dict(BINARY)[node.text]
    if node.kind in ("neg", "not", "plus"):
        return UNARY_PRECEDENCE
    return 9


def group(node):
    """The node in parentheses: a sign that then stands right after "(" folds into a following number."""
    text, leading = render(node)
    if leading is not None and leading.kind == "neg" and leading.children[0].kind == "num":
        leading.folded = True
    return "(" + text + ")", None


def render(node):
    """Source text with the fewest parentheses, and the node whose text comes first (None for a parenthesis)."""
    if node.kind in ("num", "var"):
        return node.text, node
    if node.kind == "call":
        return node.text + "(" + ", ".join(render(child)[0] for child in node.children) + ")", node
    if node.kind == "sqrmod":
        inner, _ = render(node.children[0])
        if "|" in inner:
            inner, _ = group(node.children[0])
        return "|" + inner + "|", node
    if node.kind in ("neg", "not", "plus"):
        child = node.children[0]
        text, _ = group(child) if precedence(child) < UNARY_PRECEDENCE else render(child)
        return {"neg": "-", "not": "!", "plus": "+"}[node.kind] + text, node
    op = node.text
    left, right = node.children
    p = precedence(node)
    wrap_left = precedence(left) < p or (precedence(left) == p and op == "=")
    wrap_right = precedence(right) < p or (precedence(right) == p and op != "=")
    left_text, leading = group(left) if wrap_left else render(left)
    right_text, _ = group(right) if wrap_right else render(right)
    separator = "" if op == "." else " "
    return left_text + separator + op + separator + right_text, leading


def tree(node):
    """The tree as the test front end prints it."""
    if node.kind in ("num", "var"):
        return node.text
    if node.kind == "call":
        return node.text + "(" + ", ".join(tree(child) for child in node.children) + ")"
    if node.kind == "sqrmod":
        return "|" + tree(node.children[0]) + "|"
    if node.kind == "plus":
        return tree(node.children[0])
    if node.kind == "neg" and node.folded:
        return "-" + node.children[0].text
    if node.kind in ("neg", "not"):
        return "(" + ("-" if node.kind == "neg" else "!") + tree(node.children[0]) + ")"
    return "(" + tree(node.children[0]) + " " + node.text + " " + tree(node.children[1]) + ")"


def main():
    random.seed(20261214)
    lines = []
    while len(lines) < 400:
        node = generate(random.randint(2, 6))
        source, _ = render(node)
        lines.append(source + "\t" + tree(node))
    target = os.path.join(os.path.dirname(__file__), "..", "data", "precedence.txt")
    with open(target, "w", newline="\n") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
