#!/usr/bin/env bash
# The real program's mixer across a sleep and a wake of the machine, on a display
# (scripts/with-display.sh --window-manager), the test command's private sound server, a session
# bus of the test's own and a system bus of its own with a stand-in of logind, with three
# stand-in applications: one at a level of 50 %, one muted in the mixer and one at 50 % on two
# outputs. logind says the machine goes to sleep, and 2 s later that it woke: the other utilities
# and the mixer's panel stop, and no application is heard over its level on either device at any
# moment, the sleep, the time asleep and the wake recorded in windows of 20 ms.
# Usage: mixer_sleep_end_to_end.sh <program> <tone app> <session signal stand-in>
set -euo pipefail

program=$1
tone_app=$2
stand_in=$3
source "$(dirname "$0")/end_to_end_common.sh"

sound_server_or_skip

# A bus of the test's own for each: a sleep told on a shared one would stop the utilities of
# every program the other tests run beside this one. Started in this shell, not in a command
# substitution's, so that its process is among those stopped at exit: each run left both buses
# behind, and every bus holds an inotify instance of the user's few (128 by default) until the
# file watches of other tests and programs failed.
private_bus() {
    local address
    address=$(dbus-daemon --session --fork --print-address=1 --print-pid=3 3>"$work/$1-bus.pid")
    pids+=("$(cat "$work/$1-bus.pid")")
    export "$2=$address"
}
private_bus session DBUS_SESSION_BUS_ADDRESS
private_bus system DBUS_SYSTEM_BUS_ADDRESS

# Names of their own: the server keeps what was saved for them for the next test's application
# of the same name.
tone=org.example.Dormido
silent=org.example.Mudo
double=org.example.Doble
write_mixer_settings '{\"org.example.Doble\":{\"bands\":[0,0,0,0,0,0,0,0,0,0],\"boost\":1,\"muted\":false,\"outputs\":[\"headphones\",\"speakers\"],\"percent\":50},\"org.example.Dormido\":{\"muted\":false,\"percent\":50},\"org.example.Mudo\":{\"muted\":true,\"percent\":100}}'

# The application on two outputs plays a tone of 2.5 kHz at amplitude 0.5: at 50 % a quarter of
# that reaches each device, 2896 as `level` measures it; over 0.1325 (6 % over the level) in a
# window of 20 ms is louder than its level allows.
double_level=0.125
double_limit=0.1325
at_level="now > 2300 && now < 3650"

start_held logind "$stand_in" logind
logind_in=$held
within 120 grep -q ready "$work/logind.log" || fail "the stand-in of logind did not start"

echo "three applications play: at 50 %, muted, and at 50 % on two outputs"
start_tone_and_muted Dormido "$tone" Mudo "$silent"
start_held double "$tone_app" --name Doble --id "$double" --device speakers --amplitude 0.5 \
    --frequency 2500 --buffer 0.5
within 120 grep -q ready "$work/double.log" || fail "the application on two outputs did not play"
pactl set-sink-volume speakers 100%
pactl set-sink-volume headphones 100%
start_program --login-item
within 120 program_ready || fail "the program did not finish starting"
within 120 muted_is "$silent" 1 || fail "the mixer did not mute the other application: $(describe "$silent")"
leveled_below() { local v; v=$(volume_of "$tone"); [[ -n $v ]] && ((v < 65536 * 9 / 10)); }
within 120 leveled_below || fail "the level did not act on the tone: $(describe "$tone")"
before=0
hears headphones "$at_level"
sleep 1
leveled=$(volume_of "$tone")

# Every window of the 2.5 kHz tone in the recordings of both devices: heard on each, never over
# its level.
double_within_its_level() {
    local when=$1 sink loudest
    for sink in speakers headphones; do
        loudest=$(loudest_window "$sink" 2500)
        echo "  loudest 20 ms $when on the $sink: the application on two outputs $loudest" \
            "(its level $double_level)"
        awk -v a="$loudest" -v l="$double_limit" 'BEGIN { exit !(a > 0 && a < l) }' ||
            fail "$when the application on two outputs was louder than its level on the $sink, or not heard: $loudest"
    done
}

"$program" "vellomira://mixer/panel" >>"$work/program.log" 2>&1 || fail "the panel command failed"
within 120 window_shown 'Mezclador de volumen' || fail "the panel did not open"

echo "the machine goes to sleep"
start_recording speakers headphones
echo sleep >&"$logind_in"
# The panel goes with the other utilities: the program heard logind.
within 120 window_hidden 'Mezclador de volumen' || fail "the panel stayed as the machine went to sleep"
sleep 2
stop_recording
never_over_the_level "as the machine went to sleep" "$leveled"
double_within_its_level "as the machine went to sleep"

echo "the machine wakes"
start_recording speakers headphones
echo wake >&"$logind_in"
within 120 grep -q wake "$work/logind.log" || fail "the stand-in of logind did not tell of the wake"
sleep 2
stop_recording
never_over_the_level "as the machine woke" "$leveled"
double_within_its_level "as the machine woke"
volume_is "$tone" "$leveled" || fail "the sleep changed the tone: $(describe "$tone")"
muted_is "$silent" 1 || fail "the sleep lifted the mute: $(describe "$silent")"

stop_program
echo "1 passed, 0 failed"
