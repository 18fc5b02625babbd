"""The native program on a fresh pseudo-terminal, for the browser suite.

Reads one JSON case on standard input: {"data": base64 of the data file,
"chunks": [base64 of keys, ...], "pauseMs": the pause between chunks,
"interruptAfterMs": a SIGINT that long after the last chunk (optional),
"files": true for a run with `--table FILE --plot FILE` (optional)}.
Writes {"status", "screen", "stdout", "stderr", "table", "plot"} (base64;
table and plot null when the run left no such file) on standard output: what
the program wrote to its terminal, to standard output and to standard error,
and the table and plot files. The keys are typed once the first question is
on the terminal, a chunk at a time."""
import base64
import fcntl
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import mnk  # noqa: E402
import ptyrun  # noqa: E402


def pump(fds, into, seconds):
    until = time.monotonic() + seconds
    while True:
        left = until - time.monotonic()
        if left <= 0:
            return
        ready, _, _ = select.select(list(fds), [], [], left)
        for fd in ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                chunk = b""
            if chunk:
                into[fd].extend(chunk)
            else:
                fds = [f for f in fds if f != fd]
                if not fds:
                    return


def main():
    case = json.load(sys.stdin)
    drive = tempfile.mkdtemp(prefix="mnk-page-native-")
    with open(os.path.join(drive, mnk.DATA_NAME), "wb") as f:
        f.write(base64.b64decode(case["data"]))
    master, slave = os.openpty()
    termios.tcsetattr(slave, termios.TCSANOW, ptyrun._sane(termios.tcgetattr(slave)))
    winsize = b"\x19\x00\x50\x00\x00\x00\x00\x00"  # 25 rows, 80 columns
    fcntl.ioctl(slave, termios.TIOCSWINSZ, winsize)
    out_r, out_w = os.pipe()
    err_r, err_w = os.pipe()
    table = os.path.join(drive, "table.tsv")
    plot = os.path.join(drive, "plot.svg")
    arguments = ["--table", table, "--plot", plot] if case.get("files") else []
    env = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "TERM": "xterm", "MNK_DRIVE_C": drive,
           "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    process = subprocess.Popen(
        [os.path.abspath(mnk.BINARY)] + arguments, stdin=slave, stdout=out_w, stderr=err_w, env=env,
        cwd=drive, close_fds=True,
        preexec_fn=lambda: (os.setsid(), fcntl.ioctl(0, termios.TIOCSCTTY, 0)))
    os.close(out_w)
    os.close(err_w)
    got = {master: bytearray(), out_r: bytearray(), err_r: bytearray()}
    deadline = time.monotonic() + 10
    while termios.tcgetattr(master)[3] & termios.ICANON and process.poll() is None:
        if time.monotonic() > deadline:
            break
        time.sleep(0.0005)
    # The keys come once the first question is on the screen, as on the page.
    question = "Количество переменных :".encode()
    while question not in got[master] and process.poll() is None and time.monotonic() < deadline:
        pump([master, out_r, err_r], got, 0.01)
    pause = case.get("pauseMs", 150) / 1000
    for chunk in case["chunks"]:
        os.write(master, base64.b64decode(chunk))
        pump([master, out_r, err_r], got, pause)
    if "interruptAfterMs" in case:
        pump([master, out_r, err_r], got, case["interruptAfterMs"] / 1000)
        process.send_signal(signal.SIGINT)
    while process.poll() is None and time.monotonic() < deadline + 20:
        pump([master, out_r, err_r], got, 0.05)
    if process.poll() is None:
        process.kill()
    status = process.wait()
    pump([master, out_r, err_r], got, 0.05)
    os.close(master)
    os.close(slave)
    os.close(out_r)
    os.close(err_r)
    files = {}
    for name, path in (("table", table), ("plot", plot)):
        files[name] = None
        if os.path.exists(path):
            with open(path, "rb") as f:
                files[name] = base64.b64encode(f.read()).decode()
    shutil.rmtree(drive)
    json.dump({"status": status, "screen": base64.b64encode(bytes(got[master])).decode(),
               "stdout": base64.b64encode(bytes(got[out_r])).decode(),
               "stderr": base64.b64encode(bytes(got[err_r])).decode(),
               **files}, sys.stdout)


if __name__ == "__main__":
    main()
