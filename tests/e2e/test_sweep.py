"""A sweep of answers through the real binary.

The number of points and the degree run over the whole range the answers
can take (their low 16 bits are kept); the bounds and the step over zero,
equal bounds, huge quotients and negative steps. Every run must end with
the result or the code that the dialogue gives for it.

The data file holds nine points (0, 5): with every x at 0 each outcome is
known exactly. Degree 0 fits the mean 5; a degree from 1 to 8 leaves a zero
pivot over a zero dividend (207); no points at all make the first division
0/0 (207); a negative degree fits nothing and the table's values are 0;
reading a tenth point, or a degree above 8, stops with 201.
"""
import random
import re
import unittest
from fractions import Fraction

import ptyrun

SPECIAL = [-70000, -65536, -40000, -32769, -32768, -1, 0, 1, 2, 8, 9, 10,
           32767, 32768, 40000, 65535, 65536, 65545, 70000]
ROW = re.compile(rb"( *-?\d+\.\d{4})( *-?\d+\.\d{4})\r\n")


def low16(v):
    v &= 0xFFFF
    return v - 0x10000 if v >= 0x8000 else v


def expected_fit(count, degree):
    """(status, coefficient fields) for the sweep's data file."""
    last = low16(low16(count) - 1)
    d = low16(degree)
    if last > 8 or d > 8:
        return 201, None
    if d < 0:
        return 0, []
    if last < 0 or d >= 1:
        return 207, None
    return 0, ["    5.0000"]


def rows_of(screen):
    """The table rows: the text after the step's answer, field by field."""
    return ROW.findall(screen.rsplit("Шаг Х:".encode(), 1)[-1])


class CountAndDegree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.drive = ptyrun.drive_with(b"0 5\r\n" * 9)

    def pairs(self):
        rng = random.Random(1987)
        pairs = {(c, d) for c in SPECIAL for d in (0, 1, -1, 8, 9)}
        pairs |= {(c, d) for c in (1, 3, 9) for d in SPECIAL}
        pairs |= {(rng.randint(-70000, 70000), rng.randint(-70000, 70000)) for _ in range(120)}
        pairs |= {(rng.choice(SPECIAL), rng.randint(-12, 12)) for _ in range(60)}
        return sorted(pairs)

    def test_low_16_bits_decide_the_status_coefficients_and_rows(self):
        pairs = self.pairs()
        self.assertGreater(len(pairs), 250)
        for count, degree in pairs:
            keys = b"%d\r%d\r0 2\r1\r\r" % (count, degree)
            r = ptyrun.run(keys, drive=self.drive)
            status, fields = expected_fit(count, degree)
            with self.subTest(count=count, degree=degree):
                self.assertEqual(r.status, status, r)
                self.assertTrue(r.settings_unchanged)
                last = low16(low16(count) - 1)
                self.assertIn(b"(1<=m<=%d):" % last, r.screen)
                if status != 0:
                    self.assertTrue(r.stdout.startswith(ptyrun.message(status)), r.stdout)
                    self.assertEqual(len(r.stdout), 33)
                    continue
                self.assertEqual(r.stdout, b"")
                title = " степени:".encode() + b"\r\n"
                line = r.screen.split(title, 1)[1].split(b"\r\n", 1)[0]
                self.assertEqual(line, "".join(fields).encode())
                value = b"    5.0000" if fields else b"    0.0000"
                self.assertEqual(rows_of(r.screen),
                                 [(b"    0.0000", value), (b"    1.0000", value), (b"    2.0000", value)])


def round_half_even(q):
    n = q.numerator // q.denominator
    rest = q - n
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and n % 2):
        n += 1
    return n


class BoundsAndStep(unittest.TestCase):
    """With degree 0 every value is 5; the row count is the low 16 bits of
    (high - low) / step + 1 rounded to the even integer. The bounds and steps
    below are exact in Real48 and their quotients exact in extended, so the
    count is known exactly; None marks a stop."""

    CASES = [
        # low, high, step, status
        ("0", "1", "0.5", 0), ("1", "0", "-0.5", 0), ("1", "0", "0.5", 0),
        ("0", "5", "2", 0), ("0", "3", "2", 0), ("2", "2", "1", 0), ("2", "2", "-3", 0),
        ("0", "0", "0", 207), ("0", "1", "0", 200), ("1", "0", "0", 200), ("-3", "-3", "-0", 207),
        ("0", "1", "1e-40", 200),                  # a step too small for Real48 is 0
        ("0", "1e30", "1", 207), ("-1e30", "1e30", "1e-30", 207),
        ("0", "2147483646", "1", 0),               # 2147483647: low 16 bits -1, no rows
        ("0", "2147483647", "1", 207),             # 2^31 is out of range
        ("0", "-2147483649", "1", 0),              # -2147483648 is in range: 0 rows
        ("0", "-2147483650", "1", 207),
        ("0", "39999", "1", 0),                    # 40000: no rows
        ("0", "69999", "1", 0),                    # 70000: 4464 rows
        ("0", "65535", "1", 0),                    # 65536: low 16 bits 0
        ("0", "-7", "-2", 0), ("0", "-7", "2", 0), ("0.25", "0.75", "0.125", 0),
        ("1e35", "1e35", "1.7014e38", 205),        # the row is written, the next x is too large
        ("1e39", "0", "1", 205), ("0", "1", "1e39", 205),
        ("0", "1,5", "1", 106), ("0", "1", "x", 106),
    ]

    @classmethod
    def setUpClass(cls):
        cls.drive = ptyrun.drive_with(b"0 5\r\n")

    def expected_rows(self, low, high, step):
        q = (Fraction(high) - Fraction(low)) / Fraction(step) + 1
        return low16(round_half_even(q))

    def test_bounds_and_steps(self):
        for low, high, step, status in self.CASES:
            keys = b"1\r0\r%s %s\r%s\r\r" % (low.encode(), high.encode(), step.encode())
            r = ptyrun.run(keys, drive=self.drive)
            with self.subTest(low=low, high=high, step=step):
                self.assertEqual(r.status, status, r)
                self.assertTrue(r.settings_unchanged)
                if status != 0:
                    self.assertTrue(r.stdout.startswith(ptyrun.message(status)), r.stdout)
                    if status == 205 and low == high:
                        # The one row is on the screen; the stop came at the
                        # store of the next x.
                        self.assertEqual(len(rows_of(r.screen)), 1)
                    continue
                rows = rows_of(r.screen)
                self.assertEqual(len(rows), max(0, self.expected_rows(low, high, step)))
                self.assertTrue(all(value == b"    5.0000" for _, value in rows))
                if rows:
                    x = Fraction(low)
                    for i in (0, len(rows) - 1):
                        shown = Fraction(rows[i][0].decode().strip())
                        self.assertEqual(shown, x + i * Fraction(step))


if __name__ == "__main__":
    unittest.main()
