#!/usr/bin/env bash
# Crash soak: N cycles (default 20) of starting the program (its test build,
# which answers its own dialogs) against the local service on a virtual X
# server, handing it downloads and uploads through the launcher, killing it
# with SIGKILL and starting it again. Speed limits keep each transfer running
# across several cycles, and each run is handed new work until three downloads
# and two uploads are unfinished, so that kills find transfers under way.
# Odd cycles kill at a random moment (0.5 to 3.4 s after the hand-overs),
# right after the test build has listed its rows and their statuses; even
# cycles kill at one of the program's named steps in turn, where the test
# build stops itself:
#   renamed                   a download's join gave the file its name
#   upload-final-reply        an upload got the service's final reply
#   running-download-deleted  a running download was deleted: the delete is
#                             saved and its part files removed
#   upload-address-saved      an upload's first reply, its address, is saved
# A step not reached within a minute is counted as missed and the run killed
# then, as a random one. A last run without speed limits lets every transfer
# finish and is closed in order. What counts is what the user handed over: a
# link or file is handed over once the launcher reports success. Then:
#   lost       a handed-over item that after a run was neither whole (a
#              download's file, an upload the service holds) nor listed in the
#              saved queue's own group (what the next start lists) nor the
#              download that the list command named as deleted; a download
#              never whole, an upload the service does not hold, at the end;
#   duplicated a "(1)" copy; a download fetched again after a run ended with
#              its file whole, or requested from byte 0 again after a run
#              ended with bytes of it moved (in its first part file, or
#              counted by its saved entry; the service's request log gives
#              the ranges); an upload held twice, sent to
#              two addresses, or sent from byte 0 again after a run ended with
#              the service holding it;
#   corrupt    a downloaded file, or a file the service holds, that differs
#              from its source;
#   orphaned   part files or size records left in the downloads folder,
#              settings temporaries ("NAME.newPID_N") left beside the settings,
#              and upload addresses left unfinished on the service with bytes
#              that nothing will finish or remove.
# It prints the kills counted by what was running at each: for the random ones
# from the rows' statuses (downloads running, uploads running, joins, starting,
# idle; a kill counts under each that ran), and the placed ones by their step.
# The last line is "kills=N lost=L duplicated=D corrupt=C orphaned=O"; the exit
# status is 0 only when all four are 0. PV_SOAK_KEEP=1 keeps the work folder.
# Build first: cmake --build build --target pvgui_app_testkey parcelvia-trovel pv-localservice pv-protect
set -euo pipefail
CYCLES=${1:-20}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${PV_BUILD_DIR:-$ROOT/build}
BIN=$BUILD/bin
# The program's test build lies with the test programs, the launcher and the tools with the shipped ones.
APP=$BUILD/tests/bin/pvgui_app_testkey
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$@"
fi
for program in "$APP" "$BIN/parcelvia-trovel" "$BIN/pv-localservice" "$BIN/pv-protect"; do
    [ -x "$program" ] || { echo "crash-soak: $program is not built" >&2; exit 2; }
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
CONFIG="$CONFIG_DIR/pvgui_app.ini"
mkdir -p "$CONFIG_DIR" "$WORK/work" "$WORK/runtime" "$WORK/downloads" "$WORK/served" "$WORK/uploads" \
    "$WORK/logs" "$WORK/data" "$WORK/commands"
chmod 700 "$WORK/runtime" "$CONFIG_DIR"

# Enough work for the cycles at the speed limits below: downloads of 1.5 to
# 4 MiB (four parts and a join each) and uploads of 0.75 to 2.75 MiB, odd sizes.
DOWNLOADS=()
UPLOADS=()
for i in $(seq 0 $((CYCLES / 2 + 4))); do
    DOWNLOADS+=("$(printf 'd-%02d.bin' "$i")")
    head -c $(((1536 + i * 371 % 2560) * 1024 + 777 * i + 1)) /dev/urandom >"$WORK/served/${DOWNLOADS[$i]}"
    UPLOADS+=("$(printf 'u-%02d.bin' "$i")")
    head -c $(((768 + i * 433 % 2048) * 1024 + 13 * i + 5)) /dev/urandom >"$WORK/uploads/${UPLOADS[$i]}"
done

# --- the service ---------------------------------------------------------------
printf '%s:%s\n' "$EMAIL" "$PASSWORD" >"$WORK/accounts"
chmod 600 "$WORK/accounts"
REQUESTS="$WORK/requests.log"
STATE="$WORK/data/state"
service_args=(--port 0 --tls-dir "$WORK/tls" --accounts "$WORK/accounts" --data-dir "$WORK/data"
    --request-log "$REQUESTS")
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
# Limited speeds, so that kills land in the middle of transfers and joins;
# three upload slots, so that a new upload starts (and gets its address) at once.
cat >"$CONFIG" <<EOF
ShowEULA=No
AskRegistry=No
ServiceEndpoint=$ENDPOINT
ServiceCAFile=$CA
UserName=$EMAIL
UserPassword=$protected
LastLocalFolder=/$WORK/downloads
AutoOpenPropertiesOnAdd=No
RateLimitDownload=400
RateLimitUpload=300
MaxSimultaneousUploads=3
EOF
chmod 600 "$CONFIG"

LOG="$WORK/work/app_stdout"
OUT=""
COMMANDS=""
commands_sent=0
run=0
# Polls (every 20 ms, for at most $1 seconds) until the command $2 succeeds.
# The limit is a time, not a count of rounds: a round's commands take long on
# a loaded machine.
poll() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.02
    done
}
# True once the program stopped itself at its named step.
stopped() { grep -q '^step=' "$OUT" 2>/dev/null; }
alive() { kill -0 "$app_pid" 2>/dev/null; }
logged_in() { grep -qF "Login successful" "$LOG" 2>/dev/null || stopped || ! alive; }
# Starts a run; $1 names the step at which it stops itself (none when empty).
start_program() {
    run=$((run + 1))
    OUT="$WORK/logs/out-$run.txt"
    COMMANDS="$WORK/commands/$run"
    commands_sent=0
    mkdir -p "$COMMANDS"
    (cd "$WORK/work" && PV_STOP_AT="${1:-}" PV_LIST_COMMANDS="$COMMANDS" \
        exec "$APP" -pipeline "$TOKEN") >"$OUT" 2>&1 &
    app_pid=$!
    if ! poll 120 logged_in || ! alive; then
        echo "crash-soak: run $run did not log in" >&2
        exit 1
    fi
}
# SIGKILL, reaped at once: the shell's own "Killed" line goes where the
# wait's output goes.
kill_program() { { kill -KILL "$app_pid" && wait "$app_pid" || true; } 2>/dev/null; }
end_run() {
    # The shell's own "Killed" line goes where the wait's output goes.
    { wait "$app_pid" || true; } 2>/dev/null
    app_pid=""
    mv -f "$LOG" "$WORK/logs/run-$run.log"
}
# Has the test build carry out the list command $1; ANSWER holds its answer,
# or what the command wrote before the program stopped at its step (or died).
ANSWER=""
list_command() {
    commands_sent=$((commands_sent + 1))
    COMMAND_BASE="$COMMANDS/$commands_sent"
    printf '%s\n' "$1" >"$COMMAND_BASE.tmp"
    mv "$COMMAND_BASE.tmp" "$COMMAND_BASE.cmd"
    poll 30 command_done_or_stopped || true
    ANSWER=$(cat "$COMMAND_BASE.done" 2>/dev/null || cat "$COMMAND_BASE.cmd" 2>/dev/null || true)
}
command_done_or_stopped() { [ -f "$COMMAND_BASE.done" ] || stopped || ! alive; }
# The entries of the saved queue's own group, a line each: what the next start
# lists (a mention elsewhere, in the join records say, lists nothing).
queued_entries() { awk '/^\[/ { q = ($0 == "[QueuedFiles]"); next } q && NF' "$CONFIG"; }
queue_lists() { grep -qF -- "$1" < <(queued_entries); }
# True while the saved queue holds unfinished entries (the twelfth field is the
# finished flag). A download the restart found joined stays listed, finished.
queue_unfinished() { awk -F'|' '$12 != "1" { found = 1 } END { exit !found }' < <(queued_entries); }
service_holds() { [ "$(held_count "$1")" -gt 0 ]; }
# How many files named $1 the service holds.
held_count() {
    awk -F'\t' -v name="$1" '$1 == "file" && $4 == name { n++ } END { print n + 0 }' "$STATE"
}

# What became of each file: pool (not handed over: the launcher never
# reported success), handed (in run handed_run), done (whole at the end of run
# done_run), deleted (the download the list command named), lost.
declare -A state done_run handed_run deleted_in held_from
for name in "${DOWNLOADS[@]}" "${UPLOADS[@]}"; do state[$name]=pool; done
lost=0
# $1 was handed over and the program forgot it.
lose() {
    state[$1]=lost
    lost=$((lost + 1))
    echo "crash-soak: lost: $1, handed over in run ${handed_run[$1]}, is neither whole nor listed after run $run" >&2
}
unfinished() {
    local name count=0
    for name in "$@"; do [ "${state[$name]}" = handed ] && count=$((count + 1)); done
    echo "$count"
}
next_in_pool() {
    local name
    for name in "$@"; do [ "${state[$name]}" = pool ] && { echo "$name"; return; }; done
}
# Hands the link $1 to the running program; true once the launcher reports
# success, when the link counts as handed over whatever the program does with
# it. Then waits a while until the program has taken it (its saved queue lists
# $2, or the file is done: the command $3 $4); that wait only paces the
# hand-overs. A program that is not running is handed nothing: the launcher
# would start another one.
hand_over() {
    stopped && return 1
    alive || return 1
    "$BIN/parcelvia-trovel" -addlink "$1" >/dev/null 2>&1 || return 1
    poll 15 taken "$2" "$3" "$4" || true
}
taken() { queue_lists "$1" || "$2" "$3" || stopped || ! alive; }
download_index() {
    local i
    for i in "${!DOWNLOADS[@]}"; do
        [ "${DOWNLOADS[$i]}" = "$1" ] && { echo "$i"; return 0; }
    done
    return 1
}
download_whole() { [ -f "$WORK/downloads/$1" ]; }
handed() {
    state[$1]=handed
    handed_run[$1]=$run
}
hand_over_download() {
    local i
    i=$(download_index "$1")
    if hand_over "parcelvia://${IDS[$i]}" "|${IDS[$i]}|" download_whole "$1"; then handed "$1"; fi
}
hand_over_upload() {
    if hand_over "file://$WORK/uploads/$1" "|$WORK/uploads/$1|" service_holds "$1"; then handed "$1"; fi
}
# The size of the first part file of download $1 ("NAME.ID.part0"), 0 without one.
first_part_size() {
    local part
    for part in "$WORK/downloads/$1".*.part0; do
        [ -f "$part" ] && { stat -c %s "$part"; return; }
    done
    echo 0
}
# The bytes the saved queue's entry naming $1 ("|ID|") counts as moved (its
# eighth field), 0 without one.
saved_transferred() {
    awk -F'|' -v entry="$1" 'index($0, entry) > 0 { moved = $8 + 0; exit } END { print moved + 0 }' < <(queued_entries)
}
# True once bytes of download $1 (index $2) were moved: its first part file
# holds some, or its saved entry counts some. Bytes the program had received
# but not yet written when it was killed were moved all the same.
bytes_moved() {
    [ "$(first_part_size "$1")" -gt 0 ] || [ "$(saved_transferred "|${IDS[$2]}|")" -gt 0 ]
}
# New work until three downloads and two uploads are unfinished, and one
# upload more when $1 says so.
hand_over_work() {
    local name
    while [ "$(unfinished "${DOWNLOADS[@]}")" -lt 3 ] && name=$(next_in_pool "${DOWNLOADS[@]}") &&
        [ -n "$name" ] && ! stopped; do
        hand_over_download "$name"
        [ "${state[$name]}" = handed ] || break
    done
    local wanted=2
    [ "${1:-}" = one-more-upload ] && wanted=$(($(unfinished "${UPLOADS[@]}") + 1))
    while [ "$(unfinished "${UPLOADS[@]}")" -lt "$wanted" ] && name=$(next_in_pool "${UPLOADS[@]}") &&
        [ -n "$name" ] && ! stopped; do
        hand_over_upload "$name"
        [ "${state[$name]}" = handed ] || break
    done
}
# After a run: what it finished, what was deleted, and what it lost.
settle() {
    local name i
    for name in "${DOWNLOADS[@]}"; do
        [ "${state[$name]}" = handed ] || continue
        i=$(download_index "$name")
        if download_whole "$name"; then
            state[$name]=done
            done_run[$name]=$run
        elif [ "${deleted_in[$run]:-}" = "$name" ]; then
            state[$name]=deleted
        elif queue_lists "|${IDS[$i]}|"; then
            # From here on, fetching it from byte 0 again moves bytes twice.
            if [ -z "${held_from[$name]:-}" ] && bytes_moved "$name" "$i"; then
                held_from[$name]=$run
            fi
        else
            lose "$name"
        fi
    done
    for name in "${UPLOADS[@]}"; do
        [ "${state[$name]}" = handed ] || continue
        if service_holds "$name"; then
            state[$name]=done
            done_run[$name]=$run
        elif ! queue_lists "|$WORK/uploads/$name|"; then
            lose "$name"
        fi
    done
}

# --- the cycles ----------------------------------------------------------------------
STEPS=(renamed upload-final-reply running-download-deleted upload-address-saved)
declare -A placed missed
for step in "${STEPS[@]}"; do placed[$step]=0; missed[$step]=0; done
kills=0
random_kills=0
with_downloads=0
with_uploads=0
with_joins=0
with_starting=0
idle=0
# Lists the rows, counts what runs by their statuses, and kills.
kill_at_random() {
    list_command rows
    if stopped; then
        kill_placed
        return
    fi
    random_kills=$((random_kills + 1))
    kill_program
    local downloading uploading joining starting
    downloading=$(grep -c $'^row=[0-9]*\tD\tDownloading\t' <<<"$ANSWER" || true)
    uploading=$(grep -c $'^row=[0-9]*\tU\tUploading\t' <<<"$ANSWER" || true)
    joining=$(grep -c $'^row=[0-9]*\tD\tFinishing\t' <<<"$ANSWER" || true)
    starting=$(grep -cE $'^row=[0-9]*\t[DU]\t(Connecting|Getting info)\t' <<<"$ANSWER" || true)
    [ "$downloading" -gt 0 ] && with_downloads=$((with_downloads + 1))
    [ "$uploading" -gt 0 ] && with_uploads=$((with_uploads + 1))
    [ "$joining" -gt 0 ] && with_joins=$((with_joins + 1))
    [ "$starting" -gt 0 ] && with_starting=$((with_starting + 1))
    [ $((downloading + uploading + joining + starting)) = 0 ] && idle=$((idle + 1))
    how="at random: $downloading downloading, $uploading uploading, $joining joining, $starting starting"
}
kill_placed() {
    local step
    step=$(sed -n 's/^step=//p' "$OUT" | head -n 1)
    placed[$step]=$((placed[$step] + 1))
    kill_program
    how="at $step"
}
# Deletes a running download through the list (the Delete key's deletion,
# confirmed), as soon as one runs.
delete_running_download() {
    poll 60 deleted_a_running_download || true
}
# The list command names the download before it deletes it, so that a stop
# at the step inside the delete still leaves it named.
deleted_a_running_download() {
    stopped && return 0
    list_command delete-downloading
    local path
    path=$(sed -n 's/^deleted=//p' <<<"$ANSWER" | head -n 1)
    if [ -n "$path" ]; then
        deleted_in[$run]=$(basename "$path")
        return 0
    fi
    # Nothing was downloading, unless the program stopped at another step.
    stopped
}
how=""
for cycle in $(seq "$CYCLES"); do
    step=""
    if [ $((cycle % 2)) = 0 ]; then
        step=${STEPS[$((cycle / 2 % ${#STEPS[@]}))]}
    fi
    start_program "$step"
    if [ "$step" = upload-address-saved ]; then hand_over_work one-more-upload; else hand_over_work; fi
    if [ -z "$step" ]; then
        # A random moment.
        sleep "$((RANDOM % 3)).$((5 + RANDOM % 5))"
        kill_at_random
    else
        [ "$step" = running-download-deleted ] && delete_running_download
        if poll 60 stopped; then
            kill_placed
        else
            missed[$step]=$((missed[$step] + 1))
            kill_at_random
        fi
    fi
    kills=$((kills + 1))
    end_run
    settle
    echo "crash-soak: cycle $cycle killed $how"
done

# --- the last run: no speed limits, everything handed over finishes ----------------------
sed -i -e 's/^RateLimitDownload=.*/RateLimitDownload=0/' -e 's/^RateLimitUpload=.*/RateLimitUpload=0/' "$CONFIG"
start_program
all_finished() { ! queue_unfinished; }
if ! poll 600 all_finished; then
    list_command rows
    echo "crash-soak: the last run did not finish its rows:$ANSWER" >&2
fi
kill -TERM "$app_pid"
end_run
settle
# The last run's logout reaches the request log; then the service stops and
# writes its state.
logged_out() { tail -n 1 "$REQUESTS" | grep -q 'method=auth.logout'; }
poll 30 logged_out || echo "crash-soak: the last run's logout is not in the request log" >&2
kill "$service_pid"
wait "$service_pid" 2>/dev/null || true
service_pid=""

# --- the checks ------------------------------------------------------------------------
duplicated=0
corrupt=0
orphaned=0
# The requests of runs $1 to $2 (each run logs in once).
requests_of_runs() {
    awk -v first="$1" -v last="$2" '/method=auth.createToken/ { n++ } n >= first && n <= last' "$REQUESTS"
}
requests_after_run() { requests_of_runs $(($1 + 1)) "$run"; }
# The requests for the bytes of the download $1 from byte 0: a range from 0,
# or no range at all.
from_byte_0() { awk -v bytes="/$1 " '$2 == "GET" && index($0, bytes) > 0 && ($6 == "" || $6 ~ /^bytes=0-/)'; }
for i in "${!DOWNLOADS[@]}"; do
    name=${DOWNLOADS[$i]}
    target="$WORK/downloads/$name"
    case ${state[$name]} in pool | lost | deleted) continue ;; esac
    if [ -n "${held_from[$name]:-}" ] &&
        requests_of_runs $((held_from[$name] + 1)) "${done_run[$name]:-$run}" | from_byte_0 "$name" | grep -q .; then
        echo "crash-soak: duplicated: $name was requested from byte 0 again after run ${held_from[$name]} ended with bytes of it moved" >&2
        duplicated=$((duplicated + 1))
    fi
    if [ ! -f "$target" ]; then
        echo "crash-soak: lost: $name was never downloaded whole" >&2
        lost=$((lost + 1))
        continue
    fi
    if ! cmp -s "$target" "$WORK/served/$name"; then
        echo "crash-soak: corrupt: $name" >&2
        corrupt=$((corrupt + 1))
    fi
    # Its information (file_id=ID) or its bytes (/dl/LINK/NAME).
    if [ -n "${done_run[$name]:-}" ] &&
        requests_after_run "${done_run[$name]}" | grep -qF -e "=${IDS[$i]}" -e "/$name "; then
        echo "crash-soak: duplicated: $name was fetched again after run ${done_run[$name]} ended with it whole" >&2
        duplicated=$((duplicated + 1))
    fi
done
for copy in "$WORK"/downloads/*"("[0-9]*")"*; do
    [ -e "$copy" ] || continue
    echo "crash-soak: duplicated: $(basename "$copy")" >&2
    duplicated=$((duplicated + 1))
done
while IFS= read -r left; do
    echo "crash-soak: orphaned: $(basename "$left") in the downloads folder" >&2
    orphaned=$((orphaned + 1))
done < <(find "$WORK/downloads" -name '*.part[0-9]*' -o -name '*.size')
# An interrupted save's new file, beside the settings it was to replace.
while IFS= read -r left; do
    echo "crash-soak: orphaned: $(basename "$left") beside the settings" >&2
    orphaned=$((orphaned + 1))
done < <(find "$CONFIG_DIR" -maxdepth 1 -regextype posix-extended -regex '.*\.new[0-9]+_[0-9]+')
# The pieces of each upload address: "ADDRESS FIRST" (FIRST 0 without a range).
pieces_of() {
    awk -v file="&userfile=$1&" '$2 == "PUT" && index($4 "&", file) > 0 {
        address = $4; sub(/&.*/, "", address); first = 0
        if ($6 == "bytes") { first = $7; sub(/-.*/, "", first) }
        print address, first }'
}
for name in "${UPLOADS[@]}"; do
    case ${state[$name]} in pool | lost) continue ;; esac
    held=$(held_count "$name")
    if [ "$held" = 0 ]; then
        echo "crash-soak: lost: the service does not hold $name" >&2
        lost=$((lost + 1))
    elif [ "$held" -gt 1 ]; then
        echo "crash-soak: duplicated: the service holds $name $held times" >&2
        duplicated=$((duplicated + 1))
    fi
    while IFS= read -r body; do
        if ! cmp -s "$WORK/data/$body" "$WORK/uploads/$name"; then
            echo "crash-soak: corrupt: the service's $name" >&2
            corrupt=$((corrupt + 1))
        fi
    done < <(awk -F'\t' -v name="$name" '$1 == "file" && $4 == name { print $8 }' "$STATE")
    addresses=$(pieces_of "$name" <"$REQUESTS" | cut -d' ' -f1 | sort -u | wc -l)
    if [ "$addresses" -gt 1 ]; then
        echo "crash-soak: duplicated: $name was sent to $addresses addresses" >&2
        duplicated=$((duplicated + 1))
    fi
    if [ -n "${done_run[$name]:-}" ] &&
        requests_after_run "${done_run[$name]}" | pieces_of "$name" | grep -q ' 0$'; then
        echo "crash-soak: duplicated: $name was sent from byte 0 after run ${done_run[$name]} ended with it held" >&2
        duplicated=$((duplicated + 1))
    fi
done
# Upload addresses without a file, with bytes received.
while IFS=$'\t' read -r address bytes; do
    echo "crash-soak: orphaned: the service's unfinished upload $address holds $bytes bytes" >&2
    orphaned=$((orphaned + 1))
done < <(awk -F'\t' '$1 == "upload" && $7 == "" && $9 != "" { print $2 "\t" $9 }' "$STATE" |
    while IFS=$'\t' read -r address body; do printf '%s\t%s\n' "$address" "$(stat -c %s "$WORK/data/$body" 2>/dev/null || echo 0)"; done)

echo "crash-soak: kills by what was running:"
printf '  %-62s %3d\n' "at random" "$random_kills"
printf '  %-62s %3d\n' "  with downloads running" "$with_downloads" "  with uploads running" "$with_uploads" \
    "  with a join running" "$with_joins" "  with transfers starting" "$with_starting" "  idle" "$idle"
printf '  %-62s %3d\n' "after a join gave the file its name (renamed)" "${placed[renamed]}" \
    "after an upload's final reply (upload-final-reply)" "${placed[upload-final-reply]}" \
    "after a running download's delete (running-download-deleted)" "${placed[running-download-deleted]}" \
    "after an upload's address was saved (upload-address-saved)" "${placed[upload-address-saved]}"
missed_total=0
for step in "${STEPS[@]}"; do missed_total=$((missed_total + missed[$step])); done
printf '  %-62s %3d\n' "placed steps not reached (killed at random)" "$missed_total"
echo "kills=$kills lost=$lost duplicated=$duplicated corrupt=$corrupt orphaned=$orphaned"
[ "$lost" = 0 ] && [ "$duplicated" = 0 ] && [ "$corrupt" = 0 ] && [ "$orphaned" = 0 ]
