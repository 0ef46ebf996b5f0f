#!/usr/bin/env bash
# Configures and builds Trovel into build/ (or $PV_BUILD_DIR) with every core.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${PV_BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DPV_WERROR=ON "$@"
cmake --build "$BUILD_DIR" -j "$(nproc)"
