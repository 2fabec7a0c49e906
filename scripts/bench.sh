#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them all (or those matching $1).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh build
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLOMIRA_TESTS=OFF
cmake --build "$build" -j "$(nproc)"
# Every benchmark program; one whose benchmarks all miss the filter says so and is skipped.
while IFS= read -r bench; do
    echo "== $(basename "$bench")"
    "$bench" --benchmark_filter="${1:-.}" || true
done < <(find "$build/bench" -mindepth 2 -maxdepth 2 -type f -executable | sort)

# The real program: start, idle memory and idle CPU (needs the display and the tray host).
if [[ -z "${1:-}" || "${1:-}" == program ]]; then
    scripts/deps.sh bench
    echo "== program"
    scripts/with-display.sh bench/Program/program_figures.sh "$build/src/App/vellomira" \
        "$build/bench/Program/bench_program"
fi
