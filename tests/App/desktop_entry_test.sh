#!/usr/bin/env bash
# The desktop entry as the install puts it in place is one the desktop's own validator accepts
# without an error or a warning: a desktop that refuses an entry lists no program and opens no
# vellomira: link.
# Usage: desktop_entry_test.sh <cmake> <build directory>
set -euo pipefail

cmake=$1
build=$2
command -v desktop-file-validate >/dev/null ||
    { echo "missing desktop-file-validate (scripts/deps.sh test installs desktop-file-utils)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Installed as scripts/run.sh installs it, under a folder of this run.
DESTDIR="$work" "$cmake" --install "$build" --component Unspecified >/dev/null
entry=$(find "$work" -path '*/share/applications/app.vellomira.desktop')
[[ -n $entry ]] || { echo "FAILED: the install put no desktop entry in place"; exit 1; }

status=0
said=$(desktop-file-validate "$entry" 2>&1) || status=$?
if ((status != 0)) || grep -qE '(error|warning):' <<<"$said"; then
    echo "FAILED: desktop-file-validate refuses the installed entry:"
    echo "$said"
    cat "$entry"
    exit 1
fi
echo "1 passed, 0 failed"
