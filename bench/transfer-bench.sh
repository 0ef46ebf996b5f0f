#!/usr/bin/env bash
# Transfer benchmark: pvcli against curl on loopback, one table from one run.
#
#   bash bench/transfer-bench.sh [SIZE_MIB] [RUNS]      (defaults: 1024 MiB, 5 runs)
#
# Makes a file of SIZE_MIB MiB of random bytes on tmpfs (/dev/shm), serves it with nginx over TLS
# and measures, each RUNS times (the table shows the median):
#   (a) pvcli download of the whole file      (b) curl -o of the same address
#   (c) pvcli upload to pv-localservice, in pieces and whole
#   (d) curl -T of the file to an upload address of the same service
#   (e) curl sending the pieces pvcli sends (the same sizes and offsets, the last one resumed from
#       its offset to the end) one after the other over one connection, each waiting for its reply
# with wall time, user+sys CPU and peak RSS (GNU time), and the sha256 of what arrived. A 64 MiB
# download by pvcli is measured too, to show that its peak RSS does not grow with the file.
# The programs come from build/ (or PV_BUILD_DIR); run scripts/build.sh first.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${PV_BUILD_DIR:-$ROOT/build}
PVCLI=$BUILD/bin/pvcli
SERVICE=$BUILD/bin/pv-localservice
SIZE_MIB=${1:-1024}
RUNS=${2:-5}
SMALL_MIB=64
EMAIL=bench@parcelvia.localhost
export PV_PASSWORD=bench-password
API_KEY=$(sed -n 's/^#define PV_API_KEY "\(.*\)"/\1/p' "$BUILD/generated/pvbuildconfig.h" 2>/dev/null || true)
API_KEY=${API_KEY:-PVLOCAL001}

for program in "$PVCLI" "$SERVICE" /usr/sbin/nginx /usr/bin/curl /usr/bin/time /usr/bin/python3; do
    [ -x "$program" ] || { echo "missing $program (build first; scripts/install-deps.sh installs the rest)" >&2; exit 2; }
done

WORK=$(mktemp -d /dev/shm/pv-bench.XXXXXX)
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

echo "making $SIZE_MIB MiB and $SMALL_MIB MiB of random bytes in $WORK ..." >&2
head -c $((SIZE_MIB * 1048576)) /dev/urandom >"$WORK/www/data.bin"
head -c $((SMALL_MIB * 1048576)) /dev/urandom >"$WORK/www/small.bin"
SHA=$(sha256sum "$WORK/www/data.bin" | cut -d' ' -f1)
SMALL_SHA=$(sha256sum "$WORK/www/small.bin" | cut -d' ' -f1)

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

# The local service: it makes the test CA and the server certificate nginx uses too.
start_service() {
    local tls=(--tls-dir "$WORK/tls")
    # Later starts keep the first certificate, which nginx serves too.
    [ -f "$WORK/tls/server.pem" ] &&
        tls=(--cert "$WORK/tls/server.pem" --key "$WORK/tls/server.key" --ca "$WORK/tls/ca.pem")
    # The service keeps what it receives on tmpfs, as curl's downloads are kept: a fresh folder each
    # time, so that earlier uploads neither fill the memory nor come back.
    rm -rf "$WORK/data"
    mkdir -p "$WORK/data"
    rm -f "$WORK/requests.log"
    "$SERVICE" "${tls[@]}" --data-dir "$WORK/data" --account "$EMAIL:$PV_PASSWORD" \
        --request-log "$WORK/requests.log" >"$WORK/service.out" 2>&1 &
    SERVICE_PID=$!
    for _ in $(seq 1 200); do
        grep -q '^port=' "$WORK/service.out" && break
        sleep 0.05
    done
    SERVICE_PORT=$(sed -n 's/^port=//p' "$WORK/service.out")
    [ -n "$SERVICE_PORT" ] || { cat "$WORK/service.out" >&2; exit 1; }
    ENDPOINT="https://api.localhost:$SERVICE_PORT/rest/"
}

stop_service() {
    kill "$SERVICE_PID" 2>/dev/null || true
    wait "$SERVICE_PID" 2>/dev/null || true
    SERVICE_PID=
}

start_service
CA=$WORK/tls/ca.pem
NGINX_PORT=$(free_port)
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
    listen 127.0.0.1:$NGINX_PORT ssl;
    server_name fs1.localhost;
    ssl_certificate $WORK/tls/server.pem;
    ssl_certificate_key $WORK/tls/server.key;
    root $WORK/www;
  }
}
EOF
/usr/sbin/nginx -e "$WORK/error.log" -p "$WORK" -c "$WORK/nginx.conf" >"$WORK/nginx.out" 2>&1 &
NGINX_PID=$!
wait_for_port "$NGINX_PORT"
URL="https://fs1.localhost:$NGINX_PORT/data.bin"
SMALL_URL="https://fs1.localhost:$NGINX_PORT/small.bin"

# Runs a command under GNU time; appends "wall cpu rss_kib" to the label's file.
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
    local label=$1 file=$2 want=$3
    sha256_verdict "$label" "$file" "$want" >>"$WORK/times/$label.sha"
    rm -f "$file"
}

# REST calls for the curl upload and for reading an upload back.
rest() { curl -sS --fail --cacert "$CA" "$ENDPOINT?$1"; }
tag() { sed -n "s:.*<$1>\\([^<]*\\)</$1>.*:\\1:p"; }
attr() { sed -n "s:.* $1=\"\\([^\"]*\\)\".*:\\1:p" | sed 's/&amp;/\&/g'; }
login() {
    local token digest
    token=$(rest "method=auth.createToken&api_key=$API_KEY&api_version=1.2" | tag token)
    digest=$(printf '%s%s' "$token" "$(printf '%s' "$PV_PASSWORD" | md5sum | cut -d' ' -f1)" | md5sum | cut -d' ' -f1)
    rest "method=auth.login&api_key=$API_KEY&api_version=1.2&user_name=bench%40parcelvia.localhost&token=$token&tokened_password=$digest" |
        tag session_key
}
# Downloads a file of the service back and checks it.
check_uploaded() {
    local label=$1 id=$2 session link
    session=$(login)
    link=$(rest "method=download.getInfo&session_key=$session&file_id=$id" | attr url)
    curl -sS --fail --cacert "$CA" -o "$WORK/out/back.bin" "$link"
    check_sha "$label" "$WORK/out/back.bin" "$SHA"
}

PVCLI_OPTIONS=(--cafile "$CA" --domain localhost)
for run in $(seq 1 "$RUNS"); do
    echo "download run $run of $RUNS ..." >&2
    # The two downloads take turns at going first, so that neither always meets the caches the
    # other left.
    order=(pvcli curl)
    [ $((run % 2)) -eq 0 ] && order=(curl pvcli)
    for tool in "${order[@]}"; do
        if [ "$tool" = pvcli ]; then
            measure pvcli_download "$PVCLI" "${PVCLI_OPTIONS[@]}" download "$URL" -o "$WORK/out/a.bin"
            check_sha pvcli_download "$WORK/out/a.bin" "$SHA"
        else
            measure curl_download curl -sS --fail --http1.1 --cacert "$CA" -o "$WORK/out/b.bin" "$URL"
            check_sha curl_download "$WORK/out/b.bin" "$SHA"
        fi
    done
    measure pvcli_download_small "$PVCLI" "${PVCLI_OPTIONS[@]}" download "$SMALL_URL" -o "$WORK/out/s.bin"
    check_sha pvcli_download_small "$WORK/out/s.bin" "$SMALL_SHA"

done
# The uploads come after all downloads: the memory they take and give back (a service holds a
# whole file) would otherwise disturb the download figures.

# The pieces of an upload in pieces as the client sends them while the service confirms each one
# whole: "offset length" lines, the last one (length 0) sent whole from its offset to the end. The
# piece size starts at 1 MiB and grows by half (in single precision, rounded down) up to 10 MiB.
python3 - "$SIZE_MIB" >"$WORK/pieces.txt" <<'PLAN'
import struct, sys
size = int(sys.argv[1]) * 1048576
f32 = lambda x: struct.unpack("f", struct.pack("f", x))[0]
offset, piece = 0, 1048576
while size - offset >= piece:
    print(offset, piece)
    offset += piece
    piece = min(int(f32(f32(piece) * 1.5)), 10485760)
print(offset if offset < size else max(size - 1024, 0), 0)
PLAN
mkdir -p "$WORK/pieces"
while read -r offset length; do
    [ "$length" -gt 0 ] && dd if="$WORK/www/data.bin" of="$WORK/pieces/$offset" bs=1M iflag=skip_bytes,count_bytes \
        skip="$offset" count="$length" status=none
done <"$WORK/pieces.txt"
SIZE_BYTES=$((SIZE_MIB * 1048576))
# One curl with an operation per piece (options repeat after each "next"): over one connection, in
# turn, with the client's headers.
curl_pieces_config() {
    local address=$1 offset length
    while read -r offset length; do
        printf 'url = "%s"\nhttp1.1\nsilent\nshow-error\nfail\ncacert = "%s"\nheader = "Expect:"\n' "$address" "$CA"
        if [ "$length" -gt 0 ]; then
            printf 'upload-file = "%s"\nheader = "Content-Range: bytes %s-%s/%s"\nheader = "Transfer-Encoding:"\nnext\n' \
                "$WORK/pieces/$offset" "$offset" $((offset + length - 1)) "$SIZE_BYTES"
        else
            printf 'upload-file = "%s"\ncontinue-at = %s\n' "$WORK/www/data.bin" "$offset"
        fi
    done <"$WORK/pieces.txt"
}
PIECE_REQUESTS=$(wc -l <"$WORK/pieces.txt")
# The pieces the service received (the request log is written a tenth of a second after they
# came; it is read after the upload was downloaded back).
check_piece_count() {
    local label=$1 puts
    puts=$(grep -c ' PUT fs1\.localhost /upload?' "$WORK/requests.log" || true)
    [ "$puts" -eq "$PIECE_REQUESTS" ] ||
        check_failed "$label: $puts requests for $PIECE_REQUESTS pieces: the pieces of the reference are not those pvcli sent"
}
upload_one() {
    local mode=$1 session address extra=()
    # Each upload gets a fresh service, so that the files of earlier runs do not fill the memory.
    stop_service
    start_service
    if [ "$mode" = curl ] || [ "$mode" = curl_pieces ]; then
        session=$(login)
        address=$(rest "method=upload.getInfo&session_key=$session&speed_limit=0" | attr url)
        if [ "$mode" = curl ]; then
            measure curl_upload curl -sS --fail --http1.1 --cacert "$CA" -H "Expect:" -T "$WORK/www/data.bin" \
                "$address&userfile=data.bin"
            check_uploaded curl_upload "$(sed -n 's/^file_id=//p' "$WORK/cmd.out")"
        else
            curl_pieces_config "$address&userfile=data.bin&chunked=1" >"$WORK/pieces.curl"
            measure curl_pieces curl -K "$WORK/pieces.curl"
            check_uploaded curl_pieces "$(sed -n 's/^file_id=//p' "$WORK/cmd.out")"
            check_piece_count curl_pieces
        fi
        return
    fi
    [ "$mode" = whole ] && extra=(--whole)
    measure "pvcli_upload_$mode" "$PVCLI" "${PVCLI_OPTIONS[@]}" --endpoint "$ENDPOINT" --user "$EMAIL" \
        upload "$WORK/www/data.bin" "${extra[@]}"
    check_uploaded "pvcli_upload_$mode" "$(sed -n 's/^file_id=//p' "$WORK/cmd.out")"
    [ "$mode" = pieces ] && check_piece_count pvcli_upload_pieces
    return 0
}
for run in $(seq 1 "$RUNS"); do
    echo "upload run $run of $RUNS ..." >&2
    # The order turns with each run, as for the downloads.
    modes=(pieces curl_pieces whole curl)
    shift_by=$((run % 4))
    for i in 0 1 2 3; do
        upload_one "${modes[$(((i + shift_by) % 4))]}"
    done
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column_median() { awk -v c="$2" '{ print $c }' "$WORK/times/$1" | median; }

row() {
    local label=$1 text=$2 wall cpu rss sha
    wall=$(column_median "$label" 1)
    cpu=$(column_median "$label" 2)
    rss=$(column_median "$label" 3)
    sha=$(sort -u "$WORK/times/$label.sha" | tr '\n' ' ')
    printf '%-40s %9.2f %12.2f %14.1f   %s\n' "$text" "$wall" "$cpu" "$(echo "$rss" | awk '{ print $1 / 1024 }')" "$sha"
}
ratio() { awk -v a="$(column_median "$1" "$3")" -v b="$(column_median "$2" "$3")" 'BEGIN { printf "%.3f", a / b }'; }

echo
echo "Transfers of $SIZE_MIB MiB on loopback (TLS), median of $RUNS runs; $(nproc) cores, $(curl --version | head -1 | cut -d' ' -f1-2)"
printf '%-40s %9s %12s %14s   %s\n' "" "wall s" "user+sys s" "peak RSS MiB" "sha256"
row pvcli_download "(a) pvcli download"
row curl_download "(b) curl -o"
row pvcli_download_small "    pvcli download of $SMALL_MIB MiB"
row pvcli_upload_pieces "(c) pvcli upload, in pieces"
row curl_pieces "(e) curl, the same $PIECE_REQUESTS pieces"
row pvcli_upload_whole "(c) pvcli upload, whole"
row curl_upload "(d) curl -T"
echo
echo "download pvcli/curl: wall $(ratio pvcli_download curl_download 1), cpu $(ratio pvcli_download curl_download 2)"
echo "speed of pvcli's upload in pieces against curl's same pieces: $(ratio curl_pieces pvcli_upload_pieces 1) (target >= 0.95)"
echo "speed of pvcli's whole upload against curl -T: $(ratio curl_upload pvcli_upload_whole 1) (target >= 0.9)"
echo "(for comparison: the upload in pieces against curl -T: $(ratio curl_upload pvcli_upload_pieces 1))"
echo "the service takes curl -T at $(ratio curl_download curl_upload 1) of the speed of curl -o from nginx (target >= 0.5)"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
exit_if_checks_failed
