#!/usr/bin/env bash
# An application the user moved to the headphones by hand (pactl move-sink-input, as a volume
# control's device menu does) before the real program held it, on a display with a window
# manager of its own (scripts/with-display.sh --window-manager) and the test command's session
# bus and sound server: the server keeps it there whatever the default output, and the mixer
# panel's output button says it plays on an output of its own. Chosen "Predeterminada" in the
# panel's output menu, it plays on the default output (the speakers) and goes with the default
# when it changes to the headphones.
# Usage: mixer_by_hand_end_to_end.sh <program> <tone app>
set -euo pipefail

program=$1
tone_app=$2
source "$(dirname "$0")/end_to_end_common.sh"

sound_server_or_skip
use_screen_reader

# The tone at amplitude 0.5 is 11585 on the monitors at its full level (the root mean square of
# `level`); the application has no level of its own.
playing="now > 9000"
silent="now < 200"
write_mixer_settings '{}'
pactl set-default-sink speakers
# The next test finds the speakers the default output, however this one ends.
trap 'status=$?; pactl set-default-sink speakers || true; (exit "$status"); cleanup' EXIT
# A name of its own: the server keeps the device it saved for it for the next test.
exec {held}> >("$tone_app" --name Mano --id org.example.Mano --device speakers --amplitude 0.5 \
    >"$work/tone.log" 2>&1)
within 120 grep -q ready "$work/tone.log" || fail "the tone did not play"
pactl set-sink-volume speakers 100%
pactl set-sink-volume headphones 100%
stream=$(stream_of org.example.Mano | awk '{print $1}')
[[ -n $stream ]] || fail "the tone has no stream: $(pactl list short sink-inputs)"

echo "the user moves the tone to the headphones by hand, before the program runs"
pactl move-sink-input "$stream" headphones
before=0
hears headphones "$playing"
hears speakers "$silent"

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_program --login-item
within 120 program_ready || fail "the program did not finish starting"
xdotool key super+alt+m
within 120 window_shown "Mezclador de volumen" || fail "the hot key did not show the panel"
within 120 window_active "Mezclador de volumen" || fail "the panel did not take the keyboard"
echo "the panel shows the output it plays on"
"${reader[@]}" "$app" described "Salida de Mano" "Salida propia" ||
    fail "the panel does not show the tone on an output of its own"

echo "\"Predeterminada\" in its output menu: it plays on the default output"
"${reader[@]}" "$app" do "Salida de Mano" ShowMenu menu ||
    fail "the output menu did not open"
# The menu's first entry.
xdotool key Down
xdotool key Return
hears speakers "$playing"
hears headphones "$silent"
"${reader[@]}" "$app" described "Salida de Mano" "Predeterminada" ||
    fail "the panel does not show the tone on the default output"

echo "the default output becomes the headphones: the tone goes with it"
pactl set-default-sink headphones
hears headphones "$playing"
hears speakers "$silent"
pactl set-default-sink speakers
hears speakers "$playing"
! grep -q Mano "$defaults" ||
    fail "the mixer saved a level for the tone: $(grep app-volume "$defaults")"
stop_program

echo "1 passed, 0 failed"
