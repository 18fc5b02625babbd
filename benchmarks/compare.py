#!/usr/bin/env python3
"""mnk side by side with its physical limits and with its peers, in one run.

Every program runs on a fresh pseudo-terminal (80 by 25) whose master side
this script reads as fast as it can, so the terminal is never what waits.
The programs of one comparison run in turn, A B A B ..., so that a drift of
the machine's speed falls on both; each figure is the median of its runs
with the spread (lowest to highest), and each ratio the median of the ratios
of the pairs with their quartiles:

  table     the whole run with the largest table (32767 rows: bounds 0 32766,
            step 1, answers typed ahead), against `cat` pushing the very
            bytes that run wrote through a raw pseudo-terminal (the limit);
            goal no slower than it. Beside them, as the best achievable, a C
            program (compiled here) that fits and tabulates with the same
            extended arithmetic and Real48 stores, formats with integers and
            writes the same bytes in large writes; goal within 1.10 times
            of it.
  typical   a typical run (3 points, degree 1, a 3-row table, answers typed
            ahead) from its start to its end, against a minimal C program
            (compiled here) that opens /dev/tty and writes the same bytes in
            one write; goal within 1.15 times, and a peak memory within 1.4
            times that program's.
  peers     the same fit and table with Python and NumPy (polyfit, polyval,
            %10.4f) and with GNU Octave, where they are installed.

Usage: python3 benchmarks/compare.py [path/to/mnk] [--pairs N] [--no-peers]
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
DATA = b"0 1\n1 3\n2 5\n"          # fits 1 + 2x
ROWS = 32767                         # the largest table the row count allows
TABLE_ANSWERS = b"3 1\r0 32766\r1\r\r"
TYPICAL_ANSWERS = b"3 1\r0 2\r1\r\r"
FIRST_ROW = b"    0.0000    1.0000\r\n"
LAST_ROW = b"32766.000065533.0000\r\n"
CHUNK = 1 << 16
TIMEOUT = 120  # seconds for one run: a program that waits for ever is a failure, not a figure

# One write of the bytes to the terminal, as little as a program can do.
MINIMAL_C = r"""
#include <fcntl.h>
#include <unistd.h>
static const unsigned char bytes[] = {BYTES};
int main(void) {
  int fd = open("/dev/tty", O_WRONLY);
  if (fd < 0) return 1;
  return write(fd, bytes, sizeof bytes) == (ssize_t)sizeof bytes ? 0 : 1;
}
"""

# The same fit and table with the same arithmetic: every operation on the
# x87's extended values, every store rounded to a Real48 (40 bits, ties
# away from zero), four decimals by one integer multiply and shift, the
# bytes gathered in one buffer and written in large pieces.
BEST_C = r"""
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>
static const unsigned char prefix[] = {PREFIX};
static const unsigned char suffix[] = {SUFFIX};
static char out[4096];  /* small writes: the terminal takes them while the next are made */
static size_t used;
static int fd;
static void put(const void *p, size_t n) {
  if (used + n > sizeof out) { (void)!write(fd, out, used); used = 0; }
  memcpy(out + used, p, n); used += n;
}
typedef struct { uint64_t m; int e; int neg; } R48;  /* m < 2^40, value m * 2^(e-39) */
static R48 store(long double x) {
  R48 r = {0, 0, 0};
  if (x == 0) return r;
  uint64_t sig; uint16_t se;
  memcpy(&sig, &x, 8); memcpy(&se, (char *)&x + 8, 2);
  uint64_t kept = ((sig >> 23) + 1) >> 1;
  r.e = (se & 0x7FFF) - 16383; r.neg = se >> 15;
  if (kept >> 40) { kept >>= 1; r.e++; }
  r.m = kept; return r;
}
static long double widen(R48 r) {
  long double x = 0;
  if (r.m == 0) return x;
  uint64_t sig = r.m << 24;
  uint16_t se = (uint16_t)((r.e + 16383) | r.neg << 15);
  memcpy(&x, &sig, 8); memcpy((char *)&x + 8, &se, 2);
  return x;
}
static void field(R48 r) {
  uint64_t t = 0;
  int q = r.e - 39;
  if (r.m) t = q >= 0 ? r.m * 10000 << q : q > -64 ? (r.m * 10000 + ((uint64_t)1 << (-q - 1))) >> -q : 0;
  char text[32]; int i = 31;
  for (int k = 0; k < 4; k++, t /= 10) text[i--] = '0' + t % 10;
  text[i--] = '.';
  do { text[i--] = '0' + t % 10; t /= 10; } while (t);
  if (r.neg && r.m) text[i--] = '-';
  while (i >= 22) text[i--] = ' ';
  put(text + i + 1, 31 - i);
}
int main(void) {
  fd = open("/dev/tty", O_WRONLY);
  if (fd < 0) return 1;
  const long double xs[3] = {0, 1, 2}, ys[3] = {1, 3, 5};
  long double a[2][3];
  for (int j = 0; j < 2; j++) {
    R48 s1 = store(0), s2 = s1, s3 = s1;
    for (int i = 0; i < 3; i++) {
      long double p = j ? xs[i] : 1;
      s1 = store(widen(s1) + p);
      s2 = store(widen(s2) + p * ys[i]);
      s3 = store(widen(s3) + p * xs[i]);
    }
    a[0][j] = widen(s1); a[j][1] = widen(s3); a[j][2] = widen(s2);
  }
  a[1][0] = a[0][1];
  for (int k = 0; k < 2; k++) {
    long double piv = a[k][k];
    for (int j = k + 1; j < 3; j++) a[k][j] = widen(store(a[k][j] / piv));
    for (int i = k + 1; i < 2; i++) {
      long double f = a[i][k];
      for (int j = k + 1; j < 3; j++) a[i][j] = widen(store(a[i][j] - a[k][j] * f));
    }
  }
  long double c1 = a[1][2], c0 = widen(store(a[0][2] - a[0][1] * c1));
  put(prefix, sizeof prefix);
  R48 x = store(0);
  for (int row = 0; row < ROWS; row++) {
    field(x);
    field(store(c0 + widen(x) * c1));
    put("\r\n", 2);
    x = store(widen(x) + 1);
  }
  put(suffix, sizeof suffix);
  (void)!write(fd, out, used);
  return 0;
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


def typed_run(argv, answers=b"", env=None, keep=False):
    """One run to its end on a raw terminal, the answers typed before it
    starts: the elapsed seconds and the bytes it wrote (kept if asked)."""
    run = Run(argv, env=env, raw=True)
    if keep:
        run.kept = []
    if answers:
        run.write(answers)
    elapsed, status = run.finish()
    if status != 0:
        raise RuntimeError(f"{argv[0]} ended with status {status}")
    return elapsed, run.bytes, (b"".join(run.kept) if keep else None)


def interleaved(commands, pairs):
    """Each command's elapsed seconds over `pairs` rounds, the commands in
    turn within each round, after one round not counted."""
    times = [[] for _ in commands]
    for round_ in range(pairs + 1):
        for i, command in enumerate(commands):
            elapsed = command()
            if round_ > 0:
                times[i].append(elapsed)
    return times


def quartiles(values):
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], statistics.median(values), q[2]


def spread(times):
    return f"{statistics.median(times) * 1000:8.2f} ms ({min(times) * 1000:.2f} to {max(times) * 1000:.2f})"


def ratio(a, b, goal=None):
    low, mid, high = quartiles([x / y for x, y in zip(a, b)])
    text = f"{mid:5.2f} (quartiles {low:.2f} to {high:.2f})"
    return text + (f", goal <= {goal:.2f}" if goal else "")


def peak_of(argv, work, answers=b"", env=None, runs=5):
    """The median peak memory in KiB of a few runs, or None."""
    prefix, path = peak_memory_wrapper(work)
    if not path:
        return None
    peaks = []
    for _ in range(runs):
        typed_run([*prefix, *argv], answers, env=env)
        peaks.append(read_peak(path))
    return statistics.median(peaks)


def c_literal(data):
    return "{" + (",".join(str(b) for b in data) or "0") + "}"


def compile_c(work, name, source):
    path = os.path.join(work, name + ".c")
    with open(path, "w") as f:
        f.write(source)
    binary = os.path.join(work, name)
    subprocess.run(["cc", "-O2", "-o", binary, path], check=True)
    return binary


def command_run(argv, raw=False, env=None):
    """The elapsed seconds and the bytes written of one run to its end."""
    run = Run(argv, env=env, raw=raw)
    elapsed, status = run.finish()
    if status != 0:
        raise RuntimeError(f"{argv[0]} ended with status {status}")
    return elapsed, run.bytes


def median(f, runs):
    return statistics.median(f() for _ in range(runs))


# The measures -------------------------------------------------------------
def measure_table(binary, env, work, pairs):
    _, written, kept = typed_run([binary], TABLE_ANSWERS, env=env, keep=True)
    path = os.path.join(work, "written.bin")
    with open(path, "wb") as f:
        f.write(kept)
    first = kept.index(FIRST_ROW)
    last = kept.rindex(LAST_ROW) + len(LAST_ROW)
    best = compile_c(work, "best", BEST_C.replace("{PREFIX}", c_literal(kept[:first]))
                     .replace("{SUFFIX}", c_literal(kept[last:])).replace("ROWS", str(ROWS)))
    best_bytes = typed_run([best], keep=True)[2]
    times = interleaved([lambda: typed_run([binary], TABLE_ANSWERS, env=env)[0],
                         lambda: typed_run(["cat", path])[0],
                         lambda: typed_run([best])[0]], pairs)
    return times, written, best_bytes == kept


def measure_typical(binary, env, work, pairs):
    _, written, kept = typed_run([binary], TYPICAL_ANSWERS, env=env, keep=True)
    minimal = compile_c(work, "minimal", MINIMAL_C.replace("{BYTES}", c_literal(kept)))
    assert typed_run([minimal], keep=True)[2] == kept
    times = interleaved([lambda: typed_run([binary], TYPICAL_ANSWERS, env=env)[0],
                         lambda: typed_run([minimal])[0]], pairs)
    peaks = (peak_of([binary], work, TYPICAL_ANSWERS, env=env), peak_of([minimal], work))
    return times, written, peaks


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
    parser.add_argument("--pairs", type=int, default=15, help="rounds of each comparison (at least 15)")
    parser.add_argument("--no-peers", action="store_true", help="leave out Python+NumPy and Octave")
    args = parser.parse_args()
    pairs = max(args.pairs, 15)
    binary = os.path.abspath(args.binary)
    work = tempfile.mkdtemp(prefix="mnk-compare-")
    try:
        drive = os.path.join(work, "drive")
        os.mkdir(drive)
        data_path = os.path.join(drive, "данные.txt")
        with open(data_path, "wb") as f:
            f.write(DATA)
        env = {"MNK_DRIVE_C": drive}
        print(f"mnk: {binary}; {pairs} rounds, medians with the lowest and highest run\n")

        (mnk, cat, best), written, same = measure_table(binary, env, work, pairs)
        print(f"table of {ROWS} rows ({written} bytes to the terminal)")
        print(f"  mnk              {spread(mnk)}")
        print(f"  cat, same bytes  {spread(cat)}")
        print(f"  best achievable  {spread(best)}" + ("" if same else "   (its bytes differ!)"))
        print(f"  ratio mnk / cat  {ratio(mnk, cat, 1.00)}")
        print(f"  ratio best / cat {ratio(best, cat)}")
        print(f"  ratio mnk / best {ratio(mnk, best, 1.10)}\n")

        (typical, minimal), written, (peak, minimal_peak) = measure_typical(binary, env, work, pairs)
        print(f"typical run: 3 points, degree 1, 3 rows ({written} bytes to the terminal)")
        print(f"  mnk              {spread(typical)}")
        print(f"  minimal C        {spread(minimal)}")
        print(f"  ratio            {ratio(typical, minimal, 1.15)}")
        print(f"  peak memory: mnk {kib(peak)}, minimal C {kib(minimal_peak)}" +
              (f", ratio {peak / minimal_peak:.2f} (goal <= 1.40)" if peak and minimal_peak else ""))
        print()

        if args.no_peers:
            return
        table_median = statistics.median(mnk)
        table_peak = peak_of([binary], work, TABLE_ANSWERS, env=env, runs=1)
        measured, missing = measure_peers(data_path, work, 5)
        print("the same fit and table by peers (ratios: mnk / the peer)")
        for name, elapsed, peer_peak, peer_written in measured:
            memory = f", memory {table_peak / peer_peak:5.2f}" if table_peak and peer_peak else ""
            print(f"  {name:13s} {elapsed * 1000:8.1f} ms, peak memory {kib(peer_peak)},"
                  f" {peer_written} bytes   ratios: time {table_median / elapsed:5.2f}{memory}")
        for name in missing:
            print(f"  {name}: not installed, skipped")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
