#!/usr/bin/env bash
# Configures and builds Trovel into build/ (or $PV_BUILD_DIR) with every core.
# Arguments are target names: without any, everything is built (the tests too);
# with some, only those targets and what they need.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${PV_BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DPV_WERROR=ON
targets=()
if [ $# -gt 0 ]; then
    targets=(--target "$@")
fi
cmake --build "$BUILD_DIR" -j "$(nproc)" "${targets[@]}"
