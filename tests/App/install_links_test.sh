#!/usr/bin/env bash
# The program scripts/run.sh installs into ~/.local starts however the folders it goes into are
# linked: ~/.local/bin a link to ~/bin, ~/.local a link to another disk, or each file a link into
# a GNU stow package. It loads no part of itself from a folder another user can write: with its
# library folder open to others, it says a part is missing and runs nothing of it.
# Usage: install_links_test.sh <cmake> <build directory>, under scripts/with-display.sh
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
for layout in plain bin-link local-link stow; do
    echo "installed with $layout folders: the program starts"
    lay_out "$layout"
    start_program --login-item
    within 120 ready_or_ended || fail "the program did not finish starting"
    ! ended || fail "the program ended as it started"
    stop_program
    passed=$((passed + 1))
done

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
