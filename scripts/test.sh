#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first those that need
# no display, then the window tests under a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
cd build
jobs=$(nproc)
ctest --output-on-failure -j "$jobs" -LE gui
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$jobs" -L gui
