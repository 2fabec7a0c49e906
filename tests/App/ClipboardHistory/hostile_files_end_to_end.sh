#!/usr/bin/env bash
# The built program over what a careless hand or another program leaves where it reads files: a
# named pipe nobody writes to and a link to /dev/zero, at the settings file and at the history's
# index (each set aside at the start, the program going on as with any unreadable file), and in
# a copied list of files previewed with Space (shown by name, and SIGTERM still ends the
# program). Runs under scripts/with-display.sh --window-manager.
# Usage: hostile_files_end_to_end.sh <program>
set -euo pipefail

program=$1
source "$(dirname "$0")/../end_to_end_common.sh"
history=$(dirname "$index")

window_shown() { xdotool search --onlyvisible --name '^Vellomira$' >/dev/null 2>&1; }
panel_shown() { xdotool search --onlyvisible --name '^Historial del portapapeles$' >/dev/null 2>&1; }
panel_active() { [[ $(xdotool getactivewindow getwindowname 2>/dev/null) == "Historial del portapapeles" ]]; }
preview_of() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

# Onboarded, with the clipboard history on.
write_defaults() {
    mkdir -p "$(dirname "$defaults")"
    printf '{"vellomira.onboarding.completed": true, "vellomira.features.clipboard-history.enabled": true}\n' >"$defaults"
}
# Puts a pipe or a link to /dev/zero at a path; tells whether a path is one.
put() {
    rm -f "$2"
    case $1 in
    pipe) mkfifo "$2" ;;
    zeros) ln -s /dev/zero "$2" ;;
    esac
}
is() {
    case $1 in
    pipe) [[ -p $2 ]] ;;
    zeros) [[ -L $2 && $(readlink "$2") == /dev/zero ]] ;;
    esac
}
# Nothing may read the index before the program has set it aside: a pipe would hold the reader.
index_set_aside() { compgen -G "$history/index.corrupt-*.json" >/dev/null; }

for kind in pipe zeros; do
    echo "a $kind at the settings file is set aside and the program starts"
    rm -rf "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
    mkdir -p "$(dirname "$defaults")"
    put "$kind" "$defaults"
    start_program
    within 120 window_shown || fail "no window with a $kind at the settings file"
    is "$kind" "$defaults.unreadable" || fail "the $kind at the settings file was not set aside"
    stop_program "$kind at the settings file"

    echo "a $kind at the history's index is set aside and the history goes on"
    rm -rf "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
    write_defaults
    mkdir -p "$history"
    put "$kind" "$index"
    start_program --login-item
    within 120 index_set_aside || fail "the $kind at the index was not set aside"
    copy "después de un $kind"
    aside=$(compgen -G "$history/index.corrupt-*.json")
    is "$kind" "$aside" || fail "what was set aside is not the $kind: $(ls -l "$history")"
    stop_program "$kind at the index"
done

echo "Space over a copied pipe and device shows them by name, and SIGTERM still ends the program"
rm -rf "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
write_defaults
mkfifo "$work/tuberia"
ln -s /dev/zero "$work/ceros.png"
start_program --login-item
files=$(printf 'file://%s\r\nfile://%s\r\nfile:///dev/zero\r\n' "$work/tuberia" "$work/ceros.png")
within 120 program_ready || fail "the program did not finish starting"
printf '%s' "$files" | xclip -selection clipboard -t text/uri-list 2>/dev/null ||
    fail "xclip could not take the clipboard"
within 120 grep -qs "tuberia" "$index" || fail "the copied files never reached the history on disk"
xdotool key super+alt+v
within 120 panel_shown || fail "the hot key did not show the panel"
within 120 panel_active || fail "the panel did not take the keyboard"
xdotool key space
within 120 preview_of tuberia || fail "the pipe was not previewed by its name"
# Right in the preview goes to the next file.
shown=tuberia
for name in ceros.png zero; do
    xdotool search --onlyvisible --name "^$shown\$" windowactivate --sync key Right 2>/dev/null ||
        true
    within 120 preview_of "$name" || fail "$name was not previewed by its name"
    shown=$name
done
stop_program "after the preview"

echo "1 passed, 0 failed"
