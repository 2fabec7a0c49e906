#!/usr/bin/env bash
# Scrolling a page of the main window never changes a setting, in the real program under a
# window manager of its own (scripts/with-display.sh --window-manager): on the clipboard's page
# with "Más opciones" open, 21 entries in the history under a limit of 50, the wheel turned with
# the pointer over the "Guardar" combo box (xdotool's buttons 4 and 5, the pointer following the
# box as the page moves) scrolls the page, and the settings file and the history stay as they
# were, whether or not a click on the box gave it the keyboard first; a key then changes it.
# Taken by the box, one notch up would make the limit 20 and delete an entry at once.
# The box is found on screen as a screen reader finds it, over AT-SPI: its name is its choice.
# Usage: page_wheel_end_to_end.sh <program>
set -euo pipefail

program=$1
source "$(dirname "$0")/end_to_end_common.sh"

use_screen_reader

mkdir -p "$(dirname "$defaults")"
cat >"$defaults" <<'JSON'
{
    "vellomira.features.clipboard-history.enabled": true,
    "vellomira.features.clipboard-history.limit": "count:50",
    "vellomira.onboarding.completed": true
}
JSON
# The entries the history keeps on disk, one "firstCopiedAt" each.
entries() { grep -o '"firstCopiedAt"' "$index" | wc -l; }

# Qt joins the accessibility bus when a screen reader says it runs (org.a11y.Status on the session
# bus), or always with this variable. The session bus is shared with the tests that run beside
# this one: saying there that a screen reader runs would change every Qt program they start.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_program --login-item
for entry in $(seq 21); do
    copy "entrada $entry de la rueda"
done
[[ $(entries) == 21 ]] || fail "the history keeps $(entries) entries, not 21"

"$program" >>"$work/program.log" 2>&1 || fail "the second start that opens the main window failed"
within 120 window_active Vellomira || fail "the main window did not open"
window=$(xdotool getactivewindow)
xdotool windowmove --sync "$window" 0 0
xdotool windowsize --sync "$window" 780 600
# The clipboard's category, picked in the sidebar by the first letter of its title, which no
# other category shares.
xdotool key Home p

# Three notches up and three down with the pointer over the box, following it as the page moves.
over_the_box=()
for button in 4 4 4 5 5 5; do
    over_the_box+=(wheel "50 elementos" "$button")
done

echo "over AT-SPI: \"Más opciones\" open, the page scrolled down with the pointer over the label, then over the box beside it"
cp "$defaults" "$work/defaults.before"
"${reader[@]}" "$app" \
    shown "Más opciones" \
    do "Más opciones" Press \
    shown "50 elementos" \
    wheel Guardar 5 \
    wheel Guardar 5 \
    wheel Guardar 5 \
    "${over_the_box[@]}" ||
    fail "the wheel over the \"Guardar\" box did not scroll the page; the history keeps $(entries) entries; $(grep limit "$defaults")"

echo "the box clicked (its list opened, then closed with Escape), which leaves it the keyboard, then the wheel over it"
"${reader[@]}" "$app" \
    click "50 elementos" \
    shown "100 elementos" \
    run "xdotool key Escape" \
    "${over_the_box[@]}" ||
    fail "the wheel over the clicked \"Guardar\" box did not scroll the page; the history keeps $(entries) entries; $(grep limit "$defaults")"

# A copy made now reaches the history after whatever the wheel did: had the limit become 20, the
# history would keep 20 entries, this one among them.
copy "después de la rueda"
[[ $(entries) == 22 ]] || fail "the history keeps $(entries) entries, not the 21 it had and the new one"
cmp -s "$work/defaults.before" "$defaults" ||
    fail "the wheel changed the settings file: $(diff "$work/defaults.before" "$defaults")"
echo "  the settings file is as it was, and the history kept its 21 entries"

echo "a key still changes the box that has the keyboard"
xdotool key Down
within 120 grep -q '"count:100"' "$defaults" ||
    fail "Down over the box with the keyboard did not keep 100 entries: $(grep limit "$defaults")"
[[ $(entries) == 22 ]] || fail "the history keeps $(entries) entries, not 22"
echo "  the limit is 100 entries"

stop_program
echo "3 passed, 0 failed"
