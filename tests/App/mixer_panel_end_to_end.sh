#!/usr/bin/env bash
# The mixer panel in the real program, on a display with a window manager of its own
# (scripts/with-display.sh --window-manager) and the test command's private sound server, with a
# stand-in application playing a tone: the panel opens with its hot key, the explanation is
# accepted, and the keys, the wheel, the mute key, the output menu and the equaliser act on the
# application's real sound, measured on the sinks' monitors; a user preset outlives a restart,
# and a URL handed over by a second start changes the level with the panel closed. Every press of
# the hot key from the program's own main window opens the panel for good, and a click on another
# application's window closes it.
# Usage: mixer_panel_end_to_end.sh <program> <tone app>
set -euo pipefail

program=$1
tone_app=$2
source "$(dirname "$0")/end_to_end_common.sh"

sound_server_or_skip

tone=org.example.Tono
mkdir -p "$(dirname "$defaults")"
# Onboarded and the mixer switched on; the audio explanation never seen.
cat >"$defaults" <<'JSON'
{
    "vellomira.onboarding.completed": true,
    "vellomira.features.app-volume.enabled": true
}
JSON

start() {
    "$program" --login-item >>"$work/program.log" 2>&1 &
    app=$!
    pids+=("$app")
    # Running once its hot key is taken: the tray's menu is not reachable from here.
    within 120 program_ready || fail "the program did not finish starting"
}
stop() {
    kill -TERM "$app"
    within 120 bash -c "! kill -0 $app 2>/dev/null" || fail "the program did not end"
    wait "$app" || fail "the program ended with status $?"
}
panel() { window_named 'Mezclador de volumen'; }
panel_shown() { [[ -n $(panel) ]]; }
panel_hidden() { [[ -z $(panel) ]]; }
panel_active() { [[ $(xdotool getactivewindow getwindowname 2>/dev/null) == "Mezclador de volumen" ]]; }
# One press, one opening: a press is never repeated, since a repeat would hide a panel that
# closed as it opened.
open_panel() {
    xdotool key super+alt+m
    within 120 panel_shown || fail "the hot key did not show the panel"
    within 120 panel_active || fail "the panel did not take the keyboard"
}
key() { xdotool key "$@"; sleep 0.4; }
# Where the panel is now. A busy machine may still grow the panel or place it again some time
# after it opened or after a change to a row, so every click aimed at a point of it measures it
# first; `where_panel` says where it was for a failure's message.
measure_panel() {
    eval "$(xdotool getwindowgeometry --shell "$(panel)")"
    panel_x=$X panel_y=$Y panel_width=$WIDTH panel_height=$HEIGHT
}
where_panel() { echo "the panel at $panel_x,$panel_y ${panel_width}x$panel_height"; }
# The stored percent of the tone app (its levels are a JSON text inside the JSON file), or 100
# while it has no stored level.
stored_percent() {
    local found
    found=$(grep -o 'Tono\\":{[^}]*' "$defaults" 2>/dev/null | grep -o 'percent\\":[0-9]*' |
        grep -o '[0-9]*$' || true)
    echo "${found:-100}"
}
percent_is() { [[ $(stored_percent) == "$1" ]]; }
percent_below() {
    local percent
    percent=$(stored_percent)
    [[ $percent =~ ^[0-9]+$ ]] && ((percent < $1))
}
# The stored boost of the tone app, or 1 while it has none.
stored_boost() {
    local found
    found=$(grep -o 'Tono\\":{[^}]*' "$defaults" 2>/dev/null | grep -o 'boost\\":[0-9]*' |
        grep -o '[0-9]*$' || true)
    echo "${found:-1}"
}
boost_is() { [[ $(stored_boost) == "$1" ]]; }
panel_taller_than() {
    local HEIGHT=0
    eval "$(xdotool getwindowgeometry --shell "$(panel)" 2>/dev/null)"
    ((HEIGHT > $1))
}

echo "the program starts with the mixer on and a tone plays"
start
exec {held}> >("$tone_app" --name Tono --id "$tone" --device speakers --amplitude 0.5 >"$work/tone.log" 2>&1)
within 120 grep -q ready "$work/tone.log" || fail "the tone did not play"
before=$(level speakers)
((before > 5000)) || fail "the tone does not reach the speakers ($before)"

echo "Super+Alt+M opens the panel, whose row for the tone comes with what plays"
open_panel
measure_panel
((panel_width == 360)) || fail "the panel is $panel_width wide"

echo "the first change asks for the explanation; Return accepts it and the change is kept"
key Down
key Left
sleep 0.5
key Return
within 120 bash -c "grep -q '\"vellomira.features.app-volume.permissionExplained\": \"true\"' '$defaults'" ||
    fail "the explanation was not accepted: $(cat "$defaults")"
within 120 bash -c "grep -q 'org.example.Tono' '$defaults'" || fail "the level was not kept: $(cat "$defaults")"
within 120 percent_is 95 || fail "the kept level is $(stored_percent), not 95"

echo "the arrow keys change the level the speakers get"
before=$(level speakers)
for _ in 1 2 3 4 5 6 7 8 9; do key Left; done
within 120 percent_is 50 || fail "after nine steps down the level is $(stored_percent)"
# Half the volume is a quarter of the amplitude; 95 % was nine tenths of it.
hears speakers "now < before * 0.33 && now > before * 0.22"

echo "the wheel over the tone's slider steps the level"
# The application row is the last row: looked for from the bottom up, past the footer. A notch
# beside the slider changes nothing, so there is nothing to wait for; the program keeps the level
# it takes from a notch at once, which a busy machine puts off by far less than the three seconds
# given.
changed_from_50() { [[ $(stored_percent) != 50 ]]; }
opened_at=$(where_panel)
measure_panel
wheel_y=""
for ((y = panel_height - 50; y > 60; y -= 6)); do
    xdotool mousemove --sync $((panel_x + 160)) $((panel_y + y)) click 4
    if within 3 changed_from_50; then
        wheel_y=$y
        break
    fi
done
[[ -n $wheel_y ]] ||
    fail "no slider under the pointer took the wheel ($(where_panel); $opened_at when it opened)"
within 120 percent_is 55 || fail "one notch up gave $(stored_percent)"
xdotool click 5 click 5
sleep 0.4
within 120 percent_is 45 || fail "two notches down gave $(stored_percent)"
before=$(level speakers)
xdotool click 4
sleep 0.4
hears speakers "now > before * 1.1"
within 120 panel_active || fail "the panel lost the keyboard to the wheel"

echo "M mutes the selected application, and again brings it back"
before=$(level speakers)
key m
hears speakers "now < before * 0.02"
key m
hears speakers "now > before * 0.8"

echo "the output menu routes the adjusted application to the headphones, where its level holds"
adjusted=$(level speakers)
# The row's controls line, right to left: the boost menu (56), the equaliser button, the output
# button, each 24 wide with 4 between, inside 16 points of margins.
output_x=$((panel_x + panel_width - 16 - 56 - 4 - 24 - 4 - 12))
# The menu is a window of its own: the keys go to it only once it shows. Each step is checked on
# its own, so that a failure tells whether the menu, the choice or the sound went wrong.
program_windows() { windows_found --onlyvisible --class '[Vv]ellomira' | wc -l; }
shown=$(program_windows)
menu_opened() { (($(program_windows) > shown)); }
xdotool mousemove --sync "$output_x" $((panel_y + wheel_y)) click 1
within 120 menu_opened || fail "the output menu did not open"
key Down
key Down
key Down
key Return
within 120 grep -q 'Tono\\":{[^}]*\\"outputs\\":\[\\"headphones\\"\]' "$defaults" ||
    fail "the output menu did not choose the headphones: $(grep app-volume "$defaults")"
before=$adjusted
hears speakers "now < 200"
hears headphones "now > before * 0.8 && now < before * 1.25"
# Held, not only reached on the way: still the level a moment later.
sleep 1
hears headphones "now > before * 0.8 && now < before * 1.25"
within 120 panel_active || fail "the panel lost the keyboard after its output menu"

echo "a click on the slider's track puts the level where the pointer is, not a page lower"
# The slider starts past the icon and the mute button, 96 points into the panel.
before_click=$(where_panel)
measure_panel
xdotool mousemove --sync $((panel_x + 100)) $((panel_y + wheel_y)) click 1
within 120 percent_below 15 ||
    fail "the click left the level at $(stored_percent) ($(where_panel); $before_click at the wheel;" \
        "$(xdotool getactivewindow getwindowname 2>/dev/null) has the keyboard)"

echo "a double click on the slider brings the level back to 100 %"
before=$(level headphones)
measure_panel
xdotool mousemove --sync $((panel_x + 160)) $((panel_y + wheel_y)) click --repeat 2 --delay 80 1
within 120 percent_is 100 || fail "the double click left the level at $(stored_percent)"
hears headphones "now > before * 1.5"
before=0
hears speakers "now < 200"

echo "the equaliser editor saves a user preset"
within 120 panel_active || fail "the panel lost the keyboard to the clicks on its slider"
measure_panel
equalizer_x=$((panel_x + panel_width - 16 - 56 - 4 - 12))
xdotool mousemove --sync "$equalizer_x" $((panel_y + wheel_y)) click 1
sleep 0.8
# The editor opens under the row; its preset menu is the first control of its first line, at
# the left of the name column. Looked for from the row down: the click that opens it shows one
# more window of the program.
# A click beside the menu opens nothing, so there is nothing to wait for; a menu shows within far
# less than the three seconds given, even on a busy machine. The name field opens, with the
# keyboard, as the menu's item is taken: the letters follow it in order.
windows() { windows_found --onlyvisible --class '[Vv]ellomira' | wc -l; }
eval "$(xdotool getwindowgeometry --shell "$(panel)")"
shown=$(windows)
more_windows() { (($(windows) > shown)); }
preset_menu=false
for ((y = wheel_y + 14; y < HEIGHT - 40; y += 5)); do
    xdotool mousemove --sync $((X + 66)) $((Y + y)) click 1
    if within 3 more_windows; then
        preset_menu=true
        break
    fi
done
$preset_menu || fail "no click under the row opened the preset menu"
# Twenty built-in presets, then "Guardar como preajuste…".
for _ in $(seq 21); do xdotool key Down; done
key Return
xdotool type --delay 60 "Mi curva"
key Return
within 120 bash -c "grep -q 'Mi curva' '$defaults'" || fail "the preset was not saved: $(cat "$defaults")"
key Escape
within 120 panel_hidden || fail "Escape did not close the panel"
stop

echo "after a restart the preset is still there, and a URL changes the level with the panel closed"
start
grep -q 'Mi curva' "$defaults" || fail "the preset is gone after the restart"
# The stored routing is back once the mixer has found the tone again.
before=0
hears headphones "now > 5000"
before=$(level headphones)
"$program" "vellomira://mixer/volume?app=$tone&percent=20" >>"$work/program.log" 2>&1 ||
    fail "the second start failed"
within 120 percent_is 20 ||
    fail "the URL did not change the stored level: $(cat "$defaults")"
panel_hidden || fail "the URL opened the panel"
hears headphones "now < before * 0.3"
kill -0 "$app" || fail "the program ended"

echo "from the program's own main window, every press of the hot key opens the panel, which stays"
every_opening_from_main_window_stays super+alt+m "Mezclador de volumen"

echo "with keys alone: the boost, the equaliser and the output menu of the tone's row"
open_panel
eval "$(xdotool getwindowgeometry --shell "$(panel)")"
folded_height=$HEIGHT
# Shift+Tab from the window: the footer's button, then the last row's controls right to left.
key shift+Tab
key shift+Tab
key Down
within 120 boost_is 2 ||
    fail "Down on the boost menu did not set 2x: $(grep app-volume "$defaults")"
key shift+Tab
key space
within 120 panel_taller_than $((folded_height + 60)) ||
    fail "Space on the equaliser button did not open the equaliser"
boosted=$(level headphones)
shown=$(program_windows)
key shift+Tab
key space
within 120 menu_opened || fail "Space on the output button did not open its menu"
# "Predeterminada", the menu's first entry, sends the tone back to the default output, with its
# level.
key Down
key Return
before=$boosted
hears speakers "now > before * 0.8 && now < before * 1.25"
hears headphones "now < 200"
panel_active || fail "the panel lost the keyboard after its own menu"
key Escape
within 120 panel_hidden || fail "Escape did not close the panel"

echo "a click on another application's window closes the panel and gives that window the keyboard"
command -v xterm >/dev/null || fail "missing xterm (scripts/deps.sh test installs it)"
xterm -T otra-aplicacion -geometry 40x6+20+700 -e sleep 600 &
pids+=($!)
other_active() { [[ $(xdotool getactivewindow getwindowname 2>/dev/null) == otra-aplicacion ]]; }
within 120 window_shown otra-aplicacion ||
    fail "the other application's window did not show"
open_panel
eval "$(xdotool getwindowgeometry --shell "$(window_named otra-aplicacion)")"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
within 120 panel_hidden || fail "the panel stayed after a click on another application's window"
within 120 other_active || fail "the other application's window did not get the keyboard"
stop

echo "1 passed, 0 failed"
