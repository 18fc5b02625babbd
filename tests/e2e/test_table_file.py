"""The table file at every way out of a run: its last line says how the
table ended, it holds whole rows only, and the status is the run's. A
regular file is replaced whole at the end (the old one untouched until
then, nothing left beside it); a FIFO and the file that is standard output
are written where they are."""
import os
import re
import shutil
import signal
import tempfile
import unittest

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
