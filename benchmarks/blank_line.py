#!/usr/bin/env python3
"""How fast the data file reader passes a long run of separators.

A data file whose first line is 100 MB of blanks and tabs, with the points
after it, is read by the program (the whole run: start-up, the first point
behind the blanks, the fit, a one-row table) and, for the limit, by
`cat file > /dev/null`, both from the page cache. Each figure is the median
of several runs; the line gives the reader's speed and the ratio to cat's.
Goal: at least 300 MB/s.

Usage: python3 benchmarks/blank_line.py [path/to/mnk] [--runs N] [--megabytes M]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import mnk  # noqa: E402
import ptyrun  # noqa: E402

POINTS = b"0 1\r\n1 3\r\n2 5\r\n"
ANSWERS = b"3\r1\r0 0\r1\r\r"


def make_file(path, megabytes):
    block = b" \t" * 32768
    with open(path, "wb") as f:
        for _ in range(megabytes * 1024 * 1024 // len(block)):
            f.write(block)
        f.write(b"\r\n" + POINTS)
    return os.path.getsize(path)


def time_cat(path):
    start = time.perf_counter()
    subprocess.run(f"cat '{path}' > /dev/null", shell=True, check=True)
    return time.perf_counter() - start


def time_program(drive):
    start = time.perf_counter()
    r = ptyrun.run(ANSWERS, drive=drive, timeout=300)
    elapsed = time.perf_counter() - start
    if r.status != 0 or b"    1.0000    2.0000" not in r.screen:
        sys.exit(f"the run did not read the points: {r}")
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?", default=mnk.BINARY)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--megabytes", type=int, default=100)
    options = parser.parse_args()
    mnk.BINARY = options.binary
    drive = tempfile.mkdtemp(prefix="mnk-bench-")
    path = os.path.join(drive, ptyrun.DATA_NAME)
    try:
        size = make_file(path, options.megabytes)
        time_cat(path)  # into the page cache
        time_program(drive)
        cat = statistics.median(time_cat(path) for _ in range(options.runs))
        # The program's fixed cost (start-up, dialogue) measured on a small file.
        small = tempfile.mkdtemp(prefix="mnk-bench-small-")
        with open(os.path.join(small, ptyrun.DATA_NAME), "wb") as f:
            f.write(POINTS)
        base = statistics.median(time_program(small) for _ in range(options.runs))
        program = statistics.median(time_program(drive) for _ in range(options.runs))
        os.unlink(os.path.join(small, ptyrun.DATA_NAME))
        os.rmdir(small)
    finally:
        os.unlink(path)
        os.rmdir(drive)
    mb = size / 1e6
    reader = program - base
    print(f"file        {mb:.0f} MB, first line blanks and tabs")
    print(f"cat         {cat * 1000:8.1f} ms   {mb / cat:8.0f} MB/s")
    print(f"mnk run     {program * 1000:8.1f} ms   (of which {base * 1000:.1f} ms a run with a small file)")
    print(f"reader      {reader * 1000:8.1f} ms   {mb / reader:8.0f} MB/s   "
          f"{cat / reader:.2f} of cat's speed   goal >= 300 MB/s: "
          f"{'met' if mb / reader >= 300 else 'NOT met'}")


if __name__ == "__main__":
    main()
