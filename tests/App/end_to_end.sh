#!/usr/bin/env bash
# Runs the built program for real, on a display with a window manager of its own
# (scripts/with-display.sh --window-manager), with temporary XDG folders and the desktop's own
# tools to drive it. Usage: end_to_end.sh <program>
set -euo pipefail

program=$1
source "$(dirname "$0")/end_to_end_common.sh"

running() { kill -0 "$app" 2>/dev/null; }
start() {
    "$program" "$@" >>"$work/program.log" 2>&1 &
    app=$!
    pids+=("$app")
}
# Ends the program with a signal or its quit item, and waits for it to finish.
stop() {
    if [[ $1 == signal ]]; then
        kill -TERM "$app"
    else
        # The window is gone before the key is released: xdotool may report that.
        xdotool windowactivate --sync "$(window_named Vellomira)" key ctrl+q 2>/dev/null || true
    fi
    within 120 bash -c "! kill -0 $app 2>/dev/null" || fail "the program did not end ($1)"
    wait "$app" || fail "the program ended with status $? ($1)"
}
key() { xdotool windowactivate --sync "$(window_named Vellomira)" key "$@"; sleep 0.3; }

echo "first launch opens the window at onboarding"
start
within 120 window_shown Vellomira || fail "no window at the first launch"
[[ ! -f $defaults ]] || ! grep -q onboarding "$defaults" || fail "onboarding already complete"

echo "a second start hands a reopen to the running program and exits"
"$program" >>"$work/program.log" 2>&1 || fail "the second start did not exit cleanly"
running || fail "the first program ended"

echo "a vellomira: URL reaches the running program"
"$program" "vellomira://mixer/panel" >>"$work/program.log" 2>&1 || fail "the URL was not taken"
running || fail "the first program ended"

echo "onboarding, then the clipboard history is switched on"
key Return
key Return
within 120 grep -q '"vellomira.onboarding.completed": true' "$defaults" || fail "onboarding did not complete"
# The sidebar picks the clipboard's category by the first letter of its title, which no other
# category shares; Tab goes to its switch. (A whole title typed is one search only while its
# letters come less than 0.4 s apart, which a busy machine does not keep to.)
history_on() { grep -q '"vellomira.features.clipboard-history.enabled": true' "$defaults"; }
key Home
key p
key Tab
key space
within 120 history_on || fail "the switch did not turn the clipboard history on"

echo "the window keeps its place and size when closed and opened again"
xdotool windowactivate --sync "$(window_named Vellomira)"
window_id=$(xdotool getactivewindow)
xdotool windowsize --sync "$window_id" 820 560
xdotool windowmove --sync "$window_id" 333 222
sleep 0.5
placed=$(xdotool getwindowgeometry "$window_id" | grep -E 'Position|Geometry')
# The window is gone before the key is released: xdotool may report that.
xdotool windowactivate --sync "$window_id" key ctrl+w 2>/dev/null || true
within 120 window_hidden Vellomira ||
    fail "ctrl+w did not close the window"
"$program" >>"$work/program.log" 2>&1 || fail "the reopen was not taken"
within 120 window_shown Vellomira || fail "the window did not open again"
sleep 0.5
reopened=$(xdotool getwindowgeometry "$(xdotool getactivewindow)" | grep -E 'Position|Geometry')
[[ $reopened == "$placed" ]] || fail "the window moved: $placed, then $reopened"

echo "a copy is on disk after SIGTERM"
copy "hola desde xclip"
stop signal
grep -q "hola desde xclip" "$index" || fail "the history lost the copy at SIGTERM"

echo "a copy is on disk after the menu's quit"
start
within 120 window_shown Vellomira || fail "no window without a tray after onboarding"
copy "segunda copia"
stop menu
grep -q "segunda copia" "$index" || fail "the history lost the copy at quit"

echo "a login-item launch after onboarding opens no window"
start --login-item
# Running once its history takes a copy: a signal before Qt is up would end it the hard way.
copy "tras un inicio de sesión"
running || fail "the login-item launch ended"
! window_shown Vellomira || fail "a login-item launch opened the window"
stop signal

echo "1 passed, 0 failed"
