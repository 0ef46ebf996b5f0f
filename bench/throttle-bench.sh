#!/usr/bin/env bash
# Throttle benchmark: pv-transfer's queue under one download budget, beside curl and aria2c
# limited to the same rate, all against nginx over TLS on loopback.
#
#   bash bench/throttle-bench.sh [SECONDS] [BUDGETS_KIB] [COUNTS]
#        defaults: 60 s, "100 1024 10240" KiB/s, "1 2 3" downloads at once
#
# For each budget and number of downloads, each tool runs SECONDS seconds while the bytes it took
# are sampled every 100 ms: the bytes each of its connections to nginx received less those still
# waiting in the socket (`ss`), summed over every connection it opened. Files on disk would not
# do: pv-transfer writes through a 1 MiB buffer per part and aria2c through its disk cache, so a
# file's size moves in lumps that say nothing about the throttle. The sampler starts before the
# tool. The table gives the mean rate from the first byte to the end and the worst 2-second
# window, as multiples of the budget (targets: mean within 0.95-1.05, worst window <= 1.10).
# curl runs one process per download, each with --limit-rate of its share of the budget; aria2c
# runs the downloads at once with --max-download-limit of each one's share.
# Then pv-transfer is paused and stopped while throttled: the time from the "pause" (and "stop")
# line until no byte arrives any more, and until its last connection has closed (its workers ended).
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

# Files big enough that no run ends before its time: 10 MiB/s × SECONDS, and more. Sparse: they
# cost no memory, and nginx sends their zeros all the same.
SIZE_MIB=$(( (SECONDS_EACH * 12) + 16 ))
for i in 1 2 3; do
    truncate -s $((SIZE_MIB * 1048576)) "$WORK/www/f$i.bin"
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

# Samples, every 100 ms for $1 seconds, the bytes taken from every connection to nginx into file
# $2 ("t bytes" lines). It writes its first line before it returns, so that the tool starts after
# it. A connection that closed keeps counting with its last figure.
sample_start() {
    python3 - "$PORT" "$1" "$2" <<'PY' &
import re, subprocess, sys, time
port, seconds, out = sys.argv[1], float(sys.argv[2]), sys.argv[3]
seen = {}
def taken():
    text = subprocess.run(["ss", "-tinH", "state", "established", "dport", "=", ":" + port],
                          capture_output=True, text=True).stdout
    key = None
    queued = 0
    for line in text.splitlines():
        fields = line.split()
        if fields and fields[0].isdigit():
            queued, key = int(fields[0]), fields[2]
            continue
        m = re.search(r"bytes_received:(\d+)", line)
        if m and key is not None:
            seen[key] = max(seen.get(key, 0), int(m.group(1)) - queued)
            key = None
    return sum(seen.values())
start = time.monotonic()
with open(out, "w") as f:
    while True:
        now = time.monotonic() - start
        f.write(f"{now:.3f} {taken()}\n")
        f.flush()
        if now >= seconds:
            break
        time.sleep(0.1 - (time.monotonic() - start) % 0.1)
PY
    SAMPLER_PID=$!
    until [ -s "$2" ]; do sleep 0.01; done
}

# Mean rate and worst 2-second window of a sample file, as multiples of $2 KiB/s.
judge() {
    python3 - "$1" "$2" <<'PY'
import sys
rows = [tuple(map(float, l.split())) for l in open(sys.argv[1]) if l.strip()]
budget = float(sys.argv[2]) * 1024
# From the last sample without a byte on: start-up (TLS, first request) is not throttling, but the
# first bytes are.
first = next((i for i, r in enumerate(rows) if r[1] > 0), 0)
rows = rows[max(0, first - 1):]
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
    for i in $(seq 1 "$n"); do args+=(--url "https://127.0.0.1:$PORT/f$i.bin" --size "$FILE_BYTES"); done
    echo "${args[@]}"
}

run_pv() {  # budget count dir
    local fifo=$WORK/in.$$
    mkfifo "$fifo"
    sample_start "$SECONDS_EACH" "$3.samples"
    # shellcheck disable=SC2046
    "$PVT" downloads -d "$3" --budget "$1" --max "$2" --cafile "$CA" $(urls "$2") <"$fifo" >/dev/null 2>&1 &
    local pid=$!
    exec 4>"$fifo"
    wait "$SAMPLER_PID"
    exec 4>&-
    kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
    rm -f "$fifo"
}

run_curl() {  # budget count dir
    local pids=() per=$(( $1 * 1024 / $2 ))
    sample_start "$SECONDS_EACH" "$3.samples"
    for i in $(seq 1 "$2"); do
        curl -s --cacert "$CA" --limit-rate "$per" \
            -o "$3/f$i.bin" "https://127.0.0.1:$PORT/f$i.bin" 2>>"$WORK/curl.err" &
        pids+=($!)
    done
    wait "$SAMPLER_PID"
    kill "${pids[@]}" 2>/dev/null || true; wait "${pids[@]}" 2>/dev/null || true
}

run_aria() {  # budget count dir
    local list=$WORK/aria.list per=$(( $1 * 1024 / $2 ))
    : >"$list"
    for i in $(seq 1 "$2"); do echo "https://127.0.0.1:$PORT/f$i.bin" >>"$list"; done
    sample_start "$SECONDS_EACH" "$3.samples"
    aria2c -q --ca-certificate="$CA" --async-dns=false --max-download-limit="$per" \
        -j "$2" -x1 -s1 --file-allocation=none --allow-overwrite=true -d "$3" -i "$list" &
    local pid=$!
    wait "$SAMPLER_PID"
    kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
}

echo "load at the start: $(uptime)"
echo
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

# Pause and stop while throttled: the time from the line until the last byte arrived, and until
# the last connection closed (a worker closes its connection when it ends).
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
# Writes the line to standard input of pv-transfer (descriptor 4) and watches its connections.
command_and_watch() {
    python3 - "$PORT" "$1" <<'PY'
import os, re, subprocess, sys, time
port, line = sys.argv[1], sys.argv[2]
seen = {}
def look():
    text = subprocess.run(["ss", "-tinH", "state", "established", "dport", "=", ":" + port],
                          capture_output=True, text=True).stdout
    key, queued, open_now = None, 0, 0
    for row in text.splitlines():
        fields = row.split()
        if fields and fields[0].isdigit():
            queued, key = int(fields[0]), fields[2]
            open_now += 1
            continue
        m = re.search(r"bytes_received:(\d+)", row)
        if m and key is not None:
            seen[key] = max(seen.get(key, 0), int(m.group(1)) - queued)
            key = None
    return sum(seen.values()), open_now
last, _ = look()
os.write(4, (line + "\n").encode())
mark = time.monotonic()
last_growth = closed = None
while time.monotonic() - mark < 5.0:
    total, open_now = look()
    now = time.monotonic()
    if total != last:
        last, last_growth = total, now
    if open_now == 0 and closed is None:
        closed = now
    if open_now > 0:
        closed = None
    if closed is not None and now - max(closed, last_growth or mark) > 1.0:
        break
    time.sleep(0.01)
def since(t):
    return "0.000" if t is None else f"{t - mark:.3f}"
print(since(last_growth), since(closed) if closed is not None else "> 5")
PY
}
read -r paused_bytes paused_closed < <(command_and_watch pause)
echo resume >&4
sleep 3
read -r stopped_bytes stopped_closed < <(command_and_watch stop)
exec 4>&-
wait "$pid" 2>/dev/null || true
echo
echo "| while throttled at $budget KiB/s, 3 downloads | seconds until the last byte | seconds until the last connection closed (target < 0.5) |"
echo "|---|---|---|"
echo "| \"pause\" on standard input | $paused_bytes | $paused_closed |"
echo "| \"stop\" on standard input (every row deleted) | $stopped_bytes | $stopped_closed |"
echo
echo "load: $(uptime)"
