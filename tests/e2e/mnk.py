"""What every harness here runs: the program's binary (MNK_BINARY, else the
default build) and the name of its data file on drive C:, and the rows the
typical run shows. A caller that runs another binary sets mnk.BINARY."""
import os

BINARY = os.environ.get("MNK_BINARY") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "default", "mnk")
DATA_NAME = "данные.txt"

TYPICAL_ROWS = [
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
]
"""The rows the typical run shows: the points (0, 1), (1, 3), (2, 5), the
answers 3, 1, "0 2" and 1 each on its own line, the coefficients and the
table."""
