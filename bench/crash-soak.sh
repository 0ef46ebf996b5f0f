#!/usr/bin/env bash
# Crash soak: N cycles (default 20) of starting the program (its test build,
# which answers its own dialogs) against the local service on a virtual X
# server, handing it downloads and uploads through the launcher, killing it
# with SIGKILL at a random moment and starting it again. A last run lets every
# transfer finish and is closed in order. Then:
#   lost       a download without its whole file, an upload the service does
#              not hold;
#   duplicated a "(1)" copy, an upload held twice, a file fetched or sent
#              again after it finished (the service's request log after the
#              kill of the run that finished it, and the program's logs);
#   corrupt    a downloaded file that differs from the service's.
# The last line is "kills=N lost=L duplicated=D corrupt=C"; the exit status is
# 0 only when all three are 0. PV_SOAK_KEEP=1 keeps the work folder.
# Build first: cmake --build build --target pvgui_app_testkey parcelvia-trovel pv-localservice pv-protect pvcli
set -euo pipefail
CYCLES=${1:-20}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${PV_BUILD_DIR:-$ROOT/build}
BIN=$BUILD/bin
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$@"
fi
for program in pvgui_app_testkey parcelvia-trovel pv-localservice pv-protect pvcli; do
    [ -x "$BIN/$program" ] || { echo "crash-soak: $BIN/$program is not built" >&2; exit 2; }
done
TOKEN=$(sed -n 's/^PV_HANDSHAKE_TOKEN:STRING=//p' "$BUILD/CMakeCache.txt")
WORK=$(mktemp -d /var/tmp/pv-crash-soak.XXXXXX)
EMAIL=demo@parcelvia.localhost
PASSWORD=trovel-soak
service_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
    if [ "${PV_SOAK_KEEP:-0}" = 1 ]; then echo "crash-soak: work folder $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT
CONFIG_DIR="$WORK/home/.config/Parcelvia Trovel"
mkdir -p "$CONFIG_DIR" "$WORK/work" "$WORK/runtime" "$WORK/downloads" "$WORK/served" "$WORK/uploads" \
    "$WORK/logs" "$WORK/data"
chmod 700 "$WORK/runtime" "$CONFIG_DIR"

# Three downloads above 1 MiB (four parts and a join each) and six uploads.
DOWNLOADS=(alpha.bin beta.bin gamma.bin)
UPLOADS=(u1.bin u2.bin u3.bin u4.bin u5.bin u6.bin)
for i in "${!DOWNLOADS[@]}"; do
    head -c $(((3 + i) * 1024 * 1024 + 777 * i + 1)) /dev/urandom >"$WORK/served/${DOWNLOADS[$i]}"
done
for i in "${!UPLOADS[@]}"; do
    head -c $((256 * 1024 * (i + 1) + 13)) /dev/urandom >"$WORK/uploads/${UPLOADS[$i]}"
done

# --- the service ---------------------------------------------------------------
printf '%s:%s\n' "$EMAIL" "$PASSWORD" >"$WORK/accounts"
chmod 600 "$WORK/accounts"
service_args=(--port 0 --tls-dir "$WORK/tls" --accounts "$WORK/accounts" --data-dir "$WORK/data"
    --request-log "$WORK/requests.log")
for name in "${DOWNLOADS[@]}"; do service_args+=(--demo-file "$WORK/served/$name"); done
"$BIN/pv-localservice" "${service_args[@]}" >"$WORK/service.out" 2>"$WORK/service.err" &
service_pid=$!
for _ in $(seq 600); do grep -q '^endpoint=' "$WORK/service.out" && break; sleep 0.1; done
ENDPOINT=$(sed -n 's/^endpoint=//p' "$WORK/service.out")
CA=$(sed -n 's/^ca=//p' "$WORK/service.out")
mapfile -t IDS < <(sed -n 's/^demo_file=//p' "$WORK/service.out")
[ -n "$ENDPOINT" ] && [ "${#IDS[@]}" = "${#DOWNLOADS[@]}" ] || { echo "crash-soak: the service did not start" >&2; exit 2; }

# --- the program's settings ------------------------------------------------------
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share"
export XDG_DATA_DIRS=/usr/local/share:/usr/share XDG_RUNTIME_DIR="$WORK/runtime"
export PV_REGISTRY_ROOT="$WORK/registry" PV_DIALOG_LOG="$WORK/dialogs.txt"
protected=$(printf '%s' "$PASSWORD" | "$BIN/pv-protect")
# Limited speeds, so that kills land in the middle of transfers and joins.
cat >"$CONFIG_DIR/pvgui_app.ini" <<EOF
ShowEULA=No
AskRegistry=No
ServiceEndpoint=$ENDPOINT
ServiceCAFile=$CA
UserName=$EMAIL
UserPassword=$protected
LastLocalFolder=/$WORK/downloads
AutoOpenPropertiesOnAdd=No
RateLimitDownload=1500
RateLimitUpload=1500
EOF
chmod 600 "$CONFIG_DIR/pvgui_app.ini"

LOG="$WORK/work/app_stdout"
run=0
start_program() {
    run=$((run + 1))
    (cd "$WORK/work" && exec "$BIN/pvgui_app_testkey" -pipeline "$TOKEN") >"$WORK/logs/out-$run.txt" 2>&1 &
    app_pid=$!
    for _ in $(seq 1200); do
        grep -qF "Login successful" "$LOG" 2>/dev/null && return 0
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "crash-soak: run $run did not log in" >&2
    return 1
}
end_run() {
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
    mv -f "$LOG" "$WORK/logs/run-$run.log"
    wc -l <"$WORK/requests.log" >"$WORK/logs/requests-$run.count"
}
# Hands $1 to the running program and waits until the program has taken it:
# its saved queue names $2, or its log says $3 (it finished and was cleared).
# A kill before that point would lose a link the program never took.
hand_over() {
    "$BIN/parcelvia-trovel" -addlink "$1" >/dev/null 2>&1 || echo "crash-soak: the launcher did not hand over $1" >&2
    for _ in $(seq 600); do
        grep -qF -- "$2" "$CONFIG_DIR/pvgui_app.ini" && return 0
        grep -qF -- "$3" "$LOG" && return 0
        sleep 0.1
    done
    echo "crash-soak: the program did not take $1" >&2
}
hand_over_download() {
    hand_over "parcelvia://${IDS[$1]}" "|${IDS[$1]}|" "\" to \"$WORK/downloads/${DOWNLOADS[$1]}\"."
}
hand_over_upload() {
    local path="$WORK/uploads/${UPLOADS[$1]}"
    hand_over "file://$path" "|$path|" "Finished uploading file: $path"
}
# True while the saved queue holds entries.
queue_listed() {
    awk '/^\[/ { q = ($0 == "[QueuedFiles]"); next } q && NF { found = 1 } END { exit !found }' \
        "$CONFIG_DIR/pvgui_app.ini"
}

# --- the cycles ----------------------------------------------------------------------
kills=0
next_download=0
next_upload=0
for cycle in $(seq "$CYCLES"); do
    start_program
    if [ "$next_download" -lt "${#DOWNLOADS[@]}" ]; then
        hand_over_download "$next_download"
        next_download=$((next_download + 1))
    fi
    for _ in 1 2; do
        if [ "$next_upload" -lt "${#UPLOADS[@]}" ]; then
            hand_over_upload "$next_upload"
            next_upload=$((next_upload + 1))
        fi
    done
    # A random moment within the next three seconds.
    sleep "$((RANDOM % 3)).$((RANDOM % 10))"
    kill -KILL "$app_pid"
    kills=$((kills + 1))
    end_run
    echo "crash-soak: cycle $cycle killed"
done
# Whatever was not handed over yet, then a run that finishes everything.
start_program
while [ "$next_download" -lt "${#DOWNLOADS[@]}" ]; do
    hand_over_download "$next_download"
    next_download=$((next_download + 1))
done
while [ "$next_upload" -lt "${#UPLOADS[@]}" ]; do
    hand_over_upload "$next_upload"
    next_upload=$((next_upload + 1))
done
sleep 1
for _ in $(seq 3000); do
    queue_listed || break
    sleep 0.2
done
kill -TERM "$app_pid"
end_run

# --- the checks ------------------------------------------------------------------------
lost=0
duplicated=0
corrupt=0
# The run whose log first holds $1; empty when none does.
first_run_with() {
    local r
    for r in $(seq "$run"); do
        grep -qF -- "$1" "$WORK/logs/run-$r.log" && { echo "$r"; return; }
    done
}
runs_with() {
    local r count=0
    for r in $(seq "$run"); do
        grep -qF -- "$1" "$WORK/logs/run-$r.log" && count=$((count + 1))
    done
    echo "$count"
}
for i in "${!DOWNLOADS[@]}"; do
    name=${DOWNLOADS[$i]}
    target="$WORK/downloads/$name"
    if [ ! -f "$target" ]; then
        echo "crash-soak: lost: $name was never downloaded whole" >&2
        lost=$((lost + 1))
        continue
    fi
    if ! cmp -s "$target" "$WORK/served/$name"; then
        echo "crash-soak: corrupt: $name" >&2
        corrupt=$((corrupt + 1))
    fi
    finished=$(first_run_with "\" to \"$target\".")
    if [ -n "$finished" ]; then
        after=$(cat "$WORK/logs/requests-$finished.count")
        if tail -n +"$((after + 1))" "$WORK/requests.log" | grep -q "${IDS[$i]}"; then
            echo "crash-soak: duplicated: $name was fetched again after it finished (run $finished)" >&2
            duplicated=$((duplicated + 1))
        fi
    fi
done
for copy in "$WORK"/downloads/*"("[0-9]*")"*; do
    [ -e "$copy" ] || continue
    echo "crash-soak: duplicated: $(basename "$copy")" >&2
    duplicated=$((duplicated + 1))
done
listing=$(PV_PASSWORD=$PASSWORD "$BIN/pvcli" --endpoint "$ENDPOINT" --cafile "$CA" --domain localhost \
    --user "$EMAIL" ls 2>/dev/null || true)
for name in "${UPLOADS[@]}"; do
    held=$(grep -cw -- "$name" <<<"$listing" || true)
    if [ "$held" = 0 ]; then
        echo "crash-soak: lost: the service does not hold $name" >&2
        lost=$((lost + 1))
    elif [ "$held" -gt 1 ]; then
        echo "crash-soak: duplicated: the service holds $name $held times" >&2
        duplicated=$((duplicated + 1))
    fi
    if [ "$(runs_with "Finished uploading file: $WORK/uploads/$name")" -gt 1 ]; then
        echo "crash-soak: duplicated: $name was sent again after it finished" >&2
        duplicated=$((duplicated + 1))
    fi
done
echo "kills=$kills lost=$lost duplicated=$duplicated corrupt=$corrupt"
[ "$lost" = 0 ] && [ "$duplicated" = 0 ] && [ "$corrupt" = 0 ]
