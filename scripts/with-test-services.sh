#!/usr/bin/env bash
# Runs a command with the services the tests use, each private to this run and stopped after:
# an X11 display (Xvfb), a D-Bus session bus and, on it, an unlocked keyring that answers the
# freedesktop Secret Service without prompting.
set -euo pipefail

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

# X11: the first free display number from 90 on.
display=90
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
    [[ -e /tmp/.X11-unix/X$display ]] && break
    sleep 0.1
done
export DISPLAY=":$display"

export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

# The keyring keeps its files in a data directory of this run only; the tests' own environment
# is left as it was.
export VELLOMIRA_KEYRING_DATA="$work/keyring"
mkdir -m 0700 "$VELLOMIRA_KEYRING_DATA"

# Not exec'd: the shell must stay to stop the display when the command ends.
status=0
dbus-run-session -- bash -c '
    eval "$(printf test-pass | XDG_DATA_HOME="$VELLOMIRA_KEYRING_DATA" \
        gnome-keyring-daemon --unlock --components=secrets)"
    export GNOME_KEYRING_CONTROL
    unset VELLOMIRA_KEYRING_DATA
    exec "$@"' with-test-services "$@" || status=$?
exit "$status"
