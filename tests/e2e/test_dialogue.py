"""The whole run in a real terminal: questions, answers, coefficients, table,
and the error lines and statuses a user meets."""
import os
import time
import unittest

import ptyrun
from harness import Terminal, crlf
from mnk import TYPICAL_ROWS

TYPICAL = crlf("0 1", "1 3", "2 5")


def table_rows(screen, first):
    """The rows of the screen from the one starting with `first` on."""
    start = next(i for i, row in enumerate(screen) if row.startswith(first))
    return [row for row in screen[start:] if row]


class TypicalRun(unittest.TestCase):
    def test_answers_one_per_line(self):
        with Terminal(TYPICAL) as t:
            t.wait_for("Количество переменных :")
            t.line("3")
            t.wait_for("(1<=m<=2):")
            t.line("1")
            self.assertEqual(t.finish_typical_table(), 0)
            self.assertEqual(t.screen()[:13], TYPICAL_ROWS + [""])
            self.assertEqual(t.stdout(), b"")
            self.assertTrue(t.settings_unchanged())

    def test_answers_typed_ahead_on_one_line(self):
        with Terminal(TYPICAL) as t:
            t.wait_for("Количество переменных :")
            t.line("3 1")
            t.wait_for("Границы Х:")
            screen = t.screen()
            self.assertEqual(screen[1], "Количество переменных :3 1")
            # No Enter echoed after the degree: the next text follows on its row.
            self.assertEqual(screen[2], "Степень полинома (1<=m<=2):Коэффициенты полинома 1 степени:")
            self.assertEqual(screen[3], "    1.0000    2.0000")
            t.line("0 2")
            t.line("1")
            t.wait_for("    2.0000    5.0000")
            t.press("Enter")
            self.assertEqual(t.wait_exit(), 0)


class RowCounts(unittest.TestCase):
    CASES = [
        ("0 1", "0.1", 11, "    1.0000"),
        ("0 5", "2", 4, "    6.0000"),
        ("0 3", "2", 2, "    2.0000"),
        ("0 1", "0.4", 3, "    0.8000"),
        ("1 0", "-0.5", 3, "    0.0000"),
        ("1 0", "0.5", 0, None),
    ]

    def test_row_counts(self):
        for bounds, step, rows, last_x in self.CASES:
            with self.subTest(bounds=bounds, step=step), Terminal(TYPICAL) as t:
                t.wait_for(":")
                t.line("3 1")
                t.line(bounds)
                t.line(step)
                t.wait_for("Шаг Х:")
                t.press("Enter")
                self.assertEqual(t.wait_exit(), 0)
                screen = t.screen()
                step_row = screen.index("Шаг Х:")
                table = [r for r in screen[step_row + 2:] if r]
                self.assertEqual(len(table), rows, screen)
                if last_x:
                    self.assertEqual(table[-1][:10], last_x)


class ErrorStops(unittest.TestCase):
    def message(self, t, code):
        out = t.stdout()
        self.assertRegex(out, rb"^Runtime error %03d at [0-9A-F]{4}:[0-9A-F]{4}!\r\n$" % code)
        return out

    def test_missing_data_file(self):
        for count in ("3", "0"):
            with self.subTest(count=count), Terminal(None, stdout_to_file=False) as t:
                t.wait_for(":")
                t.line(count)
                t.line("1")
                self.assertEqual(t.wait_exit(), 2)
                screen = t.screen()
                row = next(i for i, r in enumerate(screen) if r.startswith("Степень"))
                self.assertRegex(screen[row + 1], r"^Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}!$")
                self.assertTrue(t.settings_unchanged())

    def test_bad_number_right_after_the_degree_question(self):
        with Terminal(TYPICAL, stdout_to_file=False) as t:
            t.wait_for(":")
            t.line("5 x")
            self.assertEqual(t.wait_exit(), 106)
            self.assertRegex(t.screen()[2], r"^Степень полинома \(1<=m<=4\):Runtime error 106 at ")

    def test_value_too_large_for_the_table(self):
        """The stop comes right after the row's x field, by the same
        statement whether it is the table's second row or its 172nd, well
        inside the table: the same location, the rows before it whole."""
        stops = []
        for points, bounds, step, x in (
                (("0 1", "1 1e37"), "0 100", "100", "100"),
                (("0 0", "1 1e36"), "0 200", "1", "171")):
            with self.subTest(x=x), Terminal(crlf(*points), stdout_to_file=False) as t:
                t.wait_for(":")
                t.line("2 1")
                t.line(bounds)
                t.line(step)
                self.assertEqual(t.wait_exit(), 205)
                screen = t.screen()
                at = next(i for i, r in enumerate(screen) if "Runtime error" in r)
                self.assertTrue(screen[at].startswith("%10.4fRuntime error 205 at " % float(x)),
                                screen[at])
                previous = float(x) - float(step)
                self.assertTrue(screen[at - 1].startswith("%10.4f" % previous), screen[at - 1])
                stops.append(screen[at][10:])
        self.assertEqual(stops[0], stops[1])

    def test_lf_line_ends_read_every_point(self):
        with Terminal(b"0 1\n1 3\n2 5\n") as t:
            t.wait_for(":")
            t.line("3 1")
            t.wait_for("Границы Х:")
            self.assertEqual(t.screen()[3], "    1.0000    2.0000")
            t.line("0 0")
            t.line("1")
            t.press("Enter")
            self.assertEqual(t.wait_exit(), 0)

    def test_more_points_than_the_arrays_hold(self):
        data = crlf(*[f"{i} {i}" for i in range(12)])
        with Terminal(data) as t:
            t.wait_for(":")
            t.line("10 1")
            self.assertEqual(t.wait_exit(), 201)
            self.message(t, 201)

    def test_different_statements_give_different_locations(self):
        locations = []
        for answers in ("x", "3 x"):
            with Terminal(TYPICAL) as t:
                t.wait_for(":")
                t.line(answers)
                self.assertEqual(t.wait_exit(), 106)
                locations.append(self.message(t, 106)[21:30])
        self.assertNotEqual(locations[0], locations[1])

class Answers(unittest.TestCase):
    def test_enter_on_an_empty_line_leaves_the_question_waiting(self):
        with Terminal(TYPICAL) as t:
            t.wait_for("Количество переменных :")
            t.press("Enter")
            time.sleep(0.3)
            screen = t.screen()
            self.assertEqual(screen[:3], ["МНК", "Количество переменных :", ""])
            self.assertFalse(any("Степень" in row for row in screen))
            t.line("3 1")
            t.wait_for("Границы Х:")
            # The question is not written again: the answer stands below it.
            self.assertEqual(t.screen()[1:4], [
                "Количество переменных :",
                "3 1",
                "Степень полинома (1<=m<=2):Коэффициенты полинома 1 степени:",
            ])

    def test_a_bad_lower_bound_stops_at_once(self):
        # The upper bound is read in the same statement, which does nothing
        # once the error is pending: no further key is waited for.
        r = ptyrun.run(b"3 1\rx\r", drive=ptyrun.drive_with(TYPICAL))
        self.assertFalse(r.timed_out, r)
        self.assertEqual(r.status, 106, r)
        self.assertTrue(r.stdout.startswith(ptyrun.message(106)), r.stdout)
        self.assertIn("Границы Х:\r\nx\r\n".encode(), r.screen)
        self.assertNotIn("Шаг Х:".encode(), r.screen)


class RunningSum(unittest.TestCase):
    def test_x_is_the_sum_of_the_steps_rounded_one_by_one(self):
        # Near 10^6 a Real48 step is 2^-20: each addition of the stored 0.0001
        # (104.86 steps) rounds up to 105, so after 1000 rows x is
        # 1000000.1001358..., where xLow + 1000 * xStep would be 1000000.1000.
        # (1000000.1 - 1000000) / 0.0001 + 1 is 1001.0038...: 1001 rows.
        r = ptyrun.run(b"3 1\r1000000 1000000.1\r0.0001\r\r", drive=ptyrun.drive_with(TYPICAL))
        self.assertEqual(r.status, 0, r)
        table = r.screen.rsplit("Шаг Х:".encode(), 1)[1]
        rows = [row for row in table.split(b"\r\n") if row.count(b".") == 2]  # x and p(x)
        self.assertEqual(len(rows), 1001)
        self.assertEqual(rows[0], b"1000000.00002000001.0000")
        self.assertEqual(rows[-1], b"1000000.10012000001.2003")


class DataFileBytes(unittest.TestCase):
    def test_a_name_stored_in_code_page_866(self):
        name = os.fsdecode("данные.txt".encode("cp866"))
        r = ptyrun.run(b"3 1\r0 2\r1\r\r", drive=ptyrun.drive_with(TYPICAL, name))
        self.assertEqual(r.status, 0, r)
        self.assertIn(b"    1.0000    2.0000\r\n", r.screen)

    def test_a_real_token_of_65_characters_reads_as_two_numbers(self):
        # The first 64 characters are x of the second point (1), the 65th its
        # y (3); read as one number (13) the points would shift.
        data = crlf("0 1", "0" * 63 + "13", "2 5")
        r = ptyrun.run(b"3 1\r0 2\r1\r\r", drive=ptyrun.drive_with(data))
        self.assertEqual(r.status, 0, r)
        self.assertIn(b"    1.0000    2.0000\r\n", r.screen)


if __name__ == "__main__":
    unittest.main()
