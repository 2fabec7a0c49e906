#!/usr/bin/env bash
# The program scripts/run.sh installs into ~/.local starts however the folders it goes into are
# linked: ~/.local/bin a link to ~/bin, ~/.local a link to another disk, or each file a link into
# a GNU stow package, and whether new folders are written by the user's own group (umask 002, as
# desktops that give each user a group of their own set it) or not; the login entry it writes
# starts it so. It loads no part of itself from a folder another user can write: with its library
# folder open to others, or to a group shared with others, it runs nothing of it and names that
# folder and why.
# Usage: install_links_test.sh <cmake> <build directory>, under scripts/with-display.sh
# --window-manager
set -euo pipefail

cmake=$1
build=$2
source "$(dirname "$0")/end_to_end_common.sh"
# The program as the desktop entry starts it, by its path in ~/.local/bin.
program="$HOME/.local/bin/vellomira"

# Lays out a fresh home as $1 says, with run.sh's install in it, each new folder made under the
# umask $2 (022 when not given).
lay_out() {
    umask "${2:-022}"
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
    umask 022
}
ended() { ! kill -0 "$app" 2>/dev/null; }
ready_or_ended() { program_ready || ended; }

passed=0
# Each layout and umask, and the program started by its path or, as `./vellomira`, from inside
# the linked folder the shell went into. As root, the user's group is root's own.
for start in "plain 022 $program" "bin-link 022 $program" "local-link 022 $program" \
    "stow 022 $program" "bin-link 022 ./vellomira" "bin-link 002 $program" "stow 002 $program" \
    "plain 002 $program"; do
    read -r layout mask started <<<"$start"
    echo "installed with $layout folders under umask $mask, started as $started: the program starts"
    lay_out "$layout" "$mask"
    cd "$HOME/.local/bin"
    program=$started start_program --login-item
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

# A folder above the library that others, or a group shared with others, can write: the start
# names it, and why, rather than asking for an install that would make it again.
for open in "o+w root" "g+w users"; do
    read -r permission group <<<"$open"
    echo "~/.local/bin a link, under umask 002, ~/.local/lib $permission of group $group: nothing of it is loaded"
    lay_out bin-link 002
    chgrp "$group" "$HOME/.local/lib"
    chmod "$permission" "$HOME/.local/lib"
    start_program --login-item
    within 120 ended || fail "the program runs from a folder others can write"
    status=0
    wait "$app" || status=$?
    ((status == 1)) || fail "the program ended with status $status"
    grep -qF "$HOME/.local/lib" "$work/program.log" ||
        fail "the program did not name the folder: $(cat "$work/program.log")"
    grep -qF "chmod ${permission/+/-} $HOME/.local/lib" "$work/program.log" ||
        fail "the program did not say how to close the folder: $(cat "$work/program.log")"
    if [[ $group != root ]]; then
        grep -qF "grupo $group" "$work/program.log" || fail "the program did not name the group"
    fi
    ! grep -q 'Vuelve a instalarlo' "$work/program.log" || fail "the program asked for a reinstall"
    passed=$((passed + 1))
done
echo "$passed passed, 0 failed"
