#!/usr/bin/env bash
# Join benchmark: pv-transfer join (JoinParts) against the same steps done by cat, sync, rm and mv.
#
#   bash bench/join-bench.sh [SIZE_MIB] [RUNS] [DISK_DIR]   (defaults: 1024 MiB, 5 runs, $TMPDIR or /var/tmp)
#
# Makes the four parts of a SIZE_MIB MiB download (as the engine plans them: about a quarter
# each) on tmpfs (/dev/shm) and on disk (DISK_DIR), and measures, each RUNS times (median), in
# turn (the order alternates between runs):
#   pv-transfer join TARGET ID SIZE
#   cat p1 p2 p3 >> p0; sync p0; rm p1 p2 p3; mv p0 TARGET; sync FOLDER
# The reference does what the join does: appends, syncs the joined file, removes parts 1-3, renames
# part 0 to the target and syncs the folder. Target: the join within 1.1x the reference's time.
# The parts are made again before each run; every joined file is checked by sha256.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${PV_BUILD_DIR:-$ROOT/build}
TRANSFER=$BUILD/bin/pv-transfer
SIZE_MIB=${1:-1024}
RUNS=${2:-5}
DISK=${3:-${TMPDIR:-/var/tmp}}
[ -x "$TRANSFER" ] || { echo "missing $TRANSFER (run scripts/build.sh)" >&2; exit 2; }

SIZE=$((SIZE_MIB * 1048576))
PART=$((SIZE / 4 + 1))
LAST=$((SIZE - 3 * PART))
SHM=$(mktemp -d /dev/shm/pv-join-bench.XXXXXX)
ONDISK=$(mktemp -d "$DISK/pv-join-bench.XXXXXX")
trap 'rm -rf "$SHM" "$ONDISK"' EXIT
# shellcheck source=bench/checks.sh
. "$ROOT/bench/checks.sh"
CHECKS_FAILED=$SHM/checks-failed
head -c "$SIZE" /dev/urandom >"$SHM/source.bin"
SHA=$(sha256sum "$SHM/source.bin" | cut -d' ' -f1)

make_parts() {
    local dir=$1
    rm -f "$dir"/data.bin*
    local n length
    for n in 0 1 2 3; do
        length=$PART
        [ "$n" -eq 3 ] && length=$LAST
        dd if="$SHM/source.bin" of="$dir/data.bin.k3x9ab.part$n" bs=4M iflag=skip_bytes,count_bytes \
            skip=$((n * PART)) count="$length" status=none
    done
    sync
}
seconds() { awk -v s="$1" -v e="$(date +%s.%N)" 'BEGIN { printf "%.3f\n", e - s }'; }

join_run() {
    local place=$1 dir=$2
    make_parts "$dir"
    start=$(date +%s.%N)
    "$TRANSFER" join "$dir/data.bin" k3x9ab "$SIZE" >/dev/null
    seconds "$start" >>"$SHM/$place.join"
    check "$place" join "$dir"
}
reference_run() {
    local place=$1 dir=$2 p=$2/data.bin.k3x9ab.part
    make_parts "$dir"
    start=$(date +%s.%N)
    cat "${p}1" "${p}2" "${p}3" >>"${p}0"
    sync "${p}0"
    rm "${p}1" "${p}2" "${p}3"
    mv "${p}0" "$dir/data.bin"
    sync "$dir"
    seconds "$start" >>"$SHM/$place.reference"
    check "$place" reference "$dir"
}
check() {
    local place=$1 tool=$2 dir=$3 verdict
    verdict=$(sha256_verdict "$place $tool" "$dir/data.bin" "$SHA")
    if compgen -G "$dir/*.part?" >/dev/null; then
        verdict="$verdict+PARTS-LEFT"
        check_failed "$place $tool: parts left beside the joined file"
    fi
    echo "$verdict" >>"$SHM/$place.$tool.sha"
}

for place in tmpfs disk; do
    dir=$SHM/parts
    [ "$place" = disk ] && dir=$ONDISK
    mkdir -p "$dir"
    for run in $(seq 1 "$RUNS"); do
        echo "$place run $run of $RUNS ..." >&2
        if [ $((run % 2)) -eq 1 ]; then
            join_run "$place" "$dir"
            reference_run "$place" "$dir"
        else
            reference_run "$place" "$dir"
            join_run "$place" "$dir"
        fi
    done
done
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo
echo "Joining four parts of $SIZE_MIB MiB, median of $RUNS runs (seconds); load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %14s %32s %8s   %s\n' "" "pv-transfer" "cat+sync+rm+mv+sync folder" "ratio" "sha256 (pv-transfer / reference)"
for place in tmpfs disk; do
    j=$(median <"$SHM/$place.join")
    r=$(median <"$SHM/$place.reference")
    printf '%-8s %14s %32s %8s   %s/ %s\n' "$place" "$j" "$r" "$(awk -v a="$j" -v b="$r" 'BEGIN { printf "%.2f", a / b }')" \
        "$(sort -u "$SHM/$place.join.sha" | tr '\n' ' ')" "$(sort -u "$SHM/$place.reference.sha" | tr '\n' ' ')"
done
grep -qw discard /proc/mounts && echo "(mounted with discard: $(awk '$4 ~ /discard/ { print $2 }' /proc/mounts | tr '\n' ' '))"
exit_if_checks_failed
