#!/usr/bin/env bash
# The program scripts/run.sh installs into ~/.local starts however the folders it goes into are
# linked: ~/.local/bin a link to ~/bin, ~/.local a link to another disk, or each file a link into
# a GNU stow package, and the login entry it writes starts it so. It loads no part of itself from
# a folder another user can write: with its library folder open to others, it says a part is
# missing and runs nothing of it.
# Usage: install_links_test.sh <cmake> <build directory>, under scripts/with-display.sh
# --window-manager
set -euo pipefail

cmake=$1
build=$2
source "$(dirname "$0")/end_to_end_common.sh"
# The program as the desktop entry starts it, by its path in ~/.local/bin.
program="$HOME/.local/bin/vellomira"

# Lays out a fresh home as $1 says, with run.sh's install in it.
lay_out() {
    rm -rf "$HOME" "$work/disk" "$work/program.log"
    mkdir -p "$HOME/bin" "$work/disk"
    local prefix="$HOME/.local"
    case $1 in
    plain) ;;
    bin-link) mkdir -p "$prefix" && ln -s ../bin "$prefix/bin" ;;
    local-link) mkdir -p "$work/disk/local" && ln -s "$work/disk/local" "$prefix" ;;
    stow)
        # The package's files stay in the stow folder; ~/.local holds a link to each.
        prefix="$HOME/stow/vellomira/.local"
        mkdir -p "$HOME/.local/bin" "$HOME/.local/lib"
        ln -s ../../stow/vellomira/.local/bin/vellomira "$HOME/.local/bin/vellomira"
        ln -s ../../stow/vellomira/.local/lib/vellomira "$HOME/.local/lib/vellomira"
        ;;
    esac
    "$cmake" --install "$build" --component Unspecified --prefix "$prefix" >/dev/null
}
ended() { ! kill -0 "$app" 2>/dev/null; }
ready_or_ended() { program_ready || ended; }

passed=0
# Each layout, and the program started by its path or, as `./vellomira`, from inside the linked
# folder the shell went into.
for start in "plain $program" "bin-link $program" "local-link $program" "stow $program" \
    "bin-link ./vellomira"; do
    layout=${start%% *}
    echo "installed with $layout folders, started as ${start#* }: the program starts"
    lay_out "$layout"
    cd "$HOME/.local/bin"
    program=${start#* } start_program --login-item
    cd "$work"
    within 120 ready_or_ended || fail "the program did not finish starting"
    ! ended || fail "the program ended as it started"
    stop_program
    passed=$((passed + 1))
done

echo "~/.local/bin a link: \"Abrir al iniciar sesión\" turned on in the window, the login entry starts the program"
use_screen_reader
lay_out bin-link
mkdir -p "$(dirname "$defaults")"
printf '{ "vellomira.onboarding.completed": true }\n' >"$defaults"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_program
within 120 window_active Vellomira || fail "the main window did not open"
# The settings, last in the sidebar, which has the keyboard.
xdotool key End
"${reader[@]}" "$app" \
    do "Abrir al iniciar sesión" Toggle \
    checked "Abrir al iniciar sesión" yes || fail "\"Abrir al iniciar sesión\" did not turn on"
entry="$HOME/.config/autostart/app.vellomira.desktop"
within 120 test -s "$entry" || fail "the program wrote no login entry"
grep -qxF "Exec=\"$HOME/.local/bin/vellomira\" --login-item" "$entry" ||
    fail "the login entry does not start the installed program by its path: $(grep Exec "$entry")"
stop_program
# Started as the desktop starts the entry.
program=$(sed -n 's/^Exec="\(.*\)" --login-item$/\1/p' "$entry")
start_program --login-item
within 120 ready_or_ended || fail "the login start did not finish starting"
! ended || fail "the login start ended as it started"
stop_program
program="$HOME/.local/bin/vellomira"
passed=$((passed + 1))

echo "~/.local/bin a link and the library folder open to others: nothing of it is loaded"
lay_out bin-link
chmod o+w "$HOME/.local/lib"
start_program --login-item
within 120 ended || fail "the program runs from a folder others can write"
status=0
wait "$app" || status=$?
((status == 1)) || fail "the program ended with status $status"
grep -q 'falta una parte' "$work/program.log" || fail "the program did not say a part is missing"
passed=$((passed + 1))
echo "$passed passed, 0 failed"
