#!/usr/bin/env bash
# Runs a command on an X display of its own (Xvfb, the first free number from 120 on), with the
# openbox window manager when the first argument is --window-manager; both stop after it.
set -euo pipefail

window_manager=false
if [[ "${1:-}" == --window-manager ]]; then
    window_manager=true
    shift
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

display=120
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1280x1100x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [[ -e /tmp/.X11-unix/X$display ]] && break
    sleep 0.1
done
[[ -e /tmp/.X11-unix/X$display ]] || { echo "the display did not start" >&2; exit 1; }
export DISPLAY=":$display"
if $window_manager; then
    openbox >"$work/openbox.log" 2>&1 &
    pids+=($!)
fi

# Not exec'd: the shell must stay to stop the display when the command ends.
status=0
"$@" || status=$?
exit "$status"
