#!/usr/bin/env python3
"""Batch runs (mnk --batch) against their limits, in one run of the script.

The two commands of a measure run interleaved, A B A B ..., each with its
standard input from a file and its standard output to a file, so a change
of the machine's load falls on both alike. Each line gives the median of
the per-pair ratios A/B with its spread (the quartiles), and the medians
of A and B:

  table    the largest table (32767 rows) against `cat` of the very bytes
           that run wrote; goal within 1.5 times.
  typical  the typical run (3 points, degree 1, 3 rows) against a minimal
           C program, compiled here, that reads its input and writes the
           same bytes; goal within 1.15 times.

Usage: python3 benchmarks/batch_compare.py [path/to/mnk] [--runs N]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
DATA = b"0 1\n1 3\n2 5\n"
TABLE_KEYS = b"3 1\n0 32766\n1\n\n"
TYPICAL_KEYS = b"3 1\n0 2\n1\n\n"

MINIMAL_C = r"""
#include <stdio.h>
#include <unistd.h>
int main(int argc, char **argv) {
  char in[4096], out[4096];
  while (read(0, in, sizeof in) > 0) {}
  FILE *f = fopen(argv[1], "rb");
  size_t n = fread(out, 1, sizeof out, f);
  fclose(f);
  return write(1, out, n) == (ssize_t)n ? 0 : 1;
}
"""


def timed(argv, stdin_path, stdout_path):
    with open(stdin_path, "rb") as i, open(stdout_path, "wb") as o:
        start = time.perf_counter()
        status = subprocess.run(argv, stdin=i, stdout=o).returncode
        elapsed = time.perf_counter() - start
    if status != 0:
        raise RuntimeError(f"{argv[0]} ended with status {status}")
    return elapsed


def interleaved(a, b, runs):
    times_a, times_b = [], []
    for _ in range(runs):
        times_a.append(a())
        times_b.append(b())
    ratios = sorted(x / y for x, y in zip(times_a, times_b))
    q1, q2, q3 = statistics.quantiles(ratios, n=4)
    return statistics.median(times_a), statistics.median(times_b), q2, q1, q3


def report(name, result, goal):
    a, b, ratio, low, high = result
    verdict = "ok" if ratio <= goal else "over the goal"
    print(f"{name:8} {ratio:5.2f}x (quartiles {low:.2f}-{high:.2f}; {a * 1e3:.2f} ms against "
          f"{b * 1e3:.2f} ms); goal {goal}x: {verdict}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?", default=os.path.join(ROOT, "build", "bench", "mnk"))
    parser.add_argument("--runs", type=int, default=41)
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    work = tempfile.mkdtemp(prefix="mnk-bench-")
    try:
        path = lambda name: os.path.join(work, name)
        for name, content in (("points.txt", DATA), ("table.in", TABLE_KEYS),
                              ("typical.in", TYPICAL_KEYS)):
            with open(path(name), "wb") as f:
                f.write(content)
        mnk = [binary, "--batch", path("points.txt")]
        # The bytes each run writes, which the baselines write too.
        timed(mnk, path("table.in"), path("table.out"))
        timed(mnk, path("typical.in"), path("typical.out"))
        with open(path("minimal.c"), "w") as f:
            f.write(MINIMAL_C)
        cc = shutil.which("cc") or shutil.which("gcc")
        subprocess.run([cc, "-O2", "-o", path("minimal"), path("minimal.c")], check=True)
        table = interleaved(lambda: timed(mnk, path("table.in"), path("a.out")),
                            lambda: timed(["cat", path("table.out")], path("table.in"), path("b.out")),
                            args.runs)
        typical = interleaved(lambda: timed(mnk, path("typical.in"), path("a.out")),
                              lambda: timed([path("minimal"), path("typical.out")], path("typical.in"),
                                            path("b.out")), args.runs)
        print(f"mnk --batch, {args.runs} interleaved pairs each")
        report("table", table, 1.5)
        report("typical", typical, 1.15)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
