#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Trovel needs.
# This is the one list: add a package here when new work needs it.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config ccache clang-format
  # the format check of a change's files reads the change from git
  git
  # the fuzz targets: clang with libFuzzer and the sanitizers' runtimes
  clang libclang-rt-14-dev
  libwxgtk3.2-dev libcurl4-openssl-dev libxml2-dev libssl-dev libasound2-dev
  libcpp-httplib-dev googletest libgtest-dev libgmock-dev
  # running and testing windows without a display
  xvfb xauth x11-apps imagemagick
  # the run command answers the first-start dialogs with real key presses
  xdotool
  # a notification area for the tray icon's tests, on a display of their own
  trayer
  # the build makes the default sound events' WAV files
  sox
  # real peers for the transport tests and the benchmarks
  curl aria2 nginx-light tinyproxy microsocks dante-server openssl time
  # the system's trusted CAs, which TLS clients load besides a given CA file
  ca-certificates
  # desktop entries and their tools (Keywright's desktop registration tests)
  xdg-utils desktop-file-utils libglib2.0-bin
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: not root, using sudo to install: ${missing[*]}"
  SUDO=(sudo)
fi

# Another installer (an automatic update, a second engineer's run) may hold the
# package manager's lock: wait for it a while (PV_APT_LOCK_WAIT seconds, default
# 300, asking again every PV_APT_LOCK_RETRY seconds), then give up with a clear
# error. apt's own lock timeout does not cover the package lists of "update".
LOCK_WAIT=${PV_APT_LOCK_WAIT:-300}
LOCK_RETRY=${PV_APT_LOCK_RETRY:-5}
apt_get() {
    local started=$SECONDS errors status told=0
    errors=$(mktemp)
    while true; do
        status=0
        "${SUDO[@]}" apt-get -o DPkg::Lock::Timeout="$LOCK_RETRY" "$@" 2>"$errors" || status=$?
        if [ "$status" = 0 ] || ! grep -qE 'Could not get lock|Unable to lock|dpkg frontend lock' "$errors"; then
            cat "$errors" >&2
            rm -f "$errors"
            return "$status"
        fi
        if [ $((SECONDS - started)) -ge "$LOCK_WAIT" ]; then
            cat "$errors" >&2
            echo "install-deps: another installer still holds the package manager's lock after" \
                "$LOCK_WAIT s; run this again once it has finished" >&2
            rm -f "$errors"
            return 1
        fi
        if [ "$told" = 0 ]; then
            echo "install-deps: another installer holds the package manager's lock; waiting up to $LOCK_WAIT s" >&2
            told=1
        fi
        sleep "$LOCK_RETRY"
    done
}

# Servers such as nginx must not start as system services on install: the tests
# start their own instances on loopback.
policy=${PV_POLICY_RC_D:-/usr/sbin/policy-rc.d}
made_policy=0
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | "${SUDO[@]}" tee "$policy" >/dev/null
  "${SUDO[@]}" chmod 755 "$policy"
  made_policy=1
fi
cleanup() { if [ "$made_policy" = 1 ]; then "${SUDO[@]}" rm -f "$policy"; fi; }
trap cleanup EXIT

export DEBIAN_FRONTEND=noninteractive
apt_get update
apt_get install -y --no-install-recommends "${missing[@]}"
