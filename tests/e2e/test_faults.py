"""Every exit status the program can end with, each by its shortest dialogue.

Standard output is redirected: it must hold exactly the 33-byte error line
for an error stop and nothing otherwise; the terminal shows no error line,
and its settings are as they were before the run.
"""
import os
import re
import resource
import signal
import subprocess
import unittest

import mnk
import ptyrun

POINT = b"0 5\r\n"
LINE = re.compile(rb"Runtime error (\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}!\r\n")


def nofile(limit):
    def apply():
        resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))
    return apply


def smallest_working_nofile_limit():
    """The lowest handle limit with which the program gets past start-up."""
    drive = ptyrun.drive_with(POINT)
    for limit in range(3, 16):
        if ptyrun.run(b"1\r0\r", drive=drive, preexec=nofile(limit)).status not in (1, 127):
            return limit
    raise AssertionError("no handle limit lets the program start")


class ExitStatuses(unittest.TestCase):
    # status, what causes it, typed keys, data file (None: none), options
    CASES = [
        (0, "a normal run", b"1\r0\r1 0\r1\r\r", POINT, {}),
        (2, "no data file", b"1\r0\r", None, {}),
        (3, "no drive directory", b"1\r0\r", "no-drive", {}),
        (4, "no free file handle", b"1\r0\r", POINT, {"nofile": True}),
        (5, "a directory in the data file's place", b"1\r0\r", "directory", {}),
        (106, "an answer that is not a number", b"x\r", POINT, {}),
        (200, "a step of 0", b"1\r0\r0 1\r0\r", POINT, {}),
        (201, "a degree beyond the arrays", b"1\r9\r", POINT, {}),
        (205, "a bound too large for Real48", b"1\r0\r1e39\r", POINT, {}),
        (207, "no points: 0 / 0", b"0\r0\r", POINT, {}),
        (255, "Ctrl-Break at the first question", b"\x03", POINT, {"at_question": True}),
        (255, "the system's break request while waiting", b"", POINT, {"signal": signal.SIGTERM}),
        (255, "a hang-up while waiting", b"", POINT, {"signal": signal.SIGHUP}),
    ]

    def run_case(self, keys, data, options):
        drive = ptyrun.drive_with(None)
        if data == "no-drive":
            drive = os.path.join(drive, "missing")
        elif data == "directory":
            os.mkdir(os.path.join(drive, ptyrun.DATA_NAME))
        elif data is not None:
            with open(os.path.join(drive, ptyrun.DATA_NAME), "wb") as f:
                f.write(data)
        extra = {}
        if options.get("nofile"):
            extra["preexec"] = nofile(smallest_working_nofile_limit())
        if options.get("at_question"):
            extra["wait_for"] = "Количество переменных :".encode()
        if "signal" in options:
            extra["signal_after"] = (0.2, options["signal"])
        return ptyrun.run(keys, drive=drive, **extra)

    def test_each_status(self):
        for status, cause, keys, data, options in self.CASES:
            with self.subTest(f"{status}: {cause}"):
                r = self.run_case(keys, data, options)
                self.assertEqual(r.status, status, r)
                self.assertTrue(r.settings_unchanged, "terminal settings changed")
                self.assertNotIn(b"Runtime error", r.screen)
                if status in (0, 255):
                    self.assertEqual(r.stdout, b"")
                else:
                    m = LINE.fullmatch(r.stdout)
                    self.assertIsNotNone(m, r.stdout)
                    self.assertEqual(int(m.group(1)), status)
                if cause.startswith("Ctrl-Break"):
                    # "^C" and a line end are the last text; only the
                    # terminal's autowrap is switched back on after them.
                    self.assertRegex(r.screen, rb":\^C\r\n(\x1b\[\?7h)?$")

    def test_location_is_the_same_from_run_to_run(self):
        first = self.run_case(b"1\r0\r0 1\r0\r", POINT, {})
        second = self.run_case(b"1\r0\r0 1\r0\r", POINT, {})
        self.assertEqual(first.stdout, second.stdout)

    def test_failing_standard_output_is_ignored(self):
        # The error line cannot be written: the status is the code all the
        # same, and the terminal is put back.
        def closed():
            os.close(1)
        broken_r, broken_w = os.pipe()
        os.close(broken_r)  # nobody reads: a write gets EPIPE (SIGPIPE is ignored)
        full = os.open("/dev/full", os.O_WRONLY)
        try:
            for name, options in [("closed", {"preexec": closed}),
                                  ("a pipe without reader", {"stdout_to": broken_w}),
                                  ("a full device", {"stdout_to": full})]:
                with self.subTest(name):
                    r = ptyrun.run(b"1\r0\r", drive=ptyrun.drive_with(None), **options)
                    self.assertEqual(r.status, 2, r)
                    self.assertTrue(r.settings_unchanged)
                    self.assertNotIn(b"Runtime error", r.screen)
        finally:
            os.close(broken_w)
            os.close(full)

    def test_no_controlling_terminal(self):
        # Status 1, one line on standard error, nothing on standard output.
        r = subprocess.run([os.path.abspath(mnk.BINARY)], stdin=subprocess.DEVNULL,
                           capture_output=True, start_new_session=True, timeout=10,
                           env={"LANG": "C.UTF-8", "PATH": os.environ.get("PATH", "")})
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, b"")
        self.assertEqual(r.stderr.count(b"\n"), 1)
        self.assertTrue(r.stderr.endswith(b"\n"))


if __name__ == "__main__":
    unittest.main()
