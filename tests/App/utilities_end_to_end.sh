#!/usr/bin/env bash
# The right-click and mixer utilities in the real program, on a display with a window manager
# of its own (scripts/with-display.sh --window-manager) and, for the mixer, the test command's
# private sound server. Each utility is switched on in the main window with the keyboard, as a
# user would, then used: a right click on a back window of the test's own, and `vellomira://`
# commands sent by starting the program a second time, as xdg-open does.
# Usage: utilities_end_to_end.sh <program> <recording-window program> <tone app>
set -euo pipefail

program=$1
recorder=$2
tone_app=$3
source "$(dirname "$0")/end_to_end_common.sh"

start() {
    "$program" "$@" >>"$work/program.log" 2>&1 &
    app=$!
    pids+=("$app")
    within 120 window_shown Vellomira || fail "no window"
}
stop() {
    kill -TERM "$app"
    within 120 bash -c "! kill -0 $app 2>/dev/null" || fail "the program did not end"
    wait "$app" || fail "the program ended with status $?"
}
key() { xdotool windowactivate --sync "$(window_named Vellomira)" key "$@"; sleep 0.3; }
# Picks a category in the sidebar by the first letter of its title, which no other category
# shares, then switches on the page's first utility, the one of that category. (A whole title
# typed is one search only while its letters come less than 0.4 s apart, which a busy machine
# does not keep to.)
switch_on() {
    local category=$1 id=$2
    key Home
    key "$(tr '[:upper:]' '[:lower:]' <<<"${category:0:1}")"
    key Tab
    key space
    within 120 grep -q "\"vellomira.features.$id.enabled\": true" "$defaults" ||
        fail "the switch of \"$category\" did not turn $id on: $(cat "$defaults")"
}

# Onboarding is done; the user accepted the mixer's audio explanation in an earlier run (the
# mixer drops commands from outside until then) and turned another application down, so the
# mixer watches what plays from its start. The tone's application has a level kept too, at
# 100 %: a command for an application the mixer has not seen play yet is dropped unless it has
# one, and the test cannot tell when the mixer first sees the tone.
mkdir -p "$(dirname "$defaults")"
cat >"$defaults" <<'EOF'
{
    "vellomira.onboarding.completed": true,
    "vellomira.features.app-volume.permissionExplained": "true",
    "vellomira.features.app-volume.levels": "{\"org.example.Otra\":{\"muted\":false,\"percent\":50},\"org.example.Tono\":{\"muted\":false,\"percent\":100}}"
}
EOF

# --- Right-click focus ---------------------------------------------------------------------

# A window of the test's own that records the pointer events it gets, one a line:
# "press 3 x y active time". Sets `window`.
open_window() {
    local name=$1
    start_held "$name" "$recorder" --recording-window "$2" "$3" 300 220 normal
    within 120 grep -q '^ready' "$work/$name.log" || fail "the $name window did not show"
    window=$(awk '/^ready/ {print $2; exit}' "$work/$name.log")
}
count() { grep -c "^$2 3 " "$work/$1.log" || true; }
is_active() { [[ $(xdotool getactivewindow 2>/dev/null) == "$1" ]]; }
released_after() { (($(count back release) > $1)); }

echo "the right-click utility is switched on in the main window"
start
switch_on Ventanas right-click-focus

echo "a right click on a back window activates it and gives it exactly one press and release"
open_window back 40 40
back=$window
open_window front 260 60
front=$window
eval "$(xdotool getwindowgeometry --shell "$back")"
back_x=$((X + 40)) back_y=$((Y + HEIGHT / 2))

# The front window active, the pointer at rest over the back one (after 50 ms the utility looks
# at what is under it), one right click there; sets `mark`, `clicked_at`, `presses`, `releases`.
click_back() {
    xdotool windowactivate --sync "$front"
    within 120 is_active "$front" || fail "the front window did not come to the front"
    presses=$(count back press) releases=$(count back release)
    xdotool mousemove --sync "$back_x" "$back_y"
    sleep 1
    mark=$(log_mark)
    "$@"
    read -r clicked_at _ <<<"$(click_timed 3)"
}
# The press that reached the back window last, and how long after the click.
last_press() { grep '^press 3 ' "$work/back.log" | tail -1; }
pressed_after() { awk -v at="$clicked_at" '{printf "%.3f", $6 - at}' <<<"$(last_press)"; }
# Nothing can be awaited for a press or release that must not come.
settled_presses() {
    sleep 0.5
    (($(count front press) == 0)) || fail "the front window got the right click"
    pressed=$(($(count back press) - presses))
    (($(count back release) - releases == pressed)) ||
        fail "the back window got $pressed presses and $(($(count back release) - releases)) releases"
}

click_back
await_right_click "$mark"
if [[ $decision == focused ]]; then
    within 120 released_after "$releases" || fail "the back window got no release"
    settled_presses
    ((pressed == 1)) || fail "the back window got $pressed presses: $(cat "$work/back.log")"
    [[ $(awk '{print $3, $4}' <<<"$(last_press)") == "$back_x $back_y" ]] ||
        fail "the press did not come where the click was: $(last_press)"
    if [[ $(awk '{print $5}' <<<"$(last_press)") == 1 ]]; then
        within 120 is_active "$back" || fail "the back window is not the active one"
    else
        held_for_the_focus "$(pressed_after)"
    fi
else
    settled_presses
    given_up "$pressed" "$(pressed_after)"
fi

echo "a right click while the window manager cannot activate the window is given up"
[[ -n ${WINDOW_MANAGER_PID:-} ]] || fail "no WINDOW_MANAGER_PID (scripts/with-display.sh --window-manager)"
click_back kill -STOP "$WINDOW_MANAGER_PID"
await_right_click "$mark"
kill -CONT "$WINDOW_MANAGER_PID"
[[ $decision == given-up ]] || fail "the utility took the gesture as $decision: $(right_click_events "$mark" | tr '\n' ' ')"
settled_presses
((pressed <= 1)) || fail "the back window got $pressed presses"
given_up "$pressed" "$(pressed_after)"
kill -0 "$app" || fail "the program ended"
stop

# --- Volume mixer --------------------------------------------------------------------------

sound_server_or_skip "the mixer's part is skipped"

# Sends the URL once, the way xdg-open does, and waits until the level at the speakers satisfies
# the condition.
command_until() {
    "$program" "$1" >>"$work/program.log" 2>&1 || fail "the second start with $1 failed"
    hears speakers "$2"
}

echo "the mixer is switched on in the main window"
start
switch_on Sonido app-volume

echo "a stand-in application plays a tone"
start_held tone "$tone_app" --name Tono --id org.example.Tono --device speakers --amplitude 0.5
within 120 grep -q ready "$work/tone.log" || fail "the tone did not play"
heard() { before=$(level speakers) && ((before > 5000)); }
within 120 heard || true
((before > 5000)) || fail "the tone does not reach the speakers ($before)"

echo "vellomira://mixer/volume and /mute sent by a second start change what the speakers get"
# Half the volume is a quarter of the amplitude.
command_until "vellomira://mixer/volume?app=org.example.Tono&percent=50" \
    "now < before * 0.35 && now > before * 0.15"
command_until "vellomira://mixer/mute?app=org.example.Tono&state=on" "now < before * 0.02"
kill -0 "$app" || fail "the program ended"
stop

# --- The mixer's tap and its guard -----------------------------------------------------------

# The name of the sink the tone plays on.
tone_sink() {
    local index
    index=$(pactl list sink-inputs | awk '
        /^Sink Input #/ {sink = ""}
        /^\tSink: / {sink = $2}
        index($0, "application.id = \"org.example.Tono\"") {print sink; exit}')
    [[ -n $index ]] && pactl list short sinks | awk -v wanted="$index" '$1 == wanted {print $2}'
}
on_a_tap() { [[ $(tone_sink) == vellomira-tap-* ]]; }
# The module that made a sink.
module_of() {
    pactl list short modules |
        awk -v argument="sink_name=$1" '{ for (i = 3; i <= NF; i++) if ($i == argument) print $1 }'
}
guard_of() { pgrep -P "$1" -x vellomira-sound; }
ended() { ! kill -0 "$app" 2>/dev/null; }
# Half the volume is a quarter of the amplitude; the low cut leaves the tone as it is.
quarter="now < before * 0.35 && now > before * 0.15"

echo "with an equaliser kept for the tone, the program plays it through a tap of its own"
/usr/bin/python3 - "$defaults" <<'PY'
import json, sys
path = sys.argv[1]
with open(path) as f:
    settings = json.load(f)
tone = {"bands": [-12, 0, 0, 0, 0, 0, 0, 0, 0, 0], "muted": False, "percent": 50}
settings["vellomira.features.app-volume.levels"] = json.dumps({"org.example.Tono": tone})
with open(path, "w") as f:
    json.dump(settings, f)
PY
full=$(level speakers)
((full > 5000)) || fail "the tone does not reach the speakers whole once the program ended ($full)"
before=$full
start
within 120 on_a_tap || fail "the tone plays on $(tone_sink), not on a tap"
hears speakers "$quarter"

echo "a tap another client removes is made again, and the level holds"
tap=$(tone_sink)
module=$(module_of "$tap")
[[ -n $module ]] || fail "no module of the server made $tap"
pactl unload-module "$module"
made_again() { local sink; sink=$(tone_sink); [[ $sink == vellomira-tap-* && $sink != "$tap" ]]; }
within 120 made_again || fail "after its tap was removed the tone plays on $(tone_sink)"
hears speakers "$quarter"

echo "a start whose environment names no runtime folder hands over and leaves the tap alone"
tap=$(tone_sink)
env -u XDG_RUNTIME_DIR "$program" >>"$work/program.log" 2>&1 ||
    fail "the start without a runtime folder ended with $?"
[[ $(tone_sink) == "$tap" ]] || fail "the tone moved from $tap to $(tone_sink)"
kill -0 "$app" || fail "the program ended"

echo "a quit while the guard is stopped ends within seconds and gives the tone back whole"
guard=$(guard_of "$app") || fail "no guard runs beside the program"
kill -STOP "$guard"
asked=$SECONDS
kill -TERM "$app"
within 120 ended || { kill -CONT "$guard"; fail "the program did not end while its guard was stopped"; }
waited=$((SECONDS - asked))
kill -CONT "$guard"
wait "$app" || fail "the program ended with status $?"
# The guard is waited for a second or two; the rest is a margin for a busy machine (before, the
# quit waited for the guard for ever).
((waited < 30)) || fail "the quit waited $waited s for the stopped guard"
hears speakers "now > before * 0.8"

echo "the program and its guard killed together leave the tone silent only until the next start"
before=$full
start
within 120 on_a_tap || fail "the tone plays on $(tone_sink), not on a tap"
tap=$(tone_sink)
guard=$(guard_of "$app") || fail "no guard runs beside the program"
kill -KILL "$app" "$guard"
wait "$app" 2>/dev/null || true
start
gone() { [[ -z $(module_of "$tap") ]]; }
within 120 gone || fail "the killed program's tap $tap is still on the server"
within 120 on_a_tap || fail "the tone plays on $(tone_sink), not on a tap"
hears speakers "$quarter"
stop

echo "1 passed, 0 failed"
