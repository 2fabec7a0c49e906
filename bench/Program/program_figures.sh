#!/usr/bin/env bash
# Figures of the real program, built in release mode: start to the main window shown, resident
# memory and CPU while idle with the clipboard history on over ten thousand entries.
# Usage: program_figures.sh <program> <bench_program>   (under scripts/with-display.sh)
set -euo pipefail
program=$1
bench=$2

work=$(mktemp -d)
trap 'kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME/vellomira" "$XDG_DATA_HOME/app.vellomira/ClipboardHistory"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
printf '{"vellomira.onboarding.completed": true, "vellomira.features.clipboard-history.enabled": true}' \
    >"$XDG_CONFIG_HOME/vellomira/defaults.json"
"$bench" --write-history "$XDG_DATA_HOME/app.vellomira/ClipboardHistory/index.json" 10000

# A plain start after onboarding opens the window (no tray on a bare display).
start=$(date +%s%N)
"$program" &
app=$!
xdotool search --sync --onlyvisible --name '^Vellomira$' >/dev/null
shown=$(date +%s%N)
echo "start to main window shown: $(((shown - start) / 1000000)) ms"
xdotool search --onlyvisible --name '^Vellomira$' key ctrl+w 2>/dev/null || true
sleep 5

ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
before=$(ticks)
sleep 60
after=$(ticks)
hz=$(getconf CLK_TCK)
echo "idle CPU over 60 s: $(awk -v t=$((after - before)) -v hz="$hz" 'BEGIN {printf "%.3f", 100 * t / hz / 60}') % of one core"
echo "resident memory, idle, window closed, 10000 entries: $(awk '/VmRSS/ {printf "%.1f MB", $2 / 1024}' "/proc/$app/status")"
