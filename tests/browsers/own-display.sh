#!/usr/bin/env bash
# Runs a test program on a virtual display of its own.
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
