#!/usr/bin/env bash
# Saved-queue benchmark: 1,000 and 10,000 entries (small real files to upload, downloads, "|" in
# names) saved with SaveQueue (its atomic write included) and restored into the model without
# starting transfers, beside one write, fsync and rename of the same bytes in the same folder on
# disk (/var/tmp). Debug lines go to a debug log file as in the program. "first save" writes the
# queue into a store without one; "SaveQueue" is the usual save, over the queue saved before;
# restore reads the store as opened after a restart. Save, restore and plain write are medians of
# five runs. Targets: save <= 3x, restore <= 10x the plain write.
# Build first: cmake --build build --target transfer_queue_bench
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${PV_BUILD_DIR:-$ROOT/build}
WORK=$(mktemp -d /var/tmp/pv-queue-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
"$BUILD/bin/transfer_queue_bench" "$WORK"
