#!/usr/bin/env bash
# Transfer list benchmark: 10,000 rows (or $1) added (downloads into an empty folder, no file
# read), redrawn, scrolled page by page, shared with 10 transfers running on a stand-in host
# (checked: 10 run and the budget limits them), deleted until every row and transfer is released;
# then the same number of rows restored from a saved queue (half uploads of small files, half
# downloads) and painted, their heap beside that of a bare list holding the same texts. Beside a
# bare virtual wxListCtrl over a vector of the same texts (the same size on screen, the same row
# pictures and column widths), in one run on a virtual display, the two in alternating order,
# median of 5 runs (or $2). Each list counts the rows it was asked the text of: the command fails
# when a redraw or scroll painted no rows, the share did not have 10 running or a restore missed rows.
# Targets: redraw and scroll <= 1.5x the bare list, add <= 5x, delete with the release <= 5x,
# the restored rows' heap <= 2x.
# Build first: cmake --build build --target transfer_list_bench
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${PV_BUILD_DIR:-$ROOT/build}
HOME_DIR=$(mktemp -d)
trap 'rm -rf "$HOME_DIR"' EXIT
echo "load: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores"
HOME=$HOME_DIR XDG_CONFIG_HOME=$HOME_DIR/.config \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$BUILD/tests/bin/transfer_list_bench" "${1:-10000}" "${2:-5}"
