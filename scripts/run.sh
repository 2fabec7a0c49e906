#!/usr/bin/env bash
# Builds Vellomira in release mode and starts it. Works on a fresh Debian 12 machine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh build
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLOMIRA_TESTS=OFF \
    -DVELLOMIRA_BENCH=OFF
cmake --build "$build" -j "$(nproc)"

if [[ ! -x "$build/src/App/vellomira" ]]; then
    echo "The program itself does not exist yet: the libraries built, but the desktop program" >&2
    echo "(its window, menu-bar item and panels) arrives in a later step." >&2
    exit 1
fi
exec "$build/src/App/vellomira" "$@"
