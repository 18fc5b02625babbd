"""The same keys through a terminal run and through a batch run give the
same picture: the terminal's final screen, row for row, is the batch run's
standard output."""
import time
import unittest

from batch import TYPICAL, run
from harness import Terminal

# (name, data file, keys in pieces typed with a pause between them: a lone
# Esc on the terminal is told from a sequence by the pause, and a break is
# only sure to come after a key that was typed before it).
CASES = [
    ("answers on separate lines", TYPICAL, [b"3\r", b"1\r", b"0 2\r", b"1\r", b"\r"]),
    ("answers typed ahead", TYPICAL, [b"3 1 0 2 1\r", b"\r"]),
    ("CR LF", TYPICAL, [b"3 1\r\n", b"0 2\r\n1\r\n", b"\r\n"]),
    ("Backspace, DEL and Ctrl-A", TYPICAL, [b"3 1\r", b"0 9\x010 2\r", b"5\x08\x7f1\r", b"\r"]),
    ("Esc", TYPICAL, [b"3 1\r", b"55\x1b", b"0 2\r", b"1\r", b"\r"]),
    ("a cursor key", TYPICAL, [b"3 1\r", b"0 2\x1b[D\r", b"1\r", b"\r"]),
    ("Ctrl-D", TYPICAL, [b"3 1\r", b"1 2\r", b"\x04\r", b"\r"]),
    ("Ctrl-F", TYPICAL, [b"3 1\r", b"1 2\r", b"\x06\r", b"\r"]),
    ("Ctrl-Break", TYPICAL, [b"3 1\r", b"0 2\r", b"1", b"\x03"]),
    ("a line over 126 characters", TYPICAL, [b"1" * 130 + b"\r"]),
    ("Cyrillic", TYPICAL, ["Д\r".encode()]),
    ("no data file", None, [b"3 1\r"]),
    ("a value too large mid-table", b"0 1\r\n1 1e37\r\n", [b"2 1\r", b"0 100\r", b"100\r"]),
    ("a bad number after the degree", TYPICAL, [b"5 x\r"]),
]


def trimmed(rows):
    rows = list(rows)
    while rows and not rows[-1]:
        rows.pop()
    return rows


def terminal_picture(data, pieces):
    with Terminal(data, stdout_to_file=False) as t:
        t.wait_for("Количество переменных :")
        for piece in pieces:
            t.send_bytes(piece)
            time.sleep(0.15)
        status = t.wait_exit()
        return status, trimmed(t.screen())


class SamePicture(unittest.TestCase):
    def test_every_case(self):
        for name, data, pieces in CASES:
            with self.subTest(name):
                status, screen = terminal_picture(data, pieces)
                r = run(b"".join(pieces), data=data)
                self.assertEqual(screen[0], "МНК")
                self.assertEqual(r.status, status)
                self.assertEqual(trimmed(r.rows), screen)


if __name__ == "__main__":
    unittest.main()
