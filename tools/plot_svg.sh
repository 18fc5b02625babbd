#!/bin/sh
# docs/plot.svg: the program's own picture of the sample (data/данные.txt,
# 5 points, degree 2, the table from 0 to 4 by 0.5), drawn by a batch run.
# The end-to-end test test_plot_file holds the file to what the program
# draws. Usage: tools/plot_svg.sh [path/to/mnk]
set -eu
cd "$(dirname "$0")/.."
binary=$(realpath "${1:-build/default/mnk}")
cd data
unset MNK_DRIVE_C  # drive C: is data/ itself
printf '\n' | "$binary" --batch --points 5 --degree 2 --bounds '0 4' --step 0.5 --plot ../docs/plot.svg >/dev/null
