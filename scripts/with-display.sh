#!/usr/bin/env bash
# Runs a command on an X display of its own (Xvfb, on a number it finds free), with the
# openbox window manager when the first argument is --window-manager; both stop after it. The
# command finds the window manager's process id in WINDOW_MANAGER_PID, to hold it still (a
# window manager too busy to answer) or let it go on.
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
        # A window manager the command left stopped ends as well.
        kill -CONT "$pid" 2>/dev/null || true
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/xvfb.sh"
start_xvfb 1280x1100x24
if $window_manager; then
    openbox >"$work/openbox.log" 2>&1 &
    openbox=$!
    pids+=("$openbox")
    export WINDOW_MANAGER_PID=$openbox
    # The command may ask the window manager to activate a window at once: wait until it
    # manages the screen. A command run without one would fail later for no reason it shows.
    managing=false
    for _ in $(seq 200); do
        if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
            managing=true
            break
        fi
        kill -0 "$openbox" 2>/dev/null || break
        sleep 0.1
    done
    if ! $managing; then
        echo "the window manager did not start on $DISPLAY:" >&2
        cat "$work/openbox.log" >&2
        exit 1
    fi
fi

# Not exec'd: the shell must stay to stop the display when the command ends.
status=0
"$@" || status=$?
exit "$status"
