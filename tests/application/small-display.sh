#!/usr/bin/env bash
# Runs a test program on a virtual display of its own, as small as the
# smallest screen the dialogs must fit: 1180x900.
exec xvfb-run -a -s "-screen 0 1180x900x24" "$@"
