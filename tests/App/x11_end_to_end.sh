#!/usr/bin/env bash
# The clipboard history and the right-click utility in the real program, with windows that do
# not name their process in _NET_WM_PID (a plain X11 window of the test's own, and a Tk window
# where `wish` is installed), and with another program that owns the clipboard and never
# answers. Runs on a display with a window manager of its own (scripts/with-display.sh
# --window-manager). Prints the figures it measures.
# Usage: x11_end_to_end.sh <program> <recording-window program> <clipboard owner>
set -euo pipefail

program=$1
recorder=$2
owner=$3
source "$(dirname "$0")/end_to_end_common.sh"

panel_title='Historial del portapapeles'
running() { kill -0 "$app" 2>/dev/null; }
panel_shown() { xdotool search --onlyvisible --name "^$panel_title\$" >/dev/null 2>&1; }
is_active() { [[ $(xdotool getactivewindow 2>/dev/null) == "$1" ]]; }
names_no_process() { ! xprop -id "$1" _NET_WM_PID 2>/dev/null | grep -q '= '; }

# Onboarding is done, and the clipboard history and the right-click utility are on; the panel
# opens afresh every time, its search empty.
mkdir -p "$(dirname "$defaults")"
cat >"$defaults" <<'EOF'
{
    "vellomira.onboarding.completed": true,
    "vellomira.features.clipboard-history.enabled": true,
    "vellomira.features.clipboard-history.resetAfter": "0",
    "vellomira.features.right-click-focus.enabled": true
}
EOF
"$program" >>"$work/program.log" 2>&1 &
app=$!
pids+=("$app")
within 120 bash -c "xdotool search --onlyvisible --name '^Vellomira\$' >/dev/null 2>&1" ||
    fail "the program showed no window"

# The windows under test, each with a way to tell what it received. Sets `window`.
open_plain() {
    local name=$1
    start_held "$name" "$recorder" --recording-window "$2" "$3" 300 220 normal nopid
    within 120 grep -q '^ready' "$work/$name.log" || fail "the $name window did not show"
    window=$(awk '/^ready/ {print $2; exit}' "$work/$name.log")
}
open_tk() {
    local name=$1
    cat >"$work/$name.tcl" <<EOF
wm title . "$name"
wm geometry . 300x220+$2+$3
text .t -width 30 -height 8
pack .t -fill both -expand 1
focus .t
bind .t <<Paste>> {+after 200 {puts "text [string trim [.t get 1.0 end]]"; flush stdout}}
bind .t <ButtonPress-3> {puts "press 3 [expr {[focus] ne {}}]"; flush stdout}
after 300 {puts ready; flush stdout}
EOF
    start_held "$name" wish "$work/$name.tcl"
    within 120 grep -q '^ready' "$work/$name.log" || fail "the $name window did not show"
    # The window the window manager manages is Tk's wrapper, which carries the title.
    within 120 bash -c "xdotool search --onlyvisible --name '^$name\$' >/dev/null" ||
        fail "the $name window is not managed"
    window=$(xdotool search --onlyvisible --name "^$name\$" | head -1)
}

targets=(plain)
open_plain plain 40 40
plain=$window
if command -v wish >/dev/null; then
    targets+=(tk)
    open_tk tk 420 40
    tk=$window
else
    echo "no wish here: the Tk window's part is skipped"
fi
for target in "${targets[@]}"; do
    names_no_process "${!target}" || fail "the $target window names its process"
done

echo "a paste from the history reaches windows that do not name their process"
copy "primera copia"
copy "segunda copia para pegar"
copy "tercera copia"
pasted() {
    case $1 in
    plain) grep -q "^pasted $(printf '%s' "$2" | od -An -tx1 | tr -d ' \n')\$" "$work/plain.log" ;;
    tk) grep -qF "text $2" "$work/tk.log" ;;
    esac
}
for target in "${targets[@]}"; do
    xdotool windowactivate --sync "${!target}"
    within 120 is_active "${!target}" || fail "the $target window did not come to the front"
    xdotool key super+alt+v
    within 120 panel_shown || fail "the panel did not open over the $target window"
    sleep 0.3
    xdotool type --delay 60 segunda
    sleep 0.5
    xdotool key Return
    within 120 pasted "$target" "segunda copia para pegar" ||
        fail "the $target window got no paste: $(cat "$work/$target.log")"
done

# Opens and closes the panel on its hot key seven times over the plain window, and sets `times`
# to how long each opening took, in milliseconds: from the window's reading the press of Alt
# (the hot key's last modifier, its V follows at once and goes to the program) to its reading
# the loss of the focus to the panel, both on its own clock.
time_panel() {
    local attempt lines deadline
    times=()
    for attempt in 1 2 3 4 5 6 7; do
        xdotool windowactivate --sync "$plain"
        sleep 0.7
        lines=$(wc -l <"$work/plain.log")
        xdotool key super+alt+v
        deadline=$((SECONDS + 120))
        until tail -n +$((lines + 1)) "$work/plain.log" | grep -q '^focus-out'; do
            ((SECONDS < deadline)) || fail "the panel did not open ($1)"
            sleep 0.05
        done
        times+=("$(tail -n +$((lines + 1)) "$work/plain.log" | awk '
            $1 == "key" && $2 == 64 && !pressed { pressed = $6 }
            $1 == "focus-out" && pressed { printf "%d", ($6 - pressed) * 1000; exit }')")
        within 120 panel_shown || fail "the panel did not show ($1)"
        xdotool key Escape
        within 120 bash -c "! xdotool search --onlyvisible --name '^$panel_title\$' >/dev/null 2>&1" ||
            fail "the panel did not close ($1)"
    done
}
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

echo "while another program owns the clipboard and never answers, the panel opens as usual"
time_panel "as usual"
usual=("${times[@]}")
# It takes the clipboard again every half second: a program that waited for it would wait all
# the time.
start_held churning "$owner" --stall TARGETS --retake 500 UTF8_STRING=6e756e6361
churning=$started
within 120 grep -q ready "$work/churning.log" || fail "the stalled owner did not take the clipboard"
sleep 1
time_panel "with the owner stalled"
echo "  hot key to panel (ms): as usual ${usual[*]}; with the owner stalled ${times[*]}"
echo "  medians: as usual $(median "${usual[@]}") ms, with the owner stalled $(median "${times[@]}") ms"
# A main thread that waited for the owner added up to a second to each opening.
(($(median "${times[@]}") < $(median "${usual[@]}") + 250)) ||
    fail "the panel opened later while the owner was stalled"
running || fail "the program ended"

echo "the next ordinary copy is kept, while the read of a stalled one still waits"
kill "$churning"
start_held stalled "$owner" --stall TARGETS UTF8_STRING=6e756e6361
within 120 grep -q ready "$work/stalled.log" || fail "the stalled owner did not take the clipboard"
sleep 0.6
copy "despues del dueno mudo"
running || fail "the program ended"

echo "a right click on a back window that does not name its process activates it first"
# Below the others, so that it covers none of the points clicked on them.
open_plain front 200 330
front=$window
within 120 is_active "$front" || fail "the front window did not come to the front"
clicked_while_active() {
    case $1 in
    plain) [[ $(grep '^press 3 ' "$work/plain.log" | tail -1 | awk '{print $5}') == 1 ]] ;;
    tk) [[ $(grep '^press 3 ' "$work/tk.log" | tail -1 | awk '{print $3}') == 1 ]] ;;
    esac
}
for target in "${targets[@]}"; do
    eval "$(xdotool getwindowgeometry --shell "${!target}")"
    # A point of the target that the front window leaves uncovered.
    x=$((X + 20)) y=$((Y + HEIGHT - 30))
    done_right=false
    # A loaded machine may confirm the focus too late for the utility, which then lets the
    # click pass: the front window is brought back and the click made again, three times at
    # most.
    for attempt in 1 2 3; do
        xdotool windowactivate --sync "$front"
        within 120 is_active "$front" || fail "the front window could not be brought back"
        before=$(grep -c '^press 3 ' "$work/$target.log" || true)
        xdotool mousemove --sync "$x" "$y"
        sleep 0.4
        xdotool click 3
        within 120 bash -c "(( \$(grep -c '^press 3 ' '$work/$target.log' || true) > $before ))" ||
            fail "the $target window got no right click"
        if clicked_while_active "$target"; then
            done_right=true
            break
        fi
        echo "  attempt $attempt: the press came before the $target window was active; again"
    done
    $done_right || fail "the $target window never got the right click while active"
    within 120 is_active "${!target}" || fail "the $target window is not the active one"
done

kill -TERM "$app"
within 120 bash -c "! kill -0 $app 2>/dev/null" || fail "the program did not end"
wait "$app" || fail "the program ended with status $?"
echo "1 passed, 0 failed"
