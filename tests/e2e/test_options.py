"""The command line (--help, --version, DATAFILE, bad command lines) and the
table file (--table FILE), in batch runs and in terminal runs."""
import os
import re
import tempfile
import unittest

import ptyrun
from batch import TYPICAL, run

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(mnk VERSION (\S+)", f.read()).group(1)


class Information(unittest.TestCase):
    def test_help(self):
        for option in ("--help", "-h", "--he"):
            with self.subTest(option=option):
                r = run(args=(option,))
                self.assertEqual((r.status, r.stderr), (0, b""))
                text = r.stdout.decode()
                self.assertTrue(text.startswith("Usage: mnk [OPTION]... [DATAFILE]\n"))
                for word in ("--batch", "--table FILE", "--version", "DATAFILE", "man mnk"):
                    self.assertIn(word, text)

    def test_version_is_the_build_s(self):
        r = run(args=("--version",))
        self.assertEqual((r.status, r.stdout, r.stderr),
                         (0, f"mnk {project_version()}\n".encode(), b""))


class BadCommandLines(unittest.TestCase):
    CASES = [
        (("--bogus",), "unknown option '--bogus'"),
        (("-x",), "unknown option '-x'"),
        (("--batch=yes",), "option '--batch' takes no argument"),
        (("--table",), "option '--table' needs an argument"),
        (("a.txt", "b.txt"), "more than one data file: 'b.txt'"),
        (("--", "a.txt", "--batch"), "more than one data file: '--batch'"),
    ]

    def test_one_line_and_status_1_without_a_terminal(self):
        for args, problem in self.CASES:
            with self.subTest(args=args):
                r = run(b"3 1\n0 2\n1\n", args=args)
                self.assertEqual((r.status, r.stdout), (1, b""))
                self.assertEqual(r.stderr.decode(), f"mnk: {problem} (see mnk --help)\n")

    def test_the_terminal_is_not_touched(self):
        for args, _ in self.CASES[:2]:
            with self.subTest(args=args):
                r = ptyrun.run(args=args, wait_for_mode=False, drive=tempfile.gettempdir())
                self.assertEqual((r.status, r.screen), (1, b""))
                self.assertTrue(r.settings_unchanged)


class DataFileArgument(unittest.TestCase):
    def test_read_as_given(self):
        # Drive C:'s own file would fit 1 + 2x; the named one fits 5 + 0x.
        r = run(b"3 1\n0 0\n1\n", args=("--batch", "points.txt"),
                files={"points.txt": b"0 5\n1 5\n2 5\n"})
        self.assertEqual(r.status, 0)
        self.assertEqual(r.rows[3], "    5.0000    0.0000")

    def test_no_case_folding_and_the_same_codes(self):
        cases = [("POINTS.TXT", 2), ("missing/points.txt", 3), ("adir", 5), ("--", 2)]
        for name, status in cases:
            with self.subTest(name=name):
                args = ("--batch", "--", name) if name == "--" else ("--batch", name)
                r = run(b"3 1\n", args=args, files={"points.txt": TYPICAL, "adir": None})
                self.assertEqual(r.status, status, r.stdout)


class TableFile(unittest.TestCase):
    HEADER = (b"# mnk: least-squares polynomial of degree 1\n"
              b"# coefficients, constant term first: 1.0000 2.0000\n"
              b"# x\tp(x)\n")

    def test_header_and_rows(self):
        r = run(b"3 1\n-1 2\n1\n\n", args=("--batch", "--table", "t.tsv"), keep=["t.tsv"])
        self.assertEqual(r.status, 0)
        self.assertEqual(r.kept["t.tsv"], self.HEADER +
                         b"-1.0000\t-1.0000\n0.0000\t1.0000\n1.0000\t3.0000\n2.0000\t5.0000\n")

    def test_wide_values_stay_apart(self):
        r = run(b"3 1\n32766 32766\n1\n", args=("--batch", "--table=t.tsv"), keep=["t.tsv"])
        self.assertTrue(r.kept["t.tsv"].endswith(b"\n32766.0000\t65533.0000\n"))
        self.assertIn("32766.000065533.0000", r.rows)

    def test_a_stopped_run_keeps_the_rows_before_the_stop(self):
        r = run(b"2 1\n0 100\n100\n", data=b"0 1\r\n1 1e37\r\n",
                args=("--batch", "--table", "t.tsv"), keep=["t.tsv"])
        self.assertEqual(r.status, 205)
        self.assertTrue(r.kept["t.tsv"].endswith(b"# x\tp(x)\n0.0000\t0.0000\n"), r.kept)

    def test_created_at_start_up(self):
        r = run(b"", args=("--batch", "--table", "t.tsv"), keep=["t.tsv"],
                files={"t.tsv": b"old rows\n"})
        self.assertEqual((r.status, r.kept["t.tsv"]), (255, b""))

    def test_a_path_that_cannot_be_created(self):
        for args in (("--batch", "--table", "no/t.tsv"), ("--table", "no/t.tsv")):
            with self.subTest(args=args):
                r = run(b"3 1\n0 2\n1\n", args=args)
                self.assertEqual((r.status, r.stdout), (1, b""))
                self.assertEqual(r.stderr.decode(), "mnk: cannot create the table file 'no/t.tsv': "
                                 "No such file or directory\n")

    def test_a_terminal_run(self):
        directory = ptyrun.drive_with(TYPICAL)
        table = os.path.join(directory, "t.tsv")
        r = ptyrun.run(b"3 1\r-1 2\r1\r\r", drive=directory, args=("--table", table))
        self.assertEqual(r.status, 0)
        self.assertIn(b"    2.0000    5.0000", r.screen)
        with open(table, "rb") as f:
            self.assertEqual(f.read(), self.HEADER +
                             b"-1.0000\t-1.0000\n0.0000\t1.0000\n1.0000\t3.0000\n2.0000\t5.0000\n")


if __name__ == "__main__":
    unittest.main()
