#!/usr/bin/env bash
# Builds the benchmarks and the program in release mode and runs every benchmark (or those
# whose name matches $1, "program" for the real program's figures alone), then the real
# program's figures beside its peers. Fails when a benchmark fails or reports an error, and
# ends with a summary of each figure against its goal (bench/goals.tsv).
# The mixer's benchmarks and the volume URL's figure need a sound server: without one the
# script runs itself again under scripts/with-test-services.sh, which starts a private one.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh bench
if [[ -z ${VELLOMIRA_BENCH_SERVICES:-} ]] && ! pactl info >/dev/null 2>&1; then
    exec env VELLOMIRA_BENCH_SERVICES=1 scripts/with-test-services.sh "$0" "$@"
fi

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLOMIRA_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

results=$build/results
rm -rf "$results"
mkdir -p "$results"
filter=${1:-.}
failed=()

# Every benchmark program, as the build lists them (the stand-in programs built beside them
# are none). Each reads nothing: one that read standard input would swallow the rest of a list.
mapfile -t benches < <(sort "$build/benchmarks.txt")
if [[ $filter != program ]]; then
    for bench in "${benches[@]}"; do
        name=$(basename "$bench")
        echo "== $name"
        status=0
        "$bench" --benchmark_filter="$filter" --benchmark_out="$results/$name.json" \
            --benchmark_out_format=json </dev/null 2>&1 | tee "$results/$name.log" ||
            status=$?
        if ((status != 0)); then
            failed+=("$name exited with status $status")
        elif grep -q 'ERROR OCCURRED' "$results/$name.log"; then
            failed+=("$name: $(grep -c 'ERROR OCCURRED' "$results/$name.log") reported an error")
        fi
    done
fi

# The real program beside its peers: start, idle CPU and wakes, memory, the first search, a
# volume URL's round trip.
if [[ $filter == . || $filter == program ]]; then
    echo "== program"
    status=0
    scripts/with-display.sh --window-manager bench/Program/program_figures.sh \
        "$build/src/App/vellomira" "$build/bench/Program/bench_program" \
        "$build/bench/Program/first_change_probe" "$build/bench/Program/tick_floor" \
        "$build/bench/AppVolumePulse/tone_app" \
        </dev/null 2>&1 | tee "$results/program.log" || status=$?
    if ((status != 0)); then
        failed+=("the program's figures ended with status $status")
    fi
fi

echo "== summary"
python3 bench/summary.py bench/goals.tsv "$results"
if ((${#failed[@]} > 0)); then
    printf 'FAILED: %s\n' "${failed[@]}"
    exit 1
fi
