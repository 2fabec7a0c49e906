#!/usr/bin/env bash
# scripts/uninstall.sh removes what the install put in place (as scripts/run.sh installs it), the
# login entry and the link registration, and nothing of other programs' nor the user's data; it
# removes nothing while the installed program runs.
# Usage: uninstall_test.sh <cmake> <build directory> <uninstall script>
set -euo pipefail

cmake=$1
build=$2
uninstall=$3

work=$(mktemp -d)
trap 'kill "$running" 2>/dev/null || true; rm -rf "$work"' EXIT
running=
export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME
prefix="$HOME/.local"
"$cmake" --install "$build" --component Unspecified --prefix "$prefix" >/dev/null

fail() { echo "FAILED: $*"; exit 1; }
# What is not ours, and the user's data.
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
printf '[Default Applications]\nx-scheme-handler/vellomira=app.vellomira.desktop\ntext/plain=other.desktop\n' \
    >"$HOME/.config/mimeapps.list"
ours=("$prefix/bin/vellomira" "$prefix/lib/vellomira"
    "$prefix/share/applications/app.vellomira.desktop"
    "$prefix/share/icons/hicolor/scalable/apps/app.vellomira.svg"
    "$HOME/.config/autostart/app.vellomira.desktop")
kept=("$prefix/bin/other" "$prefix/share/applications/other.desktop"
    "$HOME/.config/autostart/other.desktop" "$HOME/.config/vellomira/settings.json"
    "$prefix/share/app.vellomira/index.json")
for path in "${ours[@]}"; do [[ -e $path ]] || fail "the install put no $path in place"; done
[[ -x "$prefix/lib/vellomira/vellomira-sound-guard" ]] || fail "the install put no sound guard"

echo "the installed program runs: nothing is removed"
# A stand-in with the installed program's path and name.
mv "$prefix/bin/vellomira" "$work/vellomira"
cp "$(command -v sleep)" "$prefix/bin/vellomira"
"$prefix/bin/vellomira" 600 &
running=$!
status=0
said=$(bash "$uninstall" 2>&1) || status=$?
((status == 1)) || fail "the uninstall went on beside the running program: $said"
grep -q 'Salir' <<<"$said" || fail "the uninstall did not say how to quit the program: $said"
for path in "${ours[@]}"; do [[ -e $path ]] || fail "$path went while the program ran"; done
kill "$running"
wait "$running" 2>/dev/null || true
running=
mv -f "$work/vellomira" "$prefix/bin/vellomira"

echo "the program quit: what the install put in place goes, the rest stays"
said=$(bash "$uninstall") || fail "the uninstall failed: $said"
for path in "${ours[@]}"; do [[ ! -e $path ]] || fail "$path is still there"; done
for path in "${kept[@]}"; do [[ -e $path ]] || fail "$path went, which is not the install's"; done
! grep -q vellomira "$HOME/.config/mimeapps.list" || fail "the link registration is still there"
grep -qx 'text/plain=other.desktop' "$HOME/.config/mimeapps.list" ||
    fail "another program's association went"
grep -qF "rm -rf \"$HOME/.config/vellomira\" \"$prefix/share/app.vellomira\"" <<<"$said" ||
    fail "the uninstall did not say where the data stays: $said"

echo "a second uninstall finds nothing"
said=$(bash "$uninstall") || fail "a second uninstall failed: $said"
grep -q 'nothing to remove' <<<"$said" || fail "a second uninstall said: $said"
echo "3 passed, 0 failed"
