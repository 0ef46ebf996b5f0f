#!/usr/bin/env bash
# The browser view over generated items (10 % folders, mixed-case names and
# extensions) against plain structs sorted with std::sort by the same keys.
# Usage: bash bench/browser-bench.sh [COUNT...]   (default: 10000 100000)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${PV_BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DPV_WERROR=ON > /dev/null
fi
cmake --build "$BUILD_DIR" --target browser_bench > /dev/null
HOME_DIR=$(mktemp -d)
trap 'rm -rf "$HOME_DIR"' EXIT
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$HOME_DIR" \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$BUILD_DIR/tests/bin/browser_bench" "$@"
