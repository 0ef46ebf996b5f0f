#!/usr/bin/env bash
# Throttle benchmark: pv-transfer's queue under one download budget, beside curl and aria2c
# limited to the same rate, all against nginx over TLS on loopback.
#
#   bash bench/throttle-bench.sh [SECONDS] [BUDGETS_KIB] [COUNTS]
#        defaults: 60 s, "100 1024 10240" KiB/s, "1 2 3" downloads at once
#
# For each budget and number of downloads, each tool runs SECONDS seconds while the bytes that
# arrived are sampled every 100 ms (sizes of everything in its download folder). The table gives
# the mean rate over the run and the worst 2-second window, as multiples of the budget (targets:
# mean within 0.95-1.05, worst window <= 1.10). Then pv-transfer is paused and stopped while
# throttled: the time from the "pause" (and "stop") line until no byte arrives any more.
# Programs come from build/ (or PV_BUILD_DIR); run scripts/build.sh first.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${PV_BUILD_DIR:-$ROOT/build}
PVT=$BUILD/bin/pv-transfer
SERVICE=$BUILD/bin/pv-localservice
SECONDS_EACH=${1:-60}
BUDGETS=${2:-"100 1024 10240"}
COUNTS=${3:-"1 2 3"}

for program in "$PVT" "$SERVICE" /usr/sbin/nginx /usr/bin/curl /usr/bin/aria2c python3; do
    command -v "$program" >/dev/null || { echo "missing $program" >&2; exit 2; }
done

WORK=$(mktemp -d /dev/shm/pv-throttle.XXXXXX)
NGINX_PID=
cleanup() {
    [ -n "$NGINX_PID" ] && kill "$NGINX_PID" 2>/dev/null && wait "$NGINX_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK/www" "$WORK/tmp" "$WORK/tls"

# Files big enough that no run ends before its time: 3 × 10 MiB/s × SECONDS.
SIZE_MIB=$(( (SECONDS_EACH * 12) + 16 ))
for i in 1 2 3; do
    head -c $((SIZE_MIB * 1048576)) /dev/zero >"$WORK/www/f$i.bin"
done
FILE_BYTES=$((SIZE_MIB * 1048576))

# The local service makes the test CA and a certificate for fs1.localhost.
"$SERVICE" --tls-dir "$WORK/tls" >"$WORK/service.out" 2>&1 &
SERVICE_PID=$!
for _ in $(seq 1 200); do grep -q '^port=' "$WORK/service.out" && break; sleep 0.05; done
kill "$SERVICE_PID"; wait "$SERVICE_PID" 2>/dev/null || true
CA=$WORK/tls/ca.pem

PORT=$((20000 + RANDOM % 40000))
cat >"$WORK/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
pid $WORK/nginx.pid;
error_log $WORK/error.log;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $WORK/tmp;
  proxy_temp_path $WORK/tmp;
  fastcgi_temp_path $WORK/tmp;
  uwsgi_temp_path $WORK/tmp;
  scgi_temp_path $WORK/tmp;
  server {
    listen 127.0.0.1:$PORT ssl;
    server_name fs1.localhost;
    ssl_certificate $WORK/tls/server.pem;
    ssl_certificate_key $WORK/tls/server.key;
    root $WORK/www;
  }
}
EOF
/usr/sbin/nginx -e "$WORK/error.log" -p "$WORK" -c "$WORK/nginx.conf" >"$WORK/nginx.out" 2>&1 &
NGINX_PID=$!
for _ in $(seq 1 200); do (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && break; sleep 0.05; done

# Samples the bytes in folder $1 every 100 ms for $2 seconds into file $3 ("t bytes" lines).
sample() {
    python3 - "$1" "$2" "$3" <<'PY'
import os, sys, time
folder, seconds, out = sys.argv[1], float(sys.argv[2]), sys.argv[3]
start = time.monotonic()
with open(out, "w") as f:
    while True:
        now = time.monotonic() - start
        total = 0
        for name in os.listdir(folder):
            try:
                total += os.stat(os.path.join(folder, name)).st_size
            except OSError:
                pass
        f.write(f"{now:.3f} {total}\n")
        if now >= seconds:
            break
        time.sleep(0.1 - (time.monotonic() - start) % 0.1)
PY
}

# Mean rate and worst 2-second window of a sample file, as multiples of $2 KiB/s.
judge() {
    python3 - "$1" "$2" <<'PY'
import sys
rows = [tuple(map(float, l.split())) for l in open(sys.argv[1]) if l.strip()]
budget = float(sys.argv[2]) * 1024
# From the first byte on: start-up (TLS, first request) is not throttling.
first = next((i for i, r in enumerate(rows) if r[1] > 0), 0)
rows = rows[first:]
t0, b0 = rows[0]
t1, b1 = rows[-1]
mean = (b1 - b0) / (t1 - t0) / budget if t1 > t0 else 0
worst = 0.0
j = 0
for i in range(len(rows)):
    while j < len(rows) and rows[j][0] - rows[i][0] < 2.0:
        j += 1
    if j < len(rows):
        worst = max(worst, (rows[j][1] - rows[i][1]) / (rows[j][0] - rows[i][0]) / budget)
print(f"{mean:.3f} {worst:.3f}")
PY
}

urls() {
    local n=$1 args=()
    for i in $(seq 1 "$n"); do args+=(--url "https://fs1.localhost:$PORT/f$i.bin" --size "$FILE_BYTES"); done
    echo "${args[@]}"
}

run_pv() {  # budget count dir
    local fifo=$WORK/in.$$
    mkfifo "$fifo"
    # shellcheck disable=SC2046
    "$PVT" downloads -d "$3" --budget "$1" --max "$2" --cafile "$CA" $(urls "$2") <"$fifo" >/dev/null 2>&1 &
    local pid=$!
    exec 4>"$fifo"
    sample "$3" "$SECONDS_EACH" "$3.samples"
    exec 4>&-
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
    rm -f "$fifo"
}

run_curl() {  # budget count dir
    local pids=() per=$(( $1 * 1024 / $2 ))
    for i in $(seq 1 "$2"); do
        curl -s --cacert "$CA" --resolve "fs1.localhost:$PORT:127.0.0.1" --limit-rate "$per" \
            -o "$3/f$i.bin" "https://fs1.localhost:$PORT/f$i.bin" &
        pids+=($!)
    done
    sample "$3" "$SECONDS_EACH" "$3.samples"
    kill "${pids[@]}" 2>/dev/null; wait "${pids[@]}" 2>/dev/null || true
}

run_aria() {  # budget count dir
    local list=$WORK/aria.list
    : >"$list"
    for i in $(seq 1 "$2"); do echo "https://fs1.localhost:$PORT/f$i.bin" >>"$list"; done
    aria2c -q --ca-certificate="$CA" --async-dns=false --max-overall-download-limit="$(( $1 * 1024 ))" \
        -j "$2" -x1 -s1 --file-allocation=none --allow-overwrite=true -d "$3" -i "$list" &
    local pid=$!
    sample "$3" "$SECONDS_EACH" "$3.samples"
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
}

# aria2c and curl resolve fs1.localhost through the system; it maps *.localhost to loopback.
printf '| budget KiB/s | downloads | pv-transfer mean | pv-transfer worst 2 s | curl --limit-rate mean | curl worst 2 s | aria2c mean | aria2c worst 2 s |\n'
printf '|---|---|---|---|---|---|---|---|\n'
for budget in $BUDGETS; do
    for count in $COUNTS; do
        row="| $budget | $count"
        for tool in pv curl aria; do
            dir=$WORK/out.$tool.$budget.$count
            mkdir -p "$dir"
            "run_$tool" "$budget" "$count" "$dir"
            read -r mean worst < <(judge "$dir.samples" "$budget")
            row="$row | $mean | $worst"
            rm -rf "$dir"
        done
        echo "$row |"
    done
done

# Pause and stop while throttled: time until the bytes stop growing.
budget=1024
dir=$WORK/out.pause
mkdir -p "$dir"
fifo=$WORK/in.pause
mkfifo "$fifo"
# shellcheck disable=SC2046
"$PVT" downloads -d "$dir" --budget "$budget" --max 3 --cafile "$CA" $(urls 3) <"$fifo" >/dev/null 2>&1 &
pid=$!
exec 4>"$fifo"
sleep 3
settle_after() {  # seconds until no growth for 1 s after the mark
    python3 - "$1" <<'PY'
import os, sys, time
folder = sys.argv[1]
def total():
    s = 0
    for n in os.listdir(folder):
        try: s += os.stat(os.path.join(folder, n)).st_size
        except OSError: pass
    return s
start = time.monotonic(); last = total(); last_growth = start
while time.monotonic() - last_growth < 1.0:
    time.sleep(0.01)
    now = total()
    if now != last:
        last, last_growth = now, time.monotonic()
print(f"{last_growth - start:.3f}")
PY
}
echo pause >&4
paused=$(settle_after "$dir")
echo resume >&4
sleep 3
echo stop >&4
stopped=$(settle_after "$dir")
exec 4>&-
wait "$pid" 2>/dev/null || true
echo
echo "| while throttled at $budget KiB/s, 3 downloads | seconds until no byte arrives (target < 0.5) |"
echo "|---|---|"
echo "| \"pause\" on standard input | $paused |"
echo "| \"stop\" on standard input (every row deleted) | $stopped |"
