#!/usr/bin/env bash
# An application that the mixer plays to two outputs at half its level, moved to one of them by
# another program (pactl move-sink-input, as a volume control's device menu does), in the real
# program on a display with a window manager of its own (scripts/with-display.sh
# --window-manager) and the test command's session bus and sound server: neither device hears it
# louder than its level at any moment of the move (each sink's monitor recorded across it, in
# windows of 20 ms), the moved-to device becomes its output (saved), and the panel's mute
# silences it there.
# Usage: mixer_move_end_to_end.sh <program> <tone app>
set -euo pipefail

program=$1
tone_app=$2
source "$(dirname "$0")/end_to_end_common.sh"

sound_server_or_skip
use_screen_reader

tone=org.example.Tono
# The tone at 50 % (a quarter of its amplitude) on both outputs.
write_mixer_settings '{\"org.example.Tono\":{\"bands\":[0,0,0,0,0,0,0,0,0,0],\"boost\":1,\"muted\":false,\"outputs\":[\"headphones\",\"speakers\"],\"percent\":50}}'
only_headphones() { [[ $(stored) == *'outputs\":[\"headphones\"]'* ]]; }

# The tone at amplitude 0.5 is 11585 on the monitors at its full level (the root mean square of
# `level`); at 50 % it is a quarter of that, 2896, an amplitude of 0.125. Louder than 3650, an
# amplitude of 0.1575 (2 dB over the level), is louder than the level allows. What the tap had
# already played into the device it is moved to, before the move could be seen, sounds there
# together with the moved stream: two copies at the level, at most 0.25, for as long as that
# lasts, which is within 40 ms, five windows of 20 ms 10 ms apart.
at_level="now > 2300 && now < 3650"
limit=0.1575
twice=0.2505

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_program --login-item
within 120 program_ready || fail "the program did not finish starting"
exec {held}> >("$tone_app" --name Tono --id "$tone" --device speakers --amplitude 0.5 >"$work/tone.log" 2>&1)
within 120 grep -q ready "$work/tone.log" || fail "the tone did not play"
pactl set-sink-volume speakers 100%
pactl set-sink-volume headphones 100%

echo "the mixer plays the tone at its level on both outputs"
before=0
hears speakers "$at_level"
hears headphones "$at_level"

echo "another program moves it to the headphones: never louder than its level on either device"
stream=$(pactl -f json list sink-inputs | /usr/bin/python3 -c '
import json, sys
for stream in json.load(sys.stdin):
    if stream["properties"].get("application.name") == "Tono":
        print(stream["index"])
        break
')
[[ -n $stream ]] || fail "the tone has no stream: $(pactl list short sink-inputs)"
start_recording speakers headphones
sleep 1.5
moved_at=$(date +%s.%N)
pactl move-sink-input "$stream" headphones
within 120 only_headphones || fail "the headphones did not become the tone's output: $(stored)"
followed=$(awk -v from="$moved_at" -v to="$(date +%s.%N)" 'BEGIN { printf "%.2f", to - from }')
echo "  the output was the headphones $followed s after the move"
sleep 2.5
stop_recording
# The tone's amplitude in every 20 ms: the loudest window before the move, across it and in its
# last half second, for each device.
tone_windows speakers 1000 >"$work/speakers.windows"
tone_windows headphones 1000 >"$work/headphones.windows"
/usr/bin/python3 - "$work" "$limit" "$twice" <<'PYTHON' || fail "a device heard the tone louder than its level"
import sys
work, limit, twice = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
loud = False
for sink in ("speakers", "headphones"):
    with open(f"{work}/{sink}.windows") as windows:
        levels = [float(line) for line in windows]
    if len(levels) < 300:
        print(f"  {sink}: only {len(levels)} windows recorded")
        loud = True
        continue
    before = max(levels[:100])
    loudest = max(levels)
    after = max(levels[-50:])
    over = [f"{level:.3f}" for level in levels if level > limit]
    print(f"  {sink}: {len(levels)} windows of 20 ms; loudest before the move {before:.3f}, "
          f"across it {loudest:.3f}, in its last half second {after:.3f} (full level: 0.5); "
          f"over {limit}: {len(over)} {' '.join(over)}")
    loud = loud or len(over) > 5 or loudest > twice
sys.exit(1 if loud else 0)
PYTHON
awk -v took="$followed" 'BEGIN { exit !(took < 3) }' || fail "the mixer took $followed s to follow the move"
before=0
hears headphones "$at_level"
hears speakers "now < 200"

echo "the panel's mute silences the tone on the headphones"
xdotool key super+alt+m
within 120 window_shown "Mezclador de volumen" || fail "the hot key did not show the panel"
within 120 window_active "Mezclador de volumen" || fail "the panel did not take the keyboard"
"${reader[@]}" "$app" \
    do "Silenciar Tono" Press \
    shown "Activar sonido de Tono" ||
    fail "the panel's mute button did not mute"
hears headphones "now < 200"
hears speakers "now < 200"
"${reader[@]}" "$app" do "Activar sonido de Tono" Press shown "Silenciar Tono" ||
    fail "the panel's mute button did not unmute"
hears headphones "$at_level"
only_headphones || fail "the tone's output changed again: $(stored)"
stop_program

echo "1 passed, 0 failed"
