"""The whole run in a real terminal: questions, answers, coefficients, table,
and the error lines and statuses a user meets."""
import unittest

from harness import Terminal, crlf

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
            t.wait_for("Границы Х:")
            t.line("0 2")
            t.wait_for("Шаг Х:")
            t.line("1")
            t.wait_for("    2.0000    5.0000")
            t.press("Enter")
            self.assertEqual(t.wait_exit(), 0)
            self.assertEqual(t.screen()[:13], [
                "МНК",
                "Количество переменных :3",
                "Степень полинома (1<=m<=2):1",
                "Коэффициенты полинома 1 степени:",
                "    1.0000    2.0000",
                "Границы Х:",
                "0 2",
                "Шаг Х:",
                "1",
                "    0.0000    1.0000",
                "    1.0000    3.0000",
                "    2.0000    5.0000",
                "",
            ])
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
        with Terminal(crlf("0 1", "1 1e37"), stdout_to_file=False) as t:
            t.wait_for(":")
            t.line("2 1")
            t.line("0 100")
            t.line("100")
            self.assertEqual(t.wait_exit(), 205)
            screen = t.screen()
            row = next(r for r in screen if "Runtime error" in r)
            self.assertRegex(row, r"^  100\.0000Runtime error 205 at ")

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


if __name__ == "__main__":
    unittest.main()
