"""The plot file (--plot FILE), read back as XML: the points where their
values put them on the ticks' scale, the fit through every row of the
table, ticks of 1, 2 or 5 times a power of ten, the texts escaped; the
picture at every way out of a run, and of ranges a picture can hardly
show. The sample's picture is docs/plot.svg, byte for byte."""
import os
import resource
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET
from decimal import Decimal

import batch
import mnk
import ptyrun
from batch import TYPICAL

SVG = "{http://www.w3.org/2000/svg}"
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
with open(os.path.join(ROOT, "data", mnk.DATA_NAME), "rb") as f:
    SAMPLE = f.read()
SAMPLE_KEYS = b"5\n2\n0 4\n0.5\n\n"
TYPICAL_KEYS = b"3\n1\n0 2\n1\n\n"
OLD = b"<svg>old</svg>\n"


def plot_run(keys, data=TYPICAL, args=(), old=None, name="p.svg", preexec=None):
    """A batch run with --plot; gives the run and the file's bytes (None
    when there is none)."""
    files = {name: old} if old is not None else None
    r = batch.run(keys, data=data, args=("--batch", "--plot", name, *args), files=files,
                  keep=(name, "t.tsv", "*"), preexec=preexec)
    return r, r.kept[name]


def elements(svg, kind):
    return [e for e in ET.fromstring(svg).iter() if e.get("class") == kind]


def ticks(svg, kind, position):
    """The ticks' values and their places along their axis."""
    return [(Decimal(e.text), float(e.get(position))) for e in elements(svg, kind)]


def scale(pairs):
    """value -> place, from the first and the last tick."""
    (v0, p0), (v1, p1) = pairs[0], pairs[-1]
    return lambda v: p0 + (float(v) - float(v0)) * (p1 - p0) / (float(v1) - float(v0))


def vertices(svg):
    (fit,) = elements(svg, "fit")
    return [tuple(map(float, v.split(","))) for v in fit.get("points").split()]


class PlotFileTest(unittest.TestCase):
    def assert_nice_ticks(self, pairs):
        """Evenly spaced, 1, 2 or 5 times a power of ten apart, at least two."""
        self.assertGreaterEqual(len(pairs), 2)
        steps = {b[0] - a[0] for a, b in zip(pairs, pairs[1:])}
        self.assertEqual(len(steps), 1, pairs)
        (step,) = steps
        digits = step.normalize().as_tuple().digits
        self.assertIn(digits, ((1,), (2,), (5,)), step)
        places = [p for _, p in pairs]
        gaps = [b - a for a, b in zip(places, places[1:])]
        self.assertLess(max(gaps) - min(gaps), 0.05, places)

    def test_the_sample_is_docs_plot_svg(self):
        r, svg = plot_run(SAMPLE_KEYS, data=SAMPLE)
        self.assertEqual(r.status, 0, r.stderr)
        with open(os.path.join(ROOT, "docs", "plot.svg"), "rb") as f:
            self.assertEqual(svg, f.read(), "tools/plot_svg.sh makes docs/plot.svg again")

    def test_points_fit_and_ticks_of_the_sample(self):
        r, svg = plot_run(SAMPLE_KEYS, data=SAMPLE, args=("--table", "t.tsv"))
        x_ticks, y_ticks = ticks(svg, "x-tick", "x"), ticks(svg, "y-tick", "y")
        for pairs in (x_ticks, y_ticks, ticks(svg, "r-tick", "y")):
            self.assert_nice_ticks(pairs)
        self.assertEqual([v for v, _ in x_ticks][::2], [0, 1, 2, 3, 4])
        to_x, to_y = scale(x_ticks), scale(y_ticks)
        # Each point where its stored x and y put it, its values in its tooltip.
        points = elements(svg, "point")
        stored = [line.split()[:2] for line in SAMPLE.decode().splitlines()]
        self.assertEqual(len(points), 5)
        for point, (x, y) in zip(points, stored):
            self.assertAlmostEqual(float(point.get("cx")), to_x(x), delta=0.01)
            self.assertAlmostEqual(float(point.get("cy")), to_y(y), delta=0.01)
            self.assertIn(f"x = {x}, y = {y}, R = ", point.find(SVG + "title").text)
        # The fit passes through every row of the table, 240 steps in all.
        fit = vertices(svg)
        self.assertEqual(len(fit), 241)
        self.assertEqual(len(elements(svg, "residual")), 5)
        table = batch.run(SAMPLE_KEYS, data=SAMPLE, args=("--batch", "--table", "t.tsv"),
                          keep=("t.tsv",)).kept["t.tsv"].decode().splitlines()
        rows = [line.split("\t") for line in table if not line.startswith("#")]
        self.assertEqual(len(rows), 9)
        for i, (x, p) in enumerate(rows):
            vx, vy = fit[30 * i]
            self.assertAlmostEqual(vx, to_x(x), delta=0.01)
            self.assertAlmostEqual(vy, to_y(p), delta=0.01 + 0.00005 * abs(to_y(1) - to_y(0)))
        (title,) = elements(svg, "coefficients")
        self.assertEqual(title.text, "coefficients, constant term first: 1.0143 0.1314 1.9571")
        self.assertEqual(r.kept["*"], ["p.svg", "t.tsv", mnk.DATA_NAME])

    def test_texts_are_escaped(self):
        name = "a&b<c>'\"d данные.txt"
        r = batch.run(TYPICAL_KEYS, data=None, files={name: TYPICAL},
                      args=("--batch", "--plot", "p.svg", name), keep=("p.svg",))
        svg = r.kept["p.svg"]
        self.assertIn("a&amp;b&lt;c&gt;'\"d данные.txt".encode(), svg)
        root = ET.fromstring(svg)
        self.assertIn(name, root.find(SVG + "title").text)
        (title,) = elements(svg, "title")
        self.assertTrue(title.text.endswith("3 points of " + name), title.text)
        # A name that is no UTF-8 shows U+FFFD for its bad byte.
        bad = os.fsdecode(b"\xff.txt")
        r = batch.run(TYPICAL_KEYS, data=None, files={bad: TYPICAL},
                      args=("--batch", "--plot", "p.svg", bad), keep=("p.svg",))
        self.assertIn("\ufffd.txt", ET.fromstring(r.kept["p.svg"]).find(SVG + "title").text)

    # (what, data, keys, the fit's vertices, an axis's ticks: its first and
    # last, a note in the picture)
    ODD_RANGES = [
        ("a table of one row, all points at one x", b"5 1\n5 2\n5 3\n", b"3\n0\n5 5\n1\n\n",
         1, ("x-tick", "4.4", "5.6"), None),
        ("no points", b"", b"0\n-1\n0 2\n1\n\n", 241, ("y-tick", "-1", "1"),
         "no points were read"),
        ("no rows: a negative count", TYPICAL, b"3\n1\n0 4\n-1\n\n", 0, ("x-tick", "0", "2"),
         "the table has no rows"),
        ("huge values", b"0 1e37\n1 2e37\n2 3e37\n", TYPICAL_KEYS, 241,
         ("y-tick", "5e+36", "3e+37"), None),
        ("tiny values", b"0 1e-35\n1 3e-35\n2 5e-35\n", TYPICAL_KEYS, 241,
         ("y-tick", "1e-35", "5e-35"), None),
        ("values far from 0, close together", b"1000000 1\n1000000.5 2\n1000001 3\n",
         b"3\n1\n1000000 1000001\n0.25\n\n", 241, ("x-tick", "1000000", "1000001"), None),
        ("a residual beyond the stored range", b"0 -1.6e38\n1 1.6e38\n2 -1.6e38\n", TYPICAL_KEYS,
         241, ("y-tick", "-2e+38", "2e+38"), "residuals beyond the stored range: 1"),
    ]

    def test_odd_ranges_give_a_clear_picture(self):
        for what, data, keys, count, (axis, first, last), note in self.ODD_RANGES:
            with self.subTest(what):
                r, svg = plot_run(keys, data=data)
                self.assertEqual(r.status, 0, r.stderr)
                root = ET.fromstring(svg)
                width, height = (float(root.get(a)) for a in ("width", "height"))
                for e in root.iter():
                    for a in ("cx", "cy", "x", "y", "x1", "x2", "y1", "y2"):
                        if e.get(a) is not None and not e.get(a).endswith("%"):
                            self.assertTrue(0 <= float(e.get(a)) <= max(width, height),
                                            (a, e.attrib))
                self.assertEqual(len(vertices(svg)) if count else len(elements(svg, "fit")), count)
                for kind, position in (("x-tick", "x"), ("y-tick", "y"), ("r-tick", "y")):
                    self.assert_nice_ticks(ticks(svg, kind, position))
                values = [v for v, _ in ticks(svg, axis, "x" if axis == "x-tick" else "y")]
                self.assertEqual((values[0], values[-1]), (Decimal(first), Decimal(last)))
                notes = [e.text for e in elements(svg, "note")]
                self.assertEqual(notes, [note] if note else [])

    def stopped(self, svg):
        (stop,) = elements(svg, "stop")
        return stop.text

    def test_a_stopped_run_draws_what_it_has(self):
        overflows = b"0 1\n1 1e37\n"  # p(x) = 1e37 x: beyond the stored range from x = 100
        ways = [
            ("error stop", overflows, b"2\n1\n0 40\n4\n\n", 205,
             r"stopped after 5 rows: Runtime error 205 at [0-9A-F]{4}:[0-9A-F]{4}", 5 + 4 * 23),
            ("Ctrl-Break at the final wait", TYPICAL, TYPICAL_KEYS[:-1] + b"\x03", 255,
             r"stopped after 3 rows: Ctrl-Break", 241),
            ("input ended at the step's question", TYPICAL, b"3\n1\n0 2\n", 255,
             r"stopped after 0 rows: exit status 255", 0),
        ]
        for what, data, keys, status, title, count in ways:
            with self.subTest(what):
                r, svg = plot_run(keys, data=data, old=OLD)
                self.assertEqual(r.status, status, r.stderr)
                self.assertRegex(self.stopped(svg), title)
                self.assertEqual(len(vertices(svg)) if count else len(elements(svg, "fit")), count)
                self.assertEqual(len(elements(svg, "point")), 2 if data == overflows else 3)
                self.assertEqual(r.kept["*"], ["p.svg", mnk.DATA_NAME])

    def test_a_signal_at_a_wait(self):
        for late, shown in ((signal.SIGTERM, "SIGTERM"), (signal.SIGHUP, "SIGHUP")):
            with self.subTest(shown), ptyrun.temporary_drive(TYPICAL) as drive:
                path = os.path.join(drive, "p.svg")
                with open(path, "wb") as f:
                    f.write(OLD)
                r = ptyrun.run(b"3\r1\r0 2\r1\r", drive=drive, cwd=drive,
                               args=("--plot", "p.svg"), signal_after=(0.5, late))
                self.assertEqual(r.status, 255)
                with open(path, "rb") as f:
                    svg = f.read()
                self.assertEqual(self.stopped(svg), "stopped after 3 rows: " + shown)
                self.assertEqual(len(vertices(svg)), 241)
                self.assertEqual(sorted(os.listdir(drive)), ["p.svg", mnk.DATA_NAME])

    def test_the_largest_table_drawn_by_a_signal_s_end(self):
        """SIGTERM at the final wait: the handler draws 32767 rows, many
        blocks' worth, within the end's wait."""
        directory = tempfile.mkdtemp(prefix="mnk-plot-")
        try:
            with open(os.path.join(directory, mnk.DATA_NAME), "wb") as f:
                f.write(TYPICAL)
            with open(os.path.join(directory, "out"), "wb") as out:
                p = subprocess.Popen(
                    [os.path.abspath(mnk.BINARY), "--batch", "--plot", "p.svg"],
                    stdin=subprocess.PIPE, stdout=out, cwd=directory, start_new_session=True,
                    env={"LC_ALL": "C.UTF-8", "MNK_DRIVE_C": directory})
                p.stdin.write(b"3\n1\n0 32766\n1\n")
                p.stdin.flush()
                deadline = time.monotonic() + 20
                while time.monotonic() < deadline:
                    with open(os.path.join(directory, "out"), "rb") as f:
                        if b"32766.0000" in f.read():
                            break
                    time.sleep(0.05)
                p.send_signal(signal.SIGTERM)
                self.assertEqual(p.wait(timeout=20), 255)
                p.stdin.close()
            with open(os.path.join(directory, "p.svg"), "rb") as f:
                svg = f.read()
            self.assertEqual(self.stopped(svg), "stopped after 32767 rows: SIGTERM")
            fit = vertices(svg)
            self.assertEqual(len(fit), 32767)
            self.assertEqual(sorted(os.listdir(directory)), ["out", "p.svg", mnk.DATA_NAME])
        finally:
            shutil.rmtree(directory, ignore_errors=True)

    def test_a_run_that_ends_before_its_coefficients_leaves_the_old_file(self):
        for what, data, keys in [("a bad number in the data", b"0 1\n1 x\n", b"2\n1\n"),
                                 ("Ctrl-Break at the degree", TYPICAL, b"3\n\x03"),
                                 ("the input ended at a question", TYPICAL, b"3\n")]:
            with self.subTest(what):
                r, svg = plot_run(keys, data=data, old=OLD)
                self.assertNotEqual(r.status, 0)
                self.assertEqual(svg, OLD)
                self.assertEqual(r.kept["*"], ["p.svg", mnk.DATA_NAME])

    def test_a_picture_cut_short_is_never_left(self):
        """The file-size limit stops the largest table's picture part way,
        inside the fit's polyline: an old file stays as it was, and without
        one no file is left, never the picture's first lines. The table
        file of the same run keeps its whole rows, as ever."""
        limit = 100000
        keys = b"3\n1\n0 32766\n1\n\n"
        told = b"mnk: cannot write the plot file 'p.svg': File too large\n"
        for what, old in (("no old file", None), ("an old file", OLD)):
            with self.subTest(what):
                r, svg = plot_run(keys, args=("--table", "t.tsv"), old=old, preexec=lambda: (
                    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))))
                self.assertEqual(r.status, 1)
                self.assertEqual(r.stderr.splitlines(keepends=True)[-1], told)
                self.assertEqual(svg, old)
                self.assertEqual(r.kept["*"], (["p.svg"] if old else []) + ["t.tsv", mnk.DATA_NAME])
                table = r.kept["t.tsv"]
                self.assertTrue(table.startswith(b"# ") and table.endswith(b"\n"), table[-80:])
        # Under no limit the same run's picture is far larger than the limit.
        r, svg = plot_run(keys)
        self.assertEqual(r.status, 0, r.stderr)
        self.assertGreater(len(svg), 4 * limit)
        ET.fromstring(svg)

    def test_a_plot_file_that_cannot_be_made(self):
        for what, args, files, line in [
            ("no such directory", ("--plot", "no/p.svg"), None,
             b"mnk: cannot create the plot file 'no/p.svg': No such file or directory\n"),
            ("the data file", ("--plot", mnk.DATA_NAME), None,
             ("mnk: the plot file '%s' is the data file\n" % mnk.DATA_NAME).encode()),
            ("the table file", ("--table", "t", "--plot", "t"), None,
             b"mnk: the plot file 't' is the table file\n"),
        ]:
            with self.subTest(what):
                r = batch.run(TYPICAL_KEYS, args=("--batch", *args), files=files, keep=("*",))
                self.assertEqual((r.status, r.stdout, r.stderr), (1, b"", line))
                self.assertEqual(r.kept["*"], [mnk.DATA_NAME])

    def test_the_same_bytes_from_run_to_run_and_with_the_table(self):
        first = plot_run(SAMPLE_KEYS, data=SAMPLE)[1]
        r, again = plot_run(SAMPLE_KEYS, data=SAMPLE, args=("--table", "t.tsv", "--comments"))
        self.assertEqual(first, again)
        self.assertIn(b"--plot FILE", batch.run(args=("--help",)).stdout)


if __name__ == "__main__":
    unittest.main()
