"""Signals from outside: job control under a shell that has it and under one
that has not, every signal that ends a process, and the last bytes of a run
ended while the terminal is behind. Each way out leaves the terminal's
settings and its autowrap as they were before the run."""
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
from mnk import BINARY, DATA_NAME

TYPICAL = crlf("0 1", "1 3", "2 5")
COUNT = "Количество переменных :"
PROGRAM = shlex.quote(os.path.abspath(BINARY))
TABLE_END = "    2.0000    5.0000"


def tty_settings(t):
    """stty -g of the pane's terminal, read from outside."""
    with open(t.pane("pane_tty"), "rb", buffering=0) as tty:
        return subprocess.run(["stty", "-g"], stdin=tty, capture_output=True, text=True,
                              check=True).stdout.strip()


def in_program_mode(t):
    with open(t.pane("pane_tty"), "rb", buffering=0) as tty:
        return not termios.tcgetattr(tty.fileno())[3] & termios.ICANON


def eventually(check, timeout=10):
    deadline = time.time() + timeout
    while not check():
        if time.time() > deadline:
            raise AssertionError("the state never came")
        time.sleep(0.02)


def process_state(pid):
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def finish_dialogue(t):
    """Answers every question; each answer must show once, as typed."""
    t.line("3 1")
    t.wait_for("(1<=m<=2):")
    t.line("0 2")
    t.wait_for("Шаг Х:")
    t.line("1")
    t.wait_for(TABLE_END)
    t.press("Enter")
    rows = t.screen()
    screen = "\n".join(rows)
    for echoed_twice in ("3 13 1", "0 20 2"):
        assert echoed_twice not in screen, screen
    # The step's answer stands alone on the row below its question (the
    # shell's command line above may hold any digits).
    step = max(i for i, row in enumerate(rows) if row.startswith("Шаг Х:"))
    assert rows[step + 1].rstrip() == "1", screen


class JobControl(unittest.TestCase):
    def test_suspended_and_resumed_under_an_interactive_shell(self):
        # bash with job control (no line editing: at its prompt the
        # terminal is in the mode the program found). kill -TSTP: the
        # terminal is the shell's again, autowrap on; fg: the program's
        # mode again, and the dialogue runs to its end.
        # (A stopped job ends the command list: what follows the program is
        # typed once fg has run it to its end.)
        with Terminal(TYPICAL, stdout_to_file=False,
                      command="bash --norc --noprofile --noediting -i") as t:
            time.sleep(0.3)
            t.line(f"stty -g > ../before; {PROGRAM}")
            t.wait_for(COUNT)
            pid = t.program_pid()
            os.kill(pid, signal.SIGTSTP)
            eventually(lambda: process_state(pid) == "T")
            with open(t.path("before")) as f:
                before = f.read().strip()
            eventually(lambda: t.pane("wrap_flag") == "1")
            eventually(lambda: tty_settings(t) == before)
            t.line("fg")
            eventually(lambda: in_program_mode(t))
            eventually(lambda: t.pane("wrap_flag") == "0")
            finish_dialogue(t)
            eventually(lambda: not os.path.exists(f"/proc/{pid}"))
            t.line("echo $? > ../inner; stty -g > ../after")
            eventually(lambda: os.path.exists(t.path("after")) and os.path.getsize(t.path("after")))
            with open(t.path("inner")) as f:
                self.assertEqual(f.read().strip(), "0")
            with open(t.path("after")) as f:
                self.assertEqual(f.read().strip(), before)
            self.assertEqual(t.pane("wrap_flag"), "1")
            t.line("exit")

    def test_started_in_the_background_then_fg(self):
        # The mode cannot be set from the background: the program stops
        # there (SIGTTOU), and after fg it takes the terminal and runs.
        with Terminal(TYPICAL, stdout_to_file=False,
                      command="bash --norc --noprofile --noediting -i") as t:
            time.sleep(0.3)
            t.line(f"stty -g > ../before; {PROGRAM} 2> ../program_stderr &")
            time.sleep(0.5)
            pid = t.program_pid()
            eventually(lambda: process_state(pid) == "T")
            t.line("fg")
            t.wait_for(COUNT)
            finish_dialogue(t)
            eventually(lambda: not os.path.exists(f"/proc/{pid}"))
            t.line("echo $? > ../inner; stty -g > ../after")
            eventually(lambda: os.path.exists(t.path("after")) and os.path.getsize(t.path("after")))
            with open(t.path("inner")) as f, open(t.path("program_stderr")) as e:
                self.assertEqual((f.read().strip(), e.read()), ("0", ""))
            with open(t.path("before")) as f, open(t.path("after")) as g:
                self.assertEqual(g.read().strip(), f.read().strip())
            t.line("exit")

    def test_stopped_and_continued_without_job_control(self):
        # sh -c has no job control. SIGSTOP: while the program is stopped
        # the terminal is set as a shell would set it; SIGCONT: the program
        # takes it again. SIGTSTP: no stop is made for a process group
        # without a parent shell, and the run goes on in its own mode.
        for how in ("SIGSTOP", "SIGTSTP"):
            with self.subTest(how), Terminal(TYPICAL) as t:
                t.wait_for(COUNT)
                pid = t.program_pid()
                if how == "SIGSTOP":
                    os.kill(pid, signal.SIGSTOP)
                    eventually(lambda: process_state(pid) == "T")
                    with open(t.pane("pane_tty"), "rb", buffering=0) as tty:
                        subprocess.run(["stty", "sane"], stdin=tty, check=True)
                    os.kill(pid, signal.SIGCONT)
                else:
                    os.kill(pid, signal.SIGTSTP)
                eventually(lambda: in_program_mode(t))
                eventually(lambda: t.pane("wrap_flag") == "0")
                finish_dialogue(t)
                self.assertEqual(t.wait_exit(), 0)
                self.assertTrue(t.settings_unchanged())
                self.assertEqual(t.pane("wrap_flag"), "1")


class IgnoredAtStart(unittest.TestCase):
    """nohup, or a background job of a shell without job control: what the
    parent ignored stays ignored. A batch run shows it without a terminal."""

    def start(self, ignored):
        environment = dict(os.environ, LC_ALL="C.UTF-8", MNK_DRIVE_C=self.drive)

        def ignore():
            signal.signal(ignored, signal.SIG_IGN)

        process = subprocess.Popen([os.path.abspath(BINARY), "--batch"], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, env=environment,
                                   start_new_session=True, preexec_fn=ignore)
        self.assertEqual(process.stdout.readline(), "МНК\n".encode())  # written before the wait
        return process

    def setUp(self):
        self.drive = tempfile.mkdtemp(prefix="mnk-ignored-")
        with open(os.path.join(self.drive, DATA_NAME), "wb") as f:
            f.write(TYPICAL)

    def tearDown(self):
        shutil.rmtree(self.drive, ignore_errors=True)

    def test_the_signal_changes_nothing(self):
        for ignored in (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM):
            with self.subTest(signal=ignored.name):
                process = self.start(ignored)
                process.send_signal(ignored)
                time.sleep(0.2)
                rest, _ = process.communicate(b"3 1\n0 2\n1\n\n", timeout=10)
                self.assertEqual(process.returncode, 0)
                self.assertIn("    2.0000    5.0000\n".encode(), rest)

    def test_the_03_byte_still_breaks(self):
        process = self.start(signal.SIGINT)
        rest, _ = process.communicate(b"3\x03", timeout=10)
        self.assertEqual((process.returncode, rest), (255, "Количество переменных :3^C\n".encode()))


ENDING = [signal.SIGQUIT, signal.SIGILL, signal.SIGTRAP, signal.SIGABRT, signal.SIGBUS,
          signal.SIGFPE, signal.SIGUSR1, signal.SIGSEGV, signal.SIGUSR2, signal.SIGALRM,
          signal.SIGSTKFLT, signal.SIGXCPU, signal.SIGXFSZ, signal.SIGVTALRM, signal.SIGPROF,
          signal.SIGIO, signal.SIGPWR, signal.SIGSYS, signal.SIGRTMIN, signal.SIGRTMIN + 7,
          signal.SIGRTMAX]


class EndingSignals(unittest.TestCase):
    def test_each_signal_ends_the_run_by_itself_with_the_terminal_back(self):
        # At a question, under sh -c: the shell sees 128 + n, stty -g is as
        # before, autowrap is on again. No core files are left.
        for sig in ENDING:
            with self.subTest(signal.Signals(sig).name if sig in signal.Signals.__members__.values()
                              else f"SIGRT {sig}"), \
                    Terminal(TYPICAL, command=f"(ulimit -c 0; exec {PROGRAM})") as t:
                t.wait_for(COUNT)
                t.type("3")
                t.wait_for(COUNT + "3")
                os.kill(t.program_pid(), sig)
                self.assertEqual(t.wait_exit(), 128 + sig)
                self.assertTrue(t.settings_unchanged())
                self.assertEqual(t.pane("wrap_flag"), "1")
                self.assertEqual(t.stdout(), b"")


def slow_terminal_run(sig, resume_after):
    """A table of 32767 rows on a pseudo-terminal that stops reading once it
    is full; sig comes while the program waits for it, and the terminal
    reads again resume_after seconds later (None: never, it is closed after
    two seconds). Gives the status, the bytes the terminal took, whether its
    settings are as before, and the seconds from the signal to the end."""
    with ptyrun.largest_table(TYPICAL) as (process, master, slave, before, written):
        wait_until_full(master, slave, written)  # the program waits for it
        sent = time.monotonic()
        process.send_signal(sig)
        if resume_after is None:
            process.wait(timeout=10)
        else:
            time.sleep(resume_after)
        ended = None
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if process.poll() is not None and ended is None:
                ended = time.monotonic()
            if select.select([master], [], [], 0.05)[0]:
                written.extend(os.read(master, 65536))
            elif ended is not None:
                break
        status = process.wait(timeout=1)
        return status, bytes(written), termios.tcgetattr(master) == before, (ended or sent) - sent


def wait_until_full(master, slave, written):
    """Reads no more until the terminal has no room left. A writer asleep
    in a wait for room is woken when the reader empties the terminal, which
    may be before the room is made: one left asleep with room to spare is
    woken by emptying it once more."""
    room = select.poll()
    room.register(slave, select.POLLOUT)
    deadline = time.monotonic() + 10
    time.sleep(0.3)
    while room.poll(0):
        if time.monotonic() > deadline:
            raise AssertionError("the terminal never filled")
        if select.select([master], [], [], 0)[0]:
            written.extend(os.read(master, 65536))
        time.sleep(0.1)


class SlowTerminal(unittest.TestCase):
    def test_the_last_bytes_wait_for_a_terminal_that_is_behind(self):
        # The terminal reads again 0.4 s after the signal: it gets the rows
        # the program had shown, whole, then the break mark for Ctrl-Break,
        # then autowrap on.
        for sig, status, end in [(signal.SIGTERM, 255, b"0000\r\n"),
                                 (signal.SIGHUP, 255, b"0000\r\n"),
                                 (signal.SIGINT, 255, b"0000\r\n^C\r\n"),
                                 (signal.SIGUSR1, -signal.SIGUSR1, b"0000\r\n")]:
            with self.subTest(signal.Signals(sig).name):
                got, written, unchanged, _ = slow_terminal_run(sig, 0.4)
                self.assertEqual(got, status)
                self.assertTrue(unchanged)
                self.assertTrue(written.endswith(end + b"\x1b[?7h"), written[-60:])

    def test_a_terminal_that_never_reads_again_holds_the_end_about_a_second(self):
        # A break request, Ctrl-Break, a signal that ends the run.
        for sig, status in [(signal.SIGTERM, 255), (signal.SIGINT, 255),
                            (signal.SIGUSR1, -signal.SIGUSR1)]:
            with self.subTest(signal.Signals(sig).name):
                got, _, unchanged, seconds = slow_terminal_run(sig, None)
                self.assertEqual(got, status)
                self.assertTrue(unchanged)
                self.assertLess(seconds, 3)
                self.assertGreater(seconds, 0.5)


if __name__ == "__main__":
    unittest.main()
