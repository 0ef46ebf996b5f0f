#!/usr/bin/env bash
# Local files benchmark: the local browser's listing against `ls -lU`, the
# directory scan against `du -s --apparent-size`, one table from one run.
#
#   bash bench/local-bench.sh [RUNS]          (default: 5 runs, the table shows the median)
#
# Works on tmpfs (/dev/shm): a folder of 10,000 and one of 100,000 empty files,
# and trees of 20,000 and 200,000 entries (folders of 999 files of 1 byte).
# Wall time and peak RSS come from GNU time. Output is discarded.
# The program comes from build/ (or PV_BUILD_DIR); run scripts/build.sh first.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${PV_BUILD_DIR:-$ROOT/build}
TOOL=$BUILD/bin/pv_local_bench
RUNS=${1:-5}
for program in "$TOOL" /usr/bin/time /usr/bin/ls /usr/bin/du; do
    [ -x "$program" ] || { echo "missing $program (build first; scripts/install-deps.sh installs the rest)" >&2; exit 2; }
done

WORK=$(mktemp -d /dev/shm/pv-local-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

flat() {  # folder count
    mkdir -p "$1"
    (cd "$1" && seq -f 'file-%06g.dat' 1 "$2" | xargs touch)
}
tree() {  # folder folders (each: one folder and 999 files of one byte)
    mkdir -p "$1"
    for d in $(seq -f 'd%04g' 1 "$2"); do
        mkdir "$1/$d"
        (cd "$1/$d" && seq -f 'f%04g' 1 999 | xargs -n 1000 sh -c 'for f; do printf x > "$f"; done' sh)
    done
}
echo "making the trees in $WORK ..." >&2
flat "$WORK/flat10k" 10000
flat "$WORK/flat100k" 100000
tree "$WORK/tree20k" 20
tree "$WORK/tree200k" 200

# median wall seconds and largest peak RSS (KiB) of RUNS runs of a command
measure() {
    local times=() rss=0 line
    for _ in $(seq "$RUNS"); do
        line=$(/usr/bin/time -f '%e %M' "$@" 2>&1 >/dev/null | tail -n 1)
        times+=("${line% *}")
        [ "${line#* }" -gt "$rss" ] && rss=${line#* }
    done
    printf '%s %s\n' "$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (RUNS + 1) / 2 ))p")" "$rss"
}

row() {  # label reference-label ours... -- reference...
    local label=$1; shift
    local ours=() ref=()
    while [ "$1" != "--" ]; do ours+=("$1"); shift; done; shift
    ref=("$@")
    read -r t1 m1 < <(measure "${ours[@]}")
    read -r t2 m2 < <(measure "${ref[@]}")
    printf '| %-28s | %8s | %9s | %-24s | %8s | %9s | %6s |\n' "$label" "$t1" "$m1" "${ref[0]##*/} ${ref[1]}" "$t2" "$m2" \
        "$(awk -v a="$t1" -v b="$t2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')"
}

echo "| what | ours s | ours KiB | reference | ref s | ref KiB | ratio |"
echo "|---|---|---|---|---|---|---|"
row "list 10,000 files" "$TOOL" list "$WORK/flat10k" -- ls -lU "$WORK/flat10k"
row "list 100,000 files" "$TOOL" list "$WORK/flat100k" -- ls -lU "$WORK/flat100k"
row "scan 20,000 entries" "$TOOL" scan "$WORK/tree20k" -- du -s --apparent-size "$WORK/tree20k"
row "scan 200,000 entries" "$TOOL" scan "$WORK/tree200k" -- du -s --apparent-size "$WORK/tree200k"
echo
echo "($RUNS runs each, median wall time, largest peak RSS; tmpfs; $(nproc) cores)"
