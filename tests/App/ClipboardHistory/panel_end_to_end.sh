#!/usr/bin/env bash
# The history panel in the built program, for real: three texts copied with xclip, a window of
# the test's own in front, the hot key pressed with xdotool, a word searched, Return. The chosen
# text must land in that window and lead the history; with "copy" as the choose action it must
# only be on the clipboard, also right after a burst of copies, whose last one is kept. Every press of the hot key from the program's own main window opens
# the panel for good, and a click on another application's window hides it. Runs under
# scripts/with-display.sh --window-manager.
# Usage: panel_end_to_end.sh <program> <paste target>
set -euo pipefail

program=$1
target=$2
source "$(dirname "$0")/../end_to_end_common.sh"
mkdir -p "$XDG_CONFIG_HOME/vellomira"
pasted="$work/pasted.txt"

# Onboarded, the clipboard history on, and what choosing does.
write_defaults() {
    printf '{"vellomira.onboarding.completed": true, "vellomira.features.clipboard-history.enabled": true, "vellomira.features.clipboard-history.chooseAction": "%s"}\n' \
        "$1" >"$defaults"
}

panel_shown() { xdotool search --onlyvisible --name '^Historial del portapapeles$' >/dev/null 2>&1; }
panel_hidden() { ! panel_shown; }
# The keys xdotool types go to the window that has the keyboard, so the panel must have it.
panel_active() { [[ $(xdotool getactivewindow getwindowname 2>/dev/null) == "Historial del portapapeles" ]]; }
target_window() { xdotool search --onlyvisible --name '^Destino de pegado$' 2>/dev/null | head -1; }

# The target comes to the front, the hot key opens the panel over it, a word is typed into the
# search and Return chooses the one entry left. The panel takes the letters and Return in the
# order they come, filtering at each letter, so nothing is waited for between them.
choose_by_search() {
    local window
    window=$(target_window)
    [[ -n $window ]] || fail "the target window is not on screen"
    # Once active, the target is what the program reads as the front application.
    xdotool windowactivate --sync "$window"
    xdotool key super+alt+v
    within 120 panel_shown || fail "the hot key did not show the panel"
    within 120 panel_active || fail "the panel did not take the keyboard"
    xdotool type --delay 60 "$1"
    xdotool key Return
}

# Which of the texts comes first in the saved history (newest first).
first_of() {
    local best="" at=-1 text position
    for text in "$@"; do
        position=$(grep -bo "$text" "$index" | head -1 | cut -d: -f1)
        if [[ -n $position ]] && { ((at < 0)) || ((position < at)); }; then
            at=$position
            best=$text
        fi
    done
    printf '%s' "$best"
}

echo "the program starts with the clipboard history on"
write_defaults paste
start_program --login-item
"$target" "$pasted" >>"$work/target.log" 2>&1 &
pids+=($!)
within 120 bash -c '[[ -n $(xdotool search --onlyvisible --name "^Destino de pegado$" 2>/dev/null) ]]' ||
    fail "the target window did not show"

echo "three texts are copied"
copy "primero azul"
copy "segundo verde"
copy "tercero rojo"
[[ $(first_of "primero azul" "segundo verde" "tercero rojo") == "tercero rojo" ]] ||
    fail "the newest copy does not lead the history"

echo "the hot key, a search and Return paste the entry into the window in front"
choose_by_search "verde"
within 120 grep -qs "segundo verde" "$pasted" || fail "the chosen text was not pasted into the window"
within 120 panel_hidden || fail "the panel did not hide after choosing"
within 120 bash -c '[[ $(grep -bo "segundo verde" "'"$index"'" | head -1 | cut -d: -f1) -lt $(grep -bo "tercero rojo" "'"$index"'" | head -1 | cut -d: -f1) ]]' ||
    fail "the chosen entry does not lead the history"
stop_program

echo "with \"copy\" as the choose action the entry is only copied"
write_defaults copy
: >"$pasted"
start_program --login-item
copy "otra cosa"
# The program is told of such copies in a batch now and then: the last one is still kept, and
# the choice right after it is on the clipboard, not refused as older than that copy.
echo "an owner that takes the clipboard over and over: its last copy is kept"
for i in $(seq 100); do
    printf 'rafaga %d' "$i" | xclip -selection clipboard 2>/dev/null ||
        fail "xclip could not take the clipboard"
done
within 120 grep -qs "rafaga 100" "$index" || fail "the last copy of a burst never reached the history"
choose_by_search "azul"
within 120 bash -c '[[ $(xclip -o -selection clipboard 2>/dev/null) == "primero azul" ]]' ||
    fail "the clipboard does not hold the chosen entry"
within 120 panel_hidden || fail "the panel did not hide after choosing"
# Nothing can be awaited for a paste that must not come: a paste-back would reach the target
# within half a second of the panel hiding, so it is given twice that.
sleep 1
[[ ! -s $pasted ]] || fail "something was pasted: $(cat "$pasted")"

echo "from the program's own main window, every press of the hot key opens the panel, which stays"
every_opening_from_main_window_stays super+alt+v "Historial del portapapeles"

echo "a click on another application's window hides the panel and gives that window the keyboard"
command -v xterm >/dev/null || fail "missing xterm (scripts/deps.sh test installs it)"
# Below the panel, which opens in the middle of the screen.
xterm -T otra-aplicacion -geometry 40x6+20+900 -e sleep 600 &
pids+=($!)
within 120 window_shown otra-aplicacion || fail "the other application's window did not show"
xdotool key super+alt+v
within 120 panel_shown || fail "the hot key did not show the panel"
within 120 panel_active || fail "the panel did not take the keyboard"
eval "$(xdotool getwindowgeometry --shell "$(xdotool search --onlyvisible --name '^otra-aplicacion$' | head -1)")"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
within 120 panel_hidden || fail "the panel stayed after a click on another application's window"
within 120 window_active otra-aplicacion || fail "the other application's window did not get the keyboard"
stop_program

echo "1 passed, 0 failed"
