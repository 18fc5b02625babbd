"""The table file at every way out of a run: its last line says how the
table ended, it holds whole rows only, and the status is the run's. A
regular file is replaced whole at the end (the old one untouched until
then, nothing left beside it); a FIFO and the file that is standard output
are written where they are."""
import os
import re
import resource
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import mnk
import ptyrun
from batch import TYPICAL

OVERFLOWS = b"0 1\r\n1 1e37\r\n"  # p(x) = 1e37 x: beyond the stored range from x = 100
TABLE = b"3\r1\r0 2\r1\r"         # the typical fit, its table 0 to 2 by 1
ROWS = [b"0.0000\t1.0000", b"1.0000\t3.0000", b"2.0000\t5.0000"]
STOP = rb"# stopped after %d rows: "
LOCATION = rb"[0-9A-F]{4}:[0-9A-F]{4}"

# (way out, data, keys, the signal or the key that comes at the final wait
# (a Ctrl-Break typed ahead breaks before the table), the status as the
# shell sees it, the rows before the end, the end line's pattern)
WAYS_OUT = [
    ("normal end", TYPICAL, TABLE + b"\r", None, 0, ROWS, rb"# end: 3 rows"),
    ("error stop", OVERFLOWS, b"2\r1\r0 100\r100\r", None, 205, [b"0.0000\t0.0000"],
     STOP % 1 + rb"Runtime error 205 at " + LOCATION),
    ("Ctrl-Break", TYPICAL, TABLE, b"\x03", 255, ROWS, STOP % 3 + rb"Ctrl-Break"),
    ("SIGINT", TYPICAL, TABLE, signal.SIGINT, 255, ROWS, STOP % 3 + rb"Ctrl-Break"),
    ("SIGTERM", TYPICAL, TABLE, signal.SIGTERM, 255, ROWS, STOP % 3 + rb"SIGTERM"),
    ("SIGHUP", TYPICAL, TABLE, signal.SIGHUP, 255, ROWS, STOP % 3 + rb"SIGHUP"),
    ("SIGQUIT", TYPICAL, TABLE, signal.SIGQUIT, 128 + 3, ROWS, STOP % 3 + rb"SIGQUIT"),
]
KINDS = ("regular", "FIFO", "/dev/stdout")
OLD = b"old rows\n"


def shell_status(status):
    """A status as the shell shows it: 128 + N for an end by signal N."""
    return 128 - status if status < 0 else status


def table_run(kind, data, keys, late):
    """A terminal run whose table goes to a file of this kind; gives the
    run, the table's bytes and the drive's listing after it."""
    drive = ptyrun.drive_with(data)
    path = os.path.join(drive, "t.tsv")
    reader = writer = out = None
    try:
        if kind == "regular":
            with open(path, "wb") as f:
                f.write(OLD)
        elif kind == "FIFO":
            os.mkfifo(path)
            # A reader and a writer of the test's own: the program's open
            # does not wait, and the table (a few rows) stays in the FIFO.
            reader = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
            writer = os.open(path, os.O_WRONLY)
        else:
            out = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        table = "/dev/stdout" if kind == "/dev/stdout" else path
        r = ptyrun.run(keys, drive=drive, cwd=drive, stdout_to=out, args=("--table", table),
                       signal_after=(0.5, late) if late else None)
        if kind == "FIFO":
            taken = bytearray()
            ptyrun._drain(reader, taken)
            content = bytes(taken)
        else:
            with open(path, "rb") as f:
                content = f.read()
        return r, content, sorted(os.listdir(drive))
    finally:
        for fd in (reader, writer, out):
            if fd is not None:
                os.close(fd)
        shutil.rmtree(drive, ignore_errors=True)


class TableFileAtEachWayOut(unittest.TestCase):
    def test_the_end_line_whole_rows_and_the_status(self):
        for kind in KINDS:
            for way, data, keys, late, status, rows, end in WAYS_OUT:
                with self.subTest(kind=kind, way=way):
                    r, content, listing = table_run(kind, data, keys, late)
                    self.assertEqual(shell_status(r.status), status, r)
                    self.assertTrue(r.settings_unchanged)
                    self.assertTrue(content.endswith(b"\n"), content[-100:])
                    lines = content[:-1].split(b"\n")
                    self.assertRegex(lines.pop(), b"^" + end + b"$")
                    if kind == "/dev/stdout" and status == 205:
                        # Standard output's own line, where it is written: after the rows.
                        self.assertRegex(lines.pop(), rb"^Runtime error 205 at " + LOCATION +
                                         rb"!\r$")
                    self.assertEqual([line for line in lines if not line.startswith(b"#")], rows)
                    self.assertEqual(lines[-len(rows) - 1], b"# x\tp(x)")
                    self.assertEqual(listing, sorted([ptyrun.DATA_NAME, "t.tsv"]))


if __name__ == "__main__":
    unittest.main()


def strace(*options):
    return ["strace", "-f", "-qq", "-o", "/dev/null", *options]


LONG_TABLE = b"3\n1\n0 30000\n1\n\n"  # some 640 kB: the table file takes it in several writes
# p(x) = 1e34 x leaves the stored range at x = 17015: error 205.
STOPS_AT_17015 = (b"0 0\r\n1 1e34\r\n", b"2\n1\n0 30000\n1\n")


class LostWrites(unittest.TestCase):
    """Writes that fail, made on purpose (strace) or by the file-size
    limit: one line on standard error naming the file and the reason,
    status 1 where the run would have ended with 0, and whole lines only
    in the table file. A batch run, its standard output to a file."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="mnk-lost-table-")
        self.path = lambda name: os.path.join(self.dir, name)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def run_batch(self, keys, data=TYPICAL, wrapper=(), preexec=None, out="out"):
        """Gives the status, standard error, the table file and the listing."""
        with open(self.path("points.txt"), "wb") as f:
            f.write(data)
        with open(self.path(out), "wb") as out:
            r = subprocess.run([*wrapper, os.path.abspath(mnk.BINARY), "--batch", "--table",
                                "t.tsv", "points.txt"], input=keys, stdout=out,
                               stderr=subprocess.PIPE, cwd=self.dir, start_new_session=True,
                               env=dict(os.environ, LC_ALL="C.UTF-8"), preexec_fn=preexec,
                               timeout=30)
        with open(self.path("t.tsv"), "rb") as f:
            table = f.read()
        listing = sorted(os.listdir(self.dir))
        os.unlink(self.path("t.tsv"))
        return r.returncode, r.stderr.decode(), table, listing

    def write_index(self, keys, data, fd_of, nth):
        """The place among all the program's writes (from 1) of its nth
        write to the descriptor fd_of(log) finds, from a run without faults."""
        log = self.path("log")
        self.run_batch(keys, data, ["strace", "-f", "-qq", "-o", log, "-e", "trace=openat,write"])
        with open(log) as f:
            calls = [line.split(None, 1)[1] for line in f]  # after the pid and its padding
        os.unlink(log)
        fd = fd_of(calls)
        writes = [call for call in calls if call.startswith("write(")]
        return [i + 1 for i, call in enumerate(writes) if call.startswith(f"write({fd},")][nth - 1]

    @staticmethod
    def table_fd(calls):
        return next(re.search(r"= (\d+)$", call.strip()).group(1) for call in calls
                    if call.startswith("openat(") and ".t.tsv.mnk-" in call)

    def assert_whole_rows(self, table, cause):
        """The table's lines up to the fault, whole, each row the one of its
        place, then, when a cause (a pattern) is given, the end line
        "# stopped after N rows: CAUSE" that counts them."""
        self.assertTrue(table.endswith(b"\n"), table[-100:])
        lines = table[:-1].split(b"\n")
        end = lines.pop() if cause else None
        rows = lines[lines.index(b"# x\tp(x)") + 1:]
        if cause:
            self.assertRegex(end, b"^# stopped after %d rows: %s$" % (len(rows), cause))
        self.assertGreater(len(rows), 1000)
        for x, row in enumerate(rows):
            self.assertRegex(row, rb"^%d\.0000\t[-0-9.E+]+$" % x)

    @unittest.skipUnless(shutil.which("strace"), "strace is not installed")
    def test_the_table_file_s_writes(self):
        # (the fault on the table's nth write, data, status, the reason
        # told, whether an old table is there). The kernel follows a write's
        # EFBIG with SIGXFSZ. An old table stays as it was.
        cases = [
            ("error=ENOSPC", 2, (TYPICAL, LONG_TABLE), 1, "No space left on device", False),
            ("error=EFBIG:signal=XFSZ", 2, (TYPICAL, LONG_TABLE), 1, "File too large", False),
            ("error=EIO", 3, (TYPICAL, LONG_TABLE), 1, "Input/output error", False),
            ("error=EIO", 3, (TYPICAL, LONG_TABLE), 1, "Input/output error", True),
            # The run's own code stays.
            ("error=ENOSPC", 2, STOPS_AT_17015, 205, "No space left on device", False),
        ]
        for fault, nth, (data, keys), status, reason, old in cases:
            with self.subTest(fault=fault, nth=nth, status=status, old=old):
                when = self.write_index(keys, data, self.table_fd, nth)
                if old:
                    with open(self.path("t.tsv"), "wb") as f:
                        f.write(OLD)
                got, told, table, listing = self.run_batch(keys, data, strace(
                    "-e", "trace=write", "-e", f"inject=write:{fault}:when={when}"))
                self.assertEqual(got, status)
                # The loss comes first; a stop's help may follow it.
                self.assertEqual(told.splitlines(keepends=True)[0],
                                 f"mnk: cannot write the table file 't.tsv': {reason}\n")
                self.assertEqual(listing, ["out", "points.txt", "t.tsv"])
                if old:
                    self.assertEqual(table, OLD)
                else:
                    # The file, cut back, says where it stopped and why.
                    self.assert_whole_rows(table, reason.encode())

    def test_the_file_size_limit(self):
        # The limit cuts a write short in the middle of a row, and the next
        # one raises SIGXFSZ: that is the file's EFBIG, not an end by it. The
        # end line does not fit under the limit: the file ends with a row.
        # Standard output is not held to the limit (/dev/null).
        limit = 100000
        got, told, table, _ = self.run_batch(
            LONG_TABLE, preexec=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)),
            out=os.devnull)
        self.assertEqual(got, 1)
        self.assertEqual(told, "mnk: cannot write the table file 't.tsv': File too large\n")
        self.assertLessEqual(len(table), limit)
        self.assert_whole_rows(table, None)

    def test_the_file_size_limit_on_standard_error_too(self):
        # With no room at all, the old table stays; the line that tells it
        # meets the limit too, in a regular file: that line is lost, not the
        # run (SIGXFSZ is that write's failure), and the status is the run's.
        with open(self.path("t.tsv"), "wb") as f:
            f.write(b"an old table\n")
        with open(self.path("points.txt"), "wb") as f:
            f.write(TYPICAL)
        with open(self.path("err"), "wb") as err:
            r = subprocess.run([os.path.abspath(mnk.BINARY), "--batch", "--table", "t.tsv",
                                "points.txt"], input=LONG_TABLE, stdout=subprocess.DEVNULL,
                               stderr=err, cwd=self.dir, start_new_session=True,
                               env=dict(os.environ, LC_ALL="C.UTF-8"), timeout=30,
                               preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (0, 0)))
        self.assertEqual(r.returncode, 1)
        with open(self.path("t.tsv"), "rb") as f:
            self.assertEqual(f.read(), b"an old table\n")
        self.assertEqual(os.path.getsize(self.path("err")), 0)
        self.assertEqual(temporaries(self.dir), [])

    @unittest.skipUnless(shutil.which("strace"), "strace is not installed")
    def test_a_reader_gone_from_standard_output(self):
        # EPIPE at the first of the table's rows on standard output: the run
        # ends at once, the table file completed all the same.
        first = self.write_index(LONG_TABLE, TYPICAL, lambda calls: "1", 6)
        got, told, table, listing = self.run_batch(LONG_TABLE, wrapper=strace(
            "-P", self.path("out"), "-e", f"inject=write:error=EPIPE:when={first}"))
        self.assertEqual(got, 1)
        self.assertEqual(told, "mnk: cannot write standard output: Broken pipe\n")
        self.assertEqual(listing, ["out", "points.txt", "t.tsv"])
        self.assert_whole_rows(table, rb"exit status 1")


POINTS = b"0 1.1\n1 2.9\n2 9.2\n3 19.1\n4 32.8\n"
KEYS = b"5\n2\n0 4\n0.5\n"  # the table 0 to 4 by 0.5, then the final wait's Enter
NEW_END = b"# end: 9 rows\n"
IS_ROOT = os.geteuid() == 0


def temporaries(directory):
    """The temporary files under directory, by path."""
    return sorted(os.path.join(root, name) for root, _, names in os.walk(directory)
                  for name in names if ".mnk-" in name)


def wait_for_table(directory):
    """Until a temporary file under directory holds the whole table but its
    end line (the run waits at its end)."""
    for _ in range(3000):
        for path in temporaries(directory):
            try:
                with open(path, "rb") as f:
                    if b"4.0000\t" in f.read():
                        return path
            except FileNotFoundError:
                pass  # a dead run's, removed by this run as it starts
        time.sleep(0.01)
    raise AssertionError("no table in a temporary file")


def mount(*args):
    subprocess.run(["mount", *args], check=True, stderr=subprocess.DEVNULL)


class ReplacedWholeOrNotAtAll(unittest.TestCase):
    """How the table replaces an old one, as the shell's ">" would find it:
    whole or not at all, nothing lost where the system refuses. Each case
    names what the run did before. A batch run in its own directory."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="mnk-replace-")
        self.path = lambda name: os.path.join(self.dir, name)
        self.mounts = []
        with open(self.path("points.txt"), "wb") as f:
            f.write(POINTS)

    def tearDown(self):
        for point in reversed(self.mounts):
            # A busy one (a process that has just ended may hold it a moment
            # longer) is let go lazily, so that the directory can go.
            if subprocess.run(["umount", point], stderr=subprocess.DEVNULL).returncode != 0:
                subprocess.run(["umount", "-l", point])
        for root, dirs, _ in os.walk(self.dir):
            for name in dirs:
                os.chmod(os.path.join(root, name), 0o755)
        shutil.rmtree(self.dir)

    def run_table(self, table="t.tsv", during=None, wrapper=(), preexec=None, stop=None):
        """A run with --table table; during(), if given, while it waits at its
        end with the table in its temporary file, then the final Enter or
        the signal stop. Gives its status, standard error and output."""
        p = subprocess.Popen([*wrapper, os.path.abspath(mnk.BINARY), "--batch", "--table", table,
                              "points.txt"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, cwd=self.dir, start_new_session=True,
                             env=dict(os.environ, LC_ALL="C.UTF-8"), preexec_fn=preexec)
        p.stdin.write(KEYS)
        p.stdin.flush()
        if during:
            wait_for_table(self.dir)
            during()
        if stop:
            p.send_signal(stop)
        out, err = p.communicate(b"" if stop else b"\n", timeout=30)
        return p.returncode, err.decode(), out

    def old(self, name, content=OLD, mode=None):
        with open(self.path(name), "wb") as f:
            f.write(content)
        if mode is not None:
            os.chmod(self.path(name), mode)

    def killed_run(self):
        """A run on t.tsv killed outright while its table waits."""
        p = subprocess.Popen([os.path.abspath(mnk.BINARY), "--batch", "--table", "t.tsv",
                              "points.txt"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             cwd=self.dir, start_new_session=True)
        p.stdin.write(KEYS)
        p.stdin.flush()
        wait_for_table(self.dir)
        p.kill()
        p.wait()
        p.stdin.close()
        self.assertEqual(len(temporaries(self.dir)), 1)

    def mount_other(self, name, options, content=OLD):
        """A file system of its own at name (a small tmpfs) with t.tsv in it."""
        os.mkdir(self.path(name))
        mount("-t", "tmpfs", "-o", options, "tmpfs", self.path(name))
        self.mounts.append(self.path(name))

    def fill(self, name):
        """name filled with old rows until the file system takes no more."""
        with open(self.path(name), "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"old rows\n" * 64)
            except OSError:
                pass
        with open(self.path(name), "rb") as f:
            return f.read()

    def test_each_way_the_system_refuses(self):
        new_table = None
        r = self.run_table()  # the table itself, as a run without faults writes it
        status, _, plain_out = r
        with open(self.path("t.tsv"), "rb") as f:
            new_table = f.read()
        os.unlink(self.path("t.tsv"))
        self.assertEqual(status, 0)
        self.assertTrue(new_table.endswith(NEW_END))
        kept = rb"\(the table is in '%s\.t\.tsv\.mnk-\d+-0'\): "
        # (case, what the run did before, who may set it up, the setup, the
        # run's arguments, the status, what standard error says (a
        # pattern), the files after it (name: OLD, "new", a link's target
        # or None for none), the end line of the table kept in a temporary
        # file, if one is)
        cases = [
            ("a rename refused: FILE became a directory",
             "status 0, nothing told, the table only in the hidden file", None,
             lambda: self.old("t.tsv"),
             dict(during=lambda: (os.unlink(self.path("t.tsv")), os.mkdir(self.path("t.tsv")))),
             1, rb"mnk: cannot replace the table file 't.tsv' " + kept % b"" + b"Is a directory\n",
             {}, NEW_END),
            ("the same at SIGTERM", "the same", None, lambda: self.old("t.tsv"),
             dict(during=lambda: (os.unlink(self.path("t.tsv")), os.mkdir(self.path("t.tsv"))),
                  stop=signal.SIGTERM),
             255, rb"mnk: cannot replace the table file 't.tsv' " + kept % b"" +
             b"Is a directory\n", {}, b"# stopped after 9 rows: SIGTERM\n"),
            ("a rename refused: its directory gone", "the same", None,
             lambda: (os.mkdir(self.path("sub")), self.old("sub/t.tsv")),
             dict(table="sub/t.tsv",
                  during=lambda: os.rename(self.path("sub"), self.path("gone"))),
             1, rb"mnk: cannot replace the table file 'sub/t.tsv' " + kept % b"sub/" +
             b"No such file or directory\n", {"gone/t.tsv": OLD}, NEW_END),
            ("a rename refused: its directory made read-only", "the same", "user",
             lambda: (os.mkdir(self.path("sub")), self.old("sub/t.tsv")),
             dict(table="sub/t.tsv", during=lambda: os.chmod(self.path("sub"), 0o555)),
             1, rb"mnk: cannot replace the table file 'sub/t.tsv' " + kept % b"sub/" +
             b"Permission denied\n", {"sub/t.tsv": OLD}, NEW_END),
            ("a rename refused: FILE bind-mounted from the same file system", "the same", "root",
             lambda: (self.old("t.tsv"), self.old("source"),
                      mount("--bind", self.path("source"), self.path("t.tsv")),
                      self.mounts.append(self.path("t.tsv"))),
             {}, 1, rb"mnk: cannot replace the table file 't.tsv' " + kept % b"" +
             b"Device or resource busy\n", {"t.tsv": OLD}, NEW_END),
            ("a mount point of another file system: written in place",
             "replaced whole, the rename failing unseen", "root",
             lambda: (self.mount_other("fs", "size=64k"), self.old("fs/source"), self.old("t.tsv"),
                      mount("--bind", self.path("fs/source"), self.path("t.tsv")),
                      self.mounts.append(self.path("t.tsv"))),
             {}, 0, b"", {"t.tsv": "new", "fs/source": "new"}, None),
            ("a full disk", "the old table replaced by an empty file", "root",
             lambda: (self.mount_other("fs", "size=64k"), setattr(self, "full", self.fill("fs/t.tsv"))),
             dict(table="fs/t.tsv"), 1,
             rb"mnk: cannot write the table file 'fs/t.tsv': No space left on device\n",
             {"fs/t.tsv": "full"}, None),
            ("the file-size limit", "the old table replaced by an empty file", None,
             lambda: self.old("t.tsv"),
             dict(preexec=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (0, 0))), 1,
             rb"mnk: cannot write the table file 't.tsv': File too large\n", {"t.tsv": OLD}, None),
            ("a sync that fails", "not synced", "strace",
             lambda: self.old("t.tsv"), dict(wrapper=strace("-e", "inject=fsync:error=EIO")), 1,
             rb"mnk: cannot write the table file 't.tsv': Input/output error\n",
             {"t.tsv": OLD}, None),
            ("a read-only file system", "the same", "root",
             lambda: (self.mount_other("fs", "size=64k"), self.old("fs/t.tsv"),
                      mount("-o", "remount,ro", self.path("fs"))),
             dict(table="fs/t.tsv"), 1,
             rb"mnk: cannot create the table file 'fs/t.tsv': Read-only file system\n",
             {"fs/t.tsv": OLD}, None),
            ("a dangling symbolic link", "the link replaced by a file, its target never made",
             None, lambda: os.symlink("target.tsv", self.path("t.tsv")), {}, 0, b"",
             {"t.tsv": "-> target.tsv", "target.tsv": "new"}, None),
            ("a symbolic link to a file", "the same as now", None,
             lambda: (self.old("target.tsv"), os.symlink("target.tsv", self.path("t.tsv"))), {},
             0, b"", {"t.tsv": "-> target.tsv", "target.tsv": "new"}, None),
            ("a loop of links", "the loop replaced by a file", None,
             lambda: os.symlink("t.tsv", self.path("t.tsv")), {}, 1,
             rb"mnk: cannot create the table file 't.tsv': Too many levels of symbolic links\n",
             {"t.tsv": "-> t.tsv"}, None),
            ("another user's table replaced by root", "root's own file then", "root",
             lambda: (self.old("t.tsv", mode=0o640), os.chown(self.path("t.tsv"), 4321, 4322)),
             {}, 0, b"", {"t.tsv": "new"}, None),
            ("a writable table in a directory that is not", "refused at start-up", "user",
             lambda: (os.mkdir(self.path("sub")), self.old("sub/t.tsv", mode=0o644),
                      os.chmod(self.path("sub"), 0o555)),
             dict(table="sub/t.tsv"), 0, b"", {"sub/t.tsv": "new"}, None),
            ("a name of 254 bytes", "refused: the temporary name too long", None,
             lambda: None, dict(table="n" * 254), 0, b"", {"n" * 254: "new"}, None),
            ("a run killed outright before", "its temporary file left for ever", None,
             self.killed_run, {}, 0, b"", {"t.tsv": "new"}, None),
            ("the empty path", "status 0, no table, no word", None, lambda: None,
             dict(table=""), 1, rb"mnk: cannot create the table file '': No such file or "
             rb"directory\n", {}, None),
        ]
        for case, before, who, setup, args, status, told, files, kept_end in cases:
            with self.subTest(case=case, before=before):
                if who == "root" and not IS_ROOT:
                    self.skipTest("needs root (mounts, another user's file)")
                if who == "user" and IS_ROOT:
                    self.skipTest("root writes a read-only directory")
                if who == "strace" and not shutil.which("strace"):
                    self.skipTest("strace is not installed")
                stat_before = {}
                self.tearDown()
                self.setUp()
                setup()
                for name in files:
                    if os.path.exists(self.path(name)):
                        stat_before[name] = os.stat(self.path(name))
                got, err, out = self.run_table(**args)
                self.assertEqual(got, status, err)
                self.assertRegex(err.encode(), b"^" + told + b"$")
                # A start-up refusal writes nothing; any other run that ends
                # normally its own screen.
                if "stop" not in args:
                    self.assertEqual(out, b"" if b"cannot create" in told else plain_out)
                for name, want in files.items():
                    path = self.path(name)
                    if isinstance(want, str) and want.startswith("-> "):
                        self.assertEqual(os.readlink(path), want[3:])
                        continue
                    with open(path, "rb") as f:
                        content = f.read()
                    self.assertEqual(content, {"new": new_table, "full": getattr(self, "full", None)}
                                     .get(want, want))
                    if name in stat_before and want == "new":
                        # Its owner, group and mode stay.
                        now = os.stat(path)
                        self.assertEqual((now.st_uid, now.st_gid, now.st_mode),
                                         (stat_before[name].st_uid, stat_before[name].st_gid,
                                          stat_before[name].st_mode))
                left = temporaries(self.dir)
                if kept_end:
                    self.assertEqual(len(left), 1)
                    with open(left[0], "rb") as f:
                        self.assertEqual(f.read(), new_table[:-len(NEW_END)] + kept_end)
                else:
                    self.assertEqual(left, [])
