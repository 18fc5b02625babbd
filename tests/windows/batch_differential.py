#!/usr/bin/env python3
"""Random batch dialogues, each played by the native Linux build and by the
Windows build under wine, which must agree on every byte: standard output,
standard error, the exit status and the table file. Error locations
(`at SSSS:OOOO`) differ between the two builds and are masked.

    batch_differential.py [--seed N] [--cases N] [--jobs N] LINUX_MNK WINDOWS_MNK_EXE

Keep a `wineserver -p` running meanwhile: each case then starts wine in a
few tens of milliseconds."""
import argparse
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

LOCATION = re.compile(rb"at [0-9A-F]{4}:[0-9A-F]{4}")
# wine itself, now and then (a run in some thousands, more on a loaded
# machine), fails as the process ends, or ends one without a word before
# it starts; the program never ends a batch run with a status other than
# 0 and nothing written. Such a run is played again.
# Its client also loses its server now and then ("wine client error:0:
# recvmsg: Connection reset by peer").
WINE_FAULT = b"Inconsistency detected by ld.so"
WINE_FAULTS = (WINE_FAULT, b"wine client error:")


def wine_failed(run):
    stdout, stderr, status, _ = run
    return any(fault in stderr for fault in WINE_FAULTS) or (
        status != 0 and not stdout and not stderr)

NUMBERS = ["0", "1", "2", "-1", "0.5", "1.25", "-3.75", "10", "1e3", "2.5E-2", "100000",
           "1e30", "1e38", "3e-39", "7", "-0", ".5", "5.", "12345.678"]
BAD = ["x", "1,5", "--", "1e", "+", "1.2.3", "0x10", "\xd1\x8f"]


def number(rng):
    if rng.random() < 0.08:
        return rng.choice(BAD)
    if rng.random() < 0.5:
        return rng.choice(NUMBERS)
    return "%.*f" % (rng.randint(0, 4), rng.uniform(-50, 50))


def points_file(rng):
    """The data file's bytes: up to 10 points, LF, CR LF or CR line ends,
    comments after the numbers, now and then a bad token or a short file."""
    end = rng.choice(["\n", "\r\n", "\r"])
    lines = []
    for i in range(rng.randint(0, 10)):
        x = number(rng) if rng.random() < 0.1 else str(i + rng.choice([0, 0, 0.5]))
        y = number(rng)
        comment = rng.choice(["", "", "  point %d" % (i + 1), "\t# note"])
        lines.append("%s %s%s" % (x, y, comment))
    return (end.join(lines) + (end if rng.random() < 0.8 else "")).encode()


def keys(rng):
    """What is typed: the four answers, each now and then wrong, edited,
    typed ahead on one line, broken off or left out."""
    n = str(rng.randint(-1, 10)) if rng.random() < 0.9 else number(rng)
    m = str(rng.randint(-1, 9)) if rng.random() < 0.9 else number(rng)
    low = number(rng)
    high = number(rng)
    step = rng.choice(["0.5", "1", "0.25", "0.1", "2", "-1", "0"]) if rng.random() < 0.8 \
        else number(rng)
    answers = [n, m, low + " " + high, step, ""]
    if rng.random() < 0.2:
        answers[:2] = [n + " " + m]
    enter = rng.choice(["\n", "\r", "\r\n"])
    text = enter.join(answers) + enter
    if rng.random() < 0.1:
        text = text[:rng.randint(0, len(text))]  # the input ends early
    if rng.random() < 0.05:
        at = rng.randint(0, len(text))
        text = text[:at] + rng.choice(["\x03", "\x1b", "\x08", "\x7f", "\x1b[A", "ab\x08"]) + \
            text[at:]
    return text.encode()


def case(seed):
    rng = random.Random(seed)
    table = rng.random() < 0.6
    args = ["--batch"] + (["--table", "t.tsv"] if table else [])
    data = None if rng.random() < 0.05 else points_file(rng)
    name = rng.choice(["pts.txt", "данные.txt"])  # a UTF-8 name through the command line
    args.append(name)
    return args, name, data, keys(rng)


def play(command, args, name, data, typed, directory):
    os.makedirs(directory)
    if data is not None:
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)
    env = dict(os.environ, LC_ALL="C.UTF-8", WINEDEBUG="-all")
    env.pop("MNK_DRIVE_C", None)
    try:
        run = subprocess.run(command + args, input=typed, cwd=directory, capture_output=True,
                             env=env, timeout=60)
    except subprocess.TimeoutExpired:
        # wine itself hangs now and then (a program that hung would hang at
        # every replay, and fail then): told as a fault of wine.
        return b"", WINE_FAULT, -1, None
    table = None
    path = os.path.join(directory, "t.tsv")
    if os.path.exists(path):
        with open(path, "rb") as f:
            table = f.read()
    masked = lambda b: LOCATION.sub(b"at XXXX:XXXX", b) if b is not None else None
    return masked(run.stdout), masked(run.stderr), run.returncode, masked(table)


def fields(native, emulated):
    """Which parts of a run differ, with both statuses: a line for the log."""
    names = [n for n, a, b in zip(("stdout", "stderr", "status", "table"), native, emulated)
             if a != b]
    return "%s (status linux %s, windows %s)" % ("/".join(names), native[2], emulated[2])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--cases", type=int, default=2000)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("linux")
    parser.add_argument("windows")
    options = parser.parse_args()
    linux = [os.path.abspath(options.linux)]
    windows = ["wine", os.path.abspath(options.windows)]
    root = tempfile.mkdtemp(prefix="mnk-differential-")
    started = time.monotonic()

    def one(index):
        seed = options.seed * 1000003 + index
        args, name, data, typed = case(seed)
        here = os.path.join(root, str(index))
        native = play(linux, args, name, data, typed, os.path.join(here, "linux"))
        first = None
        for attempt in range(3):
            emulated = play(windows, args, name, data, typed,
                            os.path.join(here, "windows%d" % attempt))
            if not wine_failed(emulated) and (emulated == native or first is not None):
                break
            # A run that differs is played once more: wine, on a loaded
            # machine, has been seen to lose a run's end without a fault
            # of its own to show. Both plays must differ to fail.
            if first is None and not wine_failed(emulated):
                first = emulated
            replayed.append(index)
        if first is not None and emulated == native:
            differed_once.append((index, fields(native, first), first[1]))
        shutil.rmtree(here)
        return index, seed, args, data, typed, native, emulated

    failures = 0
    statuses = {}
    replayed = []
    differed_once = []
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        for index, seed, args, data, typed, native, emulated in pool.map(
                one, range(options.cases)):
            statuses[native[2]] = statuses.get(native[2], 0) + 1
            if native == emulated:
                continue
            failures += 1
            if failures <= 5:
                print("case %d (seed %d) differs in %s: %s" % (
                    index, seed, fields(native, emulated), " ".join(args)))
                print("  data %r\n  keys %r" % (data, typed))
                for name, a, b in zip(("stdout", "stderr", "status", "table"), native, emulated):
                    if a != b:
                        print("  %s\n    linux   %r\n    windows %r" % (name, a, b))
    for index, what, stderr in differed_once:
        print("case %d differed once in %s, then agreed when played again; its standard "
              "error then: %r" % (index, what, stderr[:300]))
    shutil.rmtree(root, ignore_errors=True)
    seconds = time.monotonic() - started
    print("%d cases (seed %d) in %.1f s: %d differ, %d differed once, %d replayed after a "
          "fault of wine; statuses %s" % (
        options.cases, options.seed, seconds, failures, len(differed_once), len(replayed),
        ", ".join("%d x%d" % (s, c) for s, c in sorted(statuses.items()))))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
