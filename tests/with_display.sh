#!/usr/bin/env bash
# Runs a command where Wine can draw its windows: on the X display given in DISPLAY, or else
# in an Xvfb of its own (xvfb-run picks a free display number). With a Wine prefix in
# WINEPREFIX it then waits for that prefix's Wine server to end, so that no Wine process
# outlives the display it was started on.
#
# usage: with_display.sh COMMAND [ARGUMENT...]
set -uo pipefail

if [[ -z ${DISPLAY:-} ]]; then
    command -v xvfb-run >/dev/null ||
        { echo "with_display: xvfb-run is missing (Debian package xvfb)" >&2; exit 1; }
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi

"$@"
status=$?
if [[ -n ${WINEPREFIX:-} ]] && command -v wineserver >/dev/null; then
    wineserver -w
fi
exit $status
