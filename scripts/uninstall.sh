#!/usr/bin/env bash
# Removes what scripts/run.sh installed for this user (~/.local), the login entry of "Abrir al
# iniciar sesión" and the vellomira: link registration. The settings, the history and the
# keyring's key for private entries stay: the end of this script says where they are.
set -euo pipefail

prefix="$HOME/.local"
config="${XDG_CONFIG_HOME:-$HOME/.config}"
data="${XDG_DATA_HOME:-$HOME/.local/share}"
[[ $config == /* ]] || config="$HOME/.config"
[[ $data == /* ]] || data="$HOME/.local/share"
program="$prefix/bin/vellomira"

# A running program keeps its modules and its sound guard open from lib/vellomira, and would
# write its login entry again: it has to be quit first, from the tray's menu. Its executable is
# told by the file, or by its path with every link resolved, as the kernel gives it (HOME reached
# through a link, /home a link to another disk, ~/.local/bin a link); by the path once an install
# over it has put another file there. Every process of the user is looked at, not only those
# named vellomira: one started through a link of another name (~/bin/portapapeles) has that name.
# Every executable is read in one look: a readlink of its own for each process took seconds where
# the user runs hundreds of them.
installed=$(readlink -f -- "$program" || true)
while IFS= read -r -d '' process && IFS= read -r -d '' running; do
    [[ -n $running ]] || continue
    pid=${process#/proc/}
    if [[ "/proc/$pid/exe" -ef $program || ${running% (deleted)} == "$installed" ]]; then
        echo "Vellomira is running (process $pid): quit it from its tray menu (Salir), then run" \
            "this again." >&2
        exit 1
    fi
done < <(find /proc -mindepth 2 -maxdepth 2 -name exe -user "$(id -u)" -printf '%h\0%l\0' \
    2>/dev/null || true)

removed=0
remove() {
    if [[ -e $1 || -L $1 ]]; then
        rm -rf -- "$1"
        echo "removed $1"
        removed=$((removed + 1))
    fi
}
remove "$program"
remove "$prefix/lib/vellomira"
remove "$prefix/share/applications/app.vellomira.desktop"
remove "$prefix/share/icons/hicolor/scalable/apps/app.vellomira.svg"
remove "$config/autostart/app.vellomira.desktop"

# The link registration that run.sh made with xdg-mime; other programs' lines stay as they are.
# A link (dotfiles kept elsewhere) stays a link: the file it leads to is edited.
mimeapps="$config/mimeapps.list"
if [[ -f $mimeapps ]] && grep -q '^x-scheme-handler/vellomira=' "$mimeapps"; then
    sed -i --follow-symlinks '/^x-scheme-handler\/vellomira=/d' "$mimeapps"
    echo "removed the vellomira: link registration from $mimeapps"
    removed=$((removed + 1))
fi
if [[ -d "$prefix/share/applications" ]] && command -v update-desktop-database >/dev/null; then
    update-desktop-database "$prefix/share/applications" || true
fi

((removed > 0)) || echo "Vellomira was not installed for this user: nothing to remove."
cat <<EOF
Your settings and history are kept. To remove them as well:
    rm -rf "$config/vellomira" "$data/app.vellomira"
and the key of private entries in the desktop's keyring:
    secret-tool clear service app.vellomira.clipboard-history account history-key
EOF
