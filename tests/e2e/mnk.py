"""What every harness here runs: the program's binary (MNK_BINARY, else the
default build) and the name of its data file on drive C:. A caller that runs
another binary sets mnk.BINARY."""
import os

BINARY = os.environ.get("MNK_BINARY") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "default", "mnk")
DATA_NAME = "данные.txt"
