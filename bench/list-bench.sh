#!/usr/bin/env bash
# Transfer list benchmark: 10,000 rows (or $1) added without file access, redrawn, scrolled page
# by page, shared with 10 running, deleted; beside a bare virtual wxListCtrl over a vector of the
# same texts, in one run on a virtual display. Targets: redraw and scroll <= 1.5x the bare list,
# add and delete <= 5x. Build first: cmake --build build --target transfer_list_bench
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${PV_BUILD_DIR:-$ROOT/build}
HOME_DIR=$(mktemp -d)
trap 'rm -rf "$HOME_DIR"' EXIT
HOME=$HOME_DIR XDG_CONFIG_HOME=$HOME_DIR/.config \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$BUILD/bin/transfer_list_bench" "${1:-10000}"
