"""A fast driver of the real mnk binary for tests that need many runs.

The program gets a fresh pseudo-terminal as its controlling terminal, its
standard output goes to a pipe, and the keys are typed only once it has put
the terminal into its own mode (so that CR reaches it as CR, as on a real
keyboard, and keys typed ahead stay queued for its questions). No tmux, no
screen image: the run gives the bytes written to the terminal, the bytes of
standard output, the exit status and the terminal's settings before and
after. A run takes a few milliseconds.
"""
import contextlib
import fcntl
import os
import select
import shutil
import signal
import subprocess
import tempfile
import termios
import time
import tty

import mnk
from mnk import DATA_NAME


class Run:
    def __init__(self, status, screen, stdout, before, after, timed_out):
        self.status = status          # exit status; -N when killed by signal N
        self.screen = screen          # bytes the program wrote to the terminal
        self.stdout = stdout          # bytes of its standard output
        self.before, self.after = before, after  # terminal settings (tcgetattr)
        self.timed_out = timed_out

    @property
    def settings_unchanged(self):
        return self.before == self.after

    def __repr__(self):
        return f"Run(status={self.status}, stdout={self.stdout!r}, screen=...{self.screen[-200:]!r})"


def _in_program_mode(fd):
    return not (termios.tcgetattr(fd)[3] & termios.ICANON)


def run(keys=b"", drive=None, env=None, timeout=10.0, wait_for_mode=True,
        signal_after=None, preexec=None, cwd=None, wait_for=None, stdout_to=None, args=(),
        wrapper=()):
    """Runs the binary with MNK_DRIVE_C=drive (unset when None).

    keys: bytes typed once the program's terminal mode is set, and once
    the terminal shows wait_for (bytes) when it is given.
    stdout_to: a file descriptor for standard output in place of the pipe
    (the run's stdout is then empty).
    wrapper: a command line the binary runs under (strace ...).
    signal_after: (seconds, signal) sent to the program after the keys, or
    (seconds, bytes) typed then.
    preexec: extra callable run in the child before exec (after the
    terminal is made controlling).
    args: the program's command-line arguments."""
    master, slave = os.openpty()
    termios.tcsetattr(slave, termios.TCSANOW, _sane(termios.tcgetattr(slave)))
    before = termios.tcgetattr(master)
    environment = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "TERM": "xterm",
                   "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if name in os.environ:
            environment[name] = os.environ[name]
    if drive is not None:
        environment["MNK_DRIVE_C"] = drive
    environment.update(env or {})
    out_r, out_w = os.pipe() if stdout_to is None else (None, stdout_to)

    def child_setup():
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        if preexec:
            preexec()

    process = subprocess.Popen(
        [*wrapper, os.path.abspath(mnk.BINARY), *args], stdin=slave, stdout=out_w,
        stderr=subprocess.DEVNULL,
        env=environment, preexec_fn=child_setup, cwd=cwd, close_fds=True)
    if stdout_to is None:
        os.close(out_w)
    screen, stdout = bytearray(), bytearray()
    deadline = time.monotonic() + timeout
    timed_out = False
    try:
        if wait_for_mode:
            while not _in_program_mode(master) and process.poll() is None:
                if time.monotonic() > deadline:
                    break
                time.sleep(0.0005)
        if wait_for is not None:
            while wait_for not in screen and _pump(master, out_r, screen, stdout, deadline, process):
                pass
        if keys and process.poll() is None:
            os.write(master, keys)
        if signal_after:
            until = time.monotonic() + signal_after[0]
            while _pump(master, out_r, screen, stdout, until, process):
                pass
            if isinstance(signal_after[1], bytes):
                os.write(master, signal_after[1])
            elif process.poll() is None:
                process.send_signal(signal_after[1])
        while _pump(master, out_r, screen, stdout, deadline, process):
            pass
        if process.poll() is None:
            timed_out = True
            process.kill()
        status = process.wait()
        if out_r is not None:
            _drain(out_r, stdout)
        _drain(master, screen)
        after = termios.tcgetattr(master)
    finally:
        if out_r is not None:
            os.close(out_r)
        os.close(master)
        os.close(slave)
    return Run(status, bytes(screen), bytes(stdout), before, after, timed_out)


def _sane(mode):
    """The settings of a fresh interactive terminal (what a shell leaves)."""
    mode = list(mode)
    mode[0] |= termios.ICRNL | termios.IXON
    mode[1] |= termios.OPOST | termios.ONLCR
    mode[3] |= termios.ECHO | termios.ICANON | termios.ISIG | termios.IEXTEN | termios.ECHOE
    return mode


def _pump(master, out_r, screen, stdout, deadline, process):
    """Reads what is there until the deadline; False once the program ended."""
    remaining = deadline - time.monotonic()
    if remaining <= 0:
        return False
    watched = [master] if out_r is None else [master, out_r]
    ready, _, _ = select.select(watched, [], [], min(remaining, 0.05))
    for fd in ready:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            chunk = b""
        (screen if fd == master else stdout).extend(chunk)
    return process.poll() is None


def _drain(fd, into):
    os.set_blocking(fd, False)
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return
        if not chunk:
            return
        into.extend(chunk)


def start_on_terminal(argv, env, cwd=None):
    """The program on a fresh pseudo-terminal that is its controlling
    terminal, with a shell's settings, once it has set its own mode; gives
    the process, the terminal's master side, its slave side and the
    settings from before the program."""
    master, slave = os.openpty()
    termios.tcsetattr(slave, termios.TCSANOW, _sane(termios.tcgetattr(slave)))
    before = termios.tcgetattr(master)
    process = subprocess.Popen(
        argv, stdin=slave, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
        cwd=cwd, close_fds=True,
        preexec_fn=lambda: (os.setsid(), fcntl.ioctl(0, termios.TIOCSCTTY, 0)))
    while termios.tcgetattr(master)[3] & termios.ICANON and process.poll() is None:
        time.sleep(0.001)
    return process, master, slave, before


def read_until(master, written, text):
    """Collects what the terminal shows into written until text is there."""
    deadline = time.time() + 10
    while text not in written:
        if time.time() > deadline:
            raise AssertionError(f"no {text!r} on the terminal")
        if select.select([master], [], [], 0.1)[0]:
            written.extend(os.read(master, 4096))


def drive_with(data, name=DATA_NAME):
    """A temporary drive directory holding the data file (bytes), or none."""
    directory = tempfile.mkdtemp(prefix="mnk-drive-")
    if data is not None:
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)
    return directory


@contextlib.contextmanager
def temporary_drive(data, name=DATA_NAME):
    """A drive_with directory for the length of the with block."""
    directory = drive_with(data, name)
    try:
        yield directory
    finally:
        shutil.rmtree(directory, ignore_errors=True)


@contextlib.contextmanager
def largest_table(data):
    """The program on a fresh pseudo-terminal (start_on_terminal), drive C:
    holding data, asked for the largest table of the first degree (32767
    rows, x from 0 by 1), with what the terminal showed read up to the
    table's tenth row. Gives the process, the terminal's master and slave
    sides, its settings from before the program and the bytes written so
    far (a bytearray to collect more into). On leaving, a program still
    running is killed, the terminal closed and the drive removed."""
    with temporary_drive(data) as drive:
        env = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "TERM": "xterm", "MNK_DRIVE_C": drive}
        process, master, slave, before = start_on_terminal([os.path.abspath(mnk.BINARY)], env)
        written = bytearray()
        try:
            read_until(master, written, "Количество переменных :".encode())
            os.write(master, b"3 1\r0 32766\r1\r")
            read_until(master, written, b"    9.0000   19.0000")
            yield process, master, slave, before, written
        finally:
            if process.poll() is None:
                process.kill()
            os.close(master)
            os.close(slave)


def message(code):
    """The start of the error line for a code: its location varies by build."""
    return b"Runtime error %03d at " % code
