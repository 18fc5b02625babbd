"""The node build (build/wasm/node/mnk) against the native program: the same
batch runs, byte for byte: standard output, standard error, the exit status
and the table file. Error locations differ by build and are masked.

MNK_BINARY names the native binary (else the default build), MNK_NODE_BINARY
the node build's wrapper (else build/wasm/node/mnk)."""
import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import batch  # noqa: E402
import mnk  # noqa: E402

NATIVE = os.path.abspath(mnk.BINARY)
NODE = os.path.abspath(os.environ.get("MNK_NODE_BINARY") or
                       os.path.join(HERE, "..", "..", "build", "wasm", "node", "mnk"))

SAMPLE = open(os.path.join(HERE, "..", "..", "data", "данные.txt"), "rb").read()
TEN_POINTS = b"".join(b"%d %d\n" % (i, i * i) for i in range(10))
LOCATION = re.compile(rb"(Runtime error \d{3} at )[0-9A-F]{4}:[0-9A-F]{4}")


# Each run has a directory of its own (drive C:), which the lines on
# standard error name.
RUN_DIRECTORY = re.compile(rb"/\S*?mnk-batch-[A-Za-z0-9_]+")


def masked(data):
    if data is None:
        return None
    return RUN_DIRECTORY.sub(b"DRIVE", LOCATION.sub(rb"\1SSSS:OOOO", data))


# (name, keys, data file, arguments, environment, files beside it)
CASES = [
    ("sample", b"5\n2\n0 4\n0.5\n\n", SAMPLE, ("--batch",), {}, {}),
    ("typed ahead", b"3 1 0 2 1\n", batch.TYPICAL, ("--batch",), {}, {}),
    ("CR ends", b"3\r1\r0 2\r1\r\r", batch.TYPICAL, ("--batch",), {}, {}),
    ("CR LF ends", b"3\r\n1\r\n0 2\r\n1\r\n\r\n", batch.TYPICAL, ("--batch",), {}, {}),
    ("Backspace", b"3 1\n1 2\n5\x081\n\n", batch.TYPICAL, ("--batch",), {}, {}),
    ("DEL", b"3 1\n1 2\n5\x7f1\n\n", batch.TYPICAL, ("--batch",), {}, {}),
    ("Esc", b"3 1\n1 2\n55\x1b1\n\n", batch.TYPICAL, ("--batch",), {}, {}),
    ("sequences", b"3 1\n1 2\n1\x1b[D\x1bOP\n\n", batch.TYPICAL, ("--batch",), {}, {}),
    ("Ctrl-D", b"3 1\n1 2\n\x04\n\n", batch.TYPICAL, ("--batch",), {}, {}),
    ("Ctrl-F", b"3 1\n1 2\n\x06\n\n", batch.TYPICAL, ("--batch",), {}, {}),
    ("Ctrl-A Ctrl-S Ctrl-P", b"3 1\n1 2\n\x01\x13\x101\n\n", batch.TYPICAL, ("--batch",), {}, {}),
    ("126 characters", b"1" * 130 + b"\n", batch.TYPICAL, ("--batch",), {}, {}),
    ("Ctrl-C early", b"3\x03", batch.TYPICAL, ("--batch",), {}, {}),
    ("Ctrl-C at the bounds", b"3 1\n0\x03", batch.TYPICAL, ("--batch",), {}, {}),
    ("input ends at a question", b"3\n1\n", batch.TYPICAL, ("--batch",), {}, {}),
    ("input ends at the final wait", b"3 1 0 2 1\n", batch.TYPICAL, ("--batch",), {}, {}),
    ("2 missing file", b"3 1\n", None, ("--batch",), {}, {}),
    ("3 missing drive", b"3 1\n", batch.TYPICAL, ("--batch",),
     {"MNK_DRIVE_C": "/nonexistent/drive"}, {}),
    ("5 a directory", b"3 1\n", None, ("--batch",), {}, {"данные.txt": None}),
    ("106 answer", b"x\n", batch.TYPICAL, ("--batch",), {}, {}),
    ("106 data", b"3 1\n", b"0 1\n1 z\n", ("--batch",), {}, {}),
    ("200 step 0", b"3 1\n0 2\n0\n\n", batch.TYPICAL, ("--batch",), {}, {}),
    ("201 ten points", b"10 1\n", TEN_POINTS, ("--batch",), {}, {}),
    ("201 degree 9", b"3 9\n", batch.TYPICAL, ("--batch",), {}, {}),
    ("205 mid-table", b"2 1\n1e38 1e39\n1e38\n\n", b"0 0\n1 1\n", ("--batch",), {}, {}),
    ("207 too many rows", b"3 1\n0 1e30\n1e-30\n\n", batch.TYPICAL, ("--batch",), {}, {}),
    ("negative degree", b"3 -1\n0 2\n1\n\n", batch.TYPICAL, ("--batch",), {}, {}),
    ("2001 rows", b"3 1\n0 2000\n1\n\n", batch.TYPICAL, ("--batch",), {}, {}),
    ("the largest table", b"3 1\n0 32766\n1\n\n", batch.TYPICAL, ("--batch",), {}, {}),
    ("C locale", b"5\n2\n0 4\n0.5\n\n", SAMPLE, ("--batch",), {"LANG": "C", "LC_ALL": "C"}, {}),
    ("--table", b"5\n2\n0 4\n0.5\n\n", SAMPLE, ("--batch", "--table", "fit.tsv"), {}, {}),
    ("--table stopped by 205", b"2 1\n1e38 1e39\n1e38\n\n", b"0 0\n1 1\n",
     ("--batch", "--table", "fit.tsv"), {}, {}),
    ("--table stopped by Ctrl-C", b"3 1\n0 2\n1\x03", batch.TYPICAL,
     ("--batch", "--table", "fit.tsv"), {}, {}),
    ("DATAFILE", b"3 1 0 2 1\n", None, ("--batch", "points.txt"), {}, {"points.txt": batch.TYPICAL}),
    ("DATAFILE missing", b"3 1\n", None, ("--batch", "none.txt"), {}, {}),
    ("too few points", b"5 1 0 2 1\n", None, ("--batch", "points.txt"), {},
     {"points.txt": b"0 1\n"}),
    ("--help", b"", None, ("--help",), {}, {}),
    ("-h", b"", None, ("-h",), {}, {}),
    ("--version", b"", None, ("--version",), {}, {}),
    ("unknown option", b"", None, ("--bogus",), {}, {}),
    ("missing argument", b"", None, ("--batch", "--table"), {}, {}),
    ("second DATAFILE", b"", None, ("--batch", "a", "b"), {}, {}),
    ("escaped name", b"", None, ("--b\x1bx",), {}, {}),
]


def run(binary, keys, data, args, env, files):
    mnk.BINARY = binary
    return batch.run(keys, data=data, args=args, env=env, files=files, keep=("fit.tsv",),
                     timeout=60)


class NodeBuildAgainstNative(unittest.TestCase):
    def test_every_batch_case(self):
        for name, keys, data, args, env, files in CASES:
            with self.subTest(name):
                native = run(NATIVE, keys, data, args, env, files)
                node = run(NODE, keys, data, args, env, files)
                self.assertEqual(node.status, native.status)
                self.assertEqual(masked(node.stdout), masked(native.stdout))
                self.assertEqual(masked(node.stderr), masked(native.stderr))
                self.assertEqual(masked(node.kept["fit.tsv"]), masked(native.kept["fit.tsv"]))

    def test_any_directory_and_its_absolute_path(self):
        # The wrapper finds its module from wherever it is called.
        r = run(NODE, b"3 1 0 2 1\n", batch.TYPICAL, ("--batch",), {}, {})
        self.assertEqual(r.status, 0, r.stderr)
        self.assertIn("    2.0000    5.0000", r.rows)


if __name__ == "__main__":
    unittest.main()
