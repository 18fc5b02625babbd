#!/usr/bin/env python3
"""Console dialogues of the Windows build under wine, in tmux (80x25), held
to the native build's in the same tmux: the screen after each key and the
exit status. The data file is the sample, as данные.txt in the current
directory (drive C:). Error locations (`at SSSS:OOOO`) are masked.

    console_dialogue.py LINUX_MNK WINDOWS_MNK_EXE"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "..", "data", "данные.txt")
LOCATION = re.compile(r"at [0-9A-F]{4}:[0-9A-F]{4}")

# Each dialogue: keys sent one group at a time (tmux send-keys arguments).
DIALOGUES = {
    "sample": [["5", "Enter"], ["2", "Enter"], ["0 4", "Enter"], ["0.5", "Enter"], ["Enter"]],
    "typed ahead": [["5 2", "Enter"], ["0 4", "Enter"], ["1", "Enter"], ["Enter"]],
    "edited": [["55", "BSpace", "Enter"], ["23", "BSpace", "Enter"], ["0 4", "Enter"],
               ["1", "Enter"], ["Enter"]],
    "error stop": [["5", "Enter"], ["x", "Enter"]],
    "cyrillic key": [["5", "Enter"], ["д", "Enter"]],
    "ctrl-c": [["5", "Enter"], ["C-c"]],
    # An answer past the right margin: the program's own wrapping, none of
    # the console's.
    "long answer": [["5", "Enter"], ["2" + " " * 70 + "1234567890123", "Enter"], ["0 4", "Enter"],
                    ["1", "Enter"], ["Enter"]],
}


# Not played: wine's console on a Unix terminal takes a lone ESC byte as
# the start of a sequence and never gives it as the Esc key, which a real
# console gives (VK_ESCAPE, character 1B) and the host passes on as 1B.


def tmux(*args):
    return subprocess.run(["tmux", *args], capture_output=True, text=True, check=False).stdout


def screen(session):
    return LOCATION.sub("at XXXX:XXXX", tmux("capture-pane", "-p", "-t", session))


def settle(session, seconds=3.0):
    """The screen once it has not changed for 0.3 s (a blank one, before
    the program drew anything, does not count)."""
    last, stable, deadline = None, time.monotonic(), time.monotonic() + seconds
    while time.monotonic() < deadline:
        now = screen(session)
        if not now.strip():
            time.sleep(0.05)
            continue
        if now != last:
            last, stable = now, time.monotonic()
        elif time.monotonic() - stable > 0.3:
            break
        time.sleep(0.05)
    return last


def play(command, steps, directory, name):
    session = "mnk-console-%d-%s" % (os.getpid(), name)
    env = "LC_ALL=C.UTF-8 WINEDEBUG=-all WINEPREFIX=%s" % os.environ.get("WINEPREFIX", "")
    tmux("new-session", "-d", "-s", session, "-x", "80", "-y", "25", "-c", directory,
         "env %s %s; echo STATUS $?; sleep 60" % (env, command))
    screens = [settle(session, 10)]
    for keys in steps:
        tmux("send-keys", "-t", session, *keys)
        screens.append(settle(session))
    tmux("kill-session", "-t", session)
    return screens


def main():
    linux, windows = (os.path.abspath(p) for p in sys.argv[1:3])
    directory = tempfile.mkdtemp(prefix="mnk-console-")
    shutil.copy(SAMPLE, os.path.join(directory, "данные.txt"))
    failed = 0
    for name, steps in DIALOGUES.items():
        native = play(linux, steps, directory, "l")
        emulated = play("wine " + windows, steps, directory, "w")
        if native == emulated and "STATUS" in native[-1]:
            print("%-14s same screens and status" % name)
            continue
        failed += 1
        print("%-14s differs" % name)
        for i, (a, b) in enumerate(zip(native, emulated)):
            if a != b:
                print(" after step %d\n--- linux\n%s\n--- windows\n%s" % (i, a.rstrip(), b.rstrip()))
                break
    shutil.rmtree(directory)
    print("%d of %d console dialogues differ" % (failed, len(DIALOGUES)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
