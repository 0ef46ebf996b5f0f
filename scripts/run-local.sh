#!/usr/bin/env bash
# Starts the local stand-in service (build/bin/pv-localservice) with a demo account,
# then Trovel against it, from an existing build (run.sh installs and builds first).
#
# With a display the program runs until it is closed; the service stops with it.
# Either way the run ends with the program's own status: a program that did not
# end in order (a crash, an abort) fails the run, and its status is shown.
# Without one it runs under a virtual X server and is used as a user would: the
# first-start dialogs (the licence, the link question) are answered with real
# key presses on their windows (xdotool), each photographed first, and once the
# program has logged in a screenshot of its main window is written; then the
# program and the service end.
#
# Settings (environment): PV_BUILD_DIR (default build), PV_LOCAL_PORT (default the
# build setting, 47443), PV_DEMO_EMAIL, PV_DEMO_PASSWORD, PV_SCREENSHOT (path of
# the main window's screenshot; the dialogs' pictures lie beside it),
# PV_WINDOW_TIMEOUT (seconds to wait for each window and the login, default 60),
# PV_KEEP_RUNNING (without a display: seconds the program keeps running after the
# screenshot, default 0, e.g. to hand it a link from another shell).
#
# --check (the first argument) runs the end-to-end check of the transfers
# instead (see scripts/run-headless.sh), always on a virtual X server and in a
# throw-away home, so that your settings, queue and folders stay untouched: a
# link to a file the service hands out is downloaded through the launcher and
# compared with it, a local file is uploaded, and the queue must come back
# after a restart. Its pictures have names of their own, so that they do not
# replace the run command's: trovel-check.png (or PV_SCREENSHOT) and beside it
# ...-link-finished.png and ...-queue-after-restart.png; it exits 0 only when
# every step passed, and keeps the throw-away home of a failed run.
#
# --readme (the first argument) takes the README's picture the same way, in a
# throw-away home: logged in, both browsers listing files, an upload finished
# and one running (...-transfer-running.png beside the screenshot).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${PV_BUILD_DIR:-build}
BIN=$PWD/$BUILD_DIR/bin

CHECK=0
README=0
if [ "${1:-}" = "--check" ]; then
    CHECK=1
    shift
elif [ "${1:-}" = "--readme" ]; then
    README=1
    shift
fi

cache_value() {
    sed -n "s/^$1:[A-Z]*=//p" "$BUILD_DIR/CMakeCache.txt" 2>/dev/null | head -n 1
}

PORT=${PV_LOCAL_PORT:-$(cache_value PV_LOCAL_PORT)}
PORT=${PORT:-47443}
DEMO_EMAIL=${PV_DEMO_EMAIL:-demo@parcelvia.localhost}
DEMO_PASSWORD=${PV_DEMO_PASSWORD:-trovel-demo}
# The passwords leave the environment here: the service and the program get the
# demo password through a file and a pipe, and /proc/PID/environ of what this
# script starts must not show them.
DEMO_PASSWORD_CHOSEN=${PV_DEMO_PASSWORD:+1}
unset PV_DEMO_PASSWORD PV_PASSWORD
STATE_DIR="${XDG_STATE_HOME:-$HOME/.local/state}/Parcelvia Trovel/localservice"
if [ "$CHECK" = 1 ]; then
    # Names of its own: a check never replaces the run command's pictures.
    SCREENSHOT=${PV_SCREENSHOT:-$STATE_DIR/trovel-check.png}
else
    SCREENSHOT=${PV_SCREENSHOT:-$STATE_DIR/trovel-screenshot.png}
fi
case $SCREENSHOT in /*) ;; *) SCREENSHOT=$PWD/$SCREENSHOT ;; esac
WINDOW_TIMEOUT=${PV_WINDOW_TIMEOUT:-60}
KEEP_RUNNING=${PV_KEEP_RUNNING:-0}

for program in pv-localservice pvgui_app parcelvia-trovel pv-protect; do
    if [ ! -x "$BIN/$program" ]; then
        echo "run-local: $BIN/$program is missing; build first (bash scripts/build.sh)" >&2
        exit 1
    fi
done

# The check: everything below happens in a fresh home of its own (the pictures
# stay where they were asked for), on any free port.
CHECK_HOME=""
if [ "$CHECK" = 1 ] || [ "$README" = 1 ]; then
    CHECK_HOME=$(mktemp -d "${TMPDIR:-/tmp}/trovel-check.XXXXXX")
    export HOME=$CHECK_HOME/home
    export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_STATE_HOME=$HOME/.local/state
    export XDG_CACHE_HOME=$HOME/.cache XDG_RUNTIME_DIR=$CHECK_HOME/runtime PV_REGISTRY_ROOT=$CHECK_HOME/registry
    mkdir -p "$HOME/Documents" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset DISPLAY
    STATE_DIR="$XDG_STATE_HOME/Parcelvia Trovel/localservice"
    PORT=0
    echo "A throw-away home in $CHECK_HOME"
    export PV_CHECK_LAUNCHER=$BIN/parcelvia-trovel
fi
if [ "$README" = 1 ]; then
    # The README's picture: a few files for the local browser to list, a
    # small one to upload first (its row stays, finished), and a large one to
    # upload under a speed limit, so that its transfer is still running when
    # the window is photographed.
    export PV_README=1 PV_README_UPLOAD=$HOME/Documents/holiday-video.mp4
    export PV_README_FINISHED=$HOME/Documents/report-2026.pdf
    printf 'Notes for the trip.\n' >"$HOME/Documents/notes.txt"
    head -c 180000 /dev/urandom >"$PV_README_FINISHED"
    head -c 42000 /dev/urandom >"$HOME/Documents/budget.ods"
    head -c 96000 /dev/urandom >"$HOME/Documents/map-of-lisbon.png"
    mkdir -p "$HOME/Documents/Photos" "$HOME/Documents/Letters"
    truncate -s 300M "$PV_README_UPLOAD"
fi
if [ "$CHECK" = 1 ]; then
    # The file the service hands out by link: above 1 MiB, so that it comes
    # in four parts that are joined; an odd size, so that the last part is
    # short.
    export PV_CHECK=1 PV_CHECK_LAUNCHER=$BIN/parcelvia-trovel
    # It is made once, in the build folder, and served again by later checks.
    export PV_CHECK_DEMO_FILE=$PWD/$BUILD_DIR/check/trovel-demo.bin PV_CHECK_UPLOAD=$HOME/Documents/trovel-upload.txt
    demo_size=$((5 * 1024 * 1024 + 4321))
    if [ "$(stat -c %s "$PV_CHECK_DEMO_FILE" 2>/dev/null)" != "$demo_size" ]; then
        mkdir -p "$(dirname "$PV_CHECK_DEMO_FILE")"
        head -c "$demo_size" /dev/urandom >"$PV_CHECK_DEMO_FILE.new"
        mv -f "$PV_CHECK_DEMO_FILE.new" "$PV_CHECK_DEMO_FILE"
    fi
    printf 'A file uploaded by the check of %s.\n' "$(date -u)" >"$PV_CHECK_UPLOAD"
fi

mkdir -p "$STATE_DIR"
chmod 700 "$STATE_DIR"
SERVICE_OUT="$STATE_DIR/service.out"
SERVICE_ERR="$STATE_DIR/service.log"

service_pid=""
app_pid=""
stop_all() {
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
        kill "$app_pid" 2>/dev/null || true
        for _ in $(seq 20); do
            kill -0 "$app_pid" 2>/dev/null || break
            sleep 0.5
        done
        kill -KILL "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
    fi
    if [ -n "$service_pid" ] && kill -0 "$service_pid" 2>/dev/null; then
        kill "$service_pid" 2>/dev/null || true
        wait "$service_pid" 2>/dev/null || true
    fi
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# --- the service -------------------------------------------------------------
# The demo account reaches the service in a file only its owner can read, never
# on a command line, where every user's ps would show the password.
ACCOUNTS_FILE="$STATE_DIR/accounts"
(
    umask 077
    rm -f "$ACCOUNTS_FILE"
    printf '%s:%s\n' "$DEMO_EMAIL" "$DEMO_PASSWORD" >"$ACCOUNTS_FILE"
)
: >"$SERVICE_OUT"
service_extra=()
if [ "$CHECK" = 1 ]; then
    service_extra=(--demo-file "$PV_CHECK_DEMO_FILE")
fi
"$BIN/pv-localservice" --port "$PORT" --tls-dir "$STATE_DIR/tls" --data-dir "$STATE_DIR/data" \
    --accounts "$ACCOUNTS_FILE" --demo-content "${service_extra[@]}" >"$SERVICE_OUT" 2>"$SERVICE_ERR" &
service_pid=$!

for _ in $(seq 150); do
    grep -q '^port=' "$SERVICE_OUT" && break
    if ! kill -0 "$service_pid" 2>/dev/null; then
        echo "run-local: the local service did not start:" >&2
        cat "$SERVICE_ERR" >&2
        exit 1
    fi
    sleep 0.1
done
if ! grep -q '^port=' "$SERVICE_OUT"; then
    echo "run-local: the local service did not report its port" >&2
    exit 1
fi
CA_FILE=$(sed -n 's/^ca=//p' "$SERVICE_OUT")
ENDPOINT=$(sed -n 's/^endpoint=//p' "$SERVICE_OUT")
echo "Local service: $ENDPOINT (CA file $CA_FILE)"
if [ "$CHECK" = 1 ]; then
    PV_CHECK_DEMO_ID=$(sed -n 's/^demo_file=//p' "$SERVICE_OUT" | head -n 1)
    export PV_CHECK_DEMO_ID
    echo "Check: the service hands out $PV_CHECK_DEMO_FILE as file $PV_CHECK_DEMO_ID"
fi
# A password chosen through PV_DEMO_PASSWORD stays out of the output.
if [ -n "$DEMO_PASSWORD_CHOSEN" ]; then
    echo "Demo account:  $DEMO_EMAIL (password from PV_DEMO_PASSWORD)"
else
    echo "Demo account:  $DEMO_EMAIL / password: $DEMO_PASSWORD"
fi

# --- the program's configuration ---------------------------------------------
# Points the program at this service: the endpoint and the test CA in the
# configuration file the program reads (root-level keys; every other setting is
# kept), and the demo account as user name when none is set yet, with its password
# in the protected form the program itself stores (made with the same per-user
# key by pv-protect), so that the first start logs in by itself. A password the
# user stored is never replaced.
CONFIG_DIR="${XDG_CONFIG_HOME:-$HOME/.config}/Parcelvia Trovel"
CONFIG_FILE="$CONFIG_DIR/pvgui_app.ini"
export PV_CHECK_CONFIG=$CONFIG_FILE
ini_escape() {
    local value=${1//\\/\\\\}
    printf '%s' "${value//\"/\\\"}"
}
write_program_config() {
    mkdir -p "$CONFIG_DIR"
    chmod 700 "$CONFIG_DIR"
    touch "$CONFIG_FILE"
    local keep_user=0 keep_password=0
    if sed '/^\[/,$d' "$CONFIG_FILE" | grep -q '^UserName='; then
        keep_user=1
    fi
    if sed '/^\[/,$d' "$CONFIG_FILE" | grep -q '^UserPassword=.'; then
        keep_password=1
    fi
    local protected=""
    if [ "$keep_user" = 0 ] && [ "$keep_password" = 0 ]; then
        # printf is a shell builtin: the password reaches pv-protect through the
        # pipe only, never on a command line or in the output.
        if ! protected=$(printf '%s' "$DEMO_PASSWORD" | "$BIN/pv-protect"); then
            echo "run-local: the demo password could not be stored; the program will ask for it" >&2
            protected=""
        fi
    fi
    local temp
    temp=$(mktemp "$CONFIG_DIR/.pvgui_app.ini.XXXXXX")
    PV_INI_ENDPOINT=$(ini_escape "$ENDPOINT") PV_INI_CAFILE=$(ini_escape "$CA_FILE") \
        PV_INI_USER=$(ini_escape "$DEMO_EMAIL") PV_INI_KEEP_USER=$keep_user \
        PV_INI_PASSWORD=$(ini_escape "$protected") \
        awk 'BEGIN {
                 print "ServiceEndpoint=" ENVIRON["PV_INI_ENDPOINT"]
                 print "ServiceCAFile=" ENVIRON["PV_INI_CAFILE"]
                 if (ENVIRON["PV_INI_KEEP_USER"] != "1") print "UserName=" ENVIRON["PV_INI_USER"]
                 if (ENVIRON["PV_INI_PASSWORD"] != "") print "UserPassword=" ENVIRON["PV_INI_PASSWORD"]
             }
             /^\[/ { in_group = 1 }
             !in_group && /^(ServiceEndpoint|ServiceCAFile)=/ { next }
             !in_group && ENVIRON["PV_INI_PASSWORD"] != "" && /^UserPassword=/ { next }
             { print }' "$CONFIG_FILE" >"$temp"
    chmod 600 "$temp"
    mv -f "$temp" "$CONFIG_FILE"
    echo "Configuration: $CONFIG_FILE points at the local service"
    if [ -n "$protected" ]; then
        echo "Configuration: the demo account's password is stored (protected); the program logs in by itself"
    fi
}
if [ "$CHECK" = 1 ]; then
    # A finished row stays listed (by default it is cleared at once), and an
    # upload is added without its properties dialog (nobody answers it), as a
    # user who wants either sets in the preferences.
    mkdir -p "$CONFIG_DIR"
    printf 'AutoClearCompletedTransfers=No\nAutoOpenPropertiesOnAdd=No\n' >"$CONFIG_FILE"
elif [ "$README" = 1 ]; then
    # The finished row stays listed; the local browser shows the documents
    # (a stored folder is the separator followed by the path).
    mkdir -p "$CONFIG_DIR"
    printf 'AutoOpenPropertiesOnAdd=No\nAutoClearCompletedTransfers=No\nRateLimitUpload=900\nLastLocalFolder=/%s/\n' \
        "$HOME/Documents" >"$CONFIG_FILE"
fi
write_program_config

# --- the program -------------------------------------------------------------
# Through the launcher, as a user starts it (it gives the program its state folder
# and handshake token); pvgui_app directly only when the launcher is not built.
if [ -x "$BIN/parcelvia-trovel" ]; then
    program_command=("$BIN/parcelvia-trovel" "$@")
else
    program_command=("$BIN/pvgui_app")
    if [ -n "${HANDSHAKE_TOKEN:-}" ]; then
        program_command+=(-pipeline "$HANDSHAKE_TOKEN")
    fi
    program_command+=("$@")
fi

if [ -n "${DISPLAY:-}" ]; then
    "${program_command[@]}" &
    app_pid=$!
    status=0
    wait "$app_pid" || status=$?
    app_pid=""
    # A crash or an abort is not a normal end: the run says so and fails.
    if [ "$status" != 0 ]; then
        echo "run-local: the program ended with status $status" >&2
    fi
    exit "$status"
fi

# No display: run the program on a virtual X server and use it as a user would.
for tool in xvfb-run import xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "run-local: no DISPLAY and $tool is missing (bash scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
done
PROGRAM_LOG="${XDG_STATE_HOME:-$HOME/.local/state}/Parcelvia Trovel/app_stdout"
mkdir -p "$(dirname "$SCREENSHOT")"
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" bash scripts/run-headless.sh "$SCREENSHOT" "$WINDOW_TIMEOUT" "$KEEP_RUNNING" \
    "$PROGRAM_LOG" "${program_command[@]}" || status=$?
if [ -n "$CHECK_HOME" ]; then
    stop_all
    if [ "$status" = 0 ]; then
        rm -rf "$CHECK_HOME"
    else
        echo "Check: the throw-away home is kept for a look: $CHECK_HOME" >&2
    fi
fi
exit "$status"
