#!/usr/bin/env python3
"""Two builds of mnk on the largest table, interleaved: A B A B ...

Each run is benchmarks/compare.py's whole-table run (32767 rows, bounds 0
32766, step 1, on a fresh 80 by 25 pseudo-terminal read as fast as it can
be). The figure is the median of the per-pair ratios B / A, with the
spread of those ratios (lowest, quartiles, highest). Meant for the x87
build (A) against the build with MNK_SOFT_EXTENDED=ON (B); the goal is a
ratio within 2.

Usage: python3 benchmarks/arithmetic_table.py [A] [B] [--pairs N]
"""
import argparse
import os
import shutil
import signal
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare  # noqa: E402

ROOT = compare.ROOT


def main():
    signal.signal(signal.SIGALRM, compare.time_out)
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("a", nargs="?", default=os.path.join(ROOT, "build", "default", "mnk"))
    parser.add_argument("b", nargs="?", default=os.path.join(ROOT, "build", "soft", "mnk"))
    parser.add_argument("--pairs", type=int, default=15)
    args = parser.parse_args()
    a, b = os.path.abspath(args.a), os.path.abspath(args.b)
    work = tempfile.mkdtemp(prefix="mnk-arithmetic-")
    try:
        drive = os.path.join(work, "drive")
        os.mkdir(drive)
        with open(os.path.join(drive, "данные.txt"), "wb") as f:
            f.write(compare.DATA)
        # The same bytes from both, or the comparison means nothing.
        kept = [compare.whole_table_run(p, drive, keep=True)[2] for p in (a, b)]
        if kept[0] != kept[1]:
            raise SystemExit("the two builds wrote different bytes")
        times = {a: [], b: []}
        ratios = []
        for _ in range(args.pairs):
            for p in (a, b):
                times[p].append(compare.whole_table_run(p, drive)[0])
            ratios.append(times[b][-1] / times[a][-1])
        q = statistics.quantiles(ratios, n=4)
        print(f"A {a}\nB {b}\n{args.pairs} pairs, table of {compare.ROWS} rows, same bytes")
        print(f"  A median {statistics.median(times[a]) * 1000:7.1f} ms"
              f"   B median {statistics.median(times[b]) * 1000:7.1f} ms")
        print(f"  B / A: median {statistics.median(ratios):.3f}"
              f"  (lowest {min(ratios):.3f}, quartiles {q[0]:.3f} .. {q[2]:.3f},"
              f" highest {max(ratios):.3f})  goal <= 2")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
