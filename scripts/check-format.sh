#!/usr/bin/env bash
# Fails when a C++ file differs from the project's .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.h' '*.cpp' 2>/dev/null || find src tests bench fuzz -name '*.h' -o -name '*.cpp')
if ((${#files[@]} > 0)); then
    clang-format --dry-run --Werror "${files[@]}"
fi
echo "format ok (${#files[@]} files)"
