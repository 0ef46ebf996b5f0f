#!/usr/bin/env bash
# The fuzz targets of tests/fuzz, each for MINUTES minutes on its corpus (CI runs them for 15 s); for
# each target it prints the runs made and the coverage reached (code edges "cov", features "ft").
# A crash found here is kept as build-fuzz/fuzz-long/crash-NAME-*: copy it into
# tests/fuzz/corpus/NAME (so that every later run repeats it), add a test that shows the fault, and
# mend it. The grown working corpora stay in build-fuzz/fuzz-long/corpus-NAME.
# Usage: bash bench/fuzz.sh MINUTES   (PV_FUZZ_JOBS: targets at a time, default nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
MINUTES=${1:?usage: bench/fuzz.sh MINUTES}
BUILD_DIR=${PV_FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DPV_FUZZ=ON -DPV_BUILD_TESTS=OFF > /dev/null
cmake --build "$BUILD_DIR" -j "${PV_BUILD_JOBS:-3}" --target fuzz_targets > /dev/null
exec bash tests/fuzz/run.sh "$BUILD_DIR" "$((MINUTES * 60))" "$BUILD_DIR/fuzz-long"
