#!/usr/bin/env bash
# The program on a virtual X server, used as a user would; run-local.sh starts
# this inside xvfb-run. The first-start dialogs (the licence, the link
# question, the change log) are answered with real key presses (xdotool),
# each photographed first; once the program has logged in its main window is
# photographed.
#
# With PV_CHECK=1 (run-local.sh --check) the run goes on as an end-to-end check
# of the transfers, against the service's demo file:
#   1. a link to the demo file and a local file are handed to the launcher, as
#      a browser and the file manager would; once both transfers report
#      "Finished", the list is photographed (-link-finished) and the
#      downloaded file is compared with the file the service hands out;
#   2. the program is closed (it saves its queue) and started again; once it
#      has logged in and restored the queue, the list is photographed
#      (-queue-after-restart) and, after the next close, the saved queue must
#      hold the same entries again.
# The check's settings (environment): PV_CHECK_LAUNCHER (the launcher),
# PV_CHECK_DEMO_ID and PV_CHECK_DEMO_FILE (the id of the service's demo file
# and the local file it was made from), PV_CHECK_UPLOAD (a local file to
# upload), PV_CHECK_CONFIG (the program's configuration file).
#
# The run fails when the program does not end in order (a crash, an abort), at
# the restart of the check or at the end, and says with what status.
#
# Arguments: the main window's screenshot path, seconds to wait for each
# window and step, seconds to keep the program running afterwards, the
# program's debug log, then the command that starts the program.
set -u
shot=$1
timeout=$2
keep=$3
log=$4
shift 4
shots=$(dirname "$shot")
base=$(basename "$shot" .png)
check=${PV_CHECK:-0}
pid=""

# Starts the program afresh; the last run's log is kept beside it, so that
# what is read below is this run's.
start_program() {
    [ -f "$log" ] && mv -f "$log" "$log.previous"
    "$@" &
    pid=$!
}

# The id of the shown window whose title is $1, empty when there is none.
find_window() {
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}
main_window() {
    xdotool search --onlyvisible --name "^Parcelvia Trovel " 2>/dev/null | head -n 1
}
# True when the program's log holds $1.
log_has() {
    grep -qF "$1" "$log" 2>/dev/null
}
# Waits until the log holds every text given, while the program runs.
wait_for_log() {
    local deadline=$((SECONDS + timeout)) text missing
    while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$pid" 2>/dev/null; do
        missing=0
        for text in "$@"; do
            log_has "$text" || missing=1
        done
        [ "$missing" = 0 ] && return 0
        sleep 0.2
    done
    for text in "$@"; do
        log_has "$text" || echo "run-local: the program's log does not say \"$text\" within ${timeout}s" >&2
    done
    return 1
}
# Photographs the main window (the screen when there is none) as file $1.
photograph() {
    local main
    main=$(main_window)
    # Without a window manager nothing maximises the window: give it the room
    # a user's screen would, so the status counters are not cut off.
    [ -n "$main" ] && xdotool windowsize "$main" 1180 820 2>/dev/null
    sleep 1 # the window repaints after what was waited for (and the resize)
    import -window "${main:-root}" "$1" && echo "Screenshot: $1 ($2)"
}
# Gives the window the keyboard, photographs it as file $2, then presses the
# keys that follow, one at a time, as a user would.
answer() {
    local id=$1 picture=$2
    shift 2
    xdotool windowfocus --sync "$id"
    sleep 0.3 # the first paint
    import -window "$id" "$picture" && echo "Screenshot: $picture"
    for key in "$@"; do
        xdotool key "$key"
        sleep 0.2
    done
}
# " (SIGNAME)" for a status that a signal's end gives, else nothing.
signal_note() {
    if [ "$1" -gt 128 ] && name=$(kill -l "$(($1 - 128))" 2>/dev/null); then
        printf ' (SIG%s)' "$name"
    fi
}
# Says how the program ended when that was not with status 0.
report_end() {
    [ "$1" = 0 ] || echo "run-local: the program ended with status $1$(signal_note "$1")" >&2
}
# Asks the program to end and waits; one that does not end within 10 s is
# killed. Its exit status.
stop_program() {
    kill "$pid" 2>/dev/null
    for _ in $(seq 20); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.5
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "run-local: the program did not end on SIGTERM; killing it" >&2
        kill -KILL "$pid" 2>/dev/null
    fi
    local status=0
    wait "$pid" 2>/dev/null || status=$?
    pid=""
    return "$status"
}
# The saved queue as it is restored, one line per entry of the
# configuration's [QueuedFiles] group: direction, the upload's local path or
# the download's id, destination, finished flag and size. (A restored row
# saves no upload address or download link: they are not needed again.)
saved_queue() {
    awk -F'|' '/^\[/ { in_queue = ($0 == "[QueuedFiles]"); next }
        in_queue && NF {
            sub(/^[^=]*=/, "", $1)
            what = $1 == "U" ? ($2 ~ /^https?:\/\// ? $3 : $2) : $6
            print $1 " " what " -> " $4 ", finished " $12 ", " $16 " bytes"
        }' "$PV_CHECK_CONFIG"
}

# The first-start dialogs (the licence, the link question, a new version's
# change log) come (when they come) before the login; each is
# answered once, until the program reports its login.
log_in() {
    local licence_done=0 question_done=0 changelog_done=0 id
    local deadline=$((SECONDS + timeout))
    while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$pid" 2>/dev/null; do
        if [ "$licence_done" = 0 ] && id=$(find_window "Licence agreement") && [ -n "$id" ]; then
            echo "Licence agreement shown: accepting it with real key presses (tick the box, press OK)"
            answer "$id" "$shots/$base-licence.png" shift+Tab shift+Tab space Return
            licence_done=1
        elif [ "$question_done" = 0 ] && id=$(find_window "Associate parcelvia:// links.") && [ -n "$id" ]; then
            echo "Link question shown: answering \"No\" with a real key press" \
                "(this run leaves the desktop's links alone)"
            answer "$id" "$shots/$base-link-question.png" alt+n
            question_done=1
        elif [ "$changelog_done" = 0 ] && id=$(find_window "Changes and news in this release") && [ -n "$id" ]; then
            echo "Change log of this version shown: closing it with a real key press (OK)"
            answer "$id" "$shots/$base-change-log.png" Return
            changelog_done=1
        elif log_has "Login successful"; then
            return 0
        fi
        sleep 0.2
    done
    echo "run-local: the program did not log in within ${timeout}s; see $log" >&2
    return 1
}

# Step 1: a link and a local file handed to the launcher, transferred whole.
check_link_download() {
    echo "Handing parcelvia://$PV_CHECK_DEMO_ID (the service's demo file) to the launcher"
    "$PV_CHECK_LAUNCHER" -addlink "parcelvia://$PV_CHECK_DEMO_ID" || return 1
    echo "Handing file://$PV_CHECK_UPLOAD (an upload) to the launcher"
    "$PV_CHECK_LAUNCHER" -addlink "file://$PV_CHECK_UPLOAD" || return 1
    wait_for_log "Finished downloading file: " "Finished uploading file: " || return 1
    local downloaded
    downloaded=$(sed -n 's/.*Finished downloading file: //p' "$log" | head -n 1)
    # The download's row is finished once its parts are joined: the join's
    # last line names the target.
    wait_for_log "\" to \"$downloaded\"." || return 1
    photograph "$shots/$base-link-finished.png" "the downloaded link and the upload, finished"
    if ! cmp "$PV_CHECK_DEMO_FILE" "$downloaded"; then
        echo "run-local: the downloaded file $downloaded differs from the service's $PV_CHECK_DEMO_FILE" >&2
        return 1
    fi
    echo "Downloaded whole: $downloaded ($(stat -c %s "$downloaded") bytes, the same as the service's file)"
}

# Step 2: the queue saved at the close and listed again after a new start.
check_restart() {
    local status=0
    stop_program || status=$?
    if [ "$status" != 0 ]; then
        report_end "$status"
        return 1
    fi
    local before
    before=$(saved_queue)
    if [ -z "$before" ]; then
        echo "run-local: the program saved no queue in $PV_CHECK_CONFIG" >&2
        return 1
    fi
    echo "Closed; the saved queue holds:"
    sed 's/^/  /' <<<"$before"
    echo "Starting the program again"
    mv -f "$log" "$log.before-restart"
    start_program "$@"
    log_in || return 1
    wait_for_log "File0000 -> " || return 1
    photograph "$shots/$base-queue-after-restart.png" "the list after the restart"
    if log_has "Finished downloading file: "; then
        echo "run-local: the restarted program downloaded a finished file again" >&2
        return 1
    fi
    status=0
    stop_program || status=$?
    if [ "$status" != 0 ]; then
        echo "run-local: the restarted program did not end in order" >&2
        report_end "$status"
        return 1
    fi
    if [ "$(saved_queue)" != "$before" ]; then
        echo "run-local: the queue saved after the restart differs from the one before it:" >&2
        diff <(printf '%s\n' "$before") <(saved_queue) >&2
        return 1
    fi
    echo "The restarted program listed the saved queue again and saved the same entries at its close"
}

# The README's picture (PV_README=1): a small local file handed to the
# launcher for upload and finished, then a large one; once that transfer runs
# and shows its progress, the window is photographed (-transfer-running).
readme_picture() {
    echo "Handing file://$PV_README_FINISHED (a small upload) to the launcher"
    "$PV_CHECK_LAUNCHER" -addlink "file://$PV_README_FINISHED" || return 1
    wait_for_log "Finished uploading file: $PV_README_FINISHED" || return 1
    echo "Handing file://$PV_README_UPLOAD (an upload slowed by the speed limit) to the launcher"
    "$PV_CHECK_LAUNCHER" -addlink "file://$PV_README_UPLOAD" || return 1
    wait_for_log "Creating Thread Object for upload" || return 1
    sleep 5 # the row's progress and speed fill in over a few ticks
    photograph "$shots/$base-transfer-running.png" \
        "logged in, both browsers listing files, an upload finished and one running"
}

start_program "$@"
status=0
if log_in; then
    photograph "$shot" "main window, logged in"
    if [ "${PV_README:-0}" = 1 ] && ! readme_picture; then
        status=1
        echo "run-local: the README's picture was not taken; see $log" >&2
    fi
    if [ "$check" = 1 ]; then
        if check_link_download && check_restart "$@"; then
            echo "Check passed: the link was downloaded whole and the queue came back after the restart"
        else
            status=1
            echo "run-local: the check failed; see $log" >&2
            [ -n "$pid" ] && import -window root "$shots/$base-check-failed.png" 2>/dev/null &&
                echo "Screenshot: $shots/$base-check-failed.png (the screen when the check failed)"
        fi
    fi
else
    status=1
    import -window root "$shot" 2>/dev/null && echo "Screenshot: $shot"
fi
if [ "$status" = 0 ] && [ -n "$pid" ] && [ "$keep" -gt 0 ]; then
    echo "Running for ${keep}s more (PV_KEEP_RUNNING)"
    deadline=$((SECONDS + keep))
    while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$pid" 2>/dev/null; do
        sleep 1
    done
fi
# The program's own end counts: a crash or an abort there fails the run, with
# the program's status when nothing else failed before.
if [ -n "$pid" ]; then
    final=0
    stop_program || final=$?
    report_end "$final"
    if [ "$status" = 0 ]; then
        status=$final
    fi
fi
exit $status
