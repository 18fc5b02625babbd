"""Drives the real mnk binary in a terminal, as a person would.

Each run gets its own tmux server (a private socket) whose one pane is a
real pseudo-terminal of the asked size. The pane's shell records the
terminal's settings before and after the program, the program's exit status,
and its standard output and error in files, so a test can check what the
screen shows, what was written and how the run ended.
"""
import os
import shlex
import shutil
import subprocess
import tempfile
import time
import uuid

import mnk
from mnk import DATA_NAME


def crlf(*lines):
    """Data file bytes: each line ended by CR LF."""
    return b"".join(line.encode() + b"\r\n" for line in lines)


class Terminal:
    """One run of `command` (the program by default) in a fresh terminal.

    stty: settings applied to the terminal before the program starts (and
    before they are recorded), e.g. "intr ^X".
    capture: every byte written to the terminal is kept (see written());
    the program starts only once the capture is on.
    """

    def __init__(self, data=None, columns=80, rows=25, env=None, stdout_to_file=True,
                 data_name=DATA_NAME, command=None, stty=None, capture=False):
        self.dir = tempfile.mkdtemp(prefix="mnk-e2e-")
        self.drive = os.path.join(self.dir, "drive")
        os.mkdir(self.drive)
        if data is not None:
            with open(os.path.join(self.drive, data_name), "wb") as f:
                f.write(data)
        self.socket = "mnk-" + uuid.uuid4().hex[:12]
        self.columns, self.rows = columns, rows
        # The status line is off before the pane exists: the program must
        # see the pane's final size when it starts.
        with open(self.path("tmux.conf"), "w") as f:
            f.write("set -g status off\n")
        out = f"> {self.path('stdout')}" if stdout_to_file else ""
        program = command or shlex.quote(os.path.abspath(mnk.BINARY))
        setup = f"stty {stty}; " if stty else ""
        gate = (f"while [ ! -e {self.path('go')} ]; do sleep 0.01; done; " if capture else "")
        # The shell survives the interrupt key and a hang-up (traps, not
        # ignores, so the program starts with the default actions). After
        # the run it takes whatever input is left in the terminal's queue,
        # which the next program would have read, into the file "leftover";
        # after a hang-up there is no terminal to wait on.
        script = (
            f"trap : INT HUP; cd {shlex.quote(self.drive)}; {setup}{gate}"
            f"stty -g > {self.path('before')}; "
            f"{program} {out} 2> {self.path('stderr')}; echo $? > {self.path('status.tmp')}; "
            f"stty -g > {self.path('after')}; "
            f"stty -icanon min 0 time 3; cat > {self.path('leftover')}; "
            f"mv {self.path('status.tmp')} {self.path('status')}; "
            f"[ -t 0 ] && exec sleep 600")
        environment = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "TERM": "xterm"}
        environment.update(env or {})
        exports = " ".join(f"{k}={shlex.quote(v)}" for k, v in environment.items())
        self._tmux("new-session", "-d", "-x", str(columns), "-y", str(rows),
                   f"env {exports} sh -c {shlex.quote(script)}")
        if capture:
            self._tmux("pipe-pane", "-o", "-t", "0", f"cat > {shlex.quote(self.path('written'))}")
            open(self.path("go"), "w").close()

    def path(self, name):
        return os.path.join(self.dir, name)

    def _tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-u", "-L", self.socket, "-f", self.path("tmux.conf"), *args],
                              check=check, capture_output=True, text=True)

    # Typing -----------------------------------------------------------
    def type(self, text):
        """Types literal characters."""
        self._tmux("send-keys", "-l", "--", text)  # "--": text may start with "-"

    def send_bytes(self, data):
        """Sends raw bytes, as a terminal whose keys produce them would."""
        self._tmux("send-keys", "-H", *[f"{b:02x}" for b in data])

    def press(self, *keys):
        """Presses named keys: Enter, BSpace, Escape, C-c, C-f, Left, ..."""
        self._tmux("send-keys", *keys)

    def line(self, text):
        self.type(text)
        self.press("Enter")

    def finish_typical_table(self):
        """Answers the table's questions of the typical run, bounds "0 2" and
        step 1, each once it is asked; waits for the table's last row, ends
        the run with Enter and gives its exit status."""
        self.wait_for("Границы Х:")
        self.line("0 2")
        self.wait_for("Шаг Х:")
        self.line("1")
        self.wait_for("    2.0000    5.0000")
        self.press("Enter")
        return self.wait_exit()

    # Looking ----------------------------------------------------------
    def screen(self):
        """The pane's rows as a person sees them, trailing blanks dropped."""
        out = self._tmux("capture-pane", "-p", "-t", "0").stdout
        rows = out.split("\n")[: self.rows]
        return [r.rstrip() for r in rows]

    def cursor(self):
        out = self._tmux("display-message", "-p", "-t", "0", "#{cursor_x} #{cursor_y}").stdout
        x, y = out.split()
        return int(x), int(y)

    def pane(self, variable):
        """A tmux format variable of the pane: wrap_flag, alternate_on, pane_tty, ..."""
        return self._tmux("display-message", "-p", "-t", "0", "#{%s}" % variable).stdout.strip()

    def styled_screen(self):
        """The pane's contents with the escape sequences of their colours."""
        return self._tmux("capture-pane", "-p", "-e", "-t", "0").stdout

    def written(self):
        """Every byte written to the terminal so far (capture=True)."""
        with open(self.path("written"), "rb") as f:
            return f.read()

    def server_pid(self):
        return int(self._tmux("display-message", "-p", "#{pid}").stdout)

    def hang_up(self):
        """The terminal goes away under the program, as when a window is closed."""
        self._tmux("kill-server", check=False)

    def wait_for(self, text, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if text in "\n".join(self.screen()):
                return
            time.sleep(0.02)
        raise AssertionError(f"{text!r} never appeared; screen:\n" + "\n".join(self.screen()))

    def wait_exit(self, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if os.path.exists(self.path("status")):
                with open(self.path("status")) as f:
                    return int(f.read())
            time.sleep(0.02)
        raise AssertionError("the program did not end; screen:\n" + "\n".join(self.screen()))

    def stdout(self):
        with open(self.path("stdout"), "rb") as f:
            return f.read()

    def stderr(self):
        with open(self.path("stderr"), "rb") as f:
            return f.read()

    def leftover(self):
        """The input left in the terminal's queue when the program ended."""
        with open(self.path("leftover"), "rb") as f:
            return f.read()

    def settings_unchanged(self):
        with open(self.path("before")) as a, open(self.path("after")) as b:
            return a.read() == b.read()

    def program_pid(self):
        """The pid of the running program (the pane shell's child)."""
        pane = self._tmux("display-message", "-p", "-t", "0", "#{pane_pid}").stdout.strip()
        out = subprocess.run(["pgrep", "-P", pane], capture_output=True, text=True).stdout.split()
        for pid in out:
            children = subprocess.run(["pgrep", "-P", pid], capture_output=True,
                                      text=True).stdout.split()
            for child in children or [pid]:
                with open(f"/proc/{child}/comm") as f:
                    if "mnk" in f.read():
                        return int(child)
        raise AssertionError("no running mnk process")

    def close(self):
        self._tmux("kill-server", check=False)
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
