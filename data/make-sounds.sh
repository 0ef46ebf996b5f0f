#!/usr/bin/env bash
# Makes the program's three default sound events as short 16-bit mono WAV
# files in the folder $1, with sox:
#   transfer_added.wav     a single short high blip
#   transfer_finished.wav  two rising notes
#   transfer_error.wav     a low, falling, rough tone
# Dithering is off, so the same sox makes the same bytes on every build.
set -euo pipefail
out=${1:?usage: make-sounds.sh FOLDER}
mkdir -p "$out"
wav=(-D -r 22050 -c 1 -b 16 -e signed-integer)
sox -n "${wav[@]}" "$out/transfer_added.wav" synth 0.07 sine 1320 fade q 0.005 0.07 0.04 vol 0.5
sox -n "${wav[@]}" "$out/transfer_finished.wav" \
    synth 0.11 sine 784 fade q 0.005 0.11 0.03 vol 0.5 : \
    synth 0.22 sine 1175 fade q 0.005 0.22 0.12 vol 0.5
sox -n "${wav[@]}" "$out/transfer_error.wav" \
    synth 0.38 square 330:196 vol 0.25 fade q 0.01 0.38 0.1 lowpass 1800
