#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for SECONDS each on its corpus (the seeds in
# tests/fuzz/corpus/NAME, read-only, and a working copy that grows), at most JOBS at a time.
# Fails when a target crashes, a sanitizer reports or a promise (a round trip) breaks; the input
# that did it is kept as OUT/crash-NAME-* (add it to the corpus, then mend the fault).
# Every target with a seed corpus runs. Prints each target's runs and its coverage at the end: the
# code edges ("cov") and the features ("ft") libFuzzer counted.
#   tests/fuzz/run.sh BUILD_DIR SECONDS [OUT]      (PV_FUZZ_JOBS: parallel targets, default nproc)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=$1
SECONDS_EACH=$2
OUT=${3:-$BUILD_DIR/fuzz-out}
JOBS=${PV_FUZZ_JOBS:-$(nproc)}
mapfile -t TARGETS < <(find tests/fuzz/corpus -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)
for name in "${TARGETS[@]}"; do
    if [ ! -x "$BUILD_DIR/tests/bin/$name" ]; then
        echo "fuzz: $name has a seed corpus but was not built in $BUILD_DIR" >&2
        exit 1
    fi
done
for built in "$BUILD_DIR"/tests/bin/fuzz_*; do
    if [ -x "$built" ] && [ ! -d "tests/fuzz/corpus/$(basename "$built")" ]; then
        echo "fuzz: $(basename "$built") has no seed corpus in tests/fuzz/corpus" >&2
        exit 1
    fi
done

mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
run_one() {
    local name=$1 seconds=$2 out=$3 build=$4
    local work="$out/corpus-$name"
    mkdir -p "$work"
    local status=0
    "$build/tests/bin/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="$out/crash-$name-" "$work" "tests/fuzz/corpus/$name" \
        >"$out/$name.log" 2>&1 || status=$?
    local runs cov ft
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$name.log" | tail -n 1)
    cov=$(grep -o 'cov: [0-9]*' "$out/$name.log" | tail -n 1 | cut -d' ' -f2)
    ft=$(grep -o 'ft: [0-9]*' "$out/$name.log" | tail -n 1 | cut -d' ' -f2)
    printf '%-28s %12s runs  cov %6s  ft %7s  %s\n' "$name" "${runs:-?}" "${cov:-?}" "${ft:-?}" \
        "$([ "$status" = 0 ] && echo ok || echo "FAILED ($status)")"
    return "$status"
}
export -f run_one

echo "Fuzzing ${#TARGETS[@]} targets for ${SECONDS_EACH}s each, $JOBS at a time (logs in $OUT)"
status=0
printf '%s\n' "${TARGETS[@]}" |
    xargs -P "$JOBS" -I{} bash -c 'run_one "$@"' _ {} "$SECONDS_EACH" "$OUT" "$BUILD_DIR" || status=$?
if [ "$status" != 0 ]; then
    for log in "$OUT"/*.log; do
        if grep -q -E 'ERROR: (AddressSanitizer|libFuzzer|UndefinedBehaviorSanitizer)|broken promise|runtime error' "$log"; then
            echo "--- $log" >&2
            grep -E -A20 'ERROR:|broken promise|runtime error' "$log" | head -n 60 >&2
        fi
    done
    echo "fuzz: a target failed; its input is in $OUT/crash-*" >&2
fi
exit "$status"
