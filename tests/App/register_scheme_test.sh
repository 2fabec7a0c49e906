#!/usr/bin/env bash
# The registration of the vellomira: scheme that scripts/run.sh makes after the install: the
# desktop's default handler of the scheme is the installed entry, other programs' associations
# stay, and a mimeapps.list that links to a file kept elsewhere (dotfiles) stays a link, with the
# registration in the file it leads to.
# Usage: register_scheme_test.sh <cmake> <build directory> <register script>
set -euo pipefail

cmake=$1
build=$2
register=$3
command -v xdg-mime >/dev/null ||
    { echo "missing xdg-mime (scripts/deps.sh test installs xdg-utils)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION
export HOME="$work/home"
fail() { echo "FAILED: $*"; exit 1; }

passed=0
# What ~/.config/mimeapps.list is before: none, a file, or a link to a dotfiles' file by a
# relative or an absolute path.
for before in none file relative-link absolute-link; do
    echo "mimeapps.list $before: the installed entry handles vellomira: links"
    rm -rf "$HOME" "$work/dotfiles"
    mkdir -p "$HOME/.config" "$work/dotfiles"
    "$cmake" --install "$build" --component Unspecified --prefix "$HOME/.local" >/dev/null
    mimeapps="$HOME/.config/mimeapps.list"
    case $before in
    none) ;;
    file) ;;
    relative-link) ln -s ../../dotfiles/mimeapps.list "$mimeapps" && mimeapps="$work/dotfiles/mimeapps.list" ;;
    absolute-link) ln -s "$work/dotfiles/mimeapps.list" "$mimeapps" && mimeapps="$work/dotfiles/mimeapps.list" ;;
    esac
    [[ $before == none ]] ||
        printf '[Default Applications]\ntext/plain=other.desktop\n' >"$mimeapps"
    said=$(bash "$register" "$HOME/.local" 2>&1) || fail "the registration failed: $said"
    [[ "$(xdg-mime query default x-scheme-handler/vellomira)" == app.vellomira.desktop ]] ||
        fail "the scheme's handler is not the installed entry"
    grep -qx 'x-scheme-handler/vellomira=app.vellomira.desktop' "$mimeapps" ||
        fail "$mimeapps has no registration: $(cat "$mimeapps")"
    if [[ $before != none ]]; then
        grep -qx 'text/plain=other.desktop' "$mimeapps" || fail "another program's association went"
    fi
    if [[ $before == *link ]]; then
        [[ -L "$HOME/.config/mimeapps.list" ]] || fail "the linked mimeapps.list is a link no more"
        [[ "$HOME/.config/mimeapps.list" -ef $mimeapps ]] ||
            fail "the linked mimeapps.list leads elsewhere now"
    fi
    passed=$((passed + 1))
done
echo "$passed passed, 0 failed"
