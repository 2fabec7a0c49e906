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

window_shown() { xdotool search --onlyvisible --name '^Vellomira$' >/dev/null 2>&1; }
key() { xdotool search --onlyvisible --name '^Vellomira$' windowactivate --sync key "$@"; sleep 0.3; }
history_on() { grep -q '"vellomira.features.clipboard-history.enabled": true' "$defaults"; }
history_off() { ! history_on; }

"$program" >>"$work/program.log" 2>&1 &
app=$!
pids+=("$app")
within 120 window_shown || fail "no window"
xdotool search --onlyvisible --name '^Vellomira$' windowactivate --sync
window=$(xdotool getactivewindow)
xdotool windowmove --sync "$window" 0 0
xdotool windowsize --sync "$window" 780 600

# The clipboard's category, picked by typing its title in the sidebar; a loaded machine can
# split the title into letters the sidebar takes one by one, so it is typed until it lands.
for attempt in 1 2 3; do
    key Home
    xdotool windowactivate --sync "$window" type --delay 80 Portapapeles
    sleep 0.5
    key Tab
    key space
    within 10 history_on && break
done
history_on || fail "Tab and Space did not reach the history's switch"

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
switch_at=""
for y in $(seq 90 6 200); do
    was_on=false
    history_on && was_on=true
    xdotool windowactivate --sync "$window" mousemove --window "$window" 280 "$y" click 1
    sleep 0.6
    now_on=false
    history_on && now_on=true
    if [[ $now_on != "$was_on" ]]; then
        switch_at=$y
        break
    fi
done
[[ -n $switch_at ]] || fail "no switch found under the pointer"
xmessage -geometry 300x100+820+20 "otra ventana" &
other=$!
pids+=("$other")
within 120 xdotool search --onlyvisible --name '^xmessage$' >/dev/null 2>&1 || fail "no other window"
other_window=$(xdotool search --onlyvisible --name '^xmessage$' | head -1)
toggled=0
for click in $(seq 20); do
    xdotool windowactivate --sync "$other_window"
    was_on=false
    history_on && was_on=true
    xdotool mousemove --window "$window" 280 "$switch_at" click 1
    if $was_on; then
        within 5 history_off && toggled=$((toggled + 1))
    else
        within 5 history_on && toggled=$((toggled + 1))
    fi
done
((toggled == 20)) || fail "only $toggled of 20 clicks on an inactive window toggled the switch"

echo "the menu bar by its access keys: Alt+A opens Archivo, C closes the window"
xdotool windowactivate --sync "$window" key alt+a
sleep 0.5
xdotool key c
within 10 bash -c '! xdotool search --onlyvisible --name "^Vellomira$" >/dev/null 2>&1' ||
    fail "Alt+A and C did not close the window"

kill -TERM "$app"
within 120 bash -c "! kill -0 $app 2>/dev/null" || fail "the program did not end"
echo "1 passed, 0 failed"
