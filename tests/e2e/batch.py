"""Runs the real mnk binary without any terminal, as a script or a cron job
would: a new session (no controlling terminal), keys on standard input."""
import os
import shutil
import subprocess
import tempfile

import mnk
from mnk import DATA_NAME

TYPICAL = b"0 1\r\n1 3\r\n2 5\r\n"


class Result:
    def __init__(self, status, stdout, stderr, kept):
        self.status, self.stdout, self.stderr = status, stdout, stderr
        self.kept = kept  # name -> bytes (None: no such file) of the files asked to keep

    @property
    def rows(self):
        """Standard output's lines, decoded as UTF-8."""
        return self.stdout.decode().split("\n")[:-1] if self.stdout.endswith(b"\n") else \
            self.stdout.decode().split("\n")


def run(keys=b"", data=TYPICAL, args=("--batch",), env=None, files=None, keep=(), timeout=20,
        preexec=None):
    """One run in a fresh directory that is also drive C: and the current
    directory; data is the bytes of "C:\\данные.txt" (None: no file), files
    more files by name (None: a directory), keep the names of files to read after the run;
    preexec is called in the child before the program starts (a limit)."""
    directory = tempfile.mkdtemp(prefix="mnk-batch-")
    if data is not None:
        with open(os.path.join(directory, DATA_NAME), "wb") as f:
            f.write(data)
    for name, content in (files or {}).items():
        if content is None:
            os.mkdir(os.path.join(directory, name))
            continue
        with open(os.path.join(directory, name), "wb") as f:
            f.write(content)
    environment = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "MNK_DRIVE_C": directory,
                   "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if name in os.environ:
            environment[name] = os.environ[name]
    environment.update(env or {})
    process = subprocess.run([os.path.abspath(mnk.BINARY), *args], input=keys, capture_output=True,
                             env=environment, cwd=directory, start_new_session=True,
                             timeout=timeout, preexec_fn=preexec)
    kept = {}
    for name in keep:
        if name == "*":  # the directory's listing
            kept[name] = sorted(os.listdir(directory))
            continue
        path = os.path.join(directory, name)
        kept[name] = None
        if os.path.isfile(path):
            with open(path, "rb") as f:
                kept[name] = f.read()
    shutil.rmtree(directory, ignore_errors=True)
    return Result(process.returncode, process.stdout, process.stderr, kept)
