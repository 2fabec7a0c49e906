#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them all (or those matching $1).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh build
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLOMIRA_TESTS=OFF \
    -DVELLOMIRA_APP=OFF
cmake --build "$build" -j "$(nproc)"
for bench in "$build"/bench/*/bench_*; do
    [[ -x "$bench" ]] || continue
    echo "== $(basename "$bench")"
    "$bench" --benchmark_filter="${1:-.}"
done
