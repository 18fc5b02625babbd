"""The installed program (MNK_BINARY, /usr/bin/mnk from the package) run end
to end in a real terminal: a whole fit from a data file written on Linux,
drive C: named by MNK_DRIVE_C, and the error line of a missing file.

Kept out of tests/e2e: it checks an installed package, not the build tree."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import ptyrun  # noqa: E402
from harness import Terminal  # noqa: E402

LF_DATA = b"0 1\n1 3\n2 5 last point\n"


def whole_run(t):
    t.wait_for("Количество переменных :")
    t.line("3 1")
    return t.finish_typical_table()


class InstalledProgram(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.access(os.environ.get("MNK_BINARY", ""), os.X_OK),
                        "MNK_BINARY must name the installed program")

    def test_fit_from_lf_data_file(self):
        with Terminal(LF_DATA) as t:
            self.assertEqual(whole_run(t), 0)
            screen = t.screen()
            self.assertEqual(screen[3:5], ["    1.0000    2.0000", "Границы Х:"])
            self.assertEqual(screen[8:11], ["    0.0000    1.0000", "    1.0000    3.0000",
                                            "    2.0000    5.0000"])
            self.assertEqual(t.stdout(), b"")
            self.assertTrue(t.settings_unchanged())

    def test_drive_c_from_environment_and_case_of_name(self):
        with ptyrun.temporary_drive(LF_DATA, "ДАННЫЕ.TXT") as drive, \
                Terminal(None, env={"MNK_DRIVE_C": drive}) as t:
            self.assertEqual(whole_run(t), 0)

    def test_missing_data_file(self):
        with Terminal(None) as t:
            t.wait_for("Количество переменных :")
            t.line("3")
            t.line("1")
            self.assertEqual(t.wait_exit(), 2)
            self.assertRegex(t.stdout(), rb"^Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}!\r\n$")
            self.assertTrue(t.settings_unchanged())


if __name__ == "__main__":
    unittest.main(verbosity=2)
