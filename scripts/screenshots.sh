#!/usr/bin/env bash
# Draws every window and page of the program in each state under Xvfb with a window manager,
# with fixture data, into build/screenshots/ (one PNG each, named after the window and state).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh test
build=build/shots
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELLOMIRA_BENCH=OFF >/dev/null
cmake --build "$build" -j 4 --target vellomira_screenshots

out=build/screenshots
rm -rf "$out"
mkdir -p "$out"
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

display=150
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1280x1100x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
    [[ -e /tmp/.X11-unix/X$display ]] && break
    sleep 0.1
done
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 TZ=UTC
export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home"
mkdir -m 0700 "$XDG_RUNTIME_DIR" && mkdir "$HOME"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
"$build/tests/App/vellomira_screenshots" "$out"
ls -1 "$out"
