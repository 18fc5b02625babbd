"""Data files that are not what they should be, through the real binary.

Each case ends with its code (or reads what the file holds), leaves the
terminal's settings as they were, and leaves the file exactly as it was:
the program opens it read-only and never writes to it.
"""
import hashlib
import os
import resource
import shutil
import signal
import stat
import tempfile
import unittest

import mnk
import ptyrun

TYPICAL = b"0 1\r\n1 3\r\n2 5\r\n"
ANSWERS = b"3\r1\r0 2\r1\r\r"
TYPICAL_COEFFICIENTS = b"    1.0000    2.0000\r\n"


def fingerprint(path):
    """What must not change: the kind, size, times of change and the bytes."""
    info = os.lstat(path)
    digest = None
    if stat.S_ISREG(info.st_mode) and os.access(path, os.R_OK):
        h = hashlib.sha256()
        with open(path, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                h.update(block)
        digest = h.hexdigest()
    return (stat.S_IFMT(info.st_mode), stat.S_IMODE(info.st_mode), info.st_size,
            info.st_mtime_ns, info.st_ctime_ns, digest)


def as_nobody():
    """Drops root's rights in the child, so that permission bits count."""
    os.setgroups([])
    os.setgid(65534)
    os.setuid(65534)


class BadFiles(unittest.TestCase):
    def setUp(self):
        self.drive = ptyrun.drive_with(None)
        self.path = os.path.join(self.drive, ptyrun.DATA_NAME)

    def write(self, data):
        with open(self.path, "wb") as f:
            f.write(data)

    def run_unchanged(self, keys=ANSWERS, **options):
        """Runs the program; the data file must be the same afterwards."""
        before = fingerprint(self.path) if os.path.lexists(self.path) else None
        r = ptyrun.run(keys, drive=self.drive, **options)
        after = fingerprint(self.path) if os.path.lexists(self.path) else None
        self.assertEqual(before, after, "the data file changed")
        self.assertTrue(r.settings_unchanged, "terminal settings changed")
        self.assertFalse(r.timed_out, r)
        return r

    def assertStopped(self, r, code):
        self.assertEqual(r.status, code, r)
        self.assertEqual(len(r.stdout), 33, r.stdout)
        self.assertTrue(r.stdout.startswith(ptyrun.message(code)), r.stdout)

    def coefficients(self, r):
        return r.screen.split(" степени:".encode() + b"\r\n", 1)[1].split(b"\r\n", 1)[0] + b"\r\n"

    def test_open_failures(self):
        with self.subTest("a directory in the file's place"):
            os.mkdir(self.path)
            self.assertStopped(self.run_unchanged(), 5)
            os.rmdir(self.path)
        with self.subTest("a drive directory that does not exist"):
            r = ptyrun.run(ANSWERS, drive=os.path.join(self.drive, "no-such-drive"))
            self.assertStopped(r, 3)
            self.assertTrue(r.settings_unchanged)
        with self.subTest("no free file handle"):
            self.write(TYPICAL)
            # The program needs its standard streams, the terminal and the
            # pipe that wakes a waiting key read: the smallest limit with
            # which it gets through start-up leaves no handle for the file.
            statuses = []
            for limit in range(3, 16):
                def tight(limit=limit):
                    resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))
                r = self.run_unchanged(preexec=tight)
                statuses.append(r.status)
                if r.status not in (1, 127):
                    break
            self.assertStopped(r, 4)
            self.assertEqual(r.status, 4, statuses)

    def test_unreadable_file_is_access_denied(self):
        self.write(TYPICAL)
        os.chmod(self.path, 0)
        os.chmod(self.drive, 0o755)
        # Root reads whatever the permission bits say; the child drops to an
        # ordinary user instead, running a copy of the binary that user can
        # reach (the build tree may sit in a private directory).
        if os.geteuid() != 0:
            self.assertStopped(self.run_unchanged(), 5)
            return
        reachable = tempfile.mkdtemp(prefix="mnk-binary-")
        try:
            os.chmod(reachable, 0o755)
            copy = os.path.join(reachable, "mnk")
            shutil.copy(mnk.BINARY, copy)
            os.chmod(copy, 0o755)
            saved, mnk.BINARY = mnk.BINARY, copy
            try:
                self.assertStopped(self.run_unchanged(preexec=as_nobody), 5)
            finally:
                mnk.BINARY = saved
        finally:
            shutil.rmtree(reachable)

    def test_contents(self):
        cases = [
            # name, bytes, answers, status, coefficient line (for status 0)
            ("empty: the points read as (0, 0)", b"", b"2\r0\r0 1\r1\r\r", 0, b"    0.0000\r\n"),
            ("NUL bytes only: separators", b"\0" * 4096, b"2\r0\r0 1\r1\r\r", 0, b"    0.0000\r\n"),
            ("a UTF-8 byte-order mark starts the first token", b"\xef\xbb\xbf" + TYPICAL, ANSWERS, 106, None),
            ("a token of 10,000 digits: its first 64 are x, too large", b"1" * 10000 + b" 1\r\n", ANSWERS, 205, None),
            ("10,000 zeros: x and y are 0, the rest of the line is skipped",
             b"0" * 10000 + b" 7\r\n1 3\r\n", b"2\r1\r0 1\r1\r\r", 0, b"    0.0000    3.0000\r\n"),
            ("LF line ends read like CR LF", b"0 1\n1 3\n2 5\n", ANSWERS, 0, TYPICAL_COEFFICIENTS),
        ]
        for name, data, answers, status, coefficients in cases:
            with self.subTest(name):
                self.write(data)
                r = self.run_unchanged(answers)
                if status:
                    self.assertStopped(r, status)
                else:
                    self.assertEqual((r.status, r.stdout), (0, b""), r)
                    self.assertEqual(self.coefficients(r), coefficients)

    def test_hundred_megabyte_blank_line(self):
        # Blanks and tabs, then the points: the reader must pass it at the
        # speed of the disk (benchmarks/blank_line.py measures that).
        blank = (b" \t" * 4096)
        with open(self.path, "wb") as f:
            for _ in range(100 * 1024 * 1024 // len(blank)):
                f.write(blank)
            f.write(b"\r\n" + TYPICAL)
        r = self.run_unchanged(timeout=120)
        self.assertEqual((r.status, r.stdout), (0, b""), r)
        self.assertEqual(self.coefficients(r), TYPICAL_COEFFICIENTS)

    def test_fifo_with_no_writer(self):
        # The open waits for a writer that never comes; the system's break
        # request still ends the run at once, writing nothing.
        os.mkfifo(self.path)
        r = self.run_unchanged(signal_after=(0.3, signal.SIGTERM))
        self.assertEqual((r.status, r.stdout), (255, b""), r)

    def tearDown(self):
        for root, dirs, files in os.walk(self.drive, topdown=False):
            for name in files:
                os.unlink(os.path.join(root, name))
            for name in dirs:
                os.rmdir(os.path.join(root, name))
        os.rmdir(self.drive)


if __name__ == "__main__":
    unittest.main()
