#!/usr/bin/env bash
# Saved-queue benchmark: 1,000 and 10,000 entries (small real files to upload, downloads, "|" in
# names) saved with SaveQueue (its atomic write and folder fsync included) and restored into the
# model without starting transfers, each beside a reference doing the same work plainly in the same
# folder on disk (/var/tmp): for a save, one write of the same bytes + fsync + rename + folder
# fsync; for the restore, one read of the same file split into lines and fields and a plain row
# record (the 18 fields) built from each entry. Debug lines go to a debug log file as in the
# program. "first save" writes the queue into a store without one; "SaveQueue" is the usual save,
# over the queue saved before; "first save after a restore" saves the rows just restored, every
# entry made anew; restore reads the store as opened after a restart. The restore's own share that
# no restore can leave out is timed apart: each upload's source looked at, opened and closed.
# Every figure is the median of five runs, program and reference alternating which goes first.
# Targets: each save <= 3x, restore <= 3x their references.
# Build first: cmake --build build --target transfer_queue_bench
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${PV_BUILD_DIR:-$ROOT/build}
WORK=$(mktemp -d /var/tmp/pv-queue-bench.XXXXXX)
echo "load: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores"
trap 'rm -rf "$WORK"' EXIT
"$BUILD/tests/bin/transfer_queue_bench" "$WORK"
