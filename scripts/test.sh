#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. The whole run has a
# virtual X server, so window tests (label "gui") and their discovery find a display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
cd build
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$(nproc)"
