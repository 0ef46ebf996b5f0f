#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Trovel needs.
# This is the one list: add a package here when new work needs it.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config ccache clang-format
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

# Servers such as nginx must not start as system services on install: the tests
# start their own instances on loopback.
policy=/usr/sbin/policy-rc.d
made_policy=0
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | "${SUDO[@]}" tee "$policy" >/dev/null
  "${SUDO[@]}" chmod 755 "$policy"
  made_policy=1
fi
cleanup() { if [ "$made_policy" = 1 ]; then "${SUDO[@]}" rm -f "$policy"; fi; }
trap cleanup EXIT

export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update
"${SUDO[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
