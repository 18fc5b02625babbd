"""The command line (--help, --version, DATAFILE, bad command lines) and the
table file (--table FILE), in batch runs and in terminal runs."""
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import mnk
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
                for word in ("--batch", "--table FILE", "--version", "DATAFILE", "man mnk",
                             "--comments", "--max-points N", "--points TEXT", "--step TEXT"):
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
        (("--help=x",), "option '--help' takes no argument"),
        (("--he=x",), "option '--he' takes no argument"),
        # Control characters are shown escaped: a name never acts on the terminal.
        (("--\x1b]2;X\x07",), "unknown option '--\\033]2;X\\007'"),
        (("-\x1b",), "unknown option '-\\033'"),
        (("a.txt", "b\x1b[2J\u009b"), "more than one data file: 'b\\033[2J\\302\\233'"),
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
              b"# coefficients in full: 1 2\n"
              b"# point 1: 0 1 0\n# point 2: 1 3 0\n# point 3: 2 5 0\n"
              b"# sum of squared residuals: 0\n"
              b"# standard errors: 0 0\n"
              b"# residual standard deviation: 0 (1 degree of freedom)\n"
              b"# R^2: 1\n"
              b"# x\tp(x)\n")
    END = b"# end: 4 rows\n"

    def test_header_and_rows(self):
        r = run(b"3 1\n-1 2\n1\n\n", args=("--batch", "--table", "t.tsv"), keep=["t.tsv"])
        self.assertEqual(r.status, 0)
        self.assertEqual(r.kept["t.tsv"], self.HEADER +
                         b"-1.0000\t-1.0000\n0.0000\t1.0000\n1.0000\t3.0000\n2.0000\t5.0000\n" + self.END)

    def test_wide_values_stay_apart(self):
        r = run(b"3 1\n32766 32766\n1\n", args=("--batch", "--table=t.tsv"), keep=["t.tsv"])
        self.assertTrue(r.kept["t.tsv"].endswith(b"\n32766.0000\t65533.0000\n# end: 1 rows\n"))
        self.assertIn("32766.000065533.0000", r.rows)

    def test_a_stopped_run_keeps_the_rows_before_the_stop(self):
        r = run(b"2 1\n0 100\n100\n", data=b"0 1\r\n1 1e37\r\n",
                args=("--batch", "--table", "t.tsv"), keep=["t.tsv"])
        self.assertEqual(r.status, 205)
        self.assertRegex(r.kept["t.tsv"], rb"# x\tp\(x\)\n0.0000\t0.0000\n"
                         rb"# stopped after 1 rows: Runtime error 205 at [0-9A-F]{4}:[0-9A-F]{4}\n$")

    def test_left_as_it_was_by_a_run_that_ends_before_its_table(self):
        # No terminal (1), a missing data file (2), a bad answer (106), the
        # input's end (255): the old file, and nothing beside it.
        for keys, args, status in ((b"3 1\n", ("--table", "t.tsv"), 1),
                                   (b"3 1\n", ("--batch", "--table", "t.tsv", "none.txt"), 2),
                                   (b"x\n", ("--batch", "--table", "t.tsv"), 106),
                                   (b"", ("--batch", "--table", "t.tsv"), 255)):
            with self.subTest(args=args):
                r = run(keys, args=args, keep=["t.tsv", "*"], files={"t.tsv": b"old rows\n"})
                self.assertEqual((r.status, r.kept["t.tsv"]), (status, b"old rows\n"))
                self.assertEqual(r.kept["*"], sorted([mnk.DATA_NAME, "t.tsv"]))

    def test_a_path_that_cannot_be_created(self):
        cases = [(("--batch", "--table", "no/t.tsv"), "no/t.tsv"),
                 (("--table", "no/t.tsv"), "no/t.tsv"),
                 (("--batch", "--table", "no/\x1b]2;X\x07"), "no/\\033]2;X\\007")]
        for args, shown in cases:
            with self.subTest(args=args):
                r = run(b"3 1\n0 2\n1\n", args=args)
                self.assertEqual((r.status, r.stdout), (1, b""))
                self.assertEqual(r.stderr.decode(), f"mnk: cannot create the table file '{shown}': "
                                 "No such file or directory\n")

    def test_the_data_file_is_never_the_table_file(self):
        # The same file after symbolic links: the named DATAFILE, or drive
        # C:'s file as the program finds it (its name without regard to case).
        cases = [(("points.txt",), "points.txt", "points.txt", None),
                 (("points.txt",), "link.tsv", "points.txt", "points.txt"),
                 ((), "данные.txt", "данные.txt", None),
                 ((), "ДАННЫЕ.TXT", "ДАННЫЕ.TXT", None),
                 ((), "link.tsv", "ДАННЫЕ.TXT", "ДАННЫЕ.TXT")]
        for named, table, data, link_to in cases:
            with self.subTest(named=named, table=table, link_to=link_to):
                directory = tempfile.mkdtemp(prefix="mnk-same-")
                with open(os.path.join(directory, data), "wb") as f:
                    f.write(TYPICAL)
                if link_to:
                    os.symlink(link_to, os.path.join(directory, table))
                environment = dict(os.environ, LC_ALL="C.UTF-8", MNK_DRIVE_C=directory)
                r = subprocess.run([os.path.abspath(mnk.BINARY), "--batch", "--table", table,
                                    *named], input=b"3 1\n0 2\n1\n\n", capture_output=True,
                                   env=environment, cwd=directory, start_new_session=True,
                                   timeout=20)
                with open(os.path.join(directory, data), "rb") as f:
                    kept = f.read()
                shutil.rmtree(directory)
                self.assertEqual((r.returncode, r.stdout),
                                 (1, b""))
                self.assertEqual(r.stderr.decode(),
                                 f"mnk: the table file '{table}' is the data file\n")
                self.assertEqual(kept, TYPICAL)

    def test_a_file_that_refuses_its_rows_is_named(self):
        # A full disk: the run goes on to its own end and status, and says
        # the table file lost its rows instead of passing for complete.
        r = run(b"3 1\n0 2\n1\n\n", args=("--batch", "--table", "/dev/full"))
        self.assertEqual(r.status, 1)
        self.assertIn("    2.0000    5.0000", r.rows)
        self.assertEqual(r.stderr.decode(), "mnk: cannot write the table file '/dev/full': "
                         "No space left on device\n")

    def test_a_terminal_run(self):
        directory = ptyrun.drive_with(TYPICAL)
        table = os.path.join(directory, "t.tsv")
        r = ptyrun.run(b"3 1\r-1 2\r1\r\r", drive=directory, args=("--table", table))
        self.assertEqual(r.status, 0)
        self.assertIn(b"    2.0000    5.0000", r.screen)
        with open(table, "rb") as f:
            self.assertEqual(f.read(), self.HEADER +
                             b"-1.0000\t-1.0000\n0.0000\t1.0000\n1.0000\t3.0000\n2.0000\t5.0000\n" + self.END)


class AnswerOptions(unittest.TestCase):
    """--points, --degree, --bounds and --step are the typing of their lines."""
    ANSWERS = ("--points", "3", "--degree", "1", "--bounds", "-1 2", "--step", "1")

    def test_a_batch_run_needs_only_the_final_enter(self):
        typed = run(b"3\n1\n-1 2\n1\n\n", args=("--batch", "--table", "t.tsv"), keep=["t.tsv"])
        answered = run(b"\n", args=("--batch", "--table", "t.tsv") + self.ANSWERS, keep=["t.tsv"])
        self.assertEqual(typed.status, 0)
        for field in ("status", "stdout", "stderr", "kept"):
            self.assertEqual(getattr(answered, field), getattr(typed, field), field)

    def test_a_terminal_run(self):
        directory = ptyrun.drive_with(TYPICAL)
        typed = ptyrun.run(b"3\r1\r-1 2\r1\r\r", drive=directory)
        answered = ptyrun.run(b"\r", drive=directory, args=self.ANSWERS)
        self.assertEqual(typed.status, 0)
        self.assertEqual((answered.status, answered.screen), (typed.status, typed.screen))
        self.assertEqual(answered.stdout, b"")


class CommentLines(unittest.TestCase):
    def test_hash_lines_are_no_records(self):
        data = b"# x y\n0 1\n  # the middle one\n1 3\n2 5\n# the end\n"
        r = run(b"3 1\n-1 2\n1\n\n", data=data, args=("--batch", "--comments"))
        self.assertEqual((r.status, r.stderr), (0, b""))
        self.assertEqual(r.rows[3], "    1.0000    2.0000")
        r = run(b"3 1\n-1 2\n1\n\n", data=data, args=("--batch",))
        self.assertEqual(r.status, 106)


def stalled_run(kind, sig, resume=True):
    """A table of the rows 0 to 30000 whose reader stops reading once it is
    full: the terminal ("terminal"), a batch run's standard output
    ("batch"), or the table file itself, a FIFO, in a batch run ("fifo").
    sig comes while the program waits for that reader, which reads again
    at once, or (resume False) only once the run has ended, which must be
    within about a second. Gives the status, the rows shown (the terminal's
    bytes or standard output) and the table file's bytes."""
    directory = tempfile.mkdtemp(prefix="mnk-stalled-")
    path = lambda name: os.path.join(directory, name)
    with open(path("points.txt"), "wb") as f:
        f.write(TYPICAL)
    env = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "TERM": "xterm", "MNK_DRIVE_C": directory}
    env.update({n: os.environ[n] for n in ("ASAN_OPTIONS", "UBSAN_OPTIONS") if n in os.environ})
    argv = [os.path.abspath(mnk.BINARY), "--table", path("t.tsv"), "points.txt"]
    keys, slave, reader = b"3 1\n0 30000\n1\n", None, None
    if kind == "fifo":
        os.mkfifo(path("t.tsv"))
        reader = os.open(path("t.tsv"), os.O_RDONLY | os.O_NONBLOCK)
    try:
        if kind == "terminal":
            process, reader, slave, _ = ptyrun.start_on_terminal(argv, env, directory)
            os.write(reader, keys.replace(b"\n", b"\r"))
        else:
            with open(path("out"), "wb") as out:
                process = subprocess.Popen(
                    [argv[0], "--batch", *argv[1:]], stdin=subprocess.PIPE,
                    stdout=out if kind == "fifo" else subprocess.PIPE,
                    stderr=subprocess.DEVNULL, env=env, cwd=directory, start_new_session=True)
            process.stdin.write(keys)
            process.stdin.flush()
            if reader is None:
                reader = process.stdout.fileno()
        taken = bytearray()
        take(reader, taken, process, until=lambda: len(taken) > 30000)
        time.sleep(0.3)  # the reader is full: the program waits for it
        process.send_signal(sig)
        if not resume:
            process.wait(timeout=3)
        take(reader, taken, process, until=lambda: False)
        status = process.wait(timeout=5)
        if kind == "fifo":
            with open(path("out"), "rb") as f:
                return status, f.read(), bytes(taken)
        with open(path("t.tsv"), "rb") as f:
            return status, bytes(taken), f.read()
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        for stream in (process.stdin, process.stdout):
            if stream:
                stream.close()
        for fd in (reader, slave):
            if fd is not None and kind != "batch":
                os.close(fd)
        shutil.rmtree(directory, ignore_errors=True)


def take(fd, taken, process, until):
    """Reads until `until` holds, or until the program has ended and nothing
    more comes."""
    deadline = time.monotonic() + 10
    while not until() and time.monotonic() < deadline:
        if select.select([fd], [], [], 0.05)[0]:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                chunk = b""
            taken.extend(chunk)
            if not chunk:
                return
        elif process.poll() is not None:
            return


# Each ends the run within the final wait, whatever reader it waits for;
# SIGINT is Ctrl-Break.
ENDINGS = ((signal.SIGTERM, 255), (signal.SIGHUP, 255), (signal.SIGINT, 255),
           (signal.SIGUSR1, -signal.SIGUSR1))


class TableFileAtASignal(unittest.TestCase):
    # Every row the screen (or standard output) shows is in the file, whole,
    # in order, none twice: the rows held for the file are written by the
    # end, whether the signal comes while the program waits for the screen,
    # or while it writes the file itself.
    def test_the_rows_shown_are_in_the_file(self):
        for kind in ("terminal", "batch", "fifo"):
            for sig, status in ENDINGS:
                with self.subTest(kind=kind, signal=sig.name):
                    got, shown, table = stalled_run(kind, sig)
                    self.assertEqual(got, status)
                    self.assertTrue(table.startswith(TableFile.HEADER), table[:200])
                    lines = table.split(b"\n")
                    self.assertEqual(lines.pop(), b"", "a row cut short")
                    rows = lines[TableFile.HEADER.count(b"\n"):]
                    end = b"# stopped after %d rows: %s" % (
                        len(rows) - 1, b"Ctrl-Break" if sig == signal.SIGINT else sig.name.encode())
                    self.assertEqual(rows.pop(), end)
                    wrong = next((x for x, row in enumerate(rows)
                                  if row != b"%d.0000\t%d.0000" % (x, 2 * x + 1)), None)
                    self.assertIsNone(wrong, wrong and rows[wrong - 1:wrong + 2])
                    seen = re.findall(rb"(\d+)\.0000 +\d+\.0000\r?\n", shown)
                    self.assertGreater(len(seen), 1000, shown[-200:])
                    self.assertGreaterEqual(len(rows) - 1, int(seen[-1]))
                    self.assertLess(len(rows), 30001, "the table was not stopped")


class EndWhileAReaderStopped(unittest.TestCase):
    # A reader that never reads again holds the run no longer than the
    # final wait: Ctrl-Break lands at the cursor as ever.
    def test_the_run_ends_within_the_final_wait(self):
        for kind in ("batch", "fifo"):
            for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
                with self.subTest(kind=kind, signal=sig.name):
                    status, shown, _ = stalled_run(kind, sig, resume=False)
                    self.assertEqual(status, 255)
                    if kind == "fifo":
                        self.assertEqual(shown.endswith(b"\n^C\n"), sig == signal.SIGINT,
                                         shown[-100:])


class TableFifoWithoutAReader(unittest.TestCase):
    # The open waits for a reader; the handlers are in place before it, so
    # Ctrl-Break and the break requests end that wait as they end any other.
    def test_a_signal_ends_the_wait_for_a_reader(self):
        for batch in (True, False):
            for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
                with self.subTest(batch=batch, signal=sig.name):
                    directory = tempfile.mkdtemp(prefix="mnk-fifo-")
                    os.mkfifo(os.path.join(directory, "t.fifo"))
                    argv = [os.path.abspath(mnk.BINARY), *(["--batch"] if batch else []),
                            "--table", "t.fifo"]
                    process = subprocess.Popen(argv, stdin=subprocess.PIPE,
                                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                               cwd=directory, start_new_session=True)
                    try:
                        time.sleep(0.3)
                        process.send_signal(sig)
                        out, err = process.communicate(timeout=5)
                    finally:
                        if process.poll() is None:
                            process.kill()
                            process.communicate()
                        shutil.rmtree(directory, ignore_errors=True)
                    self.assertEqual((process.returncode, out, err), (255, b"", b""))


class RowsAtASignal(unittest.TestCase):
    # A batch run's standard output keeps its rows as well: those held when
    # the signal comes go out by the end, whole, in order, none twice. It
    # holds every row of the table file, but for the one whose line filled
    # the file's block ("fifo"): the program waits for the file before that
    # row reaches the screen.
    def test_standard_output_holds_the_rows_of_the_file(self):
        for kind, behind in (("batch", 0), ("fifo", 1)):
            for sig, status in ENDINGS:
                with self.subTest(kind=kind, signal=sig.name):
                    got, shown, table = stalled_run(kind, sig)
                    self.assertEqual(got, status)
                    self.assertTrue(shown.endswith(b"\n"), shown[-200:])
                    rows = shown.split(b"\n")[:-1]
                    if sig == signal.SIGINT:  # Ctrl-Break: "^C" at the cursor, after the rows
                        self.assertEqual(rows.pop(), b"^C")
                    rows = rows[rows.index(b"    0.0000    1.0000"):]  # after the dialogue
                    wrong = next((x for x, row in enumerate(rows)
                                  if row != b"%10.4f%10.4f" % (x, 2 * x + 1)), None)
                    self.assertIsNone(wrong, wrong and rows[wrong - 1:wrong + 2])
                    # Less the header, the end line and the last LF.
                    in_file = len(table.split(b"\n")) - 2 - TableFile.HEADER.count(b"\n")
                    self.assertGreater(in_file, 1000)
                    self.assertGreaterEqual(len(rows), in_file - behind)


if __name__ == "__main__":
    unittest.main()


def open_files(pid):
    """The paths of a process's descriptors; one closed while they are read
    (the emulator opens and closes its own as it starts) is passed over."""
    paths = []
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            paths.append(os.readlink(f"/proc/{pid}/fd/{fd}"))
        except FileNotFoundError:
            pass
    return paths


class NamedFilesAreNotTheTerminal(unittest.TestCase):
    def test_a_terminal_as_the_data_file_does_not_become_the_run_s(self):
        # A new session has no controlling terminal; opening one for reading
        # would make it that terminal.
        master, slave = os.openpty()
        tty = os.ttyname(slave)
        os.close(slave)
        keys_read, keys = os.pipe()
        process = subprocess.Popen([os.path.abspath(mnk.BINARY), "--batch", tty], stdin=keys_read,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True, cwd=tempfile.gettempdir())
        os.close(keys_read)
        os.write(keys, b"3 1\n")  # the data file's read waits: it is open then
        try:
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                if tty in open_files(process.pid):
                    break
                time.sleep(0.02)
            with open(f"/proc/{process.pid}/stat") as f:
                tty_nr = int(f.read().rsplit(")", 1)[1].split()[4])
            self.assertEqual(tty_nr, 0)
        finally:
            process.kill()
            process.wait()
            os.close(keys)
            os.close(master)


class Help(unittest.TestCase):
    """A run with options tells what went wrong, and warns, on standard
    error after the run; the screen and the status are the same without."""
    FAR = b"".join(b"%d %s\r\n" % (x, y) for x, y in zip(
        range(997, 1004), (b"1.1", b"2.9", b"9.2", b"19.1", b"32.8", b"51.3", b"72.6")))
    CASES = [
        # (data, keys, status, the line on standard error)
        (b"1 1\r\n2 2,5\r\n", b"2 1\n0 1\n1\n\n", 106,
         "mnk: points.txt:2:3: the y of point 2 is not a number: '2,5' (a decimal comma? a "
         "number takes a point (1.5), and values are separated by blanks)\n"),
        (b"# x y\n1 1\n", b"1 0\n0 1\n1\n\n", 106,
         "mnk: points.txt:1:1: the x of point 1 is not a number: '#' (a comment line? "
         "--comments passes lines that start with #)\n"),
        (FAR, b"7 3\n997 1003\n1\n\n", 0,
         "mnk: warning: the fit is badly conditioned: the elimination cancels most digits of a "
         "pivot, so the coefficients may be wrong from the first digit; centre or scale x "
         "(subtract its mean)\n"),
        (FAR, b"7 1\n997 1003\n1\n\n", 0, ""),
    ]

    def test_told_after_the_run(self):
        for data, keys, status, told in self.CASES:
            with self.subTest(told=told[:40]):
                r = run(keys, args=("--batch", "points.txt"), files={"points.txt": data})
                self.assertEqual((r.status, r.stderr.decode()), (status, told))
                # The drive C: run without options is the DOS program's: silent.
                plain = run(keys, data=data, args=("--batch",))
                self.assertEqual((plain.status, plain.stdout), (r.status, r.stdout))
