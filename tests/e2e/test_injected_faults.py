"""Failures of the system's calls, made on purpose: strace fails one call
on one file (its -P filter) with a chosen error. Each checks the exit
status, the message (the error line, or the start-up line on standard
error) and that the terminal's settings are as before the run."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import ptyrun

POINT = b"0 5\r\n"
LINE = re.compile(rb"Runtime error (\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}!\r\n")
TO_THE_FILE = b"1\r0\r"            # the data file is opened and read next
WHOLE_RUN = b"1\r0\r1 0\r1\r\r"  # a normal run to its end


def strace(*options):
    return ["strace", "-f", "-qq", "-o", "/dev/null", *options]


def run_with_stderr(wrapper, keys, drive):
    """ptyrun.run, with standard error kept in a file."""
    err = tempfile.NamedTemporaryFile(prefix="mnk-stderr-", delete=False)
    try:
        def keep_stderr():
            os.dup2(err.fileno(), 2)
        r = ptyrun.run(keys, drive=drive, wrapper=wrapper, preexec=keep_stderr,
                       wait_for_mode=False)
        with open(err.name, "rb") as f:
            return r, f.read()
    finally:
        os.unlink(err.name)


def tty_ioctl_index(request):
    """The place among the program's ioctls on /dev/tty of the first one
    with this request (TCSETS, TIOCGWINSZ, ...), counted from 1."""
    log = tempfile.NamedTemporaryFile(prefix="mnk-strace-", delete=False).name
    drive = ptyrun.drive_with(POINT)
    try:
        ptyrun.run(TO_THE_FILE, drive=drive, timeout=3,
                   wrapper=["strace", "-qq", "-o", log, "-P", "/dev/tty", "-e", "trace=ioctl"])
        with open(log) as f:
            calls = [line for line in f if line.startswith("ioctl(")]
    finally:
        os.unlink(log)
        shutil.rmtree(drive)
    return next(i + 1 for i, call in enumerate(calls) if request in call.split(",")[1])


@unittest.skipUnless(shutil.which("strace"), "strace is not installed")
class InjectedFaults(unittest.TestCase):
    def setUp(self):
        self.drive = ptyrun.drive_with(POINT)
        self.data = os.path.join(self.drive, ptyrun.DATA_NAME)

    def tearDown(self):
        shutil.rmtree(self.drive)

    def assert_error_stop(self, r, code):
        self.assertEqual(r.status, code, r)
        m = LINE.fullmatch(r.stdout)
        self.assertIsNotNone(m, r.stdout)
        self.assertEqual(int(m.group(1)), code)
        self.assertTrue(r.settings_unchanged)

    def test_opening_the_data_file(self):
        # errno of the failed open -> the DOS code.
        for error, code in [("EIO", 162), ("EACCES", 5), ("EPERM", 5), ("EROFS", 5),
                            ("EMFILE", 4), ("ENFILE", 4), ("ENOENT", 2), ("ENOTDIR", 3),
                            ("ELOOP", 3), ("ENXIO", 15), ("ENODEV", 15), ("ENOMEM", 8),
                            ("EINVAL", 12), ("EBADF", 6), ("ENOSPC", 162)]:
            with self.subTest(error):
                r = ptyrun.run(TO_THE_FILE, drive=self.drive, wrapper=strace(
                    "-P", self.data, "-e", "trace=openat", "-e", f"inject=openat:error={error}"))
                self.assert_error_stop(r, code)

    def test_reading_the_data_file(self):
        # A read fault is 161; the other errors their nearest codes.
        for error, code in [("EIO", 161), ("EISDIR", 5), ("EBADF", 6), ("EINVAL", 12),
                            ("ENOMEM", 8), ("EOVERFLOW", 162)]:
            with self.subTest(error):
                r = ptyrun.run(TO_THE_FILE, drive=self.drive, wrapper=strace(
                    "-P", self.data, "-e", "trace=read", "-e", f"inject=read:error={error}"))
                self.assert_error_stop(r, code)

    def test_a_data_file_whose_device_fails_to_read(self):
        # Without strace: reading a process's memory at offset 0 fails with
        # EIO, so a data file that is a link to /proc/self/mem is a device
        # with a read fault.
        os.unlink(self.data)
        os.symlink("/proc/self/mem", self.data)
        self.assert_error_stop(ptyrun.run(TO_THE_FILE, drive=self.drive), 161)

    def test_start_up_failures(self):
        # The terminal cannot be had: one line naming what failed, status
        # 1, nothing on standard output, the terminal untouched.
        cases = [
            ("open /dev/tty", ["-P", "/dev/tty", "-e", "inject=openat:error=EIO"],
             b"mnk: cannot use the terminal /dev/tty: Input/output error\n"),
            ("read its settings", ["-P", "/dev/tty", "-e", "inject=ioctl:error=EIO:when=1"],
             b"mnk: cannot use the terminal /dev/tty: Input/output error\n"),
            ("no controlling terminal", ["-P", "/dev/tty", "-e", "inject=openat:error=ENXIO"],
             b"mnk: no controlling terminal: the program runs only in a terminal\n"),
            ("the wake-up pipe", ["-e", "inject=pipe2:error=ENFILE"],
             b"mnk: cannot create the wake-up pipe for signals: Too many open files in system\n"),
            ("set the mode", ["-P", "/dev/tty", "-e",
                              f"inject=ioctl:error=EIO:when={tty_ioctl_index('TCSETS')}"],
             b"mnk: cannot set the mode of the terminal /dev/tty: Input/output error\n"),
        ]
        for name, options, line in cases:
            with self.subTest(name):
                r, stderr = run_with_stderr(strace(*options), TO_THE_FILE, self.drive)
                self.assertEqual(r.status, 1, r)
                self.assertEqual(stderr, line)
                self.assertEqual(r.stdout, b"")
                self.assertTrue(r.settings_unchanged)

    def test_terminal_calls_that_fail_during_the_run(self):
        # No size (TIOCGWINSZ) or no count of typed-ahead keys (FIONREAD):
        # the run goes on as on an 80-column terminal with nothing typed
        # ahead. Writes that fail are dropped. A read that fails is a
        # terminal gone: 255, as for a hang-up.
        cases = [
            ("its size", f"inject=ioctl:error=EIO:when={tty_ioctl_index('TIOCGWINSZ')}", 0),
            ("its typed-ahead count", f"inject=ioctl:error=EIO:when={tty_ioctl_index('FIONREAD')}",
             0),
            ("every write", "inject=write:error=EIO", 0),
            ("a read", "inject=read:error=EIO:when=3", 255),
        ]
        for name, inject, status in cases:
            with self.subTest(name):
                r = ptyrun.run(WHOLE_RUN, drive=self.drive,
                               wrapper=strace("-P", "/dev/tty", "-e", inject))
                self.assertEqual((r.status, r.stdout), (status, b""), r)
                self.assertTrue(r.settings_unchanged)

    def test_the_error_line_cannot_be_written(self):
        # Standard output is a file whose every write fails: the status is
        # the code all the same.
        os.unlink(self.data)
        out = os.path.join(self.drive, "stdout")
        fd = os.open(out, os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            r = ptyrun.run(TO_THE_FILE, drive=self.drive, stdout_to=fd, wrapper=strace(
                "-P", out, "-e", "trace=write", "-e", "inject=write:error=EIO"))
        finally:
            os.close(fd)
        self.assertEqual(r.status, 2, r)
        self.assertEqual(os.path.getsize(out), 0)
        self.assertTrue(r.settings_unchanged)


if __name__ == "__main__":
    unittest.main()
