#!/usr/bin/env bash
# Saved-queue benchmark: 1,000 and 10,000 entries (small real files to upload, downloads, "|" in
# names) saved with SaveQueue (its atomic write and folder fsync included) and restored into the
# model without starting transfers, each beside a reference doing the same work plainly in the same
# folder on disk (/var/tmp): for the save, one write of the same bytes + fsync + rename + folder
# fsync; for the restore, one read of the same file split into lines and fields. Debug lines go to
# a debug log file as in the program. "first save" writes the queue into a store without one;
# "SaveQueue" is the usual save, over the queue saved before; restore reads the store as opened
# after a restart. Every figure is the median of five runs, program and reference alternating
# which goes first. Targets: save <= 3x, restore <= 10x their references.
# Build first: cmake --build build --target transfer_queue_bench
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${PV_BUILD_DIR:-$ROOT/build}
WORK=$(mktemp -d /var/tmp/pv-queue-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
"$BUILD/bin/transfer_queue_bench" "$WORK"
