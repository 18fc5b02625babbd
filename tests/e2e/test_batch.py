"""--batch: the dialogue with no terminal at all, keys from standard input
and the screen's rows on standard output."""
import fcntl
import os
import shutil
import signal
import subprocess
import tempfile
import termios
import time
import unittest

import batch
import mnk
from batch import run
from mnk import TYPICAL_ROWS

ERROR_LINE = r"Runtime error %03d at [0-9A-F]{4}:[0-9A-F]{4}!"


class Rows(unittest.TestCase):
    def test_answers_on_separate_lines(self):
        r = run(b"3\n1\n0 2\n1\n\n")
        self.assertEqual((r.status, r.stderr), (0, b""))
        # The final Enter leaves the row under the table: an empty line.
        self.assertEqual(r.rows, TYPICAL_ROWS + [""])

    def test_answers_typed_ahead_on_one_line(self):
        r = run(b"3 1 0 2 1\n")
        self.assertEqual(r.status, 0)
        self.assertEqual(r.rows[1:4], [
            "Количество переменных :3 1 0 2 1",
            "Степень полинома (1<=m<=2):Коэффициенты полинома 1 степени:",
            "    1.0000    2.0000"])
        # The rest of the line answers the table's questions; nothing is echoed.
        self.assertEqual(r.rows[4:], ["Границы Х:", "Шаг Х:", "    0.0000    1.0000",
                                      "    1.0000    3.0000", "    2.0000    5.0000"])

    def test_every_line_end_is_one_enter(self):
        for end in (b"\r", b"\n", b"\r\n"):
            with self.subTest(end=end):
                r = run(end.join([b"3", b"1", b"0 2", b"1", b""]) + end)
                self.assertEqual((r.status, r.rows), (0, TYPICAL_ROWS + [""]))

    def test_editing_keys(self):
        # (the answer to the step question, the row it leaves); the bounds
        # line before it, "1 2", is what Ctrl-D and Ctrl-F recall.
        cases = [
            (b"5\x081", "1"),            # Backspace
            (b"5\x7f1", "1"),            # DEL is Backspace too
            (b"55\x1b1", "1"),           # Esc removes the whole line
            (b"\x1b\x1b1", "1"),         # each ESC is the key
            (b"1\x1b[D\x1bOP", "1"),     # cursor and function keys: dropped whole
            (b"\x04", "1"),              # Ctrl-D recalls one character
            (b"\x06", "1 2"),            # Ctrl-F recalls to the end
            (b"\x01\x13\x101", "1"),     # Ctrl-A, Ctrl-S on nothing; Ctrl-P ignored
        ]
        for keys, row in cases:
            with self.subTest(keys=keys):
                r = run(b"3 1\n1 2\n" + keys + b"\n\n")
                self.assertEqual(r.status, 0, r.stderr)
                step = r.rows.index("Шаг Х:")
                self.assertEqual(r.rows[step + 1:step + 4],
                                 [row, "    1.0000    3.0000", "    2.0000    5.0000"])

    def test_a_line_holds_126_characters(self):
        r = run(b"1" * 130 + b"\n")
        prompt = "Количество переменных :"
        # The echo wraps after column 80, as on the screen; 4 keys are ignored.
        self.assertEqual(r.rows[1], prompt + "1" * (80 - len(prompt)))
        self.assertEqual(r.rows[2], "1" * (126 - 80 + len(prompt)))
        self.assertRegex(r.rows[3], "^" + ERROR_LINE % 106 + "$")
        self.assertEqual(r.status, 106)

    def test_cyrillic_typed_in_utf8(self):
        r = run("Д\n".encode())
        self.assertEqual(r.rows[1], "Количество переменных :Д")
        self.assertEqual(r.status, 106)


class KOI8Locale(unittest.TestCase):
    """The rows, the keys and the error line on standard error in KOI8-R."""

    @classmethod
    def setUpClass(cls):
        cls.locales = tempfile.mkdtemp(prefix="mnk-locale-")
        made = shutil.which("localedef") and subprocess.run(
            ["localedef", "-i", "ru_RU", "-f", "KOI8-R", os.path.join(cls.locales, "ru_RU.KOI8-R")],
            capture_output=True).returncode in (0, 1)
        if not made or not os.path.isdir(os.path.join(cls.locales, "ru_RU.KOI8-R")):
            shutil.rmtree(cls.locales)
            raise unittest.SkipTest("localedef cannot make ru_RU.KOI8-R")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.locales, ignore_errors=True)

    def run_koi8(self, keys):
        return run(keys, env={"LOCPATH": self.locales, "LC_ALL": "ru_RU.KOI8-R",
                              "LANG": "ru_RU.KOI8-R"})

    def test_rows_and_keys(self):
        r = self.run_koi8("3\n1\n0 2\n1\n\n".encode("koi8-r"))
        self.assertEqual(r.stdout, "\n".join(TYPICAL_ROWS + ["", ""]).encode("koi8-r"))
        r = self.run_koi8("Д\n".encode("koi8-r"))
        self.assertEqual(r.stdout.split(b"\n")[1], "Количество переменных :Д".encode("koi8-r"))

    def test_the_question_named_in_the_locale(self):
        r = self.run_koi8(b"3\n")
        self.assertEqual(r.stderr.decode("koi8-r"),
                         'mnk: the input ended at the question "Степень полинома (1<=m<=2):"\n')


class EndOfInput(unittest.TestCase):
    def test_at_each_question(self):
        cases = [
            (b"", "Количество переменных :"),
            (b"3", "Количество переменных :"),  # a line never ended with Enter
            (b"3\n", "Степень полинома (1<=m<=2):"),
            (b"3 1\n", "Границы Х:"),
            (b"3 1\n0\n", "Границы Х:"),         # the upper bound is still due
            (b"3 1\n0 2\n", "Шаг Х:"),
        ]
        for keys, question in cases:
            with self.subTest(keys=keys):
                r = run(keys)
                self.assertEqual(r.status, 255)
                self.assertEqual(r.stderr.decode(),
                                 f'mnk: the input ended at the question "{question}"\n')
                self.assertNotIn("Runtime error", r.stdout.decode())

    def test_at_the_final_wait_is_the_normal_end(self):
        # A line begun at the wait stays on its row, which goes out at the end.
        for keys, typed in ((b"3 1\n0 2\n1\n", []), (b"3 1\n0 2\n1\nabc", ["abc"])):
            with self.subTest(keys=keys):
                r = run(keys)
                self.assertEqual((r.status, r.stderr), (0, b""))
                self.assertEqual(r.rows, [TYPICAL_ROWS[0], "Количество переменных :3 1",
                                          "Степень полинома (1<=m<=2):Коэффициенты полинома 1 степени:",
                                          *TYPICAL_ROWS[4:], *typed])

    def test_a_03_byte_is_ctrl_break(self):
        r = run(b"3 1\n0 2\n1\x03\n")
        self.assertEqual((r.status, r.stderr), (255, b""))
        self.assertEqual(r.rows[-1], "1^C")

    def test_sigint_is_ctrl_break(self):
        environment = dict(os.environ, LC_ALL="C.UTF-8", MNK_DRIVE_C=tempfile.gettempdir())
        process = subprocess.Popen([os.path.abspath(mnk.BINARY), "--batch"], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, env=environment, start_new_session=True)
        self.assertEqual(process.stdout.readline(), "МНК\n".encode())  # written before the wait
        process.send_signal(signal.SIGINT)
        rest, _ = process.communicate(timeout=10)
        process.stdin.close()
        self.assertEqual((process.returncode, rest), (255, "Количество переменных :^C\n".encode()))


def wait_for_the_wait(process):
    """Until the program has read every key sent and waits for more."""
    deadline = time.monotonic() + 10
    while True:
        waiting = fcntl.ioctl(process.stdin.fileno(), termios.FIONREAD, b"\0\0\0\0")
        with open(f"/proc/{process.pid}/wchan") as f:
            if waiting == b"\0\0\0\0" and "poll" in f.read():
                return
        if time.monotonic() > deadline:
            raise AssertionError("the program never waited for keys")
        time.sleep(0.01)


class EndedBySignal(unittest.TestCase):
    """Every signal that ends a batch run writes the cursor's row, as the
    end of input does: the question on it and what was typed after it.
    SIGINT is Ctrl-Break, which puts "^C" there first."""

    CASES = [
        # (signal, the status as subprocess gives it, the cursor's row)
        (signal.SIGINT, 255, "Количество переменных :3 ^C"),
        (signal.SIGTERM, 255, "Количество переменных :3 "),
        (signal.SIGHUP, 255, "Количество переменных :3 "),
        (signal.SIGQUIT, -signal.SIGQUIT, "Количество переменных :3 "),
        (signal.SIGUSR1, -signal.SIGUSR1, "Количество переменных :3 "),
    ]

    def test_at_a_question_with_a_line_begun(self):
        environment = dict(os.environ, LC_ALL="C.UTF-8", MNK_DRIVE_C=tempfile.gettempdir())
        for sig, status, row in self.CASES:
            with self.subTest(sig.name):
                process = subprocess.Popen([os.path.abspath(mnk.BINARY), "--batch"],
                                           stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                           env=environment, start_new_session=True)
                self.assertEqual(process.stdout.readline(), "МНК\n".encode())
                process.stdin.write(b"3 ")
                process.stdin.flush()
                wait_for_the_wait(process)
                process.send_signal(sig)
                rest, _ = process.communicate(timeout=10)
                self.assertEqual((process.returncode, rest.decode()), (status, row.rstrip() + "\n"))

    def test_what_the_end_of_input_there_writes(self):
        # A break request at each wait writes what the input's end there
        # writes: a row the cursor left once, a blank cursor's row not at all.
        for keys in (b"", b"3 ", b"3\n", b"3 1\n0 2\n1\n"):
            with self.subTest(keys=keys), tempfile.TemporaryDirectory() as drive:
                with open(os.path.join(drive, mnk.DATA_NAME), "wb") as f:
                    f.write(batch.TYPICAL)
                environment = dict(os.environ, LC_ALL="C.UTF-8", MNK_DRIVE_C=drive)
                process = subprocess.Popen([os.path.abspath(mnk.BINARY), "--batch"],
                                           stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                           env=environment, start_new_session=True)
                shown = process.stdout.readline()
                process.stdin.write(keys)
                process.stdin.flush()
                wait_for_the_wait(process)
                process.send_signal(signal.SIGTERM)
                rest, _ = process.communicate(timeout=10)
                self.assertEqual(process.returncode, 255)
                self.assertEqual(shown + rest, run(keys).stdout)


class ErrorLines(unittest.TestCase):
    """Every error stop: its line lands on the screen at the cursor, its
    code is the status."""

    CASES = [
        # (data file, keys, extra arguments, status, the row the line ends up in)
        (None, b"3 1\n", (), 2, "Степень полинома (1<=m<=2):"),
        (None, b"3 1\n", ("nowhere/points.txt",), 3, "Степень полинома (1<=m<=2):"),
        (None, b"3 1\n", ("adir",), 5, "Степень полинома (1<=m<=2):"),
        (batch.TYPICAL, b"3 x\n", (), 106, "Степень полинома (1<=m<=2):"),
        (batch.TYPICAL, b"x\n", (), 106, ""),
        (b"0 1\r\n1 1\r\n", b"2 1\n1 0\n0\n", (), 200, ""),
        (b"".join(b"%d %d\r\n" % (i, i) for i in range(12)), b"10 1\n", (), 201,
         "Степень полинома (1<=m<=9):"),
        (b"0 1\r\n1 1e37\r\n", b"2 1\n0 100\n100\n", (), 205, "  100.0000"),
        (b"0 0\r\n0 0\r\n", b"2 1\n", (), 207, "Степень полинома (1<=m<=1):"),
    ]

    # What a run with options tells on standard error, after the screen.
    TOLD = {
        2: r"mnk: cannot open the data file '.*': no such file; drive C: is MNK_DRIVE_C=.*\n",
        3: r"mnk: cannot open the data file 'nowhere/points.txt': no such directory\n",
        5: r"",
        106: r"mnk: the answer 'x' to the question \".*\" is not a number\n",
        200: r"mnk: the table's step is 0: its row count \(high - low\)/step divides by zero\n",
        201: r"mnk: more points asked for than the arrays hold \(9\); --max-points N .*\n",
        205: r"mnk: a value beyond the stored range \(about 1.7e38\) at row 2 of the table .*\n",
        207: r"mnk: the points do not determine a polynomial of degree 1: .*\n",
    }

    def test_every_code(self):
        for data, keys, extra, status, before in self.CASES:
            with self.subTest(status=status, keys=keys):
                r = run(keys, data=data, args=("--batch", *extra), files={"adir": None})
                self.assertEqual(r.status, status, r.stdout.decode())
                self.assertRegex(r.rows[-1], "^" + before.replace("(", r"\(").replace(")", r"\)")
                                 + ERROR_LINE % status + "$")
                self.assertRegex(r.stderr.decode(), "^" + self.TOLD[status] + "$")


class NoTerminal(unittest.TestCase):
    def test_runs_where_the_terminal_run_cannot(self):
        self.assertEqual(run(b"", args=()).status, 1)  # no controlling terminal
        self.assertEqual(run(b"3 1\n0 2\n1\n").status, 0)


if __name__ == "__main__":
    unittest.main()
