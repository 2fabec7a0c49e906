#!/usr/bin/env bash
# Builds Vellomira with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
# Works on a fresh Debian 12 machine: it installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh test
scripts/check-format.sh

build=build/test
# Line tables are all the sanitizers' reports need: full debug information made compiling and
# linking the tests about a third slower. Files are compiled in batches of eight joined into one
# (a unity build): most of each file's time went into the same Qt, GoogleTest and standard
# headers and their templates, and the batches cut the build's processor time by about two
# thirds. The benchmarks are built by scripts/bench.sh, in a build of their own.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1" \
    -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1" -DVELLOMIRA_SANITIZE=ON \
    -DCMAKE_UNITY_BUILD=ON -DVELLOMIRA_BENCH=OFF
cmake --build "$build" -j "$(nproc)"

# strict_string_checks is left off: libxkbcommon hands strndup strings without a terminator.
# __tls_get_addr is not followed: libcanberra unloads the sound drivers it loaded, and the leak
# checker then walks their freed thread-local blocks and crashes at exit, depending on which
# other libraries with thread-local storage happen to be loaded.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
scripts/with-test-services.sh ctest --test-dir "$build" --output-on-failure -j "$(nproc)" \
    --timeout 600 "$@"
