#!/usr/bin/env bash
# Parts benchmark: pv-transfer in four parts and in one against aria2c and curl, on loopback.
#
#   bash bench/parts-bench.sh [SIZE_MIB] [RUNS] [CAP]     (defaults: 1024 MiB, 5 runs, 20m)
#
# Makes SIZE_MIB MiB of random bytes on tmpfs (/dev/shm), serves them with nginx over TLS (the
# local service's test certificate) and measures, each RUNS times (the table shows the median):
#   pv-transfer --parts 4 (until the joined file is in place), aria2c -x4 -s4 -k1M,
#   pv-transfer --parts 1, curl -o
# (the order of the tools alternates between runs)
# with wall time, user+sys CPU and peak RSS (GNU time) and the sha256 of what arrived; then the
# same again from an nginx whose limit_rate caps every connection at CAP bytes/s (nginx units).
# A row fetches the same four ranges as the engine's parts with four curl processes at once into
# four files (no join): what a fixed four-way split reaches on this machine; the time of each range
# is kept too; pv-transfer reports how long its join took, and the capped four parts are also compared
# without it. Targets: four parts at least as fast as aria2c; capped, four parts gain over one part
# at least what the four curl ranges gain over curl -o in the same run.
# The programs come from build/ (or PV_BUILD_DIR); run scripts/build.sh first.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${PV_BUILD_DIR:-$ROOT/build}
TRANSFER=$BUILD/bin/pv-transfer
SERVICE=$BUILD/bin/pv-localservice
SIZE_MIB=${1:-1024}
RUNS=${2:-5}
CAP=${3:-20m}

for program in "$TRANSFER" "$SERVICE" /usr/sbin/nginx /usr/bin/curl /usr/bin/aria2c /usr/bin/time; do
    [ -x "$program" ] || { echo "missing $program (build first; scripts/install-deps.sh installs the rest)" >&2; exit 2; }
done

WORK=$(mktemp -d /dev/shm/pv-parts-bench.XXXXXX)
# shellcheck source=bench/checks.sh
. "$ROOT/bench/checks.sh"
CHECKS_FAILED=$WORK/checks-failed
NGINX_PID=
SERVICE_PID=
cleanup() {
    [ -n "$SERVICE_PID" ] && kill "$SERVICE_PID" 2>/dev/null && wait "$SERVICE_PID" 2>/dev/null
    [ -n "$NGINX_PID" ] && kill "$NGINX_PID" 2>/dev/null && wait "$NGINX_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK/www" "$WORK/tmp" "$WORK/tls" "$WORK/out" "$WORK/times"

echo "making $SIZE_MIB MiB of random bytes in $WORK ..." >&2
head -c $((SIZE_MIB * 1048576)) /dev/urandom >"$WORK/www/data.bin"
SIZE=$((SIZE_MIB * 1048576))
SHA=$(sha256sum "$WORK/www/data.bin" | cut -d' ' -f1)

free_port() {
    local port
    while :; do
        port=$((20000 + RANDOM % 40000))
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
    done
}
wait_for_port() {
    for _ in $(seq 1 200); do
        (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
        sleep 0.05
    done
    echo "nothing listens on port $1" >&2
    exit 1
}

# The local service only makes the test CA and the certificate that nginx serves.
"$SERVICE" --tls-dir "$WORK/tls" >"$WORK/service.out" 2>&1 &
SERVICE_PID=$!
for _ in $(seq 1 200); do
    grep -q '^port=' "$WORK/service.out" && break
    sleep 0.05
done
kill "$SERVICE_PID" 2>/dev/null || true
wait "$SERVICE_PID" 2>/dev/null || true
SERVICE_PID=
CA=$WORK/tls/ca.pem
[ -f "$CA" ] || { cat "$WORK/service.out" >&2; exit 1; }

PORT=$(free_port)
CAPPED_PORT=$(free_port)
server_block() {
    printf '  server {\n    listen 127.0.0.1:%s ssl;\n    ssl_certificate %s;\n    ssl_certificate_key %s;\n    root %s;\n    %s\n  }\n' \
        "$1" "$WORK/tls/server.pem" "$WORK/tls/server.key" "$WORK/www" "$2"
}
{
    printf 'daemon off;\nmaster_process off;\nworker_processes 1;\npid %s/nginx.pid;\nerror_log %s/error.log;\n' "$WORK" "$WORK"
    printf 'events { worker_connections 64; }\nhttp {\n  access_log off;\n  sendfile on;\n'
    for t in client_body proxy fastcgi uwsgi scgi; do printf '  %s_temp_path %s/tmp;\n' "$t" "$WORK"; done
    server_block "$PORT" ""
    server_block "$CAPPED_PORT" "limit_rate $CAP;"
    printf '}\n'
} >"$WORK/nginx.conf"
/usr/sbin/nginx -e "$WORK/error.log" -p "$WORK" -c "$WORK/nginx.conf" >"$WORK/nginx.out" 2>&1 &
NGINX_PID=$!
wait_for_port "$PORT"
wait_for_port "$CAPPED_PORT"

measure() {
    local label=$1
    shift
    if ! /usr/bin/time -f "%e %U %S %M" -o "$WORK/time.txt" "$@" >"$WORK/cmd.out" 2>"$WORK/cmd.err"; then
        echo "failed: $*" >&2
        cat "$WORK/cmd.out" "$WORK/cmd.err" >&2
        exit 1
    fi
    awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$WORK/time.txt" >>"$WORK/times/$label"
}
check_sha() {
    local label=$1 file=$2
    sha256_verdict "$label" "$file" "$SHA" >>"$WORK/times/$label.sha"
    rm -f "$WORK/out/"*
}

# Four curl processes, one per part range as the engine plans them (a quarter plus one byte each);
# each writes its own time to out/tN.
ranges_command() {
    local url=$1 part=$((SIZE / 4 + 1)) n first last command=""
    for n in 0 1 2 3; do
        first=$((n * part))
        last=$(((n + 1) * part - 1))
        [ "$n" -eq 3 ] && last=$((SIZE - 1))
        command+="curl -sS --fail --cacert '$CA' -r $first-$last -o '$WORK/out/r$n' -w '%{time_total}\\n' '$url' >'$WORK/out/t$n' & pids+=(\$!); "
    done
    # Each process is waited for by its id: one that failed fails the row, however they end.
    echo "pids=(); ${command}for pid in \"\${pids[@]}\"; do wait \"\$pid\" || exit 1; done"
}

run_set() {
    local prefix=$1 url=$2 tool tools
    for run in $(seq 1 "$RUNS"); do
        echo "$prefix run $run of $RUNS ..." >&2
        # The order of the tools alternates between runs, so that none always follows the same one.
        tools="parts4 aria2c parts1 curl ranges4"
        [ $((run % 2)) -eq 0 ] && tools="ranges4 curl parts1 aria2c parts4"
        for tool in $tools; do
            case $tool in
            parts4 | parts1)
                measure "${prefix}_$tool" "$TRANSFER" --cafile "$CA" download --url "$url" --size "$SIZE" \
                    -d "$WORK/out" --parts "${tool#parts}"
                # The wall time without the join at the end, which the curl ranges do not do.
                join=$(sed -n 's/^join_seconds=//p' "$WORK/cmd.out")
                tail -n 1 "$WORK/times/${prefix}_$tool" |
                    awk -v j="${join:-0}" '{ printf "%.3f %.3f\n", $1 - j, j }' >>"$WORK/times/${prefix}_$tool.nojoin"
                check_sha "${prefix}_$tool" "$WORK/out/data.bin"
                ;;
            aria2c)
                measure "${prefix}_$tool" aria2c -q -x4 -s4 -k1M --ca-certificate="$CA" --allow-overwrite=true \
                    --file-allocation=none -d "$WORK/out" -o data.bin "$url"
                check_sha "${prefix}_$tool" "$WORK/out/data.bin"
                ;;
            curl)
                measure "${prefix}_$tool" curl -sS --fail --cacert "$CA" -o "$WORK/out/data.bin" "$url"
                check_sha "${prefix}_$tool" "$WORK/out/data.bin"
                ;;
            ranges4)
                measure "${prefix}_$tool" bash -c "$(ranges_command "$url")"
                # The fastest and the slowest range of this run.
                cat "$WORK/out/t0" "$WORK/out/t1" "$WORK/out/t2" "$WORK/out/t3" | sort -n |
                    awk 'NR == 1 { f = $1 } END { print f, $1 }' >>"$WORK/times/${prefix}_ranges4.each"
                cat "$WORK/out/r0" "$WORK/out/r1" "$WORK/out/r2" "$WORK/out/r3" >"$WORK/out/data.bin"
                check_sha "${prefix}_$tool" "$WORK/out/data.bin"
                ;;
            esac
        done
    done
}
# The certificate names 127.0.0.1, so every tool reaches nginx without name resolution.
run_set free "https://127.0.0.1:$PORT/data.bin"
run_set capped "https://127.0.0.1:$CAPPED_PORT/data.bin"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column_median() { awk -v c="$2" '{ print $c }' "$WORK/times/$1" | median; }
row() {
    local label=$1 text=$2 wall cpu rss sha
    wall=$(column_median "$label" 1)
    cpu=$(column_median "$label" 2)
    rss=$(column_median "$label" 3)
    sha=$(sort -u "$WORK/times/$label.sha" | tr '\n' ' ')
    printf '%-36s %9.2f %12.2f %14.1f   %s\n' "$text" "$wall" "$cpu" "$(echo "$rss" | awk '{ print $1 / 1024 }')" "$sha"
}
speedup() { awk -v a="$(column_median "$1" 1)" -v b="$(column_median "$2" 1)" 'BEGIN { printf "%.2f", b / a }'; }

echo
echo "Downloads of $SIZE_MIB MiB from nginx on loopback (TLS), median of $RUNS runs; $(nproc) cores; load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-36s %9s %12s %14s   %s\n' "" "wall s" "user+sys s" "peak RSS MiB" "sha256"
for prefix in free capped; do
    [ "$prefix" = capped ] && echo "-- each connection capped at $CAP/s by nginx"
    row "${prefix}_parts4" "pv-transfer, four parts"
    row "${prefix}_parts1" "pv-transfer, one part"
    row "${prefix}_aria2c" "aria2c -x4 -s4 -k1M"
    row "${prefix}_curl" "curl -o"
    row "${prefix}_ranges4" "four curl ranges at once, no join"
done
each() { awk -v c="$2" '{ print $c }' "$WORK/times/$1.each" | median; }
nojoin() { awk -v c="$2" '{ print $c }' "$WORK/times/$1.nojoin" | median; }
nojoin_speedup() { awk -v a="$(nojoin "$1" 1)" -v b="$(nojoin "$2" 1)" 'BEGIN { printf "%.2f", b / a }'; }
echo
echo "four parts vs aria2c (speed): $(speedup free_parts4 free_aria2c)x uncapped, $(speedup capped_parts4 capped_aria2c)x capped (target >= 1)"
echo "uncapped: one part vs four parts (speed): $(speedup free_parts1 free_parts4)x"
echo "capped: four parts vs one part (speed): $(speedup capped_parts4 capped_parts1)x;" \
    "four curl ranges vs curl -o: $(speedup capped_ranges4 capped_curl)x (target: four parts >= the curl ranges)"
echo "capped: the join of four parts $(nojoin capped_parts4 2) s, of one part $(nojoin capped_parts1 2) s;" \
    "without them, four parts vs one part (speed): $(nojoin_speedup capped_parts4 capped_parts1)x (the curl ranges join nothing)"
echo "capped: one stream (curl -o) $(column_median capped_curl 1) s; of the four ranges (median of runs)" \
    "the fastest $(each capped_ranges4 1) s, the slowest $(each capped_ranges4 2) s"
exit_if_checks_failed
