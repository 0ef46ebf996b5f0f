#!/usr/bin/env bash
# Local files benchmark: the local browser's rows against `ls -lU`, the directory scan against
# `du -s --apparent-size`, one table from one run.
#
#   bash bench/local-bench.sh [RUNS]          (default: 5 runs, the table shows the median)
#
# Works on tmpfs (/dev/shm): a folder of 10,000 and one of 100,000 empty files, and trees of
# 20,000 and 200,000 entries (folders of 999 files of 1 byte). Each run measures both commands of a
# row, the reference first in every other run; wall time (in milliseconds, from the clock around
# the command) and peak RSS (GNU time). Each output goes to a file on tmpfs and is checked: the rows
# of every entry and the ".." row, the lines of ls, the scan's counts against find's.
# The program comes from build/ (or PV_BUILD_DIR); run scripts/build.sh first.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${PV_BUILD_DIR:-$ROOT/build}
TOOL=$BUILD/tests/bin/pv_local_bench
RUNS=${1:-5}
for program in "$TOOL" /usr/bin/time /usr/bin/ls /usr/bin/du; do
    [ -x "$program" ] || { echo "missing $program (build first; scripts/install-deps.sh installs the rest)" >&2; exit 2; }
done

WORK=$(mktemp -d /dev/shm/pv-local-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
# shellcheck source=bench/checks.sh
. "$ROOT/bench/checks.sh"
CHECKS_FAILED=$WORK/checks-failed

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

# Whether the output of one command of a row is what it should be: check KIND FOLDER OUTPUT.
check() {
    local kind=$1 folder=$2 out=$3 entries
    entries=$(find "$folder" -mindepth 1 -maxdepth 1 | wc -l)
    case $kind in
    rows)  # one row per entry and the ".." row first, each with its four texts
        [ "$(wc -l <"$out")" -eq $((entries + 1)) ] && [ "$(head -n 1 "$out" | cut -f1)" = ".." ] &&
            [ "$(awk -F '\t' 'NF != 4' "$out" | wc -l)" -eq 0 ]
        ;;
    ls)  # "total" and one line per entry
        [ "$(wc -l <"$out")" -eq $((entries + 1)) ]
        ;;
    scan)
        [ "$(cat "$out")" = "files=$(find "$folder" -type f | wc -l) folders=$(find "$folder" -mindepth 1 -type d | wc -l) bytes=$(find "$folder" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')" ]
        ;;
    du)
        [ "$(wc -l <"$out")" -eq 1 ]
        ;;
    esac
}

# One run of a command: appends "milliseconds peak_rss_kib" to FILE. run FILE KIND FOLDER COMMAND...
run() {
    local file=$1 kind=$2 folder=$3 start end
    shift 3
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$WORK/rss" "$@" >"$WORK/out"
    end=$(date +%s%N)
    if ! check "$kind" "$folder" "$WORK/out"; then
        check_failed "wrong output of: $* (begins: $(head -n 1 "$WORK/out"))"
    fi
    echo "$(((end - start) / 1000000)) $(tail -n 1 "$WORK/rss")" >>"$file"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

row() {  # label folder ours-kind ref-kind -- ours... -- reference...
    local label=$1 folder=$2 ours_kind=$3 ref_kind=$4 ours=() ref=()
    shift 5
    while [ "$1" != "--" ]; do ours+=("$1"); shift; done
    shift
    ref=("$@")
    rm -f "$WORK/ours" "$WORK/ref"
    for i in $(seq "$RUNS"); do
        if [ $((i % 2)) -eq 0 ]; then
            run "$WORK/ref" "$ref_kind" "$folder" "${ref[@]}"
            run "$WORK/ours" "$ours_kind" "$folder" "${ours[@]}"
        else
            run "$WORK/ours" "$ours_kind" "$folder" "${ours[@]}"
            run "$WORK/ref" "$ref_kind" "$folder" "${ref[@]}"
        fi
    done
    local t1 t2 m1 m2
    t1=$(cut -d' ' -f1 "$WORK/ours" | median)
    t2=$(cut -d' ' -f1 "$WORK/ref" | median)
    m1=$(cut -d' ' -f2 "$WORK/ours" | sort -n | tail -n 1)
    m2=$(cut -d' ' -f2 "$WORK/ref" | sort -n | tail -n 1)
    printf '| %-34s | %7s | %9s | %-24s | %7s | %9s | %6s |\n' "$label" "$t1" "$m1" "${ref[0]##*/} ${ref[1]}" "$t2" "$m2" \
        "$(awk -v a="$t1" -v b="$t2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')"
}

echo "| what | ours ms | ours KiB | reference | ref ms | ref KiB | ratio |"
echo "|---|---|---|---|---|---|---|"
row "browser rows of 10,000 files" "$WORK/flat10k" rows ls -- "$TOOL" list "$WORK/flat10k" -- ls -lU "$WORK/flat10k"
row "browser rows of 100,000 files" "$WORK/flat100k" rows ls -- "$TOOL" list "$WORK/flat100k" -- ls -lU "$WORK/flat100k"
row "scan 20,000 entries" "$WORK/tree20k" scan du -- "$TOOL" scan "$WORK/tree20k" -- du -s --apparent-size "$WORK/tree20k"
row "scan 200,000 entries" "$WORK/tree200k" scan du -- "$TOOL" scan "$WORK/tree200k" -- du -s --apparent-size "$WORK/tree200k"
echo
echo "($RUNS runs each, the reference first in every other run; median wall time, largest peak RSS;"
echo " outputs to tmpfs and checked; $(nproc) cores; load: $(cut -d' ' -f1-3 /proc/loadavg))"
exit_if_checks_failed
