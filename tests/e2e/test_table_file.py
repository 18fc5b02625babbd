"""The table file at every way out of a run: its last line says how the
table ended, it holds whole rows only, and the status is the run's. A
regular file is replaced whole at the end (the old one untouched until
then, nothing left beside it); a FIFO and the file that is standard output
are written where they are."""
import os
import re
import resource
import shutil
import signal
import subprocess
import tempfile
import unittest

import mnk
import ptyrun
from batch import TYPICAL

OVERFLOWS = b"0 1\r\n1 1e37\r\n"  # p(x) = 1e37 x: beyond the stored range from x = 100
TABLE = b"3\r1\r0 2\r1\r"         # the typical fit, its table 0 to 2 by 1
ROWS = [b"0.0000\t1.0000", b"1.0000\t3.0000", b"2.0000\t5.0000"]
STOP = rb"# stopped after %d rows: "
LOCATION = rb"[0-9A-F]{4}:[0-9A-F]{4}"

# (way out, data, keys, the signal or the key that comes at the final wait
# (a Ctrl-Break typed ahead breaks before the table), the status as the
# shell sees it, the rows before the end, the end line's pattern)
WAYS_OUT = [
    ("normal end", TYPICAL, TABLE + b"\r", None, 0, ROWS, rb"# end: 3 rows"),
    ("error stop", OVERFLOWS, b"2\r1\r0 100\r100\r", None, 205, [b"0.0000\t0.0000"],
     STOP % 1 + rb"Runtime error 205 at " + LOCATION),
    ("Ctrl-Break", TYPICAL, TABLE, b"\x03", 255, ROWS, STOP % 3 + rb"Ctrl-Break"),
    ("SIGINT", TYPICAL, TABLE, signal.SIGINT, 255, ROWS, STOP % 3 + rb"Ctrl-Break"),
    ("SIGTERM", TYPICAL, TABLE, signal.SIGTERM, 255, ROWS, STOP % 3 + rb"SIGTERM"),
    ("SIGHUP", TYPICAL, TABLE, signal.SIGHUP, 255, ROWS, STOP % 3 + rb"SIGHUP"),
    ("SIGQUIT", TYPICAL, TABLE, signal.SIGQUIT, 128 + 3, ROWS, STOP % 3 + rb"SIGQUIT"),
]
KINDS = ("regular", "FIFO", "/dev/stdout")
OLD = b"old rows\n"


def shell_status(status):
    """A status as the shell shows it: 128 + N for an end by signal N."""
    return 128 - status if status < 0 else status


def table_run(kind, data, keys, late):
    """A terminal run whose table goes to a file of this kind; gives the
    run, the table's bytes and the drive's listing after it."""
    drive = ptyrun.drive_with(data)
    path = os.path.join(drive, "t.tsv")
    reader = writer = out = None
    try:
        if kind == "regular":
            with open(path, "wb") as f:
                f.write(OLD)
        elif kind == "FIFO":
            os.mkfifo(path)
            # A reader and a writer of the test's own: the program's open
            # does not wait, and the table (a few rows) stays in the FIFO.
            reader = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
            writer = os.open(path, os.O_WRONLY)
        else:
            out = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        table = "/dev/stdout" if kind == "/dev/stdout" else path
        r = ptyrun.run(keys, drive=drive, cwd=drive, stdout_to=out, args=("--table", table),
                       signal_after=(0.5, late) if late else None)
        if kind == "FIFO":
            taken = bytearray()
            ptyrun._drain(reader, taken)
            content = bytes(taken)
        else:
            with open(path, "rb") as f:
                content = f.read()
        return r, content, sorted(os.listdir(drive))
    finally:
        for fd in (reader, writer, out):
            if fd is not None:
                os.close(fd)
        shutil.rmtree(drive, ignore_errors=True)


class TableFileAtEachWayOut(unittest.TestCase):
    def test_the_end_line_whole_rows_and_the_status(self):
        for kind in KINDS:
            for way, data, keys, late, status, rows, end in WAYS_OUT:
                with self.subTest(kind=kind, way=way):
                    r, content, listing = table_run(kind, data, keys, late)
                    self.assertEqual(shell_status(r.status), status, r)
                    self.assertTrue(r.settings_unchanged)
                    self.assertTrue(content.endswith(b"\n"), content[-100:])
                    lines = content[:-1].split(b"\n")
                    self.assertRegex(lines.pop(), b"^" + end + b"$")
                    if kind == "/dev/stdout" and status == 205:
                        # Standard output's own line, where it is written: after the rows.
                        self.assertRegex(lines.pop(), rb"^Runtime error 205 at " + LOCATION +
                                         rb"!\r$")
                    self.assertEqual([line for line in lines if not line.startswith(b"#")], rows)
                    self.assertEqual(lines[-len(rows) - 1], b"# x\tp(x)")
                    self.assertEqual(listing, sorted([ptyrun.DATA_NAME, "t.tsv"]))


if __name__ == "__main__":
    unittest.main()


def strace(*options):
    return ["strace", "-f", "-qq", "-o", "/dev/null", *options]


LONG_TABLE = b"3\n1\n0 30000\n1\n\n"  # some 640 kB: the table file takes it in several writes
# p(x) = 1e34 x leaves the stored range at x = 17015: error 205.
STOPS_AT_17015 = (b"0 0\r\n1 1e34\r\n", b"2\n1\n0 30000\n1\n")


class LostWrites(unittest.TestCase):
    """Writes that fail, made on purpose (strace) or by the file-size
    limit: one line on standard error naming the file and the reason,
    status 1 where the run would have ended with 0, and whole lines only
    in the table file. A batch run, its standard output to a file."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="mnk-lost-table-")
        self.path = lambda name: os.path.join(self.dir, name)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def run_batch(self, keys, data=TYPICAL, wrapper=(), preexec=None, out="out"):
        """Gives the status, standard error, the table file and the listing."""
        with open(self.path("points.txt"), "wb") as f:
            f.write(data)
        with open(self.path(out), "wb") as out:
            r = subprocess.run([*wrapper, os.path.abspath(mnk.BINARY), "--batch", "--table",
                                "t.tsv", "points.txt"], input=keys, stdout=out,
                               stderr=subprocess.PIPE, cwd=self.dir, start_new_session=True,
                               env=dict(os.environ, LC_ALL="C.UTF-8"), preexec_fn=preexec,
                               timeout=30)
        with open(self.path("t.tsv"), "rb") as f:
            table = f.read()
        listing = sorted(os.listdir(self.dir))
        os.unlink(self.path("t.tsv"))
        return r.returncode, r.stderr.decode(), table, listing

    def write_index(self, keys, data, fd_of, nth):
        """The place among all the program's writes (from 1) of its nth
        write to the descriptor fd_of(log) finds, from a run without faults."""
        log = self.path("log")
        self.run_batch(keys, data, ["strace", "-f", "-qq", "-o", log, "-e", "trace=openat,write"])
        with open(log) as f:
            calls = [line.split(None, 1)[1] for line in f]  # after the pid and its padding
        os.unlink(log)
        fd = fd_of(calls)
        writes = [call for call in calls if call.startswith("write(")]
        return [i + 1 for i, call in enumerate(writes) if call.startswith(f"write({fd},")][nth - 1]

    @staticmethod
    def table_fd(calls):
        return next(re.search(r"= (\d+)$", call.strip()).group(1) for call in calls
                    if call.startswith("openat(") and ".t.tsv.mnk-" in call)

    def assert_whole_rows(self, table, cause):
        """The table's lines up to the fault, whole, each row the one of its
        place, then, when a cause (a pattern) is given, the end line
        "# stopped after N rows: CAUSE" that counts them."""
        self.assertTrue(table.endswith(b"\n"), table[-100:])
        lines = table[:-1].split(b"\n")
        end = lines.pop() if cause else None
        rows = lines[lines.index(b"# x\tp(x)") + 1:]
        if cause:
            self.assertRegex(end, b"^# stopped after %d rows: %s$" % (len(rows), cause))
        self.assertGreater(len(rows), 1000)
        for x, row in enumerate(rows):
            self.assertRegex(row, rb"^%d\.0000\t[-0-9.E+]+$" % x)

    @unittest.skipUnless(shutil.which("strace"), "strace is not installed")
    def test_the_table_file_s_writes(self):
        # (the fault on the table's nth write, data, status, the reason
        # told). The kernel follows a write's EFBIG with SIGXFSZ.
        cases = [
            ("error=ENOSPC", 2, (TYPICAL, LONG_TABLE), 1, "No space left on device"),
            ("error=EFBIG:signal=XFSZ", 2, (TYPICAL, LONG_TABLE), 1, "File too large"),
            ("error=EIO", 3, (TYPICAL, LONG_TABLE), 1, "Input/output error"),
            # The run's own code stays.
            ("error=ENOSPC", 2, STOPS_AT_17015, 205, "No space left on device"),
        ]
        for fault, nth, (data, keys), status, reason in cases:
            with self.subTest(fault=fault, nth=nth, status=status):
                when = self.write_index(keys, data, self.table_fd, nth)
                got, told, table, listing = self.run_batch(keys, data, strace(
                    "-e", "trace=write", "-e", f"inject=write:{fault}:when={when}"))
                self.assertEqual(got, status)
                self.assertEqual(told, f"mnk: cannot write the table file 't.tsv': {reason}\n")
                self.assertEqual(listing, ["out", "points.txt", "t.tsv"])
                # The file, cut back, says where it stopped and why.
                self.assert_whole_rows(table, reason.encode())

    def test_the_file_size_limit(self):
        # The limit cuts a write short in the middle of a row, and the next
        # one raises SIGXFSZ: that is the file's EFBIG, not an end by it. The
        # end line does not fit under the limit: the file ends with a row.
        # Standard output is not held to the limit (/dev/null).
        limit = 100000
        got, told, table, _ = self.run_batch(
            LONG_TABLE, preexec=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)),
            out=os.devnull)
        self.assertEqual(got, 1)
        self.assertEqual(told, "mnk: cannot write the table file 't.tsv': File too large\n")
        self.assertLessEqual(len(table), limit)
        self.assert_whole_rows(table, None)

    @unittest.skipUnless(shutil.which("strace"), "strace is not installed")
    def test_a_reader_gone_from_standard_output(self):
        # EPIPE at the first of the table's rows on standard output: the run
        # ends at once, the table file completed all the same.
        first = self.write_index(LONG_TABLE, TYPICAL, lambda calls: "1", 6)
        got, told, table, listing = self.run_batch(LONG_TABLE, wrapper=strace(
            "-P", self.path("out"), "-e", f"inject=write:error=EPIPE:when={first}"))
        self.assertEqual(got, 1)
        self.assertEqual(told, "mnk: cannot write standard output: Broken pipe\n")
        self.assertEqual(listing, ["out", "points.txt", "t.tsv"])
        self.assert_whole_rows(table, rb"exit status 1")
