"""The console as a user meets it in a terminal: the line editor's keys, the
keys a terminal sends, Ctrl-Break and the system's break requests, the
terminal left as it was on every way out, terminals of any size and
character set."""
import os
import select
import shlex
import shutil
import signal
import subprocess
import tempfile
import termios
import time
import unittest

import ptyrun
from harness import Terminal, crlf
from mnk import BINARY

TYPICAL = crlf("0 1", "1 3", "2 5")
COUNT = "Количество переменных :"
PROGRAM = shlex.quote(os.path.abspath(BINARY))
TABLE_END = "    2.0000    5.0000"


def settle():
    """Time for the program to act on keys it has been sent (for checks that
    nothing happened), and a pause that tells a lone Esc from a sequence."""
    time.sleep(0.3)


def eventually(check, timeout=10):
    """Retries an assertion until it holds: the program acts on keys soon,
    not at once."""
    deadline = time.time() + timeout
    while True:
        try:
            return check()
        except AssertionError:
            if time.time() > deadline:
                raise
            time.sleep(0.02)


def row_of(screen, start):
    return next(i for i, row in enumerate(screen) if row.startswith(start))


def wait_in_fifo_open(t):
    """Waits until the program is inside the system's open of a pipe that
    has no writer yet; returns its pid."""
    pid = t.program_pid()
    deadline = time.time() + 10
    while time.time() < deadline:
        with open(f"/proc/{pid}/wchan") as f:
            if f.read() in ("wait_for_partner", "fifo_open"):
                return pid
        time.sleep(0.02)
    raise AssertionError("the program never opened the data file")


def wait_reading(t):
    """Waits until the program has read some megabytes of the data file."""
    pid = t.program_pid()
    deadline = time.time() + 10
    while time.time() < deadline:
        with open(f"/proc/{pid}/io") as f:
            fields = dict(line.split(": ") for line in f.read().splitlines())
        if int(fields["rchar"]) > 16 << 20:
            return pid
        time.sleep(0.02)
    raise AssertionError("the program never read the data file")


def to_the_final_wait(t):
    t.wait_for(COUNT)
    t.line("3 1")
    t.line("0 2")
    t.line("1")
    t.wait_for(TABLE_END)


class LineEditing(unittest.TestCase):
    def test_recall(self):
        with Terminal(TYPICAL) as t:
            t.wait_for(COUNT)
            # The first line recalls only what was typed and removed.
            t.press("C-f")
            t.type("123")
            t.press("BSpace", "BSpace", "C-d")
            t.wait_for(COUNT + "12")
            self.assertEqual(t.cursor(), (25, 1))
            t.press("C-f")
            t.wait_for(COUNT + "123")
            t.press("Escape")
            settle()
            t.line("3 1")
            t.wait_for("Границы Х:")
            t.line("0 2")
            t.wait_for("Шаг Х:")
            # Ctrl-F retypes the previous line; after one typed character,
            # the rest of it.
            t.press("C-f")
            t.wait_for("Шаг Х:\n0 2")
            t.press("Escape")
            settle()  # a lone Esc is told from a key's sequence by a pause
            t.type("1")
            t.press("C-f")
            t.wait_for("Шаг Х:\n1 2")
            t.press("Enter")
            t.wait_for(TABLE_END)
            # After the discard before the final wait nothing is recalled.
            t.press("C-f", "C-d")
            settle()
            screen = t.screen()
            self.assertEqual(screen[row_of(screen, TABLE_END) + 1], "")
            self.assertEqual(t.cursor(), (0, row_of(screen, TABLE_END) + 1))
            t.press("Enter")
            self.assertEqual(t.wait_exit(), 0)

    def test_a_line_holds_126_characters(self):
        with Terminal(TYPICAL) as t:
            t.wait_for(COUNT)
            t.type("3 1" + " " * 123 + "xxxx")  # the x's are beyond the limit
            column = len(COUNT) + 126
            eventually(lambda: self.assertEqual(t.cursor(), (column % 80, 1 + column // 80)))
            settle()
            self.assertNotIn("x", "".join(t.screen()))
            t.press("BSpace")
            eventually(lambda: self.assertEqual(t.cursor(), ((column - 1) % 80, 1 + column // 80)))
            t.press("Enter")  # no "x" was stored: the answers are 3 and 1
            t.wait_for("Коэффициенты полинома 1 степени:")

    def test_a_wrapped_line_is_not_erased_back_onto_the_row_above(self):
        with Terminal(TYPICAL, columns=10) as t:
            t.wait_for("х :")
            self.assertEqual(t.screen()[:4], ["МНК", "Количество", " переменны", "х :"])
            t.type("3456789012")  # 7 on the question's last row, 3 wrapped
            t.wait_for("х :3456789\n012")
            t.press(*["BSpace"] * 9)
            eventually(lambda: self.assertEqual(t.screen()[3:5], ["х :3456789", ""]))
            settle()
            self.assertEqual(t.screen()[3:5], ["х :3456789", ""])
            self.assertEqual(t.cursor(), (0, 4))
            t.type(" 1")  # the line is now "3 1"
            t.press("Enter")
            t.wait_for("Границы Х:")
            self.assertEqual(t.screen()[3:6], ["х :3456789", " 1", "Степень по"])


class Keys(unittest.TestCase):
    def test_keys_of_a_terminal(self):
        with Terminal(TYPICAL) as t:
            t.wait_for(COUNT)
            # Cyrillic and the pictures the code page has; the euro sign and
            # the picture of a control byte (not typable on DOS) are ignored.
            t.type("жЁ€⌂\u00a0☺|")
            t.wait_for(COUNT + "жЁ⌂ |")
            self.assertEqual(t.cursor(), (len(COUNT) + 5, 1))
            t.press("Escape")  # a lone Esc, after a pause: the line is cleared
            eventually(lambda: self.assertEqual(t.cursor(), (len(COUNT), 1)))
            self.assertEqual(t.screen()[1], COUNT)
            settle()
            t.type("x")
            t.press("BSpace")  # the erase key
            t.type("y")
            t.press("C-h")
            t.type("3")
            t.press("Tab", "C-z", "C-\\", "C-j", "C-q", "C-v", "C-o")
            t.press("Up", "Down", "Left", "Right", "Home", "End", "PPage", "NPage", "IC", "DC")
            t.press("F1", "F5", "F12", "S-F3", "C-Left", "M-Up", "M-a", "M-[", "M-O", "M-ж")
            t.type(" 1")
            eventually(lambda: self.assertEqual(t.cursor(), (len(COUNT) + 3, 1)))
            self.assertEqual(t.screen()[1], COUNT + "3 1")
            t.press("Enter")
            t.wait_for("Степень полинома (1<=m<=2):Коэффициенты полинома 1 степени:")

    def test_terminal_replies_are_not_typed(self):
        # A title report, a colour reply, a DCS status string and a mouse
        # click (ESC [ M and three bytes), the last two split across reads:
        # none of their bytes reaches the answer.
        with Terminal(TYPICAL) as t:
            t.wait_for(COUNT)
            t.type("3")
            t.send_bytes(b"\x1b]l4 1\x1b\\\x1b]11;rgb:0000/0000/0000\x07")
            t.send_bytes(b"\x1bP1$r0")
            settle()
            t.send_bytes(b"m\x1b\\\x1b[M")
            settle()
            t.send_bytes(b" 5!")
            t.type(" 1")
            eventually(lambda: self.assertEqual(t.screen()[1], COUNT + "3 1"))
            t.press("Enter")
            t.wait_for("Степень полинома (1<=m<=2):Коэффициенты полинома 1 степени:")

    def test_a_sequence_split_across_reads_is_still_one_key(self):
        with Terminal(TYPICAL) as t:
            t.wait_for(COUNT)
            for attempt in range(5):
                start = time.perf_counter()
                t.send_bytes(b"\x1b[1;5")
                t.send_bytes(b"C")  # Ctrl-Right, in two pieces
                if time.perf_counter() - start < 0.04:
                    break  # the pieces came closer than a pause
                t.press("Escape")  # a pause split it: start over
                settle()
            else:
                self.skipTest("the machine is too slow to send two pieces within a pause")
            t.type("z")
            t.wait_for(COUNT + "z")
            self.assertEqual(t.screen()[1], COUNT + "z")

    def test_ctrl_c_is_a_plain_code_when_another_key_interrupts(self):
        with Terminal(TYPICAL, stty="intr ^X") as t:
            t.wait_for(COUNT)
            t.type("3")
            t.press("C-c")
            t.type(" 1")
            t.wait_for(COUNT + "3 1")
            self.assertEqual(t.screen()[1], COUNT + "3 1")
            t.press("C-x")
            self.assertEqual(t.wait_exit(), 255)
            self.assertEqual(t.screen()[1:3], [COUNT + "3 1^C", ""])
            self.assertTrue(t.settings_unchanged())

    def test_the_terminal_erase_key_decides(self):
        # With Ctrl-H as the erase key, DEL is an ordinary character (7F,
        # DOS's Ctrl-Backspace), shown as its picture.
        with Terminal(TYPICAL, stty="erase ^H") as t:
            t.wait_for(COUNT)
            t.type("ab")
            t.press("C-h")
            t.send_bytes(b"\x7f")
            t.wait_for(COUNT + "a⌂")
            self.assertEqual(t.cursor(), (len(COUNT) + 2, 1))

    def test_ctrl_s_and_ctrl_a_reach_the_editor(self):
        # Flow control is off: Ctrl-S removes a character instead of
        # stopping the output.
        with Terminal(TYPICAL) as t:
            t.wait_for(COUNT)
            t.type("abc")
            t.press("C-s")
            t.wait_for(COUNT + "ab\n")
            t.press("C-a")
            t.type("3 1")
            t.press("Enter")
            t.wait_for("Коэффициенты")

    def test_enter_typed_before_the_program_started(self):
        with Terminal(TYPICAL, command=f"sleep 1; {PROGRAM}") as t:
            time.sleep(0.3)
            t.line("3 1")
            t.type("0 2")  # no Enter yet
            t.wait_for("Границы Х:\n0 2")
            t.press("Enter")
            t.line("1")
            t.wait_for(TABLE_END)
            t.press("Enter")
            self.assertEqual(t.wait_exit(), 0)


class TypedAhead(unittest.TestCase):
    """Keys the run never reads stay in the terminal's queue for the next
    program, as the keyboard buffer kept them; only Ctrl-Break drops them."""

    def test_keys_past_the_last_line_read_are_left(self):
        with Terminal(TYPICAL) as t:
            to_the_final_wait(t)
            t.type("\recho NEXT")  # one burst: Enter and more
            self.assertEqual(t.wait_exit(), 0)
            self.assertEqual(t.leftover(), b"echo NEXT")

    def test_keys_after_an_error_stop_are_left(self):
        with Terminal(None) as t:
            t.wait_for(COUNT)
            t.type("3 1\r0 2\r")
            self.assertEqual(t.wait_exit(), 2)
            self.assertEqual(t.leftover(), b"0 2\r")


class CtrlBreak(unittest.TestCase):
    def assert_broke(self, t, row, text):
        self.assertEqual(t.wait_exit(), 255)
        screen = t.screen()
        self.assertEqual(screen[row], text + "^C")
        self.assertEqual(t.cursor(), (0, row + 1))
        self.assertEqual(t.stdout(), b"")
        self.assertEqual(t.leftover(), b"")
        self.assertTrue(t.settings_unchanged())

    def test_at_a_question(self):
        # The interrupt key, or SIGINT from another program.
        for how in ("key", "kill"):
            with self.subTest(how), Terminal(TYPICAL) as t:
                t.wait_for(COUNT)
                t.type("12")
                t.wait_for(COUNT + "12")
                if how == "key":
                    t.press("C-c")
                else:
                    os.kill(t.program_pid(), signal.SIGINT)
                self.assert_broke(t, 1, COUNT + "12")

    def test_keys_typed_ahead_are_dropped(self):
        with Terminal(TYPICAL) as t:
            t.wait_for(COUNT)
            t.type("12")
            t.wait_for(COUNT + "12")
            pid = t.program_pid()
            os.kill(pid, signal.SIGSTOP)  # busy: keys pile up unread
            t.line("34")
            t.line("echo LEAKED")
            t.press("C-c")
            os.kill(pid, signal.SIGCONT)
            self.assert_broke(t, 1, COUNT + "12")

    def test_during_a_long_table(self):
        with Terminal(TYPICAL) as t:
            t.wait_for(COUNT)
            t.line("3 1")
            t.line("0 32766")
            t.wait_for("Шаг Х:")
            server, pid = t.server_pid(), t.program_pid()
            t.line("1")
            # The terminal stops reading: the program blocks in a write,
            # mid-table, and is held there while keys and the interrupt key
            # come.
            os.kill(server, signal.SIGSTOP)
            time.sleep(0.2)
            os.kill(pid, signal.SIGSTOP)
            os.kill(server, signal.SIGCONT)
            t.line("echo LEAKED")
            t.press("C-c")
            os.kill(pid, signal.SIGCONT)
            self.assertEqual(t.wait_exit(), 255)
            screen = [row for row in t.screen() if row]
            self.assertEqual(screen[-1], "^C")
            self.assertRegex(screen[-2], r"^ *\d+\.0000 *\d+\.0000$")
            self.assertNotIn("32766.0000", "\n".join(screen))
            self.assertEqual(t.cursor()[0], 0)
            self.assertEqual(t.leftover(), b"")
            self.assertTrue(t.settings_unchanged())

    def test_at_the_final_wait(self):
        with Terminal(TYPICAL) as t:
            to_the_final_wait(t)
            t.type("ab")
            t.wait_for(TABLE_END + "\nab")
            t.press("C-c")
            self.assert_broke(t, row_of(t.screen(), TABLE_END) + 1, "ab")

    def test_while_the_data_file_is_opened_or_read(self):
        # A pipe with no writer holds the open; an endless file and a huge
        # sparse one keep the reading going. Ctrl-Break ends the run at
        # once, as at a question: "^C" after the degree question, 255.
        def fifo(path):
            os.mkfifo(path)

        def endless(path):
            os.symlink("/dev/zero", path)

        def sparse(path):
            with open(path, "wb") as f:
                f.truncate(1 << 40)

        for name, make, wait in [("a pipe with no writer", fifo, wait_in_fifo_open),
                                 ("an endless file", endless, wait_reading),
                                 ("a terabyte of holes", sparse, wait_reading)]:
            with self.subTest(name), Terminal(None) as t:
                make(os.path.join(t.drive, "данные.txt"))
                t.wait_for(COUNT)
                t.line("3 1")
                wait(t)
                t.press("C-c")
                self.assertEqual(t.wait_exit(), 255)
                self.assertEqual(t.stdout(), b"")
                self.assertEqual(t.screen()[2:4], ["Степень полинома (1<=m<=2):^C", ""])
                self.assertEqual(t.cursor(), (0, 3))
                self.assertEqual(t.leftover(), b"")
                self.assertEqual(t.pane("wrap_flag"), "1")
                self.assertTrue(t.settings_unchanged())


class BreakRequests(unittest.TestCase):
    def test_sigterm_and_sighup_end_at_once_writing_nothing(self):
        # At a question, and inside a call of the system (the data file is a
        # pipe nobody writes to).
        for sig in (signal.SIGTERM, signal.SIGHUP):
            for place in ("question", "file call"):
                with self.subTest(signal=sig.name, place=place), Terminal(None) as t:
                    os.mkfifo(os.path.join(t.drive, "данные.txt"))
                    t.wait_for(COUNT)
                    if place == "question":
                        t.type("3 1")
                        t.wait_for(COUNT + "3 1")
                    else:
                        t.line("3 1")
                        wait_in_fifo_open(t)
                    before = t.screen()
                    os.kill(t.program_pid(), sig)
                    self.assertEqual(t.wait_exit(), 255)
                    self.assertEqual(t.screen(), before)
                    self.assertEqual(t.stdout(), b"")
                    self.assertEqual(t.pane("wrap_flag"), "1")
                    self.assertTrue(t.settings_unchanged())

    def test_the_terminal_going_away(self):
        with Terminal(TYPICAL) as t:
            t.wait_for(COUNT)
            t.hang_up()
            self.assertEqual(t.wait_exit(), 255)

    def test_the_terminal_going_away_is_a_hang_up_for_the_table_file(self):
        # The window closes at the final wait: the read finds the terminal
        # gone, before SIGHUP comes or with SIGHUP ignored (nohup). Either
        # way the table's last line names the hang-up, as kill -HUP gives.
        for sighup in (signal.SIG_DFL, signal.SIG_IGN):
            with self.subTest(sighup=sighup.name), ptyrun.temporary_drive(TYPICAL) as drive:
                table = os.path.join(drive, "t.tsv")
                env = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "TERM": "xterm",
                       "MNK_DRIVE_C": drive}
                previous = signal.signal(signal.SIGHUP, sighup)  # the child inherits it
                try:
                    process, master, slave, _ = ptyrun.start_on_terminal(
                        [os.path.abspath(BINARY), "--table", table], env)
                finally:
                    signal.signal(signal.SIGHUP, previous)
                written = bytearray()
                try:
                    ptyrun.read_until(master, written, COUNT.encode())
                    os.write(master, b"3 1\r0 2\r1\r")
                    ptyrun.read_until(master, written, TABLE_END.encode())
                finally:
                    os.close(slave)
                    os.close(master)
                self.assertEqual(process.wait(timeout=10), 255)
                with open(table, "rb") as f:
                    self.assertTrue(f.read().endswith(b"\n# stopped after 3 rows: SIGHUP\n"))

    def test_mid_table_every_row_shown_reaches_the_terminal(self):
        # The table goes to the terminal in large writes. A request that
        # comes while a write waits for the terminal must not lose the rows
        # the program had already shown: the output stops at a row's end,
        # whole rows from the first, then only autowrap comes back on.
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(sig.name):
                status, written, unchanged = break_request_mid_table(sig)
                self.assertEqual(status, 255)
                self.assertTrue(unchanged)
                table = written.split("Шаг Х:\r\n1\r\n".encode(), 1)[1]
                self.assertTrue(table.endswith(b"\r\n\x1b[?7h"), table[-60:])
                rows = table[:-len("\r\n\x1b[?7h")].decode().split("\r\n")
                self.assertEqual(rows, [f"{x:10.4f}{1 + 2 * x:10.4f}" for x in range(len(rows))])
                self.assertLess(len(rows), 32767)


def break_request_mid_table(sig):
    """Runs the table of 32767 rows on a pseudo-terminal that stops reading
    after the first rows, so the program waits in a write; holds it there,
    empties the terminal and sends the request. Gives the exit status, the
    bytes written to the terminal and whether its settings are as before."""
    with ptyrun.largest_table(TYPICAL) as (process, master, slave, before, written):
        time.sleep(0.3)  # the terminal is full: the program waits in a write
        os.kill(process.pid, signal.SIGSTOP)
        ptyrun._drain(master, written)
        os.kill(process.pid, sig)
        os.kill(process.pid, signal.SIGCONT)
        deadline = time.time() + 10
        while process.poll() is None and time.time() < deadline:
            if select.select([master], [], [], 0.05)[0]:
                written.extend(os.read(master, 65536))
        status = process.wait(timeout=1)
        ptyrun._drain(master, written)
        return status, bytes(written), termios.tcgetattr(master) == before


class WaysOut(unittest.TestCase):
    """Every end leaves the terminal's settings and its autowrap as found."""
    CASES = [
        ("normal end", TYPICAL, ["3 1", "0 2", "1", ""], 0),
        ("missing data file", None, ["3 1"], 2),
        ("bad number", TYPICAL, ["x"], 106),
        ("too large for the table", crlf("0 1", "1 1e37"), ["2 1", "0 100", "100"], 205),
        ("division by zero", TYPICAL, ["3 1", "0 2", "0"], 200),
        ("too many points", crlf(*[f"{i} {i}" for i in range(12)]), ["10 1"], 201),
    ]

    def test_every_end_puts_the_terminal_back(self):
        for name, data, answers, status in self.CASES:
            with self.subTest(name), Terminal(data) as t:
                t.wait_for(COUNT)
                for answer in answers:
                    t.line(answer)
                self.assertEqual(t.wait_exit(), status)
                self.assertTrue(t.settings_unchanged())
                self.assertEqual(t.pane("wrap_flag"), "1")
                self.assertEqual(t.pane("alternate_on"), "0")

    def test_a_start_up_failure(self):
        # Too few descriptors to set up the console: one line that names
        # what could not be had, status 1, and the terminal untouched. With
        # four or five the terminal opens, but the signals' wake-up pipe
        # cannot be made (test_injected_faults fails the terminal itself).
        for limit, what in [(4, b"create the wake-up pipe for signals"),
                            (5, b"create the wake-up pipe for signals")]:
            with self.subTest(limit=limit), \
                    Terminal(TYPICAL, command=f"(ulimit -n {limit}; exec {PROGRAM})") as t:
                self.assertEqual(t.wait_exit(), 1)
                self.assertEqual(t.stderr(), b"mnk: cannot " + what + b": Too many open files\n")
                self.assertEqual(t.stdout(), b"")
                self.assertTrue(t.settings_unchanged())

    def test_no_controlling_terminal(self):
        with ptyrun.temporary_drive(TYPICAL) as drive:
            run = subprocess.run([os.path.abspath(BINARY)], cwd=drive, start_new_session=True,
                                 stdin=subprocess.DEVNULL, capture_output=True, timeout=10)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stdout, b"")
        self.assertEqual(run.stderr,
                         b"mnk: no controlling terminal: the program runs only in a terminal\n")

    def test_redirected_input_and_output(self):
        # The dialogue stays on the terminal; the error line goes to the file.
        with Terminal(None, command=f"{PROGRAM} < /dev/null") as t:
            t.wait_for(COUNT)
            t.line("3 1")
            self.assertEqual(t.wait_exit(), 2)
            self.assertRegex(t.stdout(), rb"^Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}!\r\n$")
            self.assertEqual(t.screen()[1:3], [COUNT + "3 1", "Степень полинома (1<=m<=2):"])
            self.assertNotIn("Runtime", "\n".join(t.screen()))
            self.assertTrue(t.settings_unchanged())

    def test_a_broken_pipe_for_the_error_line(self):
        # The message cannot be written: the status is the code all the same.
        command = f"{{ {PROGRAM}; echo $? > ../piped; }} | true"
        with Terminal(None, command=command) as t:
            t.wait_for(COUNT)
            t.line("3 1")
            t.wait_exit()
            with open(t.path("piped")) as f:
                self.assertEqual(f.read().strip(), "2")


class Screen(unittest.TestCase):
    def test_the_window_is_the_terminal_at_start(self):
        lines = ["МНК", COUNT + "3 1", "Степень полинома (1<=m<=2):Коэффициенты полинома 1 степени:",
                 "    1.0000    2.0000", "Границы Х:"]
        for columns, rows in ((10, 20), (23, 25), (80, 25), (1000, 100)):
            with self.subTest(columns=columns), Terminal(TYPICAL, columns=columns, rows=rows) as t:
                t.wait_for("МНК")
                t.line("3 1")
                t.wait_for("Границы")
                wrapped = []
                for line in lines:
                    wrapped += [line[i:i + columns] for i in range(0, len(line), columns)]
                    # A row filled exactly puts the cursor on the next row:
                    # the line end after it leaves an empty row.
                    if len(line) % columns == 0:
                        wrapped.append("")
                screen = t.screen()
                self.assertEqual(screen[:len(wrapped)], [r.rstrip() for r in wrapped])
                self.assertEqual(t.cursor(), (0, len(wrapped)))
                self.assertEqual(screen[len(wrapped)], "")

    def test_a_terminal_that_reports_no_size_is_80_columns(self):
        with Terminal(TYPICAL, columns=100, stty="cols 0 rows 0") as t:
            t.wait_for(COUNT)
            t.type("3 1" + " " * 60)
            eventually(lambda: self.assertEqual(t.cursor(), (len(COUNT) + 63 - 80, 2)))

    def test_a_size_change_is_ignored(self):
        with Terminal(TYPICAL, columns=40, rows=25) as t:
            t.wait_for(COUNT)
            t._tmux("resize-window", "-x", "80", "-y", "25")
            settle()
            self.assertEqual(t.pane("pane_width"), "80")
            t.type("3 1" + " " * 30)  # wraps at the 40 columns of the start
            eventually(lambda: self.assertEqual(t.cursor(), (len(COUNT) + 33 - 40, 2)))

    def test_clearing_uses_the_default_colours_and_the_normal_screen(self):
        with Terminal(TYPICAL, command=f"printf '\\033[41mRED'; {PROGRAM}") as t:
            t.wait_for(COUNT)
            self.assertEqual(t.pane("alternate_on"), "0")
            styled = t.styled_screen()
            self.assertNotIn("RED", styled)
            self.assertNotIn("41", styled)


class CharacterSets(unittest.TestCase):
    """The locale's character set, written and typed, through iconv."""

    @classmethod
    def setUpClass(cls):
        if not shutil.which("localedef"):
            raise unittest.SkipTest("localedef is missing (Debian package locales)")
        cls.locales = tempfile.mkdtemp(prefix="mnk-locales-")
        for name, charmap in (("ru_RU.KOI8-R", "KOI8-R"), ("ru_RU.IBM866", "IBM866")):
            subprocess.run(["localedef", "-i", "ru_RU", "-f", charmap,
                            os.path.join(cls.locales, name)], check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.locales, ignore_errors=True)

    def run_in(self, locale, typed):
        env = {"LOCPATH": self.locales, "LANG": locale, "LC_ALL": locale}
        with Terminal(TYPICAL, env=env, capture=True) as t:
            t.wait_for(":")  # the question, shown garbled
            time.sleep(0.5)
            t.send_bytes(typed)
            settle()
            t.press("Escape")
            settle()
            t.line("3 1")
            t.line("0 2")
            t.line("1")
            time.sleep(0.5)
            t.press("Enter")
            self.assertEqual(t.wait_exit(), 0)
            self.assertTrue(t.settings_unchanged())
            return t.written()

    def test_koi8r(self):
        written = self.run_in("ru_RU.KOI8-R", "жЁ─\u00a0≈|".encode("koi8-r"))
        koi8 = lambda text: text.encode("koi8-r")
        self.assertIn(koi8("МНК\r\n" + COUNT), written)
        self.assertIn(koi8("Степень полинома (1<=m<=2):"), written)
        # Typed letters, a box line and the no-break space come back in the
        # terminal's set; "≈", which code page 866 lacks, is ignored.
        self.assertIn(koi8(COUNT + "жЁ─ |"), written)
        self.assertIn(koi8("    2.0000    5.0000\r\n"), written)

    def test_cp866(self):
        written = self.run_in("ru_RU.IBM866", "жЁ▒".encode("cp866"))
        self.assertIn("МНК\r\n".encode("cp866"), written)
        self.assertIn((COUNT + "жЁ▒").encode("cp866"), written)

    def test_utf8(self):
        with Terminal(TYPICAL, capture=True) as t:
            t.wait_for(COUNT)
            t.type("ж")
            t.wait_for(COUNT + "ж")
            self.assertIn((COUNT + "ж").encode(), t.written())


if __name__ == "__main__":
    unittest.main()
