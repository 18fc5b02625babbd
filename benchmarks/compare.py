#!/usr/bin/env python3
"""mnk side by side with its physical limits and with its peers, in one run.

Every program runs on a fresh pseudo-terminal (80 by 25) whose master side
this script reads as fast as it can, so the terminal is never what waits.
Each figure is the median of several runs, and each line says it as a ratio:

  table     the whole run with the largest table (32767 rows: bounds 0 32766,
            step 1), against `cat` pushing the very bytes that run wrote
            through a pseudo-terminal (the limit); goal within 1.3 times.
  start-up  from the start to the first question, against a minimal C++
            program (compiled here with g++) that opens the terminal and
            writes one line; goal within 2 times.
  peers     the same fit and table with Python and NumPy (polyfit, polyval,
            %10.4f) and with GNU Octave, where they are installed.

Usage: python3 benchmarks/compare.py [path/to/mnk] [--runs N]
"""
import argparse
import fcntl
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
QUESTION = "Количество переменных :".encode()
DATA = b"0 1\n1 3\n2 5\n"          # fits 1 + 2x
ROWS = 32767                         # the largest table the row count allows
LAST_ROW = b"32766.000065533.0000"  # x and 1 + 2x fill their fields
ANSWERS = b"3 1\r0 32766\r1\r"
CHUNK = 1 << 16
TIMEOUT = 120  # seconds for one run: a program that waits for ever is a failure, not a figure

BASELINE_CPP = r"""
#include <fstream>
int main() {
  std::ofstream tty("/dev/tty");
  tty << "\xD0\x9A\xD0\xBE\xD0\xBB\xD0\xB8\xD1\x87\xD0\xB5\xD1\x81\xD1\x82\xD0\xB2\xD0\xBE "
         "\xD0\xBF\xD0\xB5\xD1\x80\xD0\xB5\xD0\xBC\xD0\xB5\xD0\xBD\xD0\xBD\xD1\x8B\xD1\x85 :\n";
}
"""

NUMPY_PEER = r"""
import sys
import numpy as np
x, y = np.loadtxt(sys.argv[1], unpack=True)
p = np.polyfit(x, y, 1)
sys.stdout.write("".join("%10.4f" % c for c in p[::-1]) + "\n")
xs = np.arange(0.0, 32767.0, 1.0)
ys = np.polyval(p, xs)
sys.stdout.write("".join("%10.4f%10.4f\n" % row for row in zip(xs, ys)))
"""

OCTAVE_PEER = r"""
d = load(argv(){1});
p = polyfit(d(:, 1), d(:, 2), 1);
printf("%10.4f", fliplr(p)); printf("\n");
xs = 0:1:32766;
printf("%10.4f%10.4f\n", [xs; polyval(p, xs)]);
"""


# Running on a pseudo-terminal ---------------------------------------------
class Run:
    """One program on its own pseudo-terminal, as its controlling terminal."""

    def __init__(self, argv, env=None, raw=False):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        if raw:  # the bytes reach the master as written, as the program's own mode gives
            tty.setraw(slave)
        name = os.ttyname(slave)
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
                       "LC_ALL": "C.UTF-8", "TERM": "xterm", "HOME": os.environ.get("HOME", "/")}
        environment.update(env or {})
        signal.alarm(TIMEOUT)
        self.start = time.perf_counter()
        # A new session that opens the terminal by name takes it as its controlling one.
        self.pid = os.posix_spawnp(argv[0], argv, environment, setsid=True, file_actions=[
            (os.POSIX_SPAWN_OPEN, 0, name, os.O_RDWR, 0),
            (os.POSIX_SPAWN_DUP2, 0, 1), (os.POSIX_SPAWN_DUP2, 0, 2)])
        self.slave = slave  # kept open until the program has written: no early EIO
        self.bytes = 0
        self.tail = self.window = b""
        self.kept = None  # the bytes read, when asked to keep them

    def read(self):
        """One read of whatever the terminal holds; b"" once the program is gone."""
        try:
            data = os.read(self.master, CHUNK)
        except OSError:  # EIO: every slave side is closed
            return b""
        if self.slave is not None:
            os.close(self.slave)
            self.slave = None
        self.bytes += len(data)
        if self.kept is not None:
            self.kept.append(data)
        self.window = self.tail + data  # a text split between two reads is found too
        self.tail = self.window[-96:]
        return data

    def read_until(self, text):
        self.window = self.tail
        while text not in self.window:
            if not self.read():
                raise RuntimeError(f"the program ended before {text!r}")
        return time.perf_counter() - self.start

    def write(self, data):
        os.write(self.master, data)

    def finish(self):
        """Reads to the end; gives the elapsed seconds and the exit status."""
        while self.read():
            pass
        _, status = os.waitpid(self.pid, 0)
        elapsed = time.perf_counter() - self.start
        signal.alarm(0)
        os.close(self.master)
        return elapsed, os.waitstatus_to_exitcode(status)


def peak_memory_wrapper(work):
    """A prefix that reports the program's peak memory (KiB) in a file, and
    the file. The kernel's own figure for a child counts the memory of the
    process that started it, so the measure runs under GNU time, whose own
    share is far smaller."""
    time_program = "/usr/bin/time"
    if not os.access(time_program, os.X_OK):
        return [], None
    path = os.path.join(work, "peak.txt")
    return [time_program, "-f", "%M", "-o", path], path


def read_peak(path):
    with open(path) as f:
        return int(f.read().split()[-1])


def whole_table_run(binary, drive, keep=False, prefix=()):
    run = Run([*prefix, binary], env={"MNK_DRIVE_C": drive})
    if keep:
        run.kept = []
    run.read_until(QUESTION)
    run.write(ANSWERS)
    run.read_until(LAST_ROW)
    run.write(b"\r")
    elapsed, status = run.finish()
    if status != 0:
        raise RuntimeError(f"mnk ended with status {status}")
    return elapsed, run.bytes, (b"".join(run.kept) if keep else None)


def command_run(argv, raw=False, env=None):
    """The elapsed seconds and the bytes written of one run to its end."""
    run = Run(argv, env=env, raw=raw)
    elapsed, status = run.finish()
    if status != 0:
        raise RuntimeError(f"{argv[0]} ended with status {status}")
    return elapsed, run.bytes


def startup_run(argv, env=None):
    run = Run(argv, env=env)
    elapsed = run.read_until(QUESTION)
    os.kill(run.pid, signal.SIGTERM)
    run.finish()
    return elapsed


def median(f, runs):
    return statistics.median(f() for _ in range(runs))


# The measures -------------------------------------------------------------
def measure_table(binary, drive, work, runs):
    """The median run, cat's median run of the same bytes, the bytes, the peak memory."""
    _, written, kept = whole_table_run(binary, drive, keep=True)
    path = os.path.join(work, "written.bin")
    with open(path, "wb") as f:
        f.write(kept)
    mnk = median(lambda: whole_table_run(binary, drive)[0], runs)
    cat = median(lambda: command_run(["cat", path], raw=True)[0], runs)
    prefix, peak_path = peak_memory_wrapper(work)
    peak = None
    if peak_path:
        whole_table_run(binary, drive, prefix=prefix)
        peak = read_peak(peak_path)
    return mnk, cat, written, peak


def measure_startup(binary, drive, work, runs):
    source = os.path.join(work, "first_line.cpp")
    with open(source, "w") as f:
        f.write(BASELINE_CPP)
    baseline = os.path.join(work, "first_line")
    subprocess.run(["g++", "-O2", "-o", baseline, source], check=True)
    mnk = median(lambda: startup_run([binary], env={"MNK_DRIVE_C": drive}), runs)
    base = median(lambda: startup_run([baseline]), runs)
    prefix, peak_path = peak_memory_wrapper(work)
    base_peak = None
    if peak_path:
        command_run([*prefix, baseline])
        base_peak = read_peak(peak_path)
    return mnk, base, base_peak


def find_numpy_python():
    """A Python that has NumPy: this one, or the system's."""
    for python in dict.fromkeys([sys.executable, "/usr/bin/python3", shutil.which("python3")]):
        if python and subprocess.run([python, "-c", "import numpy"],
                                     capture_output=True).returncode == 0:
            return python
    return None


def peer_env():
    # OpenBLAS settings that this machine may force slow a current NumPy;
    # the peer runs without them, as on an ordinary desktop.
    return {k: v for k, v in os.environ.items() if k not in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE")}


def measure_peers(data_path, work, runs):
    peers = []
    python = find_numpy_python()
    if python:
        script = os.path.join(work, "peer.py")
        with open(script, "w") as f:
            f.write(NUMPY_PEER)
        peers.append(("Python+NumPy", [python, script, data_path]))
    octave = shutil.which("octave-cli") or shutil.which("octave")
    if octave:
        script = os.path.join(work, "peer.m")
        with open(script, "w") as f:
            f.write(OCTAVE_PEER)
        peers.append(("GNU Octave", [octave, "--no-gui", "--norc", "--quiet", script, data_path]))
    found = {name for name, _ in peers}
    missing = [name for name in ("Python+NumPy", "GNU Octave") if name not in found]
    measured = []
    prefix, peak_path = peak_memory_wrapper(work)
    for name, argv in peers:
        env = peer_env()
        env["HOME"] = work
        try:
            written = command_run(argv, env=env)[1]
            elapsed = median(lambda: command_run(argv, env=env)[0], runs)
            peak = None
            if peak_path:
                command_run([*prefix, *argv], env=env)
                peak = read_peak(peak_path)
        except RuntimeError as e:
            print(f"  {name}: {e}, left out")
            continue
        measured.append((name, elapsed, peak, written))
    return measured, missing


def kib(value):
    return f"{value} KiB" if value else "not measured (no /usr/bin/time)"


def time_out(signum, frame):
    raise RuntimeError(f"a run took more than {TIMEOUT} s")


def main():
    signal.signal(signal.SIGALRM, time_out)
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    default = os.path.join(ROOT, "build", "bench", "mnk")
    if not os.path.exists(default):
        default = os.path.join(ROOT, "build", "default", "mnk")
    parser.add_argument("binary", nargs="?", default=default)
    parser.add_argument("--runs", type=int, default=9, help="runs of each program per figure")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    work = tempfile.mkdtemp(prefix="mnk-compare-")
    try:
        drive = os.path.join(work, "drive")
        os.mkdir(drive)
        data_path = os.path.join(drive, "данные.txt")
        with open(data_path, "wb") as f:
            f.write(DATA)
        print(f"mnk: {binary}, medians of {args.runs} runs\n")

        mnk, cat, written, peak = measure_table(binary, drive, work, args.runs)
        print(f"table of {ROWS} rows ({written} bytes to the terminal)")
        print(f"  mnk {mnk * 1000:8.1f} ms   cat of the same bytes {cat * 1000:8.1f} ms"
              f"   ratio {mnk / cat:5.2f}  (goal <= 1.30)")
        print(f"  mnk peak memory {kib(peak)}\n")

        start, base, base_peak = measure_startup(binary, drive, work, args.runs * 3)
        print("start-up to the first question")
        print(f"  mnk {start * 1000:8.2f} ms   minimal C++ line {base * 1000:8.2f} ms"
              f"   ratio {start / base:5.2f}  (goal <= 2.00)")
        if peak and base_peak:
            print(f"  peak memory: mnk's whole table {kib(peak)}, minimal C++ line {kib(base_peak)}"
                  f"   ratio {peak / base_peak:5.2f}  (goal <= 1.20)")
        print()

        measured, missing = measure_peers(data_path, work, args.runs)
        print("the same fit and table by peers (ratios: mnk / the peer)")
        for name, elapsed, peer_peak, peer_written in measured:
            memory = f", memory {peak / peer_peak:5.2f}" if peak and peer_peak else ""
            print(f"  {name:13s} {elapsed * 1000:8.1f} ms, peak memory {kib(peer_peak)},"
                  f" {peer_written} bytes   ratios: time {mnk / elapsed:5.2f}{memory}")
        for name in missing:
            print(f"  {name}: not installed, skipped")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
