"""Results a script can check: a data file that held fewer points than
were asked for is told on standard error in a run with options; the table
file gives the coefficients in full, the points with their residuals and
their sum of squares."""
import os
import tempfile
import unittest
from fractions import Fraction

import ptyrun
from batch import run

SEVEN = b"".join(b"%d %d\r\n" % (x, 2 * x + 1) for x in range(7))


class ShortDataFile(unittest.TestCase):
    CASES = [
        ("one point short", SEVEN, b"8", "the data file held 7 points; point 8 was read as (0, 0)"),
        ("two short", SEVEN, b"9", "the data file held 7 points; points 8 to 9 were read as (0, 0)"),
        ("a Ctrl-Z byte", b"0 1\r\n1 3\r\n\x1a2 5\r\n", b"3",
         "the data file held 2 points; point 3 was read as (0, 0)"),
        ("an empty file", b"", b"2", "the data file held 0 points; points 1 to 2 were read as (0, 0)"),
        ("one point", b"0 1\r\n", b"2", "the data file held 1 point; point 2 was read as (0, 0)"),
    ]

    def test_told_after_the_run_which_is_unchanged(self):
        for name, data, count, note in self.CASES:
            with self.subTest(name):
                keys = count + b" 1\n0 2\n1\n\n"
                r = run(keys, args=("--batch", "points.txt"), files={"points.txt": data})
                # The note comes first; the help on the fit may follow it.
                self.assertEqual(r.stderr.decode().splitlines()[0], f"mnk: {note}")
                # The same points written out: the same screen, the same status.
                padded = data.split(b"\x1a")[0] + b"0 0\r\n" * 9
                full = run(keys, args=("--batch", "points.txt"), files={"points.txt": padded})
                self.assertEqual((r.status, r.stdout), (full.status, full.stdout))
                self.assertNotIn(b"read as (0, 0)", full.stderr)

    def test_nothing_to_tell(self):
        # The file held every point asked for; no point asked for at all
        # (the fit then stops on 0/0); the last point's y missing is no
        # point read as (0, 0).
        cases = [(SEVEN, b"7 1\n0 2\n1\n\n", 0), (SEVEN, b"0 1\n", 207),
                 (b"0 1\r\n1 3\r\n2", b"3 1\n0 2\n1\n\n", 0)]
        for data, keys, status in cases:
            with self.subTest(keys=keys, data=data):
                r = run(keys, args=("--batch", "points.txt"), files={"points.txt": data})
                self.assertEqual(r.status, status)
                self.assertNotIn(b"read as (0, 0)", r.stderr)

    def test_told_in_a_stopped_run_too(self):
        # Two points at x = 0: the fit of degree 1 divides 0 by 0.
        r = run(b"2 1\n", args=("--batch", "points.txt"), files={"points.txt": b"0 1\r\n"})
        self.assertEqual(r.status, 207)
        self.assertEqual(r.stderr.decode().splitlines()[0],
                         "mnk: the data file held 1 point; point 2 was read as (0, 0)")

    def test_terminal_runs(self):
        # With DATAFILE or --table the note comes; the run without
        # arguments says nothing.
        directory = ptyrun.drive_with(b"0 1\r\n1 3\r\n")
        with open(os.path.join(directory, "points.txt"), "wb") as f:
            f.write(b"0 1\r\n1 3\r\n")
        cases = [(("points.txt",), "mnk: the data file held 2 points; point 3 was read as (0, 0)\n"),
                 (("--table", "t.tsv"), "mnk: the data file held 2 points; point 3 was read as (0, 0)\n"),
                 ((), "")]
        for args, expected in cases:
            with self.subTest(args=args):
                err = tempfile.NamedTemporaryFile(prefix="mnk-stderr-")
                r = ptyrun.run(b"3 1\r0 2\r1\r\r", drive=directory, args=args, cwd=directory,
                               preexec=lambda: os.dup2(os.open(err.name, os.O_WRONLY), 2))
                self.assertEqual(r.status, 0)
                self.assertIn(b"    2.0000    ", r.screen)
                self.assertEqual(err.read().decode(), expected)


def header(table):
    """The table file's '# name: values' lines, by name."""
    lines = {}
    for line in table.decode().split("\n"):
        if line.startswith("# ") and ": " in line:
            name, values = line[2:].split(": ", 1)
            lines[name] = values.split(" ")
    return lines


class TableFileFigures(unittest.TestCase):
    def fit(self, data, keys):
        r = run(keys, data=data, args=("--batch", "--table", "t.tsv"), keep=["t.tsv"])
        return r, header(r.kept["t.tsv"])

    def test_full_coefficients_read_back_as_stored(self):
        # 1 + 0x + 1e-6 x^2, which the screen shows as 1.0000 0.0000 0.0000.
        r, h = self.fit(b"0 1\r\n500 1.25\r\n1000 2\r\n", b"3 2\n0 1000\n500\n\n")
        self.assertEqual(r.status, 0)
        self.assertEqual(h["coefficients, constant term first"], ["1.0000", "0.0000", "0.0000"])
        full = h["coefficients in full"]
        self.assertAlmostEqual(float(full[2]), 1e-6, places=15)
        # Each given back as data and fitted with degree 0 (its mean, divided
        # by one) is stored as it was: its full form is the same text.
        for c in full:
            with self.subTest(c=c):
                _, again = self.fit(b"0 " + c.encode() + b"\r\n", b"1 0\n0 0\n1\n\n")
                self.assertEqual(again["coefficients in full"], [c])
                self.assertEqual(again["point 1"], ["0", c, "0"])

    def test_residuals_match_the_fit(self):
        data = b"0 1.1\r\n1 2.9\r\n2 9.2\r\n3 19.1\r\n4 32.8\r\n"
        r, h = self.fit(data, b"5 2\n0 4\n1\n\n")
        c = [float(v) for v in h["coefficients in full"]]
        squares = 0.0
        for i, (x, y) in enumerate([(0, 1.1), (1, 2.9), (2, 9.2), (3, 19.1), (4, 32.8)]):
            X, Y, R = (float(v) for v in h[f"point {i + 1}"])
            self.assertEqual((X, Y), (x, y))
            self.assertAlmostEqual(R, c[0] + c[1] * x + c[2] * x * x - y, places=9)
            squares += R * R
        self.assertAlmostEqual(float(h["sum of squared residuals"][0]), squares, places=12)

    def test_overflow_is_written_and_the_run_goes_on(self):
        # The mean of 1.5e38 and -1.5e38 is 0; each residual squared is 2.25e76.
        r, h = self.fit(b"0 1.5e38\r\n1 -1.5e38\r\n", b"2 0\n0 1\n1\n\n")
        self.assertEqual(r.status, 0)
        self.assertEqual(h["point 1"], ["0", "1.5e+38", "-1.5e+38"])
        self.assertEqual(h["sum of squared residuals"], ["overflow"])
        self.assertIn("    1.0000    0.0000", r.rows)



def exact_statistics(points, degree):
    """The fit's standard errors squared, s^2 and R^2, in exact rationals,
    of the points as the table file gives them."""
    xs = [Fraction(x) for x, _ in points]
    ys = [Fraction(y) for _, y in points]
    n, k = len(points), degree + 1
    a = [[sum(x ** (r + c) for x in xs) for c in range(k)] + [Fraction(int(r == c)) for c in range(k)]
         + [sum(x ** r * y for x, y in zip(xs, ys))] for r in range(k)]
    for col in range(k):  # Gauss-Jordan, exact: no pivot is ever needed
        pivot = a[col][col]
        a[col] = [v / pivot for v in a[col]]
        for row in range(k):
            if row != col:
                f = a[row][col]
                a[row] = [v - f * w for v, w in zip(a[row], a[col])]
    coeffs = [a[r][2 * k] for r in range(k)]
    squares = sum((sum(c * x ** j for j, c in enumerate(coeffs)) - y) ** 2 for x, y in zip(xs, ys))
    variance = squares / (n - k)
    mean = sum(ys) / n
    r2 = 1 - squares / sum((y - mean) ** 2 for y in ys)
    return [variance * a[j][k + j] for j in range(k)], variance, r2


class TableFileStatistics(unittest.TestCase):
    """The standard errors, s and R^2 against the exact rational figures of
    the stored points: the program works in its stored format, so they agree
    to a relative 1e-6 (R^2 to 1e-9) in fits that are not ill-conditioned."""
    CASES = [
        ("the sample's parabola", [(0, "1.1"), (1, "2.9"), (2, "9.2"), (3, "19.1"), (4, "32.8")], 2),
        ("a line through scattered points", [(x, str(3 - 0.5 * x + (-1) ** x * 0.3)) for x in range(8)], 1),
        ("a cubic on negative and fractional x",
         [("-1.5", "2"), ("-0.5", "-1.25"), ("0.25", "0.5"), ("1", "3"), ("2.5", "-2"), ("3", "7.75")], 3),
        ("degree 0: the mean", [(0, "4"), (1, "6"), (2, "11")], 0),
    ]

    def test_against_exact_rationals(self):
        for name, points, degree in self.CASES:
            with self.subTest(name):
                data = b"".join(b"%s %s\r\n" % (str(x).encode(), y.encode()) for x, y in points)
                r = run(b"%d %d\n0 1\n1\n\n" % (len(points), degree), data=data,
                        args=("--batch", "--table", "t.tsv"), keep=["t.tsv"])
                self.assertEqual(r.status, 0)
                h = header(r.kept["t.tsv"])
                stored = [h[f"point {i + 1}"][:2] for i in range(len(points))]
                errors, variance, r2 = exact_statistics(stored, degree)
                deviation = h["residual standard deviation"]
                self.assertEqual(deviation[1:], [f"({len(points) - degree - 1}", "degrees", "of", "freedom)"]
                                 if len(points) - degree - 1 != 1 else ["(1", "degree", "of", "freedom)"])
                got = [Fraction(e) ** 2 for e in h["standard errors"]] + [Fraction(deviation[0]) ** 2]
                for value, exact in zip(got, errors + [variance]):
                    self.assertLessEqual(abs(value - exact), Fraction(1, 10 ** 6) * exact,
                                         (value, exact))
                # R^2 = 1 - S / spread: its error is S's, relative to the spread.
                self.assertLessEqual(abs(Fraction(h["R^2"][0]) - r2), Fraction(1, 10 ** 9))

    def test_undetermined_without_a_degree_of_freedom(self):
        # Three points, a parabola through them: D = 0.
        r = run(b"3 2\n0 1\n1\n\n", data=b"0 1\r\n1 3\r\n2 4\r\n",
                args=("--batch", "--table", "t.tsv"), keep=["t.tsv"])
        h = header(r.kept["t.tsv"])
        self.assertEqual(h["standard errors"], ["undetermined"] * 3)
        self.assertEqual(h["residual standard deviation"],
                         ["undetermined", "(0", "degrees", "of", "freedom)"])
        self.assertEqual(h["R^2"], ["undetermined"])

    def test_all_y_alike_leave_r_squared_undetermined(self):
        r = run(b"3 1\n0 1\n1\n\n", data=b"0 2\r\n1 2\r\n2 2\r\n",
                args=("--batch", "--table", "t.tsv"), keep=["t.tsv"])
        h = header(r.kept["t.tsv"])
        self.assertEqual((h["standard errors"], h["R^2"]), (["0", "0"], ["undetermined"]))


if __name__ == "__main__":
    unittest.main()
