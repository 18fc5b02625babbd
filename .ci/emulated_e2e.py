#!/usr/bin/env python3
"""The end-to-end suites against a cross-built program run under qemu-user,
for the steps of the cross builds:

    .ci/emulated_e2e.py BUILD [--suites SUITE...] [--known PATTERN...]

BUILD is the build directory (its mnk, its emulator link and its wrapper
mnk-emulated); the suites are tests/e2e's (all of them unless named). Cases
that cannot pass under the emulator, whatever the program does, may fail:
those below, which hold for every qemu-user, and those a step adds with
--known (a regular expression the failed case's whole name must match). Any
other failure, or a suite that fails without naming a case, fails the run.
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Every qemu-user:
#  - the file-descriptor limits (ulimit -n): the emulator itself needs
#    descriptors, so it fails to start before the program runs;
#  - SIGRTMIN: qemu-user keeps the first real-time signals for itself.
EMULATOR_LIMITS = (
    r"test_each_status \(test_faults\.ExitStatuses\.test_each_status\) \[4: no free file handle\]",
    r"test_open_failures \(test_bad_files\.BadFiles\.test_open_failures\) \[no free file handle\]",
    r"test_a_start_up_failure \(test_console\.WaysOut\.test_a_start_up_failure\)( \(limit=\d+\))?",
    r"test_each_signal_ends_the_run_by_itself_with_the_terminal_back \(test_signals\..*\) \[SIGRTMIN\]",
)

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def reachable_copy(build):
    """A case that drops root's rights runs the program as an ordinary user,
    who must reach it, the emulator's link and its wrapper included, wherever
    the clone sits (a private directory too): they run from a copy in a
    directory anyone may enter. Gives that directory and its wrapper."""
    directory = tempfile.mkdtemp(prefix="mnk-emulated-")
    os.chmod(directory, 0o755)
    shutil.copy2(os.path.join(build, "mnk"), directory)
    shutil.copytree(os.path.join(build, "emulator"), os.path.join(directory, "emulator"),
                    symlinks=True)
    with open(os.path.join(build, "mnk-emulated")) as f:
        wrapper = f.read()
    if build + "/" not in wrapper:
        sys.exit(f"{build}/mnk-emulated does not name its build directory as {build}")
    wrapper = wrapper.replace(build + "/", directory + "/")
    path = os.path.join(directory, "mnk-emulated")
    with open(path, "w") as f:
        f.write(wrapper)
    os.chmod(path, 0o755)
    return directory, path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--suites", nargs="+")
    parser.add_argument("--known", nargs="+", default=[])
    args = parser.parse_args()
    allowed = [re.compile(p) for p in EMULATOR_LIMITS + tuple(args.known)]
    known = lambda name: any(p.fullmatch(name) for p in allowed)
    e2e = os.path.join(ROOT, "tests", "e2e")
    suites = args.suites or sorted(os.path.basename(p)[:-3]
                                   for p in glob.glob(os.path.join(e2e, "test_*.py")))

    directory, wrapper = reachable_copy(os.path.abspath(args.build))
    unexpected = []
    try:
        for suite in suites:
            run = subprocess.run([sys.executable, "-m", "unittest", suite], cwd=e2e,
                                 env=dict(os.environ, MNK_BINARY=wrapper),
                                 capture_output=True, text=True, timeout=900)
            failed = set(re.findall(r"^(?:FAIL|ERROR): (.*)$", run.stderr, re.M))
            summary = run.stderr.strip().splitlines()[-1] if run.stderr.strip() else "?"
            print(f"{suite}: {summary}; known under the emulator: {sum(map(known, failed))}",
                  flush=True)
            if run.returncode != 0 and not failed:
                unexpected.append(f"{suite}: status {run.returncode}\n{run.stderr[-2000:]}")
            unexpected += sorted(n for n in failed if not known(n))
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    if unexpected:
        print("failures beyond the emulator's known limits:", *unexpected, sep="\n  ")
        sys.exit(1)


if __name__ == "__main__":
    main()
