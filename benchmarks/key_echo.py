#!/usr/bin/env python3
"""How long a typed key takes to show: from the byte entering a
pseudo-terminal to its echo coming out, for mnk's line editor and, in the
same run, for two references on an identical pseudo-terminal:

  kernel   the terminal's own echo (no program reads the key): the floor;
  cat      `cat` in raw mode, a program that reads a byte and writes it.

Each key is typed only after the previous echo has come, so every sample is
one key's own round trip. The keys alternate between a digit and the erase
key (whose echo is backspace, blank, backspace), so mnk's line never fills.
Printed: median and 99th percentile in microseconds, and mnk's median as a
multiple of each reference's.

Usage: python3 benchmarks/key_echo.py [path/to/mnk] [--keys N]
"""
import argparse
import fcntl
import os
import select
import signal
import statistics
import struct
import tempfile
import termios
import time

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
QUESTION = "Количество переменных :".encode()
TIMEOUT = 5  # seconds for one echo: longer is a failure, not a figure


class Run:
    """A command on its own pseudo-terminal, as its controlling terminal."""

    def __init__(self, argv, cwd):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        name = os.ttyname(slave)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
               "LC_ALL": "C.UTF-8", "TERM": "xterm"}
        old = os.getcwd()
        os.chdir(cwd)
        try:
            self.pid = os.posix_spawnp(argv[0], argv, env, setsid=True, file_actions=[
                (os.POSIX_SPAWN_OPEN, 0, name, os.O_RDWR, 0),
                (os.POSIX_SPAWN_DUP2, 0, 1), (os.POSIX_SPAWN_DUP2, 0, 2)])
        finally:
            os.chdir(old)
        os.close(slave)
        self.seen = b""

    def read_until(self, text):
        deadline = time.perf_counter() + TIMEOUT
        while text not in self.seen:
            left = deadline - time.perf_counter()
            if left <= 0 or not select.select([self.master], [], [], left)[0]:
                raise RuntimeError(f"no {text!r} in time; got {self.seen[-80:]!r}")
            self.seen += os.read(self.master, 4096)
        self.seen = self.seen[self.seen.index(text) + len(text):]

    def echo_time(self, key, echo):
        start = time.perf_counter()
        os.write(self.master, key)
        self.read_until(echo)
        return time.perf_counter() - start

    def stop(self):
        os.kill(self.pid, signal.SIGTERM)
        os.waitpid(self.pid, 0)
        os.close(self.master)


def samples(run, keys, erase_echo):
    times = []
    for i in range(keys):
        if i % 2 == 0:
            times.append(run.echo_time(b"7", b"7"))
        else:
            times.append(run.echo_time(b"\x7f", erase_echo))
    return times


def measure_mnk(binary, keys, work):
    run = Run([binary], work)
    run.read_until(QUESTION)
    times = samples(run, keys, b"\b \b")
    run.stop()
    return times


def measure_command(script, keys, work):
    run = Run(["sh", "-c", script], work)
    run.read_until(b"ready")
    # Raw mode passes the erase key on as it is.
    times = samples(run, keys, b"\x7f")
    run.stop()
    return times


def summary(name, times):
    ordered = sorted(times)
    p99 = ordered[min(len(ordered) - 1, int(len(ordered) * 0.99))]
    print(f"{name:8} median {statistics.median(times) * 1e6:8.1f} us   p99 {p99 * 1e6:8.1f} us")
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("binary", nargs="?", default=os.path.join(ROOT, "build", "default", "mnk"))
    parser.add_argument("--keys", type=int, default=2000)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="mnk-key-echo-") as work:
        mnk = measure_mnk(os.path.abspath(args.binary), args.keys, work)
        kernel = measure_command("stty raw -echoctl; echo ready; exec sleep 600", args.keys, work)
        cat = measure_command("stty raw -echo; echo ready; exec cat", args.keys, work)
    m = summary("mnk", mnk)
    k = summary("kernel", kernel)
    c = summary("cat", cat)
    print(f"mnk / kernel echo {m / k:.2f}   mnk / cat {m / c:.2f}")


if __name__ == "__main__":
    main()
