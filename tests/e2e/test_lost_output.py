"""Output that cannot be written: a batch run's standard output and the
output of --help and --version. Each failure is told in one line on
standard error, and a run that would have ended with 0 ends with 1; a run
that ends with its own code keeps it. A reader that went away ends the run
at once."""
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import mnk
from batch import TYPICAL

WHOLE_RUN = b"3 1\n0 2\n1\n\n"
ENOSPC = "mnk: cannot write standard output: No space left on device\n"
EBADF = "mnk: cannot write standard output: Bad file descriptor\n"
EIO = "mnk: cannot write standard output: Input/output error\n"
EPIPE = "mnk: cannot write standard output: Broken pipe\n"
EFBIG = "mnk: cannot write standard output: File too large\n"
# A table of 32767 rows, some 690 kB: far past a file-size limit of 100000.
LARGEST = (b"0 0\r\n1 1\r\n", b"2\n1\n0 32766\n1\n\n")


class LostOutput(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="mnk-lost-")
        with open(os.path.join(self.dir, "points.txt"), "wb") as f:
            f.write(TYPICAL)
        self.out = os.path.join(self.dir, "out")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def run_to(self, args, keys=b"", stdout="file", wrapper=(), stdin=None):
        """One run with standard output as asked: "file", "full" (/dev/full),
        "closed", "gone" (a pipe whose reader has closed it), or a
        descriptor of the caller's."""
        environment = dict(os.environ, LC_ALL="C.UTF-8", MNK_DRIVE_C=self.dir)
        preexec = None
        reader = writer = None
        if isinstance(stdout, int):
            target = stdout
        elif stdout == "file":
            target = open(self.out, "wb")
        elif stdout == "full":
            target = open("/dev/full", "wb")
        elif stdout == "gone":
            reader, writer = os.pipe()
            os.close(reader)
            target = writer
        else:
            target = None
            preexec = lambda: os.close(1)
        try:
            r = subprocess.run([*wrapper, os.path.abspath(mnk.BINARY), *args],
                               input=keys if stdin is None else None, stdin=stdin,
                               stdout=target, stderr=subprocess.PIPE, env=environment,
                               cwd=self.dir, start_new_session=True, preexec_fn=preexec,
                               timeout=20)
        finally:
            if hasattr(target, "close"):
                target.close()
            elif target is not None and target is not stdout:
                os.close(target)
        return r.returncode, r.stderr.decode()

    def test_a_batch_run(self):
        strace = ["strace", "-f", "-qq", "-o", "/dev/null", "-P", self.out]
        cases = [
            ("full", (), WHOLE_RUN, 1, ENOSPC),
            ("closed", (), WHOLE_RUN, 1, EBADF),
            # The run's own code stays; the loss is told.
            ("full", (), b"3 1\n0 2\nx\n", 106, ENOSPC),
            ("file", strace + ["-e", "inject=write:error=EIO:when=1"], WHOLE_RUN, 1, EIO),
            # The first rows went out before the answers were read, the rest fail.
            ("file", strace + ["-e", "inject=write:error=ENOSPC:when=2+"], WHOLE_RUN, 1, ENOSPC),
        ]
        for stdout, wrapper, keys, status, told in cases:
            if wrapper and not shutil.which("strace"):
                continue
            with self.subTest(stdout=stdout, wrapper=wrapper[-1:], keys=keys):
                # The loss is told last, after a stop's help.
                code, lines = self.run_to(("--batch", "points.txt"), keys, stdout, wrapper)
                self.assertEqual((code, lines.splitlines(keepends=True)[-1]), (status, told))

    def test_a_reader_that_went_away_ends_the_run_at_once(self):
        # The keys never come: only the lost output can end the run.
        keys_read, keys_write = os.pipe()
        try:
            self.assertEqual(self.run_to(("--batch", "points.txt"), stdout="gone",
                                         stdin=keys_read), (1, EPIPE))
        finally:
            os.close(keys_read)
            os.close(keys_write)

    @unittest.skipUnless(shutil.which("prlimit"), "needs prlimit")
    def test_the_file_size_limit(self):
        # SIGXFSZ from standard output's writes is their failure: the line,
        # status 1, nothing written after it. A file whose rows are its last
        # bytes is cut back to its last whole row; appended to older bytes
        # it is left as the limit left it.
        with open(os.path.join(self.dir, "points.txt"), "wb") as f:
            f.write(LARGEST[0])
        self.assertEqual(self.run_to(("--batch", "points.txt"), LARGEST[1]), (0, ""))
        with open(self.out, "rb") as f:
            whole = f.read()
        limit = ["prlimit", "--fsize=100000", "--"]
        for older, whole_rows in ((b"", True), (b"older\n", False)):
            with self.subTest(older=older):
                with open(self.out, "wb") as f:
                    f.write(older)
                fd = os.open(self.out, os.O_WRONLY | (os.O_APPEND if older else os.O_TRUNC))
                try:
                    self.assertEqual(self.run_to(("--batch", "points.txt"), LARGEST[1], fd,
                                                 limit), (1, EFBIG))
                finally:
                    os.close(fd)
                with open(self.out, "rb") as f:
                    got = f.read()
                self.assertTrue(got.startswith(older))
                rows = got[len(older):]
                self.assertTrue(whole.startswith(rows))
                self.assertGreater(len(got), 99000)
                self.assertEqual(rows.endswith(b"\n"), whole_rows, got[-40:])
                self.assertEqual(len(got) == 100000, not whole_rows)

    @unittest.skipUnless(shutil.which("strace"), "needs strace")
    def test_an_end_by_a_signal_writes_nothing_after_the_failure(self):
        # The first row's write fails; the cursor's row, which a signal's end
        # writes, is not written after it.
        environment = dict(os.environ, LC_ALL="C.UTF-8", MNK_DRIVE_C=self.dir)
        with open(self.out, "wb") as out:
            process = subprocess.Popen(
                ["strace", "-f", "-qq", "-o", "/dev/null", "-P", self.out, "-e",
                 "inject=write:error=ENOSPC:when=1", os.path.abspath(mnk.BINARY), "--batch",
                 "points.txt"], stdin=subprocess.PIPE, stdout=out, stderr=subprocess.PIPE,
                env=environment, cwd=self.dir, start_new_session=True)
        process.stdin.write(b"3 ")
        process.stdin.flush()
        deadline = time.monotonic() + 10
        program = None
        while program is None or "poll" not in open(f"/proc/{program}/wchan").read():
            self.assertLess(time.monotonic(), deadline, "the program never waited for keys")
            time.sleep(0.05)
            with open(f"/proc/{process.pid}/task/{process.pid}/children") as f:
                program = (f.read().split() or [None])[0]
        os.kill(int(program), signal.SIGTERM)
        _, stderr = process.communicate(timeout=10)
        self.assertEqual((process.returncode, stderr), (255, b""))
        with open(self.out, "rb") as f:
            self.assertEqual(f.read(), b"")

    def test_help_and_version(self):
        for option in ("--help", "--version"):
            for stdout, told in (("full", ENOSPC), ("closed", EBADF)):
                with self.subTest(option=option, stdout=stdout):
                    self.assertEqual(self.run_to((option,), stdout=stdout), (1, told))

    def test_output_that_is_written_changes_nothing(self):
        for args in (("--batch", "points.txt"), ("--help",), ("--version",)):
            with self.subTest(args=args):
                self.assertEqual(self.run_to(args, WHOLE_RUN), (0, ""))


if __name__ == "__main__":
    unittest.main()
