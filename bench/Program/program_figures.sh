#!/usr/bin/env bash
# Figures of the real program, built in release mode, with every utility switched on and the
# clipboard history holding ten thousand entries:
#  - in the tray (a login-item start next to a tray host, when `trayer` is installed): start to
#    the tray item shown with its menu, then CPU over 60 s idle and resident memory, no window
#    ever opened; then the resident memory of a start with the clipboard history alone on;
#  - on a bare display (no tray, so a plain start opens the main window): start to the window
#    shown, then, the window closed, CPU over 60 s idle and resident memory.
# Usage: program_figures.sh <program> <bench_program>   (under scripts/with-display.sh)
set -euo pipefail
# A desktop session has a session bus; without one, the program's first D-Bus call would start
# one through the display (and leave it running), which is no part of its start.
if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} ]]; then
    exec dbus-run-session -- "$0" "$@"
fi
program=$1
bench=$2

# A home of its own, the processes it starts stopped at exit: as for the end-to-end tests.
source "$(dirname "$0")/../../tests/App/end_to_end_common.sh"
mkdir -p "$(dirname "$defaults")" "$(dirname "$index")"
# The utilities named switched on (one the program does not build ignores its key), and a
# history limit that keeps all ten thousand entries (the default keeps a thousand).
switch_on() {
    {
        printf '{"vellomira.onboarding.completed": true'
        printf ', "vellomira.features.clipboard-history.limit": "count:10000"'
        for id in "$@"; do
            printf ', "vellomira.features.%s.enabled": true' "$id"
        done
        printf '}'
    } >"$defaults"
}
every_utility=(right-click-focus finder-cut finder-keys clipboard-history app-volume)
switch_on "${every_utility[@]}"
"$bench" --write-history "$index" 10000

milliseconds_since() { echo $((($(date +%s%N) - $1) / 1000000)); }

# CPU time of the program over 60 s, then its resident memory; 5 s first for start-up to end.
# The scheduler's count of nanoseconds run, over all threads: tick-based counts charge a whole
# 10 ms tick to a wake-up of a fraction of a millisecond, or nothing.
idle_figures() {
    local app=$1 what=$2 before after
    nanoseconds() { cat "/proc/$app"/task/*/schedstat | awk '{sum += $1} END {print sum}'; }
    sleep 5
    before=$(nanoseconds)
    sleep 60
    after=$(nanoseconds)
    echo "$what: idle CPU over 60 s: $(awk -v ns=$((after - before)) \
        'BEGIN {printf "%.3f", 100 * ns / 60e9}') % of one core"
    echo "$what: resident memory, idle, 10000 entries: $(awk \
        '/VmRSS/ {printf "%.1f MB", $2 / 1024}' "/proc/$app/status")"
}

stop() {
    local kept=() pid
    kill "$1"
    wait "$1" 2>/dev/null || true
    for pid in "${pids[@]}"; do
        [[ $pid == "$1" ]] || kept+=("$pid")
    done
    pids=("${kept[@]}")
}

if command -v trayer >/dev/null; then
    trayer --edge top --align right --widthtype pixel --width 200 --height 24 \
        >"$work/trayer.log" 2>&1 &
    tray=$!
    pids+=("$tray")
    panel=""
    for _ in $(seq 100); do
        panel=$(xdotool search --classname '^panel$' 2>/dev/null | head -n1) && [[ -n $panel ]] &&
            break
        sleep 0.05
    done
    [[ -n $panel ]] || { echo "the tray host did not start" >&2; exit 1; }

    # The status item is built with its menu, then shown: once its window sits in the tray,
    # the menu is ready.
    start=$(date +%s%N)
    "$program" --login-item &
    app=$!
    pids+=("$app")
    until xwininfo -tree -id "$panel" 2>/dev/null | grep -q '("vellomira" '; do
        kill -0 "$app" || { echo "the program ended" >&2; exit 1; }
        sleep 0.005
    done
    echo "tray: start to tray item and menu ready: $(milliseconds_since "$start") ms"
    idle_figures "$app" tray
    stop "$app"

    # The memory figure as asked: the clipboard history alone on, its entries loaded and saved
    # once (a start saves the index a second later), then idle.
    switch_on clipboard-history
    "$program" --login-item &
    app=$!
    pids+=("$app")
    sleep 10
    echo "tray, history only: resident memory, idle, 10000 entries: $(awk \
        '/VmRSS/ {printf "%.1f MB", $2 / 1024}' "/proc/$app/status")"
    stop "$app"
    switch_on "${every_utility[@]}"
    stop "$tray"
else
    echo "tray: not measured (trayer is not installed: scripts/deps.sh bench)"
fi

# No tray on a bare display: a plain start after onboarding opens the window.
start=$(date +%s%N)
"$program" &
app=$!
pids+=("$app")
# Polled here: `xdotool search --sync` waits half a second between its tries.
until xdotool search --onlyvisible --name '^Vellomira$' >/dev/null 2>&1; do
    kill -0 "$app" || { echo "the program ended" >&2; exit 1; }
    sleep 0.005
done
echo "window: start to main window shown: $(milliseconds_since "$start") ms"
xdotool search --onlyvisible --name '^Vellomira$' key ctrl+w 2>/dev/null || true
idle_figures "$app" "window closed"
