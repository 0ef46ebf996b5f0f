#!/usr/bin/env bash
# Installs what is missing, builds, starts the local stand-in service with a demo
# account and starts Trovel against it. Without a display the program runs under
# a virtual X server and a screenshot of its window is written.
# Only the programs it runs are built (scripts/test.sh builds the rest, the tests,
# into the same build folder).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh pvgui_app parcelvia-trovel keywright pv-localservice pv-protect
exec bash scripts/run-local.sh "$@"
