#!/usr/bin/env bash
# The built program with the clipboard history on, beside PCManFM: files cut in one folder with
# Ctrl+X and pasted in another with Ctrl+V move there, and the history keeps them. PCManFM takes
# the first read of its list of files cut for the paste and gives the clipboard up, so a history
# that read that list left the paste nothing to move. Runs under scripts/with-display.sh
# --window-manager.
# Usage: file_manager_cut_end_to_end.sh <program>
set -euo pipefail

program=$1
source "$(dirname "$0")/../end_to_end_common.sh"
command -v pcmanfm >/dev/null || { echo "missing pcmanfm (scripts/deps.sh test installs it)"; exit 1; }

mkdir -p "$(dirname "$defaults")"
printf '{"vellomira.onboarding.completed": true, "vellomira.features.clipboard-history.enabled": true}\n' >"$defaults"
origin="$work/origen"
destination="$work/destino"
mkdir -p "$origin" "$destination"
echo "informe" >"$origin/informe final.txt"
echo "notas" >"$origin/notas.txt"

start_program --login-item
within 120 program_ready || fail "the program did not finish starting"

# PCManFM lists a folder after its window shows, and a key pressed before would find no files:
# keys go to it once it rests, asleep with its processor time unchanged over half a second (a
# process kept waiting for a busy processor is not asleep).
asleep() { [[ $(awk '{ print $3 }' "/proc/$1/stat") == S ]]; }
processor_time() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
at_rest() {
    local before
    asleep "$1" || return 1
    before=$(processor_time "$1")
    sleep 0.5
    asleep "$1" && [[ $(processor_time "$1") == "$before" ]]
}
# A file manager of its own (one process, which a second start asks for a window), without a
# desktop or saved settings; its windows are found by their folder's name. Sets `file_manager`.
open_folder() {
    local name
    name=$(basename "$1")
    pcmanfm "$1" >>"$work/pcmanfm.log" 2>&1 &
    pids+=($!)
    file_manager=${file_manager:-$!}
    within 120 window_shown "$name" || fail "PCManFM did not show $name"
    xdotool windowactivate --sync "$(window_named "$name")" 2>/dev/null || true
    within 120 window_active "$name" || fail "$name did not take the keyboard"
    within 120 at_rest "$file_manager" || fail "PCManFM never rested after showing $name"
}
clipboard_targets() { xclip -selection clipboard -t TARGETS -o 2>/dev/null || true; }
cut_offered() { clipboard_targets | grep -qx 'x-special/gnome-copied-files'; }
kept() { grep -qs "origen/informe" "$index" && grep -qs "origen/notas.txt" "$index"; }
moved() {
    [[ -f "$destination/informe final.txt" && -f "$destination/notas.txt" &&
        ! -e "$origin/informe final.txt" && ! -e "$origin/notas.txt" ]]
}

echo "a cut in PCManFM stays on the clipboard while the history keeps its files"
open_folder "$origin"
xdotool key ctrl+a
xdotool key ctrl+x
within 120 cut_offered || fail "PCManFM did not put the cut on the clipboard: $(clipboard_targets | tr '\n' ' ')"
within 120 kept || fail "the cut files never reached the history on disk"
# PCManFM gave the cut up within half a second of the history's read; the history reads a copy
# at once, so two seconds leave it ample time to have done so.
sleep 2
cut_offered || fail "the cut left the clipboard: $(clipboard_targets | tr '\n' ' ')"

echo "a paste in another folder moves the files"
open_folder "$destination"
xdotool key ctrl+v
within 120 moved || fail "the paste did not move the files: origin has $(ls "$origin" | tr '\n' ' '), destination $(ls "$destination" | tr '\n' ' ')"

stop_program "after the move"
echo "1 passed, 0 failed"
