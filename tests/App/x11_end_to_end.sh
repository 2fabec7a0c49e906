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
panel_shown() { window_shown "$panel_title"; }
panel_active() { [[ $(xdotool getactivewindow getwindowname 2>/dev/null) == "$panel_title" ]]; }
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
within 120 window_shown Vellomira ||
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
# Told once the paste is made: a tag after the class's binding, which reads the clipboard and
# waits for its owner for as long as a busy machine keeps it.
bindtags .t [list .t Text pegado . all]
bind pegado <<Paste>> {puts "text [string trim [.t get 1.0 end]]"; flush stdout}
bind .t <ButtonPress-3> {puts "press 3 [expr {[focus] ne {}}] [clock microseconds]"; flush stdout}
after 300 {puts ready; flush stdout}
EOF
    start_held "$name" wish "$work/$name.tcl"
    within 120 grep -q '^ready' "$work/$name.log" || fail "the $name window did not show"
    # The window the window manager manages is Tk's wrapper, which carries the title.
    within 120 window_shown "$name" ||
        fail "the $name window is not managed"
    window=$(window_named "$name")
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
    # The letters go to the window that has the keyboard. The panel takes them and Return in the
    # order they come, filtering at each letter, so nothing is waited for between them.
    within 120 panel_active || fail "the panel over the $target window did not take the keyboard"
    xdotool type --delay 60 segunda
    xdotool key Return
    within 120 pasted "$target" "segunda copia para pegar" ||
        fail "the $target window got no paste: $(cat "$work/$target.log")"
done

# How long the program's main thread takes to answer, as the longest of the answers to requests
# handed to it every 20 ms for $1 seconds over its single-instance socket (a mixer command for no
# application, which changes nothing). The socket is served by the main thread alone.
slowest_answer() {
    /usr/bin/python3 - "$(head -n1 "$XDG_DATA_HOME/app.vellomira/app.vellomira.lock")" "$1" <<'PY'
import socket, sys, time
path, lasting = sys.argv[1], float(sys.argv[2])
request = b"open\nvellomira://mixer/mute?app=org.example.Nadie&state=on\n\n"
slowest, count, end = 0.0, 0, time.monotonic() + lasting
while time.monotonic() < end:
    began = time.monotonic()
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.connect(path)
        s.sendall(request)
        answer = b""
        while len(answer) < 3:
            got = s.recv(16)
            if not got:
                break
            answer += got
    if answer != b"ok\n":
        sys.exit("the program answered %r" % answer)
    slowest = max(slowest, time.monotonic() - began)
    count += 1
    time.sleep(0.02)
print("%.3f %d" % (slowest, count))
PY
}

echo "while another program owns the clipboard and never answers, the main thread never waits for it"
# The owner takes the clipboard again every one and a half seconds and answers nothing: every
# read of its copy lasts the whole time the program gives a silent owner (a second), and a main
# thread that made it would leave a request unanswered for that second, less the 20 ms between
# requests, each time, whatever the load. A busy machine keeps an idle main thread from
# answering for a few tenths of a second at most.
answer_limit=1.0
start_held churning "$owner" --stall TARGETS --retake 1500 UTF8_STRING=6e756e6361
churning=$started
within 120 grep -q ready "$work/churning.log" || fail "the stalled owner did not take the clipboard"
answered=$(slowest_answer 10) || fail "the program's socket did not answer"
read -r slowest answers <<<"$answered"
echo "  $answers requests in 10 s; the slowest answer took $slowest s"
awk -v slowest="$slowest" -v limit="$answer_limit" 'BEGIN { exit !(slowest < limit * 3 / 4) }' ||
    fail "the main thread left a request unanswered for $slowest s while the owner was stalled"
echo "and the panel opens as usual"
xdotool windowactivate --sync "$plain"
within 120 is_active "$plain" || fail "the plain window did not come to the front"
xdotool key super+alt+v
within 120 panel_shown || fail "the panel did not open while the owner was stalled"
xdotool key Escape
within 120 window_hidden "$panel_title" ||
    fail "the panel did not close while the owner was stalled"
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
# Whether the target's last right press came while it was active, and how long after `clicked_at`
# it came (its own monotonic clock for the plain window, the wall clock for Tk).
pressed_while_active() {
    case $1 in
    plain) [[ $(grep '^press 3 ' "$work/plain.log" | tail -1 | awk '{print $5}') == 1 ]] ;;
    tk) [[ $(grep '^press 3 ' "$work/tk.log" | tail -1 | awk '{print $3}') == 1 ]] ;;
    esac
}
pressed_after() {
    case $1 in
    plain) grep '^press 3 ' "$work/plain.log" | tail -1 | awk -v at="$2" '{printf "%.3f", $6 - at}' ;;
    tk) grep '^press 3 ' "$work/tk.log" | tail -1 | awk -v at="$3" '{printf "%.3f", $4 / 1e6 - at}' ;;
    esac
}
presses() { grep -c '^press 3 ' "$work/$1.log" || true; }
for target in "${targets[@]}"; do
    eval "$(xdotool getwindowgeometry --shell "${!target}")"
    # A point of the target that the front window leaves uncovered.
    x=$((X + 20)) y=$((Y + HEIGHT - 30))
    xdotool windowactivate --sync "$front"
    within 120 is_active "$front" || fail "the front window could not be brought to the front"
    before=$(presses "$target")
    xdotool mousemove --sync "$x" "$y"
    # After 50 ms of rest the utility looks at what is under the pointer.
    sleep 1
    mark=$(log_mark)
    read -r clicked_mono clicked_wall <<<"$(click_timed 3)"
    await_right_click "$mark"
    if [[ $decision == given-up ]]; then
        # Nothing can be awaited for a press that must not come.
        sleep 0.5
        given_up "$(($(presses "$target") - before))" \
            "$(pressed_after "$target" "$clicked_mono" "$clicked_wall")"
        continue
    fi
    within 120 bash -c "(( \$(grep -c '^press 3 ' '$work/$target.log' || true) > $before ))" ||
        fail "the $target window got no right click"
    if pressed_while_active "$target"; then
        within 120 is_active "${!target}" || fail "the $target window is not the active one"
    else
        held_for_the_focus "$(pressed_after "$target" "$clicked_mono" "$clicked_wall")"
    fi
done

kill -TERM "$app"
within 120 bash -c "! kill -0 $app 2>/dev/null" || fail "the program did not end"
wait "$app" || fail "the program ended with status $?"
echo "1 passed, 0 failed"
