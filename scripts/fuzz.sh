#!/usr/bin/env bash
# Builds every fuzz target with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs each for a while (default 60 s; `scripts/fuzz.sh 300` for longer), starting from its
# seed corpus. New interesting inputs go to build/fuzz/corpus/<target>; crashes stop the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

scripts/deps.sh fuzz
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELLOMIRA_FUZZ=ON -DVELLOMIRA_SANITIZE=ON -DVELLOMIRA_TESTS=OFF -DVELLOMIRA_BENCH=OFF \
    -DVELLOMIRA_APP=OFF
cmake --build "$build" -j "$(nproc)"

for dir in fuzz/*/; do
    name=$(basename "$dir")
    target=$(find "$build/fuzz/$name" -maxdepth 1 -type f -executable | head -n 1)
    [[ -n "$target" ]] || continue
    mkdir -p "$build/corpus/$name"
    echo "== $name ($seconds s)"
    "$target" -max_total_time="$seconds" -print_final_stats=1 "$build/corpus/$name" \
        "$dir/corpus"
done
