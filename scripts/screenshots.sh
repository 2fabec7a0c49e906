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
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 0700 "$runtime"
export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 TZ=UTC XDG_RUNTIME_DIR="$runtime"
scripts/with-display.sh --window-manager "$build/tests/App/vellomira_screenshots" "$out"
ls -1 "$out"
