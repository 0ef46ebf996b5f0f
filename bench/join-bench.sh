#!/usr/bin/env bash
# Join benchmark: pv-transfer join (JoinParts) against cat and sync.
#
#   bash bench/join-bench.sh [SIZE_MIB] [RUNS] [DISK_DIR]   (defaults: 1024 MiB, 5 runs, $TMPDIR or /var/tmp)
#
# Makes the four parts of a SIZE_MIB MiB download (as the engine plans them: about a quarter
# each) on tmpfs (/dev/shm) and on disk (DISK_DIR), and measures, each RUNS times (median):
#   pv-transfer join TARGET ID SIZE    against    cat p1 p2 p3 >> p0; sync p0
# Target: the join within 1.1x the time of cat + sync. The parts are made again before each run.
# A third column (not the target's reference) adds the removal of parts 1-3 to cat + sync, which the
# join also does: on a file system mounted with "discard" that removal is a large share of the time.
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

for place in tmpfs disk; do
    dir=$SHM
    [ "$place" = disk ] && dir=$ONDISK
    for run in $(seq 1 "$RUNS"); do
        echo "$place run $run of $RUNS ..." >&2
        make_parts "$dir"
        start=$(date +%s.%N)
        "$TRANSFER" join "$dir/data.bin" k3x9ab "$SIZE" >/dev/null
        seconds "$start" >>"$SHM/$place.join"
        if [ "$(sha256sum "$dir/data.bin" | cut -d' ' -f1)" = "$SHA" ]; then echo ok; else echo DIFFERENT; fi >>"$SHM/$place.sha"
        make_parts "$dir"
        start=$(date +%s.%N)
        cat "$dir/data.bin.k3x9ab.part1" "$dir/data.bin.k3x9ab.part2" "$dir/data.bin.k3x9ab.part3" \
            >>"$dir/data.bin.k3x9ab.part0"
        sync "$dir/data.bin.k3x9ab.part0"
        seconds "$start" >>"$SHM/$place.cat"
        make_parts "$dir"
        start=$(date +%s.%N)
        cat "$dir/data.bin.k3x9ab.part1" "$dir/data.bin.k3x9ab.part2" "$dir/data.bin.k3x9ab.part3" \
            >>"$dir/data.bin.k3x9ab.part0"
        sync "$dir/data.bin.k3x9ab.part0"
        rm "$dir/data.bin.k3x9ab.part1" "$dir/data.bin.k3x9ab.part2" "$dir/data.bin.k3x9ab.part3"
        seconds "$start" >>"$SHM/$place.catrm"
    done
done
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo
echo "Joining four parts of $SIZE_MIB MiB, median of $RUNS runs (seconds)"
printf '%-8s %14s %14s %8s %18s   %s\n' "" "pv-transfer" "cat + sync" "ratio" "cat + sync + rm" "sha256"
for place in tmpfs disk; do
    j=$(median <"$SHM/$place.join")
    c=$(median <"$SHM/$place.cat")
    r=$(median <"$SHM/$place.catrm")
    printf '%-8s %14s %14s %8s %18s   %s\n' "$place" "$j" "$c" "$(awk -v a="$j" -v b="$c" 'BEGIN { printf "%.2f", a / b }')" \
        "$r" "$(sort -u "$SHM/$place.sha" | tr '\n' ' ')"
done
grep -qw discard /proc/mounts && echo "(mounted with discard: $(awk '$4 ~ /discard/ { print $2 }' /proc/mounts | tr '\n' ' '))"
true
