#!/usr/bin/env bash
# Renders each window and dialog headless into build/screenshots/ (or the
# folder given as $1) and prints the files; then once more on a screen of
# 1180x900 into its sub-folder 1180x900/, where every dialog must fit.
# Further arguments name groups to render (default: all).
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
HOMES=$(mktemp -d)
trap 'rm -rf "$HOMES"' EXIT
# Each screen gets a home of its own, so no picture reads or writes the
# user's settings, nor those the other screen's pictures left.
render() {
    local screen=$1 folder=$2
    shift 2
    mkdir -p "$folder" "$HOMES/$screen"
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME HOME="$HOMES/$screen" \
        xvfb-run -a -s "-screen 0 ${screen}x24" "$BUILD_DIR/tests/bin/pv_screenshots" "$folder" "$@"
}
render 1280x1024 "$OUT" "$@"
render 1180x900 "$OUT/1180x900" "$@"
