#!/usr/bin/env python3
"""Two builds of mnk on the largest table, interleaved: A B A B ...

Each run is benchmarks/compare.py's table run (32767 rows, bounds 0 32766,
step 1, on a fresh pseudo-terminal read as fast as it can be), after one
round not counted. The figure is the median of the per-pair ratios B / A,
with their quartiles. Meant for the x87
build (A) against the build with MNK_SOFT_EXTENDED=ON (B); the goal is a
ratio within 1.5.

Usage: python3 benchmarks/arithmetic_table.py [A] [B] [--pairs N]
"""
import argparse
import os
import shutil
import signal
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
        env = {"MNK_DRIVE_C": drive}
        run = lambda p, keep=False: compare.typed_run([p], compare.TABLE_ANSWERS, env=env, keep=keep)
        # The same bytes from both, or the comparison means nothing.
        if run(a, keep=True)[2] != run(b, keep=True)[2]:
            raise SystemExit("the two builds wrote different bytes")
        ta, tb = compare.interleaved([lambda: run(a)[0], lambda: run(b)[0]], args.pairs)
        print(f"A {a}\nB {b}\n{args.pairs} pairs, table of {compare.ROWS} rows, same bytes")
        print(f"  A {compare.spread(ta)}\n  B {compare.spread(tb)}")
        print(f"  B / A: {compare.ratio(tb, ta, goal=1.5)}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
