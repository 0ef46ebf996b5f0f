# Sourced by the benchmarks. A failed check of a result (a sha256, an output)
# is said at once and recorded, and the bench goes on, so that its table is
# printed whole with the verdicts in it; after the table, exit_if_checks_failed
# ends the bench with status 1 when any check failed. A figure measured on a
# wrong result is no figure: the status must not say otherwise.
# Set CHECKS_FAILED to a file in the bench's work folder before the first check.

# check_failed TEXT: records a failed check.
check_failed() {
    echo "check failed: $*" >&2
    echo "$*" >>"$CHECKS_FAILED"
}
# sha256_verdict WHAT FILE WANT: prints "ok" when FILE's sha256 is WANT, else
# "DIFFERENT" and records the failed check.
sha256_verdict() {
    if [ "$(sha256sum "$2" | cut -d' ' -f1)" = "$3" ]; then
        echo ok
    else
        check_failed "$1: the sha256 of $2 is not that of its source"
        echo DIFFERENT
    fi
}
exit_if_checks_failed() {
    [ -s "$CHECKS_FAILED" ] || return 0
    echo >&2
    echo "$(wc -l <"$CHECKS_FAILED") check(s) of the results failed; the figures above are not valid:" >&2
    sed 's/^/  /' "$CHECKS_FAILED" >&2
    exit 1
}
