#!/usr/bin/env bash
# Starts pv-localservice and the program from an existing build (see run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=$PWD/build/bin

"$BIN/pvgui_app" "$@" &
app=$!
wait $app
