#!/usr/bin/env bash
# The built program with the clipboard history on, beside PCManFM, Thunar and Caja: files cut in
# one folder with Ctrl+X and pasted in another with Ctrl+V move there, and the history keeps them.
# PCManFM takes the first read of its list of files cut for the paste and gives the clipboard up,
# so a history that read that list left the paste nothing to move. The history keeps the files as
# a copy of them: chosen from its panel over a third folder later, they are copied there, never
# moved again (Thunar says "cut" only in GNOME's list, Caja only in MATE's, which a history that
# kept them as they were wrote back as a cut). Runs under scripts/with-display.sh
# --window-manager.
# Usage: file_manager_cut_end_to_end.sh <program>
set -euo pipefail

program=$1
source "$(dirname "$0")/../end_to_end_common.sh"
managers=(pcmanfm thunar caja)
for manager in "${managers[@]}"; do
    command -v "$manager" >/dev/null || { echo "missing $manager (scripts/deps.sh test installs it)"; exit 1; }
done

mkdir -p "$(dirname "$defaults")"
# The panel opens afresh each time, without the search typed at its last opening.
cat >"$defaults" <<'JSON'
{
    "vellomira.onboarding.completed": true,
    "vellomira.features.clipboard-history.enabled": true,
    "vellomira.features.clipboard-history.resetAfter": "0"
}
JSON

start_program --login-item
within 120 program_ready || fail "the program did not finish starting"

# A file manager lists a folder after its window shows, and a key pressed before would find no
# files: keys go to it once it rests, asleep with its processor time unchanged over half a second
# (a process kept waiting for a busy processor is not asleep).
asleep() { [[ $(awk '{ print $3 }' "/proc/$1/stat") == S ]]; }
processor_time() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
at_rest() {
    local before
    asleep "$1" || return 1
    before=$(processor_time "$1")
    sleep 0.5
    asleep "$1" && [[ $(processor_time "$1") == "$before" ]]
}

# What differs between the file managers: each runs as one process that a second start asks for a
# window, without a desktop, in the test's home, and tells the files it cuts in its own list
# (Caja in MATE's, the others in GNOME's). Thunar names its windows "<folder> - Thunar". Thunar
# and Caja find their first process, and their settings service, on a session bus: one of each's
# own here, whose services (started with this environment) keep their settings in the test's home
# and end with it.
pcmanfm_title() { printf '%s' "$1"; }
thunar_title() { printf '%s - Thunar' "$1"; }
caja_title() { printf '%s' "$1"; }
pcmanfm_list=x-special/gnome-copied-files
thunar_list=x-special/gnome-copied-files
caja_list=x-special/mate-copied-files
# How each tells in its status bar that it lists the two files of a folder, and that both are
# selected.
pcmanfm_counted="2 items"
thunar_counted="2 files"
caja_counted="2 items"
pcmanfm_selected="2 items selected"
thunar_selected="Selection: 2 files"
caja_selected="2 items selected"
# Run in a subshell of their own, which becomes the file manager's process.
on_own_bus() { export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/$manager-bus"; }
pcmanfm_run() { exec pcmanfm "$@"; }
thunar_run() {
    on_own_bus
    exec thunar "$@"
}
caja_run() {
    on_own_bus
    exec caja --no-desktop "$@"
}
pcmanfm_begin() { :; }
own_bus_begin() {
    dbus-daemon --session --nofork --address="unix:path=$work/$manager-bus" >>"$work/$manager.log" 2>&1 &
    pids+=($!)
    within 120 test -S "$work/$manager-bus" || fail "$manager's session bus did not start"
}
thunar_begin() { own_bus_begin; }
caja_begin() { own_bus_begin; }
pcmanfm_end() { kill "$file_manager"; }
thunar_end() { (thunar_run -q >>"$work/thunar.log" 2>&1); }
caja_end() { (caja_run -q >>"$work/caja.log" 2>&1); }

# Opens the folder $1 in the file manager, which then has the keyboard; its windows are found by
# their folder's name. Sets `file_manager` to the process that shows them.
open_folder() {
    local title
    title=$("${manager}_title" "$(basename "$1")")
    "${manager}_run" "$1" >>"$work/$manager.log" 2>&1 &
    pids+=($!)
    file_manager=${file_manager:-$!}
    within 120 window_shown "$title" || fail "$manager did not show $title"
    xdotool windowactivate --sync "$(window_named "$title")" 2>/dev/null || true
    within 120 window_active "$title" || fail "$title did not take the keyboard"
    within 120 at_rest "$file_manager" || fail "$manager never rested after showing $title"
}
# A user selects a folder's files once the window shows them, and cuts them once it shows them
# selected; so does the test, reading the file manager's status bar as a screen reader does. A
# file manager may list the files a while after it rests (it waits, asleep, for a service its bus
# starts meanwhile), and Caja takes a Ctrl+X for nothing until it has told the selection: pressed
# at once after Ctrl+A, 6 cuts of 6 were lost. The file managers join the accessibility bus of the
# test's session bus, whichever session bus they run on (PCManFM, built on GTK 2, through the
# modules it loads).
use_screen_reader
AT_SPI_BUS_ADDRESS=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress | tr -d ' ')
[[ -n $AT_SPI_BUS_ADDRESS ]] || fail "the accessibility bus did not start"
export AT_SPI_BUS_ADDRESS GTK_MODULES=gail:atk-bridge
# Waits until the file manager's status bar tells what `<manager>_$1` holds.
status_tells() {
    local told="${manager}_$1"
    "${reader[@]}" "$file_manager" status "${!told}" >>"$work/reader.log" 2>&1
}

clipboard_targets() { xclip -selection clipboard -t TARGETS -o 2>/dev/null || true; }
list_format() { local list="${manager}_list"; printf '%s' "${!list}"; }
cut_offered() { clipboard_targets | grep -qx "$(list_format)"; }
files_listed() { xclip -selection clipboard -t "$(list_format)" -o 2>/dev/null || true; }
kept() { grep -qs "$manager/origen/informe" "$index" && grep -qs "$manager/origen/notas.txt" "$index"; }
both_in() { [[ -f "$1/informe final.txt" && -f "$1/notas.txt" ]]; }
none_in() { [[ ! -e "$1/informe final.txt" && ! -e "$1/notas.txt" ]]; }
moved() { both_in "$destination" && none_in "$origin"; }
copied() { both_in "$third" && both_in "$origin"; }
listing() { ls "$1" | tr '\n' ' '; }
contents() {
    echo "origin has $(listing "$origin"), destination $(listing "$destination"), third $(listing "$third")"
}

panel_title='Historial del portapapeles'
panel_active() { window_active "$panel_title"; }

for manager in "${managers[@]}"; do
    origin="$work/$manager/origen"
    destination="$work/$manager/destino"
    third="$work/$manager/tercera"
    mkdir -p "$origin" "$destination" "$third"
    echo "informe" >"$origin/informe final.txt"
    echo "notas" >"$origin/notas.txt"
    unset file_manager
    "${manager}_begin"

    echo "a cut in $manager stays on the clipboard while the history keeps its files"
    open_folder "$origin"
    status_tells counted || fail "$manager did not list $origin: $(tail -n 1 "$work/reader.log")"
    xdotool key ctrl+a
    status_tells selected || fail "$manager did not select the files: $(tail -n 1 "$work/reader.log")"
    xdotool key ctrl+x
    within 120 cut_offered ||
        fail "$manager did not put the cut on the clipboard: $(clipboard_targets | tr '\n' ' ')"
    within 120 kept || fail "the cut files never reached the history on disk"
    # PCManFM gave the cut up within half a second of the history's read; the history reads a copy
    # at once, so two seconds leave it ample time to have done so.
    sleep 2
    cut_offered || fail "the cut left the clipboard: $(clipboard_targets | tr '\n' ' ')"

    echo "a paste in another folder of $manager moves the files"
    open_folder "$destination"
    xdotool key ctrl+v
    within 120 moved || fail "the paste did not move the files: $(contents)"

    echo "the kept files chosen from the panel over a third folder of $manager are copied there"
    echo "informe nuevo" >"$origin/informe final.txt"
    echo "notas nuevas" >"$origin/notas.txt"
    open_folder "$third"
    xdotool key super+alt+v
    within 120 panel_active || fail "the panel did not open over $manager with the keyboard"
    # The newest entry with those files is this file manager's cut.
    xdotool type --delay 60 "notas"
    xdotool key Return
    within 120 both_in "$third" ||
        fail "the chosen files never arrived: $(contents); $(xdotool getactivewindow getwindowname 2>/dev/null)" \
            "has the keyboard, the clipboard offers $(clipboard_targets | tr '\n' ' '): $(files_listed | tr '\n' ' ')"
    # A move would have taken them from the origin by the time the file manager rests again.
    within 120 at_rest "$file_manager" || fail "$manager never rested after the paste"
    copied || fail "the chosen files were moved, not copied: $(contents)"
    # Thunar empties the clipboard once it has pasted a cut; a copy stays there, offered as one.
    [[ $(files_listed | head -n 1) == copy ]] ||
        fail "the chosen entry offers its files as \"$(files_listed | head -n 1)\", not as a copy"
    [[ $(cat "$third/notas.txt") == "notas nuevas" ]] ||
        fail "the third folder got other files: $(cat "$third/notas.txt")"

    "${manager}_end"
    within 120 bash -c "! kill -0 $file_manager 2>/dev/null" || fail "$manager did not quit"
done

stop_program "after the move"
echo "1 passed, 0 failed"
