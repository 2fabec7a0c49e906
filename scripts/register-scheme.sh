#!/usr/bin/env bash
# Registers the desktop entry that the install put in PREFIX/share/applications as the handler of
# vellomira: links, for this user. The program runs without it, but the links do not reach it:
# that is said, with a failure, not skipped.
# Usage: register-scheme.sh PREFIX
set -euo pipefail

applications="$1/share/applications"
config="${XDG_CONFIG_HOME:-$HOME/.config}"
[[ $config == /* ]] || config="$HOME/.config"
mimeapps="$config/mimeapps.list"

# xdg-mime (and gio, on GNOME) write a new file in the place of mimeapps.list: one that is a link
# (dotfiles kept elsewhere) would become a plain file, and the file it led to would not learn the
# registration. The link is put back, and what was written goes where it leads.
link=
if [[ -L $mimeapps ]]; then
    link=$(readlink -- "$mimeapps")
    target=$(readlink -m -- "$mimeapps")
fi
keep_link() {
    [[ -n $link && ! -L $mimeapps && -f $mimeapps ]] || return 0
    cat -- "$mimeapps" >"$target" && ln -sfn -- "$link" "$mimeapps"
}

status=0
update-desktop-database "$applications" &&
    xdg-mime default app.vellomira.desktop x-scheme-handler/vellomira || status=$?
keep_link || status=$?
if ((status != 0)) ||
    [[ "$(xdg-mime query default x-scheme-handler/vellomira)" != app.vellomira.desktop ]]; then
    echo "Warning: vellomira: links could not be registered with the desktop; they will not" \
        "open Vellomira. Vellomira itself starts." >&2
    exit 1
fi
