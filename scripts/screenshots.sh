#!/usr/bin/env bash
# Renders each window and dialog headless into build/screenshots/ (or the
# folder given as $1) and prints the files. Further arguments name groups
# to render (default: all).
# With --readme as the only argument, refreshes the README's picture
# docs/main-window.png: the real program through the run command's headless
# path, logged in to the local service with an upload running.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--readme" ]; then
    cmake --build "${PV_BUILD_DIR:-build}" --target pvgui_app parcelvia-trovel pv-localservice pv-protect > /dev/null
    OUT_DIR=$(mktemp -d)
    PV_SCREENSHOT=$OUT_DIR/trovel.png bash scripts/run-local.sh --readme > "$OUT_DIR/run.out" ||
        { cat "$OUT_DIR/run.out" >&2; exit 1; }
    mkdir -p docs
    cp "$OUT_DIR/trovel-transfer-running.png" docs/main-window.png
    rm -rf "$OUT_DIR"
    echo docs/main-window.png
    exit 0
fi
BUILD_DIR=${PV_BUILD_DIR:-build}
OUT=${1:-$BUILD_DIR/screenshots}
shift || true
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DPV_WERROR=ON > /dev/null
fi
cmake --build "$BUILD_DIR" --target pv_screenshots > /dev/null
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
# A home of its own, so no picture reads or writes the user's settings.
HOME_DIR=$(mktemp -d)
trap 'rm -rf "$HOME_DIR"' EXIT
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME HOME="$HOME_DIR" \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$BUILD_DIR/bin/pv_screenshots" "$OUT" "$@"
