#!/usr/bin/env bash
# The main window's pages in the real program, under a window manager of their own
# (scripts/with-display.sh --window-manager): becoming active refreshes every page, and that
# must never take a control away from under the user. A click on a switch of the window while
# another window is active toggles it every time, and Space toggles a switch again and again,
# the keyboard staying on it. The menu bar answers its Alt+letter access keys.
# Usage: pages_end_to_end.sh <program>
set -euo pipefail

program=$1
source "$(dirname "$0")/end_to_end_common.sh"

mkdir -p "$(dirname "$defaults")"
printf '{\n    "vellomira.onboarding.completed": true\n}\n' >"$defaults"

key() { xdotool windowactivate --sync "$(window_named Vellomira)" key "$@"; sleep 0.3; }
history_on() { grep -q '"vellomira.features.clipboard-history.enabled": true' "$defaults"; }
history_off() { ! history_on; }

"$program" >>"$work/program.log" 2>&1 &
app=$!
pids+=("$app")
within 120 window_shown Vellomira || fail "no window"
xdotool windowactivate --sync "$(window_named Vellomira)"
window=$(xdotool getactivewindow)
xdotool windowmove --sync "$window" 0 0
xdotool windowsize --sync "$window" 780 600

# The clipboard's category, picked in the sidebar by the first letter of its title, which no
# other category shares. (A whole title typed is one search only while its letters come less
# than 0.4 s apart, which a busy machine does not keep to.)
key Home
key p
key Tab
key space
within 120 history_on || fail "Tab and Space did not reach the history's switch"

echo "Space toggles the switch again and again: the keyboard stays on it"
for round in 1 2 3 4 5 6; do
    key space
    if ((round % 2)); then
        within 120 history_off || fail "Space number $round did not switch the history off"
    else
        within 120 history_on || fail "Space number $round did not switch the history on"
    fi
done

echo "a click on the switch while another window is active toggles it, 20 times of 20"
# Where the switch is: found by clicking down the page's first row while the window is active.
# A click beside the switch changes nothing, so there is nothing to wait for; the program writes
# the switch's state as it takes a click on it, which a busy machine puts off by far less than
# the three seconds given.
switch_at=""
for y in $(seq 90 6 200); do
    toggled=history_on
    history_on && toggled=history_off
    xdotool windowactivate --sync "$window" mousemove --window "$window" 280 "$y" click 1
    if within 3 "$toggled"; then
        switch_at=$y
        break
    fi
done
[[ -n $switch_at ]] || fail "no switch found under the pointer"
xmessage -geometry 300x100+820+20 "otra ventana" &
other=$!
pids+=("$other")
within 120 window_shown xmessage || fail "no other window"
other_window=$(window_named xmessage)
for click in $(seq 20); do
    xdotool windowactivate --sync "$other_window"
    if history_on; then
        xdotool mousemove --window "$window" 280 "$switch_at" click 1
        within 120 history_off || fail "click $click of 20 on the inactive window did not switch the history off"
    else
        xdotool mousemove --window "$window" 280 "$switch_at" click 1
        within 120 history_on || fail "click $click of 20 on the inactive window did not switch the history on"
    fi
done

echo "the menu bar by its access keys: Alt+A opens Archivo, C closes the window"
xdotool windowactivate --sync "$window" key alt+a
sleep 0.5
xdotool key c
within 120 window_hidden Vellomira ||
    fail "Alt+A and C did not close the window"

kill -TERM "$app"
within 120 bash -c "! kill -0 $app 2>/dev/null" || fail "the program did not end"
echo "1 passed, 0 failed"
