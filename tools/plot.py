#!/usr/bin/python3
"""Makes docs/plot.png: the README's batch example, run for real.

mnk --batch fits a parabola to five points with its answers from a
here-document and writes the table with --table; gnuplot then draws the
points from the data file and the fitted curve from the table file, with
the command the README and the manual page give (here with a size).

Needs gnuplot, from Debian: apt-get install gnuplot-nox
Usage: tools/plot.py [path/to/mnk] [output.png]
"""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SCRIPT = """\
printf '0 1.1\\n1 2.9\\n2 9.2\\n3 19.1\\n4 32.8\\n' > points.txt
"$MNK" --batch --table fit.tsv points.txt <<EOF
5
2
0 4
0.1

EOF
gnuplot -e "set terminal pngcairo size 800,500; set output 'fit.png'; \\
  plot 'points.txt' title 'points' with points pt 7, \\
  'fit.tsv' title 'fit' with lines"
"""


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                             os.path.join(ROOT, "build", "default", "mnk"))
    output = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else
                             os.path.join(ROOT, "docs", "plot.png"))
    with tempfile.TemporaryDirectory(prefix="mnk-plot-") as work:
        subprocess.run(["sh", "-e", "-c", SCRIPT], cwd=work, check=True, stdout=subprocess.DEVNULL,
                       env=dict(os.environ, MNK=binary, LC_ALL="C.UTF-8"))
        os.replace(os.path.join(work, "fit.png"), output)
    print(output)


if __name__ == "__main__":
    main()
