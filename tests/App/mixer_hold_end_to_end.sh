#!/usr/bin/env bash
# The real program's mixer, on a display (scripts/with-display.sh --window-manager), the test
# command's private sound server and a session bus of the test's own with a stand-in screen
# saver, with two stand-in applications: one at a level of 50 %, one muted in the mixer. While
# the screen saver runs for 3 s the other utilities and the mixer's panel stop, and neither
# application is heard over what the mixer holds. Then the first is paused, the program quits
# and starts again, and the application resumed is never heard over its level.
# Usage: mixer_hold_end_to_end.sh <program> <tone app> <screen saver stand-in>
set -euo pipefail

program=$1
tone_app=$2
saver_app=$3
source "$(dirname "$0")/end_to_end_common.sh"

sound_server_or_skip

# On the test command's bus, a screen saver turning active would stop the utilities of every
# program the other tests run beside this one.
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=3 3>"$work/bus.pid")
pids+=("$(cat "$work/bus.pid")")
export DBUS_SESSION_BUS_ADDRESS=$bus

# Names of their own: the server keeps what was saved for them for the next test's application
# of the same name.
tone=org.example.Reposo
silent=org.example.Callado
write_mixer_settings '{\"org.example.Callado\":{\"muted\":true,\"percent\":100},\"org.example.Reposo\":{\"muted\":false,\"percent\":50}}'

start() {
    start_program --login-item
    within 120 program_ready || fail "the program did not finish starting"
}
panel_shown() { window_shown 'Mezclador de volumen'; }
echo "two applications play, and the program holds the one at 50 %, the other muted"
start_tone_and_muted Reposo "$tone" Callado "$silent"
start
within 120 muted_is "$silent" 1 || fail "the mixer did not mute the other application: $(describe "$silent")"
leveled_below() { local v; v=$(volume_of "$tone"); [[ -n $v ]] && ((v < 65536 * 9 / 10)); }
within 120 leveled_below || fail "the level did not act on the tone: $(describe "$tone")"
sleep 1
leveled=$(volume_of "$tone")

echo "the screen saver runs for 3 s"
start_held saver "$saver_app"
saver_in=$held
within 120 grep -q ready "$work/saver.log" || fail "the screen saver stand-in did not start"
"$program" "vellomira://mixer/panel" >>"$work/program.log" 2>&1 || fail "the panel command failed"
within 120 panel_shown || fail "the panel did not open"
start_recording speakers
echo active >&"$saver_in"
# The panel goes with the other utilities: the program heard the screen saver.
within 120 bash -c '! window_shown "Mezclador de volumen"' ||
    fail "the panel stayed while the screen saver runs"
sleep 3
echo inactive >&"$saver_in"
sleep 1
stop_recording
never_over_the_level "while the screen saver ran" "$leveled"
volume_is "$tone" "$leveled" || fail "the screen saver changed the tone: $(describe "$tone")"
muted_is "$silent" 1 || fail "the screen saver lifted the mute: $(describe "$silent")"

echo "the tone is paused, and the program quits and starts again"
echo cork >&"$tone_in"
stop_program "with the tone paused"
start
within 120 volume_is "$tone" "$leveled" || fail "the paused tone is not at its level: $(describe "$tone")"
within 120 muted_is "$silent" 1 || fail "the mute is not back: $(describe "$silent")"
start_recording speakers
echo uncork >&"$tone_in"
sleep 2
stop_recording
never_over_the_level "as the paused tone resumed" "$leveled"

stop_program
echo "1 passed, 0 failed"
