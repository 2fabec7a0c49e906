#!/usr/bin/env bash
# scripts/uninstall.sh removes what the install put in place (as scripts/run.sh installs it), the
# login entry and the link registration, and nothing of other programs' nor the user's data; it
# removes nothing while the installed program runs, however HOME is reached, whatever name it was
# started by and whether or not an install has put a new file in its place since, and edits a linked mimeapps.list where the link
# leads.
# Usage: uninstall_test.sh <cmake> <build directory> <uninstall script>
set -euo pipefail

cmake=$1
build=$2
uninstall=$3

work=$(mktemp -d)
trap 'kill "$running" 2>/dev/null || true; rm -rf "$work"' EXIT
running=
unset XDG_CONFIG_HOME XDG_DATA_HOME
# The home, and the same home reached through a link, as where /home links to another disk.
home="$work/home"
ln -s home "$work/linked-home"

fail() { echo "FAILED: $*"; exit 1; }

# Installs afresh into $HOME/.local beside what is not ours and the user's data; sets `prefix`,
# `ours` and `kept`. $1: "file" for a mimeapps.list of its own, "link" for one that links to a
# file kept elsewhere, as dotfiles are.
install() {
    rm -rf "$home" "$work/dotfiles"
    mkdir -p "$home"
    prefix="$HOME/.local"
    "$cmake" --install "$build" --component Unspecified --prefix "$prefix" >/dev/null
    mkdir -p "$HOME/.config/autostart" "$HOME/.config/vellomira" "$prefix/share/app.vellomira" \
        "$prefix/bin"
    touch "$prefix/bin/other" "$HOME/.config/vellomira/settings.json" \
        "$prefix/share/app.vellomira/index.json"
    for entry in "$prefix/share/applications/other.desktop" "$HOME/.config/autostart/other.desktop"; do
        printf '[Desktop Entry]\nType=Application\nName=Other\nExec=other\n' >"$entry"
    done
    # The login entry the program writes when "Abrir al iniciar sesión" is on.
    printf '[Desktop Entry]\nType=Application\nName=Vellomira\nExec="%s" --login-item\n' \
        "$prefix/bin/vellomira" >"$HOME/.config/autostart/app.vellomira.desktop"
    mimeapps="$HOME/.config/mimeapps.list"
    if [[ $1 == link ]]; then
        mkdir -p "$work/dotfiles"
        mimeapps="$work/dotfiles/mimeapps.list"
        ln -s "$mimeapps" "$HOME/.config/mimeapps.list"
    fi
    printf '[Default Applications]\nx-scheme-handler/vellomira=app.vellomira.desktop\ntext/plain=other.desktop\n' \
        >"$mimeapps"
    ours=("$prefix/bin/vellomira" "$prefix/lib/vellomira"
        "$prefix/share/applications/app.vellomira.desktop"
        "$prefix/share/icons/hicolor/scalable/apps/app.vellomira.svg"
        "$HOME/.config/autostart/app.vellomira.desktop")
    kept=("$prefix/bin/other" "$prefix/share/applications/other.desktop"
        "$HOME/.config/autostart/other.desktop" "$HOME/.config/vellomira/settings.json"
        "$prefix/share/app.vellomira/index.json")
    for path in "${ours[@]}"; do [[ -e $path ]] || fail "the install put no $path in place"; done
    [[ -x "$prefix/lib/vellomira/vellomira-sound-guard" ]] || fail "the install put no sound guard"
}

passed=0
for reached in directly "through a link" "directly, installed over since" \
    "directly, started through ~/bin/portapapeles"; do
    echo "the installed program runs, HOME reached $reached: nothing is removed"
    [[ $reached == "through a link" ]] && export HOME="$work/linked-home" || export HOME=$home
    install file
    # A stand-in with the installed program's path and name, started as the desktop starts it,
    # or through a link of the user's own with another name, which the process then has.
    mv "$prefix/bin/vellomira" "$work/vellomira"
    cp "$(command -v sleep)" "$prefix/bin/vellomira"
    started="$prefix/bin/vellomira"
    if [[ $reached == *portapapeles ]]; then
        mkdir -p "$HOME/bin"
        ln -s ../.local/bin/vellomira "$HOME/bin/portapapeles"
        started="$HOME/bin/portapapeles"
    fi
    "$started" 600 &
    running=$!
    if [[ $reached == *"installed over"* ]]; then
        # A new file put in its place, as an install does while the program runs.
        cp "$prefix/bin/vellomira" "$work/new" && mv -f "$work/new" "$prefix/bin/vellomira"
    fi
    status=0
    said=$(bash "$uninstall" 2>&1) || status=$?
    ((status == 1)) || fail "the uninstall went on beside the running program: $said"
    grep -q 'Salir' <<<"$said" || fail "the uninstall did not say how to quit the program: $said"
    for path in "${ours[@]}"; do [[ -e $path ]] || fail "$path went while the program ran"; done
    kill "$running"
    wait "$running" 2>/dev/null || true
    running=
    mv -f "$work/vellomira" "$prefix/bin/vellomira"
    passed=$((passed + 1))
done

export HOME=$home
for kind in file link; do
    echo "the program quit, mimeapps.list a $kind: what the install put in place goes, the rest stays"
    install "$kind"
    said=$(bash "$uninstall") || fail "the uninstall failed: $said"
    for path in "${ours[@]}"; do [[ ! -e $path ]] || fail "$path is still there"; done
    for path in "${kept[@]}"; do [[ -e $path ]] || fail "$path went, which is not the install's"; done
    if [[ $kind == link ]]; then
        [[ -L "$HOME/.config/mimeapps.list" ]] || fail "the linked mimeapps.list is a link no more"
        [[ "$HOME/.config/mimeapps.list" -ef $mimeapps ]] ||
            fail "the linked mimeapps.list leads elsewhere now"
    fi
    ! grep -q vellomira "$mimeapps" || fail "the link registration is still there"
    grep -qx 'text/plain=other.desktop' "$mimeapps" || fail "another program's association went"
    grep -qF "rm -rf \"$HOME/.config/vellomira\" \"$prefix/share/app.vellomira\"" <<<"$said" ||
        fail "the uninstall did not say where the data stays: $said"
    passed=$((passed + 1))
done

echo "a second uninstall finds nothing"
said=$(bash "$uninstall") || fail "a second uninstall failed: $said"
grep -q 'nothing to remove' <<<"$said" || fail "a second uninstall said: $said"
passed=$((passed + 1))
echo "$passed passed, 0 failed"
