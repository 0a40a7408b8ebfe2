#!/usr/bin/python3
"""Writes the reference tables of the arbitrary-precision tests (huge_*.txt in this folder) with mpmath.

Values are written as "<sign><exponent>:<limbs>" with the limbs in hexadecimal, most significant first, 8 digits
each; limbs not written are zero. The exponent counts limbs (powers of 2^32) of the first limb. "NAN", "+INF" and
"-INF" stand for themselves. Operands of the arithmetic cases are not written: both sides draw them from the same
splitmix64 generator (see Operand below and in HugeTestSupport.h).

Where the arithmetic's steps make a result exact (addition, subtraction, products, the text reader), the tables
hold the result of those very steps, computed here from mpmath's exact value; every such result is also checked
against mpmath's exact value within the error the steps allow. Elsewhere (reciprocal, division, the functions)
they hold mpmath's value to two limbs beyond the precision, and the tests allow the error the methods promise.

Run from this folder: /usr/bin/python3 make_huge_reference.py
"""

import mpmath
from mpmath import mpf

mpmath.mp.prec = 200000

MASK32 = 0xFFFFFFFF
MASK64 = 0xFFFFFFFFFFFFFFFF
HALF = 0x80000000
MAX_EXPONENT = 4096
MIN_EXPONENT = -4096
# After the precisions the program uses most, the product's split sizes: 24 words (where Karatsuba's method
# starts), odd word counts whose halves differ, and counts whose halves split again at different depths.
COUNTS = [4, 6, 12, 106, 1702, 48, 50, 94, 98, 202, 390, 1026, 1598]
CASES = {4: 60, 6: 30, 12: 30, 106: 8, 1702: 1, 48: 4, 50: 4, 94: 3, 98: 3, 202: 2, 390: 2, 1026: 1, 1598: 1}


class SplitMix:
    def __init__(self, seed):
        self.state = seed & MASK64

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK64
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK64
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK64
        return z ^ (z >> 31)


class Huge:
    """A finite value: sign, limb exponent and the n limbs as one integer (zero when the top limb is 0)."""

    def __init__(self, n, sign=False, exponent=0, mantissa=0):
        self.n, self.sign, self.exponent, self.mantissa = n, sign, exponent, mantissa
        self.flags = 0

    def limb(self, i):
        return (self.mantissa >> (32 * i)) & MASK32

    def top(self):
        return self.limb(self.n - 1)

    def value(self):
        if self.top() == 0:
            return mpf(0)
        v = mpmath.ldexp(mpf(self.mantissa), 32 * (self.exponent - self.n + 1))
        return -v if self.sign else v

    def text(self, short=False):
        if self.flags == 2:
            return "NAN"
        if self.flags == 1:
            return "-INF" if self.sign else "+INF"
        limbs = "".join(f"{self.limb(i):08X}" for i in range(self.n - 1, -1, -1))
        if short:
            while len(limbs) > 8 and limbs.endswith("00000000"):
                limbs = limbs[:-8]
        return f"{'-' if self.sign else '+'}{self.exponent}:{limbs}"


def from_value(v, n, limbs=None):
    """v truncated toward zero to `limbs` limbs (default n), as a Huge of n limbs (zero-extended)."""
    limbs = limbs or n
    h = Huge(n)
    if v == 0:
        return h
    h.sign = v < 0
    v = abs(v)
    m, e = mpmath.frexp(v)  # v = m 2^e, m in [0.5, 1)
    exponent = (e - 1) // 32  # the top limb holds bit e-1
    scaled = mpmath.ldexp(v, -32 * (exponent - limbs + 1))
    h.exponent = exponent
    h.mantissa = int(mpmath.floor(scaled)) << (32 * (n - limbs))
    return h


def operand(rng, n, exponent_low, exponent_high):
    kind = rng.next() % 4
    mantissa = 0
    for i in range(n):
        r = rng.next()
        low, select = r & MASK32, (r >> 32) & 3
        limb = [low, MASK32 if select else low, 0 if select else low, [0, MASK32, HALF, low][select]][kind]
        mantissa |= limb << (32 * i)
    if mantissa >> (32 * (n - 1)) == 0:
        mantissa |= 1 << (32 * (n - 1))
    sign = rng.next() & 1 == 1
    exponent = exponent_low + rng.next() % (exponent_high - exponent_low + 1)
    return Huge(n, sign, exponent, mantissa)


# --- addition and subtraction, step by step -------------------------------------------------------------------

def add_magnitude(a, b):
    n = a.n
    r = Huge(n, a.sign, a.exponent, a.mantissa)
    if b.top() == 0:
        return r
    if a.top() == 0:
        r.exponent, r.mantissa = b.exponent, b.mantissa
        return r
    d = a.exponent - b.exponent
    if d >= 0:
        if d >= n:
            return r
        carry = 1 if d > 0 and b.limb(d - 1) >= HALF else 0
        total = a.mantissa + (b.mantissa >> (32 * d)) + carry
    else:
        s = -d
        r.exponent = b.exponent
        if s >= n:
            r.mantissa = b.mantissa
            return r
        carry = 1 if a.limb(s - 1) >= HALF else 0
        total = b.mantissa + (a.mantissa >> (32 * s)) + carry
    if total >> (32 * n):
        if r.exponent >= MAX_EXPONENT:
            r.flags = 1
            return r
        total >>= 32
        r.exponent += 1
    r.mantissa = total
    return r


def subtract_magnitude(a, b):
    n = a.n
    r = Huge(n, a.sign, a.exponent, a.mantissa)
    if b.top() == 0:
        return r
    if a.top() == 0:
        r.exponent, r.mantissa, r.sign = b.exponent, b.mantissa, True
        return r
    d = a.exponent - b.exponent
    if d == 0 and a.mantissa == b.mantissa:
        r.mantissa = 0
        return r
    if d > 0 or (d == 0 and a.mantissa > b.mantissa):
        if d >= n:
            return r
        total = a.mantissa - (b.mantissa >> (32 * d))
    else:
        s = -d
        r.exponent, r.sign = b.exponent, True
        if s >= n:
            r.mantissa = b.mantissa
            return r
        total = b.mantissa - (a.mantissa >> (32 * s))
    zeros = 0
    while zeros < n and (total >> (32 * (n - 1 - zeros))) & MASK32 == 0:
        zeros += 1
    if zeros == n or r.exponent - zeros < MIN_EXPONENT:
        r.mantissa = 0
        return r
    r.mantissa = (total << (32 * zeros)) & ((1 << (32 * n)) - 1)
    r.exponent -= zeros
    return r


def signed(a, b, subtract):
    """a + b or a - b by the signs, as the arithmetic dispatches to the two magnitude routines."""
    b_sign = b.sign != subtract
    if a.sign == b_sign:
        return add_magnitude(a, b)
    if a.sign:
        a = Huge(a.n, False, a.exponent, a.mantissa)
        r = subtract_magnitude(a, b)
        r.sign = not r.sign
        return r
    return subtract_magnitude(a, b)


def cut_product(a, b, exponent_sum, n):
    """The exact product of two n-limb integers cut to n limbs as the arithmetic does."""
    product = a * b
    if product >> (32 * (2 * n - 1)):
        return product >> (32 * n), exponent_sum + 1
    return (product >> (32 * (n - 1))) & ((1 << (32 * n)) - 1), exponent_sum


def short_product(a, b, n):
    """The running-sum short product literally (64-bit words, lowest word dropped each pass)."""
    m = n // 2
    words_b = [(b >> (64 * k)) & MASK64 for k in range(m)]
    t = a * words_b[0]
    for k in range(1, m):
        t = (t >> 64) + a * words_b[k]
    return t  # m + 1 words: the lowest is L


def multiply(a, b):
    n = a.n
    r = Huge(n, a.sign != b.sign)
    mantissa, exponent = cut_product(a.mantissa, b.mantissa, a.exponent + b.exponent, n)
    t = short_product(a.mantissa, b.mantissa, n)
    literal = t >> 64 if t >> (64 * (n // 2 + 1) - 32) else (t >> 32) & ((1 << (32 * n)) - 1)
    assert literal == mantissa, "the short product must equal the cut exact product"
    exact = a.value() * b.value()
    r.exponent, r.mantissa = exponent, mantissa
    assert abs(r.value() - exact) <= ulp(r), "product cut beyond its last limb"
    return r


def ulp(h):
    return mpmath.ldexp(mpf(1), 32 * (h.exponent - h.n + 1))


def write(name, lines):
    with open(name, "w") as f:
        f.write("\n".join(lines) + "\n")


def arithmetic_tables():
    lines = ["# op count seed result (operands from splitmix64(seed); see make_huge_reference.py)"]
    seed = 1
    for n in COUNTS:
        for _ in range(CASES[n]):
            for op in ["add", "subtract", "multiply", "square", "recip", "divide"]:
                seed += 1
                rng = SplitMix(seed)
                a = operand(rng, n, -60, 60)
                if op in ("add", "subtract"):
                    b = operand(rng, n, a.exponent - n - 1, a.exponent + n + 1)
                    r = signed(a, b, op == "subtract")
                    exact = a.value() - b.value() if op == "subtract" else a.value() + b.value()
                    bound = max(ulp(a), ulp(b), ulp(r))
                    assert abs(r.value() - exact) <= bound, (op, n, seed)
                elif op == "multiply":
                    b = operand(rng, n, -60, 60)
                    r = multiply(a, b)
                elif op == "square":
                    r = multiply(Huge(n, False, a.exponent, a.mantissa), Huge(n, False, a.exponent, a.mantissa))
                elif op == "recip":
                    r = from_value(1 / a.value(), n + 2)
                else:
                    b = operand(rng, n, -60, 60)
                    r = from_value(a.value() / b.value(), n + 2)
                lines.append(f"{op} {n} {seed} {r.text()}")
    lines += near_carry_products()
    write("huge_arith.txt", lines)


def near_carry_products():
    """Products one unit below or above a multiple of the lowest kept bit's weight 2^(32 (n - 1)): whoever leaves
    out low columns of such a product must notice that they carry (or just fail to carry) into the kept limbs."""
    rows = []
    rng = SplitMix(17)
    for n in [8, 10, 16, 30, 46]:
        cut = 1 << (32 * (n - 1))
        for offset in (-1, 1):
            a = operand(rng, n, -3, 3)
            a.mantissa |= 1  # odd, so that it has an inverse modulo the cut
            b_low = (offset * pow(a.mantissa, -1, cut)) % cut
            top = (rng.next() & MASK32) | 1
            b = Huge(n, rng.next() & 1 == 1, int(rng.next() % 7) - 3, b_low | top << (32 * (n - 1)))
            assert (a.mantissa * b.mantissa - offset) % cut == 0
            r = multiply(a, b)
            rows.append(f"multiply {n} {a.text()},{b.text()} {r.text()}")
    return rows


def constant_tables():
    mpmath.mp.prec = 32 * 1702 + 64
    lines = ["# name limbs (1702, most significant first)"]
    for name, value, scale in [("pi", mpmath.pi, 1701), ("e", mpmath.e, 1701),
                               ("log2e", 1 / mpmath.ln2, 1701), ("ln2", mpmath.ln2, 1702)]:
        integer = int(mpmath.floor(mpmath.ldexp(value, 32 * scale)))
        lines.append(name + " " + "".join(f"{(integer >> (32 * (1701 - i))) & MASK32:08X}" for i in range(1702)))
    mpmath.mp.prec = 200000
    write("huge_consts.txt", lines)


# --- small-integer steps and the decimal text, step by step ---------------------------------------------------

def divide_small(h, a):
    if h.flags or h.top() == 0:
        return
    q, rem = divmod(h.mantissa, a)
    h.mantissa = q
    if h.top() == 0:
        if h.exponent <= MIN_EXPONENT:
            h.mantissa = 0
            return
        h.mantissa = ((q << 32) | ((rem << 32) // a)) & ((1 << (32 * h.n)) - 1)
        h.exponent -= 1


def add_small(h, a):
    n = h.n
    if a <= 0 or h.flags:
        return
    if h.top() == 0:
        h.mantissa, h.exponent = a << (32 * (n - 1)), 0
        return
    if h.exponent < 0:
        h.mantissa = (h.mantissa >> (32 * -h.exponent)) | (a << (32 * (n - 1)))
        h.exponent = 0
        return
    unit = n - 1 - h.exponent
    if unit < 0:
        return
    total = h.mantissa + (a << (32 * unit))
    if total >> (32 * n):
        if h.exponent >= MAX_EXPONENT:
            h.flags = 1
            return
        total >>= 32
        h.exponent += 1
    h.mantissa = total


def multiply_small(h, a):
    if h.flags or h.top() == 0:
        return
    total = h.mantissa * a
    if total >> (32 * h.n):
        if h.exponent >= MAX_EXPONENT:
            h.flags = 1
            return
        total >>= 32
        h.exponent += 1
    h.mantissa = total


def set_text(text, n):
    h = Huge(n)
    rest = text.lstrip(" \t")
    if rest[0] in "+-":
        h.sign = rest[0] == "-"
        rest = rest[1:]
    mantissa, _, exponent_text = rest.partition("e")
    exponent = int(exponent_text) - 1 if exponent_text else -1
    point = mantissa.find(".")
    for i in range(len(mantissa) - 1, -1, -1):
        if mantissa[i] == ".":
            continue
        divide_small(h, 10)
        add_small(h, int(mantissa[i]))
        if point < 0 or i < point:
            exponent += 1
    for _ in range(max(exponent, 0)):
        if h.flags or h.top() == 0:
            break
        multiply_small(h, 10)
    for _ in range(max(-exponent, 0)):
        if h.flags or h.top() == 0:
            break
        divide_small(h, 10)
    return h


def get_text(h, decimals):
    if h.top() == 0:
        return "0"
    w = Huge(h.n, h.sign, h.exponent, h.mantissa)
    e = 0
    if w.exponent < 0:
        while w.exponent < 0:
            multiply_small(w, 10)
            e -= 1
    else:
        while w.exponent > 0 or w.top() >= 10:
            divide_small(w, 10)
            e += 1
    mask = (1 << (32 * h.n)) - 1
    digits = [w.top()]
    fraction = (w.mantissa << 32) & mask
    for _ in range(decimals):
        fraction *= 10
        digit = fraction >> (32 * h.n)
        fraction &= mask
        if digit:
            fraction &= ~MASK32
        digits.append(digit)
    if digits[decimals] >= 5:
        i = decimals - 1
        while i >= 0 and digits[i] == 9:
            digits[i] = 0
            i -= 1
        if i >= 0:
            digits[i] += 1
        else:
            digits.insert(0, 1)
            e += 1
    shown = "".join(str(d) for d in digits[:decimals])
    exponent_form = e > 9 or e > decimals or e < -5
    if exponent_form:
        text = shown[0] + "." + shown[1:]
    elif e < 0:
        text = "0." + "0" * (-e - 1) + shown
    elif e < decimals:
        text = shown[:e + 1] + "." + shown[e + 1:]
    else:
        text = shown + "0"
    if exponent_form or e < decimals:
        text = text.rstrip("0").rstrip(".")
    if exponent_form:
        text += f"e{e}"
    return ("-" if h.sign else "") + text


def random_text(rng):
    digits = "".join(str(rng.next() % 10) for _ in range(1 + rng.next() % 40))
    if rng.next() % 2:
        at = rng.next() % (len(digits) + 1)
        digits = digits[:at] + "." + digits[at:]
    if digits == ".":
        digits = "0.5"
    sign = ["", "-", "+"][rng.next() % 3]
    exponent = f"e{int(rng.next() % 801) - 400}" if rng.next() % 2 else ""
    return sign + digits + exponent


def text_tables():
    mpmath.mp.prec = 40000
    lines = ["# settext count text value | gettext count value text"]
    rng = SplitMix(7)
    for n in [4, 12, 106]:
        cases = 40 if n < 106 else 8
        for _ in range(cases):
            text = random_text(rng)
            h = set_text(text, n)
            exact = mpf(text)
            if exact != 0:
                steps = len(text) + 400
                assert abs(h.value() - exact) <= abs(exact) * steps * mpmath.ldexp(1, -32 * (n - 1)), text
            lines.append(f"settext {n} {text} {h.text()}")
        decimals = {4: 19, 12: 100, 106: 1000}[n]
        for _ in range(cases):
            h = operand(rng, n, -40, 40)
            text = get_text(h, decimals)
            assert abs(mpf(text) - h.value()) <= abs(h.value()) * mpmath.ldexp(1, -3 * decimals + 4), text
            lines.append(f"gettext {n} {h.text()} {text}")
    write("huge_text.txt", lines)


# --- 80-bit extended ---------------------------------------------------------------------------------------------

def extended_value(sign, biased, significand):
    exponent = (1 if biased == 0 else biased) - 16383 - 63
    v = mpmath.ldexp(mpf(significand), exponent)
    return -v if sign else v


def float_tables():
    mpmath.mp.prec = 40000
    lines = ["# setfloat sign biased significand value | getfloat value sign biased significand"]
    rng = SplitMix(11)
    for k in range(80):
        sign = rng.next() & 1
        biased = [0, 1, 32766, int(rng.next() % 32767)][k % 4] if k % 8 else 0
        significand = rng.next()
        if biased == 0 and k % 16 == 8:
            significand = 1 + rng.next() % 8  # the smallest denormals
        elif biased != 0:
            significand |= 1 << 63
        h = from_value(extended_value(sign, biased, significand), 4)
        h.sign = sign == 1
        lines.append(f"setfloat {sign} {biased} {significand:016X} {h.text()}")
    for k in range(80):
        n = [4, 6, 12][k % 3]
        h = operand(rng, n, -520, 520)
        v = abs(h.value())
        top_bit = int(mpmath.floor(mpmath.log(v, 2)))
        while mpmath.ldexp(1, top_bit) > v:
            top_bit -= 1
        while mpmath.ldexp(1, top_bit + 1) <= v:
            top_bit += 1
        biased = top_bit + 16383
        if biased >= 32767:
            biased, significand = 32767, 1 << 63
        elif biased <= 0:
            biased, significand = 0, 0
        else:
            significand = int(mpmath.floor(mpmath.ldexp(v, 63 - top_bit)))
        lines.append(f"getfloat {n} {h.text()} {int(h.sign)} {biased} {significand:016X}")
    write("huge_float.txt", lines)


# --- functions ---------------------------------------------------------------------------------------------

FUNCTION_DECIMALS = {30: 6, 100: 12, 1000: 106, 16384: 1702}
# Dyadic arguments, exact at every precision.
FUNCTION_ARGUMENTS = {
    "sqrt": ["2", "0.75", "8589934593", "-2.5e-21"],
    "sin": ["0.75", "-1.25", "3", "100"],
    "cos": ["0.75", "-2.5", "1.5", "100"],
    "atan": ["0.75", "-3", "0.00000095367431640625"],
    "log": ["3", "0.75", "1901475900342344102245054808064"],
    "exp": ["0.75", "-2.5", "100"],
    "asin": ["0.5", "-0.75"],
    "acos": ["0.5", "-0.75"],
    "atan2": ["1,-1", "-0.5,2", "3,0.25"],
}
# At the largest precision the series and Newton passes take seconds each: one argument of the cheaper functions.
LARGEST_ARGUMENTS = {"sqrt": ["2"], "sin": ["0.75"], "cos": ["0.75"], "exp": ["0.75"]}


def dyadic(text, n):
    value = mpf(text)
    if text == "-2.5e-21":
        value = mpmath.ldexp(mpf(-5), -70)
    h = from_value(value, n)
    assert h.value() == value, text
    return h


def function_tables():
    mpmath.mp.prec = 32 * 1702 + 256
    lines = ["# function decimals argument[,second] reference (mpmath, two limbs beyond the precision)"]
    for decimals, n in FUNCTION_DECIMALS.items():
        table = LARGEST_ARGUMENTS if n == 1702 else FUNCTION_ARGUMENTS
        for name, arguments in table.items():
            for argument in arguments:
                values = [dyadic(part, n) for part in argument.split(",")]
                x = values[0].value()
                result = {
                    "sqrt": lambda: mpmath.sqrt(x) if x >= 0 else None,
                    "sin": lambda: mpmath.sin(x), "cos": lambda: mpmath.cos(x), "atan": lambda: mpmath.atan(x),
                    "log": lambda: mpmath.log(x), "exp": lambda: mpmath.exp(x), "asin": lambda: mpmath.asin(x),
                    "acos": lambda: mpmath.acos(x), "atan2": lambda: mpmath.atan2(x, values[-1].value()),
                }[name]()
                reference = "NAN" if result is None else from_value(result, n + 2).text()
                operands = ",".join(v.text(short=True) for v in values)
                lines.append(f"{name} {decimals} {operands} {reference}")
    lines += dense_function_rows()
    write("huge_functions.txt", lines)


# Random dense arguments (every limb drawn) at the odd sizes: 50 to 67 decimals (8 limbs, the 256-bit size),
# 10, 14 and 66 limbs. Each function draws from the range where its result keeps its relative precision.
DENSE_DECIMALS = {50: 8, 60: 8, 67: 8, 80: 10, 120: 14, 630: 66}
DENSE_CASES = 3


def dense(rng, n, exponent, top_limit=None, negative=None):
    mantissa = 0
    for i in range(n):
        mantissa |= (rng.next() & MASK32) << (32 * i)
    top = mantissa >> (32 * (n - 1))
    if top_limit is not None:
        top = 1 + top % top_limit
    elif top == 0:
        top = 1
    mantissa = (mantissa & ((1 << (32 * (n - 1))) - 1)) | (top << (32 * (n - 1)))
    sign = rng.next() & 1 == 1 if negative is None else negative
    return Huge(n, sign, exponent, mantissa)


def near(n, top, rng):
    """top + epsilon with epsilon in the lower half of the limbs: a double start already exact at 4 limbs."""
    mantissa = top << (32 * (n - 1))
    for i in range(n // 2):
        mantissa |= (rng.next() & MASK32) << (32 * i)
    return Huge(n, False, 0, mantissa)


def dense_arguments(name, n, rng):
    if name == "sqrt":
        return [[dense(rng, n, e, negative=False)] for e in (-3, 0, 2)] + [[near(n, 1, rng)], [near(n, 4, rng)]]
    if name in ("sin", "cos"):
        return [[dense(rng, n, -1)], [dense(rng, n, 0, top_limit=6)], [dense(rng, n, -2)]]
    if name == "atan":
        return [[dense(rng, n, e)] for e in (-1, 0, 1)]
    if name == "log":
        return [[dense(rng, n, e, negative=False)] for e in (-2, 0, 3)] + [[near(n, 1, rng)], [near(n, 4, rng)]]
    if name == "exp":
        return [[dense(rng, n, -1)], [dense(rng, n, 0, top_limit=40)], [dense(rng, n, -3)]]
    if name in ("asin", "acos"):
        return [[dense(rng, n, -1)] for _ in range(DENSE_CASES)]
    return [[dense(rng, n, e), dense(rng, n, f)] for e, f in ((-1, 0), (0, -1), (1, 1))]


def dense_function_rows():
    rows = []
    rng = SplitMix(13)
    functions = {
        "sqrt": mpmath.sqrt, "sin": mpmath.sin, "cos": mpmath.cos, "atan": mpmath.atan, "log": mpmath.log,
        "exp": mpmath.exp, "asin": mpmath.asin, "acos": mpmath.acos, "atan2": mpmath.atan2,
    }
    for decimals, n in DENSE_DECIMALS.items():
        for name, function in functions.items():
            for values in dense_arguments(name, n, rng):
                result = function(*[v.value() for v in values])
                operands = ",".join(v.text() for v in values)
                rows.append(f"{name} {decimals} {operands} {from_value(result, n + 2).text()}")
    # Values at the ends of the exponent range, whose squares and reciprocals leave it.
    for text in ("+4096:" + "FFFFFFFF" * 8, "+4095:" + "00000001" + "89ABCDEF" * 7, "+-4096:" + "00000003" * 8):
        value = parse(text, 8)
        rows.append(f"sqrt 60 {text} {from_value(mpmath.sqrt(value.value()), 10).text()}")
    return rows


def parse(text, n):
    sign, rest = text[0] == "-", text[1:]
    exponent, limbs = rest.split(":")
    return Huge(n, sign, int(exponent), int(limbs.ljust(8 * n, "0"), 16))


def main():
    constant_tables()
    arithmetic_tables()
    text_tables()
    float_tables()
    function_tables()


if __name__ == "__main__":
    main()
