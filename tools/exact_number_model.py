#!/usr/bin/env python3
"""The exact model of reading and writing numbers: a reference, in exact
rational arithmetic, for the rounded powers of ten of
runtime/numbers/powers_of_ten.cpp and for the results of the number reading
and writing that the tests pin. Not part of the program; the program has one
implementation of each algorithm, and this model checks it.

T(n), for n = 8, 16, ..., 4096, is the extended value (64-bit significand)
nearest to 10^n, ties to the even significand. Everything here is exact
rational arithmetic, so the printed constants do not depend on any
floating-point library.

    exact_number_model.py          the table's constants
    exact_number_model.py --pins   ScaleByPowerOfTen and ParseReal results and
                                  the 18-digit strings of FormatReal, each
                                  operation rounded as the extended format
                                  rounds it
    exact_number_model.py --check  reads lines from standard input and prints
                                  those whose result differs from this model:
                                    format <6 Real48 bytes in hex> <c> <text>
                                    formatx <normal extended as hex literal> <c> <text>
                                    parse <token> <value as hex literal|fail>
                                  (text is the rest of the line, blanks kept)
"""
import sys
from fractions import Fraction

SIGNIFICAND_BITS = 64
MIN_NORMAL_EXPONENT = -16382  # of the leading bit
MAX_EXPONENT = 16383


def round_extended(x):
    """x rounded to the extended format, to nearest, ties to even;
    None for an overflow."""
    if x == 0:
        return Fraction(0)
    sign = -1 if x < 0 else 1
    x = abs(x)
    e = x.numerator.bit_length() - x.denominator.bit_length()
    if Fraction(2) ** e > x:
        e -= 1
    # The lowest significand bit weighs 2^quantum; subnormals keep it fixed.
    quantum = max(e, MIN_NORMAL_EXPONENT) - (SIGNIFICAND_BITS - 1)
    scaled = x / Fraction(2) ** quantum
    whole = scaled.numerator // scaled.denominator
    rest = scaled - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole & 1):
        whole += 1
    result = whole * Fraction(2) ** quantum
    if result >= Fraction(2) ** (MAX_EXPONENT + 1):
        return None
    return sign * result


def nearest_extended(value):
    """(significand, binary exponent of its lowest bit) of the 64-bit value
    nearest to the positive integer `value`, ties to even."""
    rounded = round_extended(Fraction(value))
    shift = rounded.numerator.bit_length() - SIGNIFICAND_BITS
    significand = rounded * Fraction(2) ** -shift
    assert significand.denominator == 1
    return significand.numerator, shift


def powers_of_ten():
    small = [Fraction(10**i) for i in range(8)]
    big = [round_extended(Fraction(10 ** (8 << k))) for k in range(10)]
    return small, big


def scale(v, e):
    """The steps of ScaleByPowerOfTen, None once an operation overflows."""
    small, big = powers_of_ten()
    while v is not None and e > 4096:
        v, e = round_extended(v * big[9]), e - 4096
    while v is not None and e < -4096:
        v, e = round_extended(v / big[9]), e + 4096
    if v is None or e == 0:
        return v
    p = small[abs(e) % 8]
    bits, k = abs(e) // 8, 0
    while bits:
        if bits & 1:
            p = round_extended(p * big[k])
        bits, k = bits >> 1, k + 1
    return round_extended(v * p if e > 0 else v / p)


def parse_integer(text):
    """ParseInteger: the signed 32-bit value of an integer token, or None."""
    negative = text[:1] == "-"
    if text[:1] in ("+", "-"):
        text = text[1:]
    if text[:1] == "$":
        digits = text[1:]
        if not digits or any(c not in "0123456789abcdefABCDEF" for c in digits):
            return None
        value = int(digits, 16)
        if value >> 32:
            return None
    else:
        if not text or any(c not in "0123456789" for c in text):
            return None
        value = int(text)
        if value > (2**31 if negative else 2**31 - 1):
            return None
    # Two's complement: negated modulo 2^32, then read as signed.
    bits = (-value if negative else value) % 2**32
    return bits - 2**32 if bits >> 31 else bits


def parse_real(text):
    """ParseReal, step by step: the extended value of a real token, or None
    when the text fails (a negative zero comes back as 0)."""
    negative = text[:1] == "-"
    body = text[1:] if text[:1] in ("+", "-") else text
    i = 0
    while i < len(body) and body[i].isdigit():
        i += 1
    whole, rest = body[:i], body[i:]
    fraction = ""
    if rest[:1] == ".":
        j = 1
        while j < len(rest) and rest[j].isdigit():
            j += 1
        fraction, rest = rest[1:j], rest[j:]
        point = True
    else:
        point = False
    if not whole and not fraction and not point:
        return None
    exponent = 0
    if rest:
        if rest[0] not in "Ee":
            return None
        exponent = parse_integer(rest[1:])
        if exponent is None or not -4998 <= exponent <= 4998:
            return None
    m = Fraction(0)
    for digit in whole + fraction:
        m = round_extended(round_extended(m * 10) + int(digit))
    value = scale(m, exponent - len(fraction))
    return None if value is None else (-value if negative else value)


def round_to_integer(x):
    """Nearest integer, ties to even."""
    whole = x.numerator // x.denominator
    rest = x - whole
    return whole + (rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole & 1))


def format_digits(v):
    """Steps 2 to 5 of FormatReal for a finite nonzero normal v: the
    18-digit string and the decimal exponent of its first digit."""
    v = abs(v)
    e = v.numerator.bit_length() - v.denominator.bit_length()
    if Fraction(2) ** e > v:
        e -= 1
    d = (e * 1233) >> 12
    w = Fraction(round_to_integer(scale(v, 17 - d)))
    if w >= 10**18:
        w, d = round_extended(w / 10), d + 1
    return f"{round_to_integer(w):018d}", d


def round_digit_string(digits, d, k):
    """Step 7 of FormatReal: keep k leading digits, half up on the digit at
    position k alone."""
    if k >= 18:
        return digits, d
    if k < 0:
        return "", d
    kept, up = digits[:k], digits[k] >= "5"
    if not up:
        return kept, d
    if kept and kept.strip("9"):
        number = str(int(kept) + 1).zfill(k)
        return number, d
    return "1", d + 1  # the carry passed the first digit, or k = 0


def format_real(v, c, negative=None):
    """FormatReal(v, c) for an exact rational v (a normal extended value or
    zero), step by step."""
    negative = v < 0 if negative is None else negative
    digits, d = ("", 0) if v == 0 else format_digits(v)
    if v != 0:
        if c >= 0 and d >= 36:
            c = -18
        digits, d = round_digit_string(digits, d, d + 1 + c if c >= 0 else -c)
    at = lambda j: digits[j] if j < len(digits) else "0"
    if c >= 0:
        text = "-" if negative else ""
        text += "0" if d < 0 else "".join(at(j) for j in range(d + 1))
        if c > 0:
            if d < 0:
                zeros = min(-d - 1, c)
                text += "." + "0" * zeros + "".join(at(j) for j in range(c - zeros))
            else:
                text += "." + "".join(at(j) for j in range(d + 1, d + 1 + c))
        return text
    n = -c
    text = ("-" if negative else " ") + at(0)
    if n >= 2:
        text += "." + "".join(at(j) for j in range(1, n))
    return text + "E" + ("-" if d < 0 else "+") + f"{abs(d):04d}"


def real48_value(hex_bytes):
    """The exact value of a Real48 given as 12 hexadecimal digits, byte 0
    first."""
    b = bytes.fromhex(hex_bytes)
    if b[0] == 0:
        return Fraction(0)
    fraction = int.from_bytes(b[1:6], "little") & ((1 << 39) - 1)
    value = (2**39 + fraction) * Fraction(2) ** (b[0] - 129 - 39)
    return -value if b[5] & 0x80 else value


def parse_literal(text):
    """The exact value of a hex literal as hex_literal writes it."""
    negative = text.startswith("-")
    significand, _, shift = text.lstrip("-")[2:].rstrip("L").partition("p")
    value = int(significand, 16) * Fraction(2) ** int(shift)
    return -value if negative else value


def check(lines):
    """The lines of --check whose result differs from the model."""
    failures = 0
    for line in lines:
        line = line.rstrip("\n")
        kind, _, rest = line.partition(" ")
        if kind == "format":
            hex_bytes, c, text = rest.split(" ", 2)
            expected = format_real(real48_value(hex_bytes), int(c))
        elif kind == "formatx":
            literal, c, text = rest.split(" ", 2)
            expected = format_real(parse_literal(literal), int(c), literal.startswith("-"))
        elif kind == "parse":
            token, text = rest.split(" ")
            value = parse_real(token)
            expected = "fail" if value is None else hex_literal(value)
            if text != "fail" and expected != "fail":
                text = hex_literal(parse_literal(text))
        else:
            continue
        if text != expected:
            failures += 1
            print(f"{line}  -- expected {expected!r}")
    return failures


def hex_literal(x):
    """A C++ long double literal that is exactly x."""
    if x == 0:
        return "0.0L"
    sign = "-" if x < 0 else ""
    x = abs(x)
    shift = x.numerator.bit_length() - x.denominator.bit_length() - SIGNIFICAND_BITS
    while x / Fraction(2) ** shift >= Fraction(2) ** SIGNIFICAND_BITS:
        shift += 1
    while (x / Fraction(2) ** shift).denominator != 1:
        shift -= 1
    significand = (x / Fraction(2) ** shift).numerator
    return f"{sign}0x{significand:X}p{shift:+d}L"


def print_table():
    for k in range(10):
        n = 8 << k
        significand, shift = nearest_extended(10**n)
        exact = significand * Fraction(2) ** shift == 10**n
        note = "exact" if exact else "rounded"
        print(f"    0x{significand:016X}p{shift:+d}L,  // T({n}), {note}")


SCALE_PINS = [(1, e) for e in (28, 40, 56, 300, -300, 4096, -4096, 4097, -4097, 4931, -4931)] + [
    (123456789, 4900), (123456789, -4945)]
PARSE_PINS = ["123456789012345678901234567890", "0.1234567890123456789012345678901",
              "1.7976931348623157e308", "-2.2250738585072014e-308", "1.18973149535723176e4932",
              "1.2e4932", "1e-4940", "1e-4951", "1e-40", "12345678901234567890123e-4960"]
FORMAT_PINS = [("largest extended", (2**64 - 1) * Fraction(2) ** 16320),
               ("smallest normal extended", Fraction(2) ** -16382),
               ("Real48 nearest to 8.8e20", Fraction(880000000000406847488)),
               ("Real48 FB BB 1A C2 BD 70, nearest to 1e37",
                (2**39 + 0x70BDC21ABB) * Fraction(2) ** (0xFB - 129 - 39))]


def print_pins():
    for v, e in SCALE_PINS:
        print(f"    {{{v}, {e}, {hex_literal(scale(Fraction(v), e))}}},")
    for text in PARSE_PINS:
        value = parse_real(text)
        shown = "std::nullopt" if value is None else hex_literal(value)
        print(f'    {{"{text}", {shown}}},')
    for name, v in FORMAT_PINS:
        print(f"    {name}: digits %s, exponent %d" % format_digits(v))


if __name__ == "__main__":
    if "--check" in sys.argv:
        sys.exit(1 if check(sys.stdin) else 0)
    print_pins() if "--pins" in sys.argv else print_table()
