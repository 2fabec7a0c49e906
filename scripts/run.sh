#!/usr/bin/env bash
# Builds Vellomira in release mode, installs it for this user (~/.local) and starts it. Works on
# a fresh Debian 12 machine. Arguments are passed to the program (for example a vellomira: URL).
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "Vellomira needs a graphical session: neither DISPLAY nor WAYLAND_DISPLAY is set." >&2
    exit 1
fi

scripts/deps.sh run
prefix="$HOME/.local"
build=build/release
# Files compiled in batches joined into one, as the test command does: a third of the time.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLOMIRA_TESTS=OFF \
    -DVELLOMIRA_BENCH=OFF -DCMAKE_UNITY_BUILD=ON -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --build "$build" -j "$(nproc)" --target vellomira
cmake --install "$build" --component Unspecified >/dev/null

# The desktop entry registers the vellomira: URL scheme; the desktop learns it from the cache
# of its folder and the default handler of the scheme.
scripts/register-scheme.sh "$prefix" || true

exec "$prefix/bin/vellomira" "$@"
